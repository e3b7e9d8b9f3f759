// A small level for combat and opponent tests: a settings store in memory,
// fresh session state, the level HUD with its panels and sounds, and builders
// for fighters, animals, the hero, limbs and traffic cars.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Minimap.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/combat/HealthController.h"
#include "game/combat/KillEverything.h"
#include "game/combat/ThirdPersonCharacter.h"
#include "game/combat/ThirdPersonUserControl.h"
#include "game/combat/WeaponDamage.h"
#include "game/hud/Hudscript.h"
#include "game/opponents/AnimalAI.h"
#include "game/opponents/EnemyAI.h"
#include "game/opponents/NavMeshMovementTraffic.h"
#include "game/state/Constants.h"

namespace fight {

using namespace cb;

constexpr double kFrame = 1.0 / 60;

// A template that builds one empty object with the given name: enough to see
// where and when a copy was made.
class NamedTemplate : public Template {
public:
    explicit NamedTemplate(std::string name) : name_(std::move(name)) {}
    const std::string& name() const override { return name_; }
    GameObject& build(World& world, GameObject* parent) const override { return world.createDormant(name_, parent); }

private:
    std::string name_;
};

inline TemplateRef namedTemplate(const std::string& name) { return std::make_shared<NamedTemplate>(name); }

inline bool near(Vec3 a, Vec3 b, float tol = 1e-4f) { return distance(a, b) <= tol; }

struct Fixture {
    SettingsStore store = SettingsStore::inMemory();
    World world;
    std::vector<std::string> events;
    Hudscript* hud = nullptr;
    GameObject* hudObject = nullptr;

    Fixture() {
        SettingsStore::setCurrent(&store);
        Constants::reset();
        Constants::levelComplete = false;  // as level setup leaves it
        NavMeshMovementTraffic::canMove = false;
        Hudscript::carIsLifted = false;
        world.setContentDir(CITYBRAWL_SOURCE_DIR "/tests/game/combat/fixtures");
        world.events().setSink([this](const std::string& line) { events.push_back(line); });
        makeHud();
    }
    ~Fixture() { SettingsStore::setCurrent(nullptr); }
    Fixture(const Fixture&) = delete;
    Fixture& operator=(const Fixture&) = delete;

    // --- running ---------------------------------------------------------------
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }
    void run(double seconds) { frames(static_cast<int>(seconds / kFrame + 0.5)); }
    // Runs frames until done() holds; false if it did not within the time.
    bool runUntil(double seconds, const std::function<bool()>& done) {
        for (int i = 0, n = static_cast<int>(seconds / kFrame + 0.5); i < n; ++i) {
            world.step(kFrame);
            if (done()) return true;
        }
        return false;
    }

    // --- what happened -----------------------------------------------------------
    int soundPlays(const GameObject& source) const {
        const std::string path = "\"path\":\"" + source.path() + "\",\"action\":\"play\"";
        return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const std::string& l) {
            return l.find("\"type\":\"sound\"") != std::string::npos && l.find(path) != std::string::npos;
        }));
    }
    int logCount(LogLevel level, const std::string& text) const {
        const auto& recent = const_cast<World&>(world).log().recent();
        return static_cast<int>(std::count_if(recent.begin(), recent.end(), [&](const auto& entry) {
            return entry.first == level && entry.second == text;
        }));
    }
    // Live objects with this name anywhere in the scene.
    std::vector<GameObject*> named(const std::string& name) const {
        std::vector<GameObject*> out;
        std::function<void(GameObject*)> visit = [&](GameObject* o) {
            if (o->isDestroyed()) return;
            if (o->name() == name) out.push_back(o);
            for (GameObject* c : o->children()) visit(c);
        };
        for (GameObject* r : world.roots()) visit(r);
        return out;
    }

    // --- the HUD -------------------------------------------------------------------
    GameObject& child(GameObject& parent, const std::string& name, bool active = true) {
        GameObject& o = world.createObject(name, &parent);
        if (!active) o.setActive(false);
        return o;
    }
    Ref<AudioSource> sound(GameObject& parent, const std::string& name, const std::string& clip = "punch") {
        auto& src = child(parent, name).addComponent<AudioSource>();
        src.setClip(clip);
        return parent.findChild(name)->componentRef<AudioSource>();
    }
    GameObject& hudPart(const std::string& name) { return *hudObject->findChild(name); }

    // The HUD component stays disabled: its own start (which needs the level
    // spawner) never runs, while its methods and fields work as the level's.
    void makeHud() {
        hudObject = &world.createObject("HUD");
        hud = &hudObject->addComponent<Hudscript>();
        hud->setEnabled(false);
        hud->punchsound = sound(*hudObject, "punchsound");
        hud->hitSound = sound(*hudObject, "hitSound", "hit");
        hud->heartBeatSound = sound(*hudObject, "heartBeatSound", "heartbeat");
        hud->completeSound = sound(*hudObject, "completeSound", "jingle_complete");
        hud->failedSound = sound(*hudObject, "failedSound", "jingle_failed");
        hud->gameplaySound = sound(*hudObject, "gameplaySound", "music_gameplay");
        hud->clockTickingSound = sound(*hudObject, "clockTickingSound", "clock_tick");
        hud->gameplayUI = child(*hudObject, "gameplayUI").ref();
        hud->touchControlsUI = child(*hudObject, "touchControlsUI").ref();
        hud->loadingg = child(*hudObject, "loadingg", false).ref();
        hud->levelCompleteScreen = child(*hudObject, "levelCompleteScreen", false).ref();
        hud->levelFailedScreen = child(*hudObject, "levelFailedScreen", false).ref();
        GameObject& coins = child(*hudObject, "rewardText");
        coins.addComponent<Text>();
        hud->rewardText = coins.componentRef<Text>();
        GameObject& bar = child(*hud->gameplayUI, "PlayerHealthBar");
        bar.addComponent<Image>();
        hud->PlayerHealthBar = bar.componentRef<Image>();
    }
    // LevelComplete writes this line first thing.
    int levelCompleteCalls() const { return logCount(LogLevel::Info, "levelcomplete"); }

    // --- figures ---------------------------------------------------------------------
    // A fighter as its spawn template makes it: an opponent tagged "Enemy" with
    // its health, behaviour (disabled until released), agent, overhead bar,
    // minimap marker, mouth, death sound and a solid box to be hit.
    struct Fighter {
        GameObject* object;
        HealthController* health;
        EnemyAI* ai;
        Animator* anim;
        GameObject* bar;
        GameObject* deathSound;
    };
    Fighter fighter(Vec3 at, float power = 15, int reward = 0, bool imageBar = false) {
        GameObject& o = world.createObject("Fighter");
        o.setTag("Enemy");
        o.transform().setPosition(at);
        auto& box = o.addComponent<BoxCollider>();
        box.setCenter({0, 1, 0});
        box.setSize({0.8f, 2, 0.8f});
        auto& anim = o.addComponent<Animator>();
        anim.setController("fighter");
        o.addComponent<NavMeshAgent>();
        o.addComponent<MinimapMarker>();
        GameObject& bar = child(o, "Bar");
        if (imageBar) bar.addComponent<Image>();
        GameObject& mouth = child(o, "Mouth");
        mouth.transform().setLocalPosition({0, 1.7f, 0.2f});
        auto dying = sound(o, "DeathSound", "death");
        auto& ai = o.addComponent<EnemyAI>();
        ai.setEnabled(false);
        ai.mouth = mouth.ref();
        ai.bloodSplashEffect = namedTemplate("BloodSplash");
        for (auto [name, limb] : {std::pair{"L_Arm", &ai.L_Arm}, {"R_Arm", &ai.R_Arm}, {"Leg", &ai.Leg}}) {
            GameObject& l = child(o, name);
            auto& volume = l.addComponent<BoxCollider>();
            volume.setTrigger(true);
            volume.setEnabled(false);  // off until a blow switches it on
            l.addComponent<WeaponDamage>().OtherTag = "Player";
            *limb = l.ref();
        }
        auto& hc = o.addComponent<HealthController>();
        hc.power = power;
        hc.reward = reward;
        hc.healthBar = bar.ref();
        hc.deathSound = dying;
        return {&o, &hc, &ai, &anim, &bar, o.findChild("DeathSound")};
    }

    // A hero with health only (no controller): tagged "Player", with his
    // mouth, blood stain and death sound.
    struct HeroHealth {
        GameObject* object;
        HealthController* health;
        Animator* anim;
    };
    HeroHealth heroHealth(Vec3 at, float power = 100) {
        GameObject& o = world.createObject("Hero");
        o.setTag("Player");
        o.transform().setPosition(at);
        auto& box = o.addComponent<BoxCollider>();
        box.setCenter({0, 1, 0});
        box.setSize({0.8f, 2, 0.8f});
        auto& anim = o.addComponent<Animator>();
        anim.setController("hero");
        GameObject& mouth = child(o, "Mouth");
        mouth.transform().setLocalPosition({0, 1.7f, 0.2f});
        mouth.transform().setLocalEulerAngles({0, 30, 0});
        auto& hc = o.addComponent<HealthController>();
        hc.isPlayer = true;
        hc.power = power;
        hc.playerMouth = mouth.ref();
        hc.bloodStain = namedTemplate("BloodStain");
        hc.deathSound = sound(o, "DeathSound", "death");
        return {&o, &hc, &anim};
    }

    // A limb volume: a trigger box with a WeaponDamage, switched on.
    WeaponDamage& limb(const std::string& name, Vec3 at, const std::string& otherTag, float damage,
                       const std::string& tag = "Untagged") {
        GameObject& o = world.createObject(name);
        o.setTag(tag);
        o.transform().setPosition(at);
        auto& box = o.addComponent<BoxCollider>();
        box.setTrigger(true);
        box.setSize({0.4f, 0.4f, 0.4f});
        auto& w = o.addComponent<WeaponDamage>();
        w.OtherTag = otherTag;
        w.damage = damage;
        w.CarExplosion = sound(o, "CarExplosion", "explosion");
        return w;
    }

    // A traffic car tagged "Car" with its agent, its wreck template and a
    // solid box, but no waypoints of its own.
    NavMeshMovementTraffic& trafficCar(const std::string& name, Vec3 at, float yawDegrees = 0) {
        GameObject& o = world.createObject(name);
        o.setTag("Car");
        o.transform().setPosition(at);
        o.transform().setEulerAngles({0, yawDegrees, 0});
        auto& box = o.addComponent<BoxCollider>();
        box.setCenter({0, 0.8f, 0});
        box.setSize({2, 1.4f, 4.2f});
        o.addComponent<NavMeshAgent>();
        auto& t = o.addComponent<NavMeshMovementTraffic>();
        t.DestructionPrefab = namedTemplate("Wreck");
        return t;
    }
    GameObject& waypoint(const std::string& name, Vec3 at, GameObject* parent = nullptr) {
        GameObject& o = world.createObject(name, parent);
        o.transform().setPosition(at);
        return o;
    }
};

}  // namespace fight
