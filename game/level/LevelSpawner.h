#pragma once
// Starts a level: picks the definition for the mode and level, places the
// hero, spawns the opponents, counts them, writes the HUD and the briefing,
// applies the speed upgrade; in free mode keeps the map populated.
//
// Everything but the sky and the roll flags happens in onCreate, before any
// component of the level scene has started: the HUD, the briefing and each
// opponent's health read what is written here when they start.
#include <map>
#include <string>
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
    cb::TemplateRef zombiedog;       // may be empty: then no dogs are spawned
    cb::TemplateRef storymodeenemy;  // at newenemymonster points (story mode)
    cb::TemplateRef wolfenemy;       // at newgangsterhulk points (story mode)
    std::vector<cb::Ref<cb::GameObject>> MissionModeLevels;  // level n at n − 1
    std::vector<cb::Ref<cb::GameObject>> StoryModeLevels;
    std::vector<cb::Ref<cb::GameObject>> FreeMode;  // only the first is used
    cb::Ref<cb::GameObject> finish;
    cb::Ref<instructions> ins;
    cb::Ref<cb::GameObject> hudtimer;
    cb::Ref<cb::Sky> skybox;

    void onCreate() override;  // level setup
    void onStart() override;   // sky choice, roll flags
    void onUpdate() override;  // free-mode respawn check

    // Delayed calls of the respawn check.
    void playerspawn();
    void gangsterspawn();
    void dogs();
    void SetUpgradedSpeed();

    LevelDetails* definition() const { return levelDef.get(); }
    // The spawn point each kind's pending respawn refills: fighter, gangster, dog.
    int pendingIndex(int kind) const { return ind[kind]; }

private:
    enum Kind { Fighter = 0, Gangsters = 1, Dog = 2 };

    void freeModeSetup();
    void missionModeSetup();
    void storyModeSetup();
    // The steps every mode shares before its own counting and spawning.
    void useDefinition(const cb::Ref<cb::GameObject>& definitionObject);
    void placeFinish();
    cb::GameObject* spawnAt(const cb::TemplateRef& tmpl, cb::GameObject& point, float health);
    // Spawns every point of the list; returns the copies in point order.
    template <class Point>
    std::vector<cb::GameObject*> spawnAll(const cb::TemplateRef& tmpl, const std::vector<cb::Ref<Point>>& points);
    bool dogTemplateMissing();
    // Gives a new copy its own name, the template's and a number ("Fighter3"),
    // so that the event log can follow one opponent.
    cb::GameObject* numbered(cb::GameObject* copy);
    cb::GameObject* respawn(const cb::TemplateRef& tmpl, cb::GameObject& point);
    template <class Point>
    void respawnCheck(const std::vector<cb::Ref<Point>>& points, cb::Ref<cb::GameObject> Point::*live, Kind kind,
                      const char* method);

    cb::Ref<LevelDetails> levelDef;
    cb::Ref<Hudscript> hud;
    int ind[3] = {0, 0, 0};  // pending respawn point per kind: fighter, gangster, dog
    bool warnedNoDogs = false;
    // The game mode, read from the settings once: chosen in the menus, it
    // stays the same for the whole level.
    int mode_ = 0;
    std::map<std::string, int> copiesMade;  // by template name
};
