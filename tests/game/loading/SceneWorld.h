#pragma once
// A world for the boot, loading and menu screens, built in code: a fresh
// in-memory settings store, the log and event lines kept, and a scene source
// that only notes which scenes were asked for. A scene it loads holds one
// object named after the scene, so a test sees the old screen go.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/World.h"
#include "engine/store/SettingsStore.h"
#include "game/state/Constants.h"

namespace screentest {

constexpr double kFrame = 1.0 / 60;

class RecordingSource : public cb::SceneSource {
public:
    // Background loads parse on another thread.
    std::shared_ptr<const cb::SceneData> parse(const std::string& name, std::string&) const override {
        std::lock_guard lock(mutex_);
        asked_.push_back(name);
        return std::make_shared<Scene>(name);
    }
    cb::TemplateRef resourceTemplate(const std::string& name, std::string& error) const override {
        error = "no resource " + name;
        return nullptr;
    }
    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    struct Scene : cb::SceneData {
        explicit Scene(std::string n) : name(std::move(n)) {}
        std::vector<cb::GameObject*> build(cb::World& world) const override {
            return {&world.createDormant(name + " scene")};
        }
        std::string name;
    };
    mutable std::mutex mutex_;
    mutable std::vector<std::string> asked_;
};

class SceneWorld : public ::testing::Test {
protected:
    cb::SettingsStore store = cb::SettingsStore::inMemory();
    std::shared_ptr<RecordingSource> source = std::make_shared<RecordingSource>();
    std::unique_ptr<cb::World> worldPtr;
    std::vector<std::pair<cb::LogLevel, std::string>> logs;
    std::vector<std::string> events;

    void SetUp() override {
        cb::SettingsStore::setCurrent(&store);
        Constants::reset();
        worldPtr = std::make_unique<cb::World>();
        world().setSceneSource(source);
        world().log().addListener([this](cb::LogLevel level, const std::string& text) { logs.emplace_back(level, text); });
        world().events().setSink([this](const std::string& line) { events.push_back(line); });
    }
    void TearDown() override {
        worldPtr.reset();
        cb::SettingsStore::setCurrent(nullptr);
        Constants::reset();
    }

    // A fresh world and store, for tables of cases that each need their own.
    void restart() {
        TearDown();
        store = cb::SettingsStore::inMemory();
        source = std::make_shared<RecordingSource>();
        logs.clear();
        events.clear();
        SetUp();
    }

    cb::World& world() { return *worldPtr; }
    void frame() { world().step(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    double now() { return world().time().time(); }
    // The scene now shown; empty until one was loaded.
    std::string scene() { return world().sceneName(); }

    // An object that is inactive before anything is added to it, so its
    // components are created only when it is shown, as a hidden screen is.
    cb::GameObject& hidden(const std::string& name, cb::GameObject* parent = nullptr) {
        cb::GameObject& o = world().createObject(name, parent);
        o.setActive(false);
        return o;
    }

    int logged(cb::LogLevel level, const std::string& text) const {
        return static_cast<int>(std::count(logs.begin(), logs.end(), std::make_pair(level, text)));
    }
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const auto& [level, text] : logs)
            if (level == cb::LogLevel::Error) out.push_back(text);
        return out;
    }
};

}  // namespace screentest
