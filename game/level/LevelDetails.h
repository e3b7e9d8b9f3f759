#pragma once
// A level definition and its spawn points. Every level of every mode lives in
// the level scene at once, each on its own object.
#include <string>
#include <vector>

#include "engine/core/Component.h"

// A fighter, dog or monster spawn point: the object's pose is the spawn pose.
class EnemyData : public cb::Component {
public:
    float health = 0;           // given to the opponent created here at level start
    cb::Ref<cb::GameObject> g;  // free mode: the live opponent created from this point
};

// A gangster spawn point.
class GangstersData : public cb::Component {
public:
    float health = 0;
    cb::Ref<cb::GameObject> y;  // free mode: the live opponent created from this point
};

class LevelDetails : public cb::Component {
public:
    cb::Ref<cb::GameObject> player;  // hero start pose
    std::vector<cb::Ref<GangstersData>> gangsters;
    std::vector<cb::Ref<EnemyData>> enemies;
    std::vector<cb::Ref<EnemyData>> newenemymonster;    // story mode
    std::vector<cb::Ref<GangstersData>> newgangsterhulk;  // story mode
    std::vector<cb::Ref<EnemyData>> zombiedog;
    float timer = 0;   // seconds
    int reward = 0;    // coins
    cb::Ref<cb::GameObject> finish;  // may be empty
    std::vector<std::string> mainString;  // briefing lines
};
