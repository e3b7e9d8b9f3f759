/*
 * Gives a test its own World and the calls to fill it: build a figure, put an Animator or
 * Animation on it, step frames, then read back the pose, the recorded events or the log. The
 * figure comes first, since the components are added to it and arm() and head() find its children
 * by the names figure() gave them. An EventRecorder on the same object notes the frame count with
 * each event, so tests can compare exact frames.
 */
#pragma once
// A world reading the animation fixtures of tests/engine/anim/data, figures
// with a Body/R_Arm and a Head, and a component that records which animation
// events reached it in which frame.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/anim/Animation.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/core/World.h"

namespace animtest {

using namespace cb;

class EventRecorder : public Component {
public:
    std::vector<std::pair<std::string, std::uint64_t>> calls;  // method, frame
    // In a fresh world the first step counts as frame 1, so an event met there is recorded with 1,
    // not 0.
    void mark(const char* m) { calls.emplace_back(m, time().frameCount()); }
    void Start() { mark("Start"); }
    void Early() { mark("Early"); }
    void Beat() { mark("Beat"); }
    void Late() { mark("Late"); }
    void End() { mark("End"); }
    void LateMark() { mark("LateMark"); }
    void Step() { mark("Step"); }
    void Bite() { mark("Bite"); }
    void R_Arm_collider_enable() { mark("R_Arm_collider_enable"); }
    void R_Arm_collider_disable() { mark("R_Arm_collider_disable"); }

    std::vector<std::uint64_t> framesOf(const std::string& method) const {
        std::vector<std::uint64_t> out;
        for (const auto& [m, f] : calls)
            if (m == method) out.push_back(f);
        return out;
    }
    std::vector<std::string> methods() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.first);
        return out;
    }
};

struct AnimWorld {
    World world;
    AnimWorld() { world.setContentDir(CITYBRAWL_SOURCE_DIR "/tests/engine/anim/fixtures"); }

    GameObject& figure(const std::string& name = "Hero") {
        GameObject& root = world.createObject(name);
        GameObject& body = world.createObject("Body", &root);
        world.createObject("R_Arm", &body);
        world.createObject("Head", &root);
        return root;
    }
    Animator& animator(GameObject& figure, const std::string& controller) {
        Animator& a = figure.addComponent<Animator>();
        a.setController(controller);
        return a;
    }
    // With an empty defaultClip the component falls back to the first clip of the file.
    Animation& animation(GameObject& figure, const std::string& clips, const std::string& defaultClip = "") {
        Animation& a = figure.addComponent<Animation>();
        a.clips = clips;
        a.defaultClip = defaultClip;
        return a;
    }
    // The lookup is dereferenced unchecked: the figure must still have its Body/R_Arm, so this
    // can't be called once a test has destroyed the arm.
    Transform& arm(GameObject& figure) { return figure.findChild("Body/R_Arm")->transform(); }
    Transform& head(GameObject& figure) { return figure.findChild("Head")->transform(); }

    void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) world.step(dt);
    }
    // Matches a plain substring, so callers put quotes around a name to keep it from matching
    // inside a longer word.
    std::vector<std::string> logged(LogLevel level, const std::string& containing) {
        std::vector<std::string> out;
        for (const auto& [l, text] : world.log().recent())
            if (l == level && text.find(containing) != std::string::npos) out.push_back(text);
        return out;
    }
};

}  // namespace animtest
