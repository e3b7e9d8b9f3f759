#pragma once
// A small level scene (tests/game/level/fixtures/scenes/LevelTest.json) loaded the
// way the game loads "GamePlay": two mission levels, a story level and the
// free map, two heroes, the spawner, the HUD with its briefing and cool-down
// cover, and a canvas with every panel the HUD drives. Templates and the
// figures' animation data sit beside it. Tests pick the mode and level through
// the settings store and the session state before load(), exactly as the
// menus do.
//
// Also used by the HUD tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/World.h"
#include "engine/data/SceneFiles.h"
#include "engine/store/SettingsStore.h"
#include "game/combat/HealthController.h"
#include "game/hud/Hudscript.h"
#include "game/hud/SpecialAttackLoading.h"
#include "game/hud/instructions.h"
#include "game/level/LevelSpawner.h"
#include "game/state/Constants.h"

namespace leveltest {

// A spawned copy's kind: its name without the number the spawner gave it.
inline std::string kindOf(const std::string& name) {
    std::size_t end = name.size();
    while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
    return name.substr(0, end);
}

inline std::string dataDir() { return std::string(CITYBRAWL_SOURCE_DIR) + "/tests/game/level/fixtures"; }

constexpr double kFrame = 1.0 / 60;

class LevelScene : public ::testing::Test {
protected:
    cb::SettingsStore store = cb::SettingsStore::inMemory();
    std::unique_ptr<cb::World> worldPtr;
    std::vector<std::string> events;
    std::vector<std::pair<cb::LogLevel, std::string>> logs;

    void SetUp() override {
        cb::AudioSystem::setDefaultOptions({true, ""});
        cb::SettingsStore::setCurrent(&store);
        Constants::reset();
        Hudscript::carIsLifted = false;
        worldPtr = std::make_unique<cb::World>();
        world().setContentDir(dataDir());
        world().setSceneSource(std::make_shared<cb::JsonSceneSource>(dataDir()));
        world().events().setSink([this](const std::string& line) { events.push_back(line); });
        world().log().addListener([this](cb::LogLevel level, const std::string& text) { logs.emplace_back(level, text); });
    }
    void TearDown() override {
        worldPtr.reset();
        cb::SettingsStore::setCurrent(nullptr);
        Constants::reset();
    }

    cb::World& world() { return *worldPtr; }

    // Loads the level scene; `edit` may change its text first.
    void load(const std::function<void(std::string&)>& edit = {}) {
        std::string error;
        if (!edit) {
            ASSERT_TRUE(world().loadSceneNow("LevelTest", error)) << error;
            return;
        }
        std::string text = readFile(dataDir() + "/scenes/LevelTest.json");
        edit(text);
        auto data = static_cast<cb::JsonSceneSource*>(world().sceneSource())
                        ->parseText(text, "tests/game/level/fixtures/scenes/LevelTest.json", error);
        ASSERT_TRUE(data) << error;
        world().replaceScene("LevelTest", data);
    }
    // Loads with the mode stored (0: leave "Mode" absent) and the level chosen.
    void start(int mode, int level = 1, int hero = 0) {
        if (mode != 0) store.setInt("Mode", mode);
        Constants::selectedLevel = level;
        Constants::selectedCharacter = hero;
        load();
    }

    void frame() { world().step(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    double now() { return world().time().time(); }
    // Runs frames until game time reaches t (within the scheduler's 1e-6 s);
    // stops early while the game is paused, when game time stands still.
    void runUntil(double t) {
        while (now() < t - 1e-6 && world().time().timeScale() > 0) frame();
    }
    void runFor(double seconds) { runUntil(now() + seconds); }

    cb::GameObject& object(const std::string& path) {
        cb::GameObject* o = world().findByPath(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    bool active(const std::string& path) { return object(path).activeInHierarchy(); }
    template <class T>
    T& component(const std::string& path) {
        T* t = object(path).getComponent<T>();
        if (!t) throw std::runtime_error("no component on " + path);
        return *t;
    }
    Hudscript& hud() { return component<Hudscript>("HUD"); }
    instructions& briefing() { return component<instructions>("HUD"); }
    LevelSpawner& spawner() { return component<LevelSpawner>("Spawner"); }
    HealthController& heroHealth(int hero = 0) {
        return component<HealthController>("Heroes/Hero" + std::to_string(hero));
    }

    std::vector<cb::GameObject*> opponents() { return world().findAllWithTag("Enemy"); }
    // Opponents of a kind ("Fighter" counts "Fighter1", "Fighter2", ...).
    int opponentsNamed(const std::string& name) {
        auto all = opponents();
        return static_cast<int>(
            std::count_if(all.begin(), all.end(), [&](cb::GameObject* o) { return kindOf(o->name()) == name; }));
    }

    // Event lines containing every fragment.
    int countEvents(std::initializer_list<std::string> fragments) const {
        int n = 0;
        for (const auto& e : events) {
            bool all = true;
            for (const auto& f : fragments) all = all && e.find(f) != std::string::npos;
            n += all;
        }
        return n;
    }
    int sounds(const std::string& path, const std::string& action) const {
        return countEvents({"\"type\":\"sound\"", "\"path\":\"" + path + "\"", "\"action\":\"" + action + "\""});
    }
    int triggers(const std::string& param) const {
        return countEvents({"\"type\":\"anim\"", "\"param\":\"" + param + "\""});
    }
    int logged(cb::LogLevel level, const std::string& text) const {
        return static_cast<int>(std::count(logs.begin(), logs.end(), std::make_pair(level, text)));
    }
    bool loggedContaining(cb::LogLevel level, const std::string& fragment) const {
        return std::any_of(logs.begin(), logs.end(),
                           [&](const auto& l) { return l.first == level && l.second.find(fragment) != std::string::npos; });
    }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& [level, text] : logs)
            if (level == cb::LogLevel::Error) out.push_back(text);
        return out;
    }

    static std::string readFile(const std::string& path);
};

inline std::string LevelScene::readFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot read " + path);
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

inline void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

}  // namespace leveltest
