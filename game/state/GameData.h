#pragma once
// Typed access to the saved progress: the coin total and how far mission mode
// is unlocked. Reads and writes the current settings store.

#include <string>

class GameData {
public:
    inline static const std::string currentLevel = "currentLevel";
    inline static const std::string currentMission = "currentMission";
    inline static const std::string TotalReward = "TotalReward";

    // 100 on a fresh install. Writers that read "TotalReward" directly see 0
    // there instead, so the first coin change depends on who makes it.
    static int GetRewardCoin();
    // Unchecked: the total may go negative.
    static void SetRewardCoin(int value);
    // total + change, held at the ends of int rather than wrapping: a player
    // near the top keeps the most coins there are instead of a debt.
    static int AddCoins(int total, int change);

    static int GetCurrentMission();  // 1 when never saved
    // Values above 4 are ignored, so finishing the last mission keeps 4.
    static void SetCurrentMission(int value);

    // Stores the fresh install's 100 coins when nothing is stored yet, so the
    // writers that read "TotalReward" directly start from the same 100 the
    // accessors show. The menu does this at every start.
    static void StoreFirstCoins();

    static int GetCurrentLevel();  // 1 when never saved
    // Values above 20 are ignored, so finishing the last level keeps 20.
    static void SetCurrentLevel(int value);

    GameData() = delete;
};
