#pragma once
// The session state: choices the menus make and the level scene reads, and the
// running level's counters. Lives in memory only; every launch starts from the
// values below, and they carry over every scene change until the program exits.

#include <string>

class Constants {
public:
    inline static int selectedLevel = 1;       // from 1: mission mode 1..20, story mode 1..5
    inline static int selectedMission = 1;     // 1..4
    inline static int selectedCharacter = 0;   // index into the level scene's hero array
    inline static int totalEnemies = 0;        // deaths that complete the running level
    inline static int enemiesKilled = 0;
    inline static bool isEscapeLevel = false;  // killing everyone does not end the level
    inline static bool levelComplete = true;   // true until the first level starts
    inline static bool roll = false;
    inline static bool onceroll = false;
    // Not loaded from the stored "dailytaskcounter": each launch counts again from 0.
    inline static int dailytaskcounter = 0;
    // Carousel number from 1; independent of selectedCharacter. 0 until the
    // hero screen has been opened, which selects no hero's upgrades.
    inline static int currentcharchter = 0;

    // Back to the launch values, as if the program had just started.
    static void reset();

    // Sets one field by name from text ("selectedLevel", "7"; "roll", "true").
    // Ints must be whole numbers in range, flags true/false or 1/0. On an
    // unknown name or a bad value nothing changes and `error` says which.
    static bool setField(const std::string& name, const std::string& value, std::string& error);

    Constants() = delete;
};
