#pragma once
// Worlds with an audio system on a chosen output, sources built the way a
// scene load builds them, and the sound events they write.
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/World.h"

namespace audiotest {

using namespace cb;

constexpr double kFrame = 1.0 / 60;

enum class Output { Silent, Device };
inline const char* outputName(Output o) { return o == Output::Silent ? "Silent" : "Device"; }
inline void PrintTo(Output o, std::ostream* os) { *os << outputName(o); }

// A clip of exactly `seconds`: timings in tests then read as whole frames.
inline AudioClip testClip(const std::string& name, double seconds) {
    AudioClip c;
    c.name = name;
    c.sampleRate = 22050;
    c.samples.assign(static_cast<std::size_t>(seconds * c.sampleRate + 0.5), 1000);
    return c;
}

struct AudioWorld {
    World world;
    AudioSystem* audio = nullptr;
    std::vector<std::string> events;  // every event line
    std::vector<std::string> warnings;

    explicit AudioWorld(Output output = Output::Silent) {
        world.events().setSink([this](const std::string& line) { events.push_back(line); });
        world.log().addListener([this](LogLevel level, const std::string& text) {
            if (level == LogLevel::Warning) warnings.push_back(text);
        });
        AudioOptions options;
        options.silent = output == Output::Silent;
        audio = &world.addSystem<AudioSystem>(world, options);
        audio->addClip(testClip("half", 0.5));
        audio->addClip(testClip("tenth", 0.1));
    }

    // A source on a new root object, its fields set before it is activated, as a
    // scene load does.
    AudioSource& source(const std::string& name, const std::string& clip, bool loop = false, bool playOnAwake = false) {
        GameObject& o = world.createDormant(name);
        auto& s = o.addComponent<AudioSource>();
        s.setClip(clip);
        s.setLoop(loop);
        s.setPlayOnAwake(playOnAwake);
        world.activateTree(o);
        return s;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step(kFrame);
    }

    std::vector<std::string> soundEvents() const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.find("\"type\":\"sound\"") != std::string::npos) out.push_back(e);
        return out;
    }
    // The sound events with their frame and times cut off, for comparing.
    std::vector<std::string> soundActions() const {
        std::vector<std::string> out;
        for (const auto& e : soundEvents()) out.push_back(e.substr(e.find("\"type\"")));
        return out;
    }
};

}  // namespace audiotest
