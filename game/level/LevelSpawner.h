#pragma once
// Starts a level: picks the definition for the mode and level, places the
// hero, spawns the opponents, counts them, writes the HUD and the briefing,
// applies the speed upgrade; in free mode keeps the map populated.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "game/level/LevelDetails.h"

namespace cb {
class Sky;
}
class Hudscript;
class instructions;

class LevelSpawner : public cb::Component {
public:
    std::vector<cb::Ref<cb::GameObject>> Player;  // one per hero, inactive in the scene
    cb::TemplateRef Enemy;
    cb::TemplateRef Gangster;
    cb::TemplateRef zombiedog;
    cb::TemplateRef storymodeenemy;
    cb::TemplateRef wolfenemy;
    std::vector<cb::Ref<cb::GameObject>> MissionModeLevels;
    std::vector<cb::Ref<cb::GameObject>> StoryModeLevels;
    std::vector<cb::Ref<cb::GameObject>> FreeMode;
    cb::Ref<cb::GameObject> finish;
    cb::Ref<instructions> ins;
    cb::Ref<cb::GameObject> hudtimer;
    cb::Ref<cb::Sky> skybox;

    void onCreate() override;  // level setup
    void onStart() override;   // sky choice, roll flags
    void onUpdate() override;  // free-mode respawn check

    void playerspawn();
    void gangsterspawn();
    void dogs();
    void SetUpgradedSpeed();

    LevelDetails* definition() const { return levelDef.get(); }

private:
    cb::Ref<LevelDetails> levelDef;
    cb::Ref<Hudscript> hud;
    int ind[3] = {0, 0, 0};  // pending respawn point per kind: fighter, gangster, dog
};
