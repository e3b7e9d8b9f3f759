#pragma once
// A world for the services, built in code: a fresh in-memory settings store,
// the log and the event lines kept, and the content of fixtures/ (the
// "AdsController" resource, test build settings, two tiny scenes). The
// platform's stand-in providers are steered through their dev.* settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/data/SceneFiles.h"
#include "engine/platform/PlatformServices.h"
#include "engine/store/SettingsStore.h"
#include "game/services/um_AdsController.h"

namespace servicestest {

constexpr double kFrame = 1.0 / 60;

inline std::string fixtures() { return std::string(CITYBRAWL_SOURCE_DIR) + "/tests/game/services/fixtures"; }

// Counts the reward actions that reach it.
class RewardCounter : public cb::Component {
public:
    int paid = 0;
    void Pay() { ++paid; }
};

class ServicesWorld : public ::testing::Test {
protected:
    cb::SettingsStore store = cb::SettingsStore::inMemory();
    std::unique_ptr<cb::World> worldPtr;
    std::vector<std::pair<cb::LogLevel, std::string>> logs;
    std::vector<std::string> events;

    void SetUp() override {
        cb::SettingsStore::setCurrent(&store);
        worldPtr = std::make_unique<cb::World>();
        world().setContentDir(fixtures());
        world().setSceneSource(std::make_shared<cb::JsonSceneSource>(fixtures()));
        world().log().addListener([this](cb::LogLevel level, const std::string& text) { logs.emplace_back(level, text); });
        world().events().setSink([this](const std::string& line) { events.push_back(line); });
    }
    void TearDown() override {
        worldPtr.reset();
        cb::SettingsStore::setCurrent(nullptr);
    }
    // A fresh world and store, for tables of cases that each need their own.
    void restart() {
        TearDown();
        store = cb::SettingsStore::inMemory();
        logs.clear();
        events.clear();
        SetUp();
    }

    cb::World& world() { return *worldPtr; }
    cb::PlatformServices& platform() { return cb::PlatformServices::of(world()); }
    void frame() { world().step(kFrame); }
    void runFor(double seconds) {
        const double end = world().time().unscaledTime() + seconds;
        while (world().time().unscaledTime() < end - 1e-6) frame();
    }

    // The facade, made the way the first scene makes it, after its first frame.
    um_AdsController& startedFacade() {
        um_AdsController& facade = um_AdsController::Instance(world());
        frame();
        return facade;
    }
    // An object whose RewardCounter takes the reward calls.
    RewardCounter& counter(const std::string& name = "Counter") {
        return world().createObject(name).addComponent<RewardCounter>();
    }
    cb::ActionList payTo(RewardCounter& c) {
        return {cb::MethodCall{c.gameObject().ref(), "RewardCounter", "Pay", {}}};
    }

    // Event lines written from now on.
    std::size_t mark() const { return events.size(); }
    int countSince(std::size_t from, std::initializer_list<std::string> fragments) const {
        int n = 0;
        for (std::size_t i = from; i < events.size(); ++i) {
            bool all = true;
            for (const auto& f : fragments) all = all && events[i].find(f) != std::string::npos;
            n += all;
        }
        return n;
    }
    int count(std::initializer_list<std::string> fragments) const { return countSince(0, fragments); }
    int logged(cb::LogLevel level, const std::string& text) const {
        return static_cast<int>(std::count(logs.begin(), logs.end(), std::make_pair(level, text)));
    }
};

}  // namespace servicestest
