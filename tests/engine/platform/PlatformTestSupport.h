#pragma once
// A world with its own in-memory settings store and a captured event log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/PlatformServices.h"
#include "engine/store/SettingsStore.h"

namespace cb::test {

struct PlatformFixture {
    SettingsStore store = SettingsStore::inMemory();
    std::vector<std::string> events;
    std::unique_ptr<World> world = std::make_unique<World>();

    PlatformFixture() {
        SettingsStore::setCurrent(&store);
        attach();
    }
    ~PlatformFixture() {
        world.reset();
        SettingsStore::setCurrent(nullptr);
    }
    // A new world on the same store: the game was closed and started again.
    void restart() {
        world = std::make_unique<World>();
        attach();
    }
    void attach() {
        world->events().setSink([this](const std::string& line) { events.push_back(line); });
    }
    PlatformServices& platform() { return PlatformServices::of(*world); }
    void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) world->step(dt);
    }
    // Event lines of type "service" whose text contains every fragment.
    std::vector<std::string> service(std::initializer_list<std::string> fragments) const {
        std::vector<std::string> out;
        for (const auto& e : events) {
            if (e.find("\"type\":\"service\"") == std::string::npos) continue;
            bool all = true;
            for (const auto& f : fragments) all = all && e.find(f) != std::string::npos;
            if (all) out.push_back(e);
        }
        return out;
    }
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (const auto& [level, text] : world->log().recent())
            if (level == LogLevel::Warning) out.push_back(text);
        return out;
    }
    std::uint64_t frame() const { return world->time().frameCount(); }
};

}  // namespace cb::test
