// Keeps the documented frame order true: a recorder component writes every
// callback it receives, across several objects, including objects created and
// activated from creation callbacks. Within a phase, components run in the
// order they were attached.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/World.h"

using namespace cb;

namespace {

// Shared by the tests in this file, so a test that checks entries clears it first. The Seeker test
// below lets a Recorder write here and does not take the entries.
std::vector<std::string> g_calls;

// The id is assigned after addComponent returns, so the tests that check creation entries add the
// recorder to a dormant or inactive object, whose callbacks have not run yet.
class Recorder : public Component {
public:
    std::string id;
    bool spawnChildOnCreate = false;
    bool activateOtherOnCreate = false;
    GameObject* other = nullptr;

    void onCreate() override {
        g_calls.push_back(id + ".create");
        if (spawnChildOnCreate) {
            // Runs inside the parent's own onCreate. The child's id has to be set before
            // activateTree, because that call runs the child's create and enable at once; for A
            // this puts both child entries between "A.create" and "A.enable".
            GameObject& child = world().createDormant(id + "-child");
            child.addComponent<Recorder>().id = id + "-child";
            world().activateTree(child);
        }
        // The other object may still be waiting its turn in the same activateTrees call, as C is
        // when B switches it on. It is created here, and must not be created again when its turn
        // comes.
        if (activateOtherOnCreate && other) other->setActive(true);
    }
    void onEnable() override { g_calls.push_back(id + ".enable"); }
    void onStart() override {
        g_calls.push_back(id + ".start");
        // Even with no delay the call does not come in the starting frame: it is recorded in the
        // next one, after the updates.
        invoke("Delayed", 0.0);
        // The routine runs at once up to its first co_await, so "routine0" directly follows
        // "start"; "routine1" comes a frame later, after the delayed calls.
        startRoutine(Steps());
    }
    void onUpdate() override { g_calls.push_back(id + ".update"); }
    void onPhysicsStep() override { g_calls.push_back(id + ".physics"); }
    void onLateUpdate() override { g_calls.push_back(id + ".late"); }
    void onDisable() override { g_calls.push_back(id + ".disable"); }
    void onDestroy() override { g_calls.push_back(id + ".destroy"); }
    void Delayed() { g_calls.push_back(id + ".delayed"); }

    Routine Steps() {
        g_calls.push_back(id + ".routine0");
        co_await nextFrame();
        g_calls.push_back(id + ".routine1");
    }
};
// invoke finds the method by its text name, so this string must match the one used in onStart.
REGISTER_COMPONENT(Recorder, methods(&Recorder::Delayed, "Delayed"));

// Hands over the entries and leaves the list empty, so a check sees just the calls made since the
// last take.
std::vector<std::string> take() { return std::exchange(g_calls, {}); }

}  // namespace

TEST(FrameOrder, CallbacksAcrossObjectsFollowTheDocumentedOrder) {
    g_calls.clear();
    World world;
    // Build as a scene load does: objects first, callbacks after.
    GameObject& a = world.createDormant("A");
    GameObject& b = world.createDormant("B");
    GameObject& c = world.createDormant("C");
    c.setActive(false);
    auto& ra = a.addComponent<Recorder>();
    ra.id = "A";
    ra.spawnChildOnCreate = true;
    auto& rb = b.addComponent<Recorder>();
    rb.id = "B";
    rb.activateOtherOnCreate = true;
    rb.other = &c;
    c.addComponent<Recorder>().id = "C";
    world.activateTrees({&a, &b, &c});

    EXPECT_EQ(take(), (std::vector<std::string>{
                          "A.create", "A-child.create", "A-child.enable", "A.enable",
                          "B.create", "C.create", "C.enable", "B.enable"}));

    // First frame at 1/50 s: exactly one physics step, before any start, and
    // components that have not started get no physics step.
    world.step(0.02);
    // A-child was created last, during activation, so it comes after C in each phase.
    EXPECT_EQ(take(), (std::vector<std::string>{
                          "A.start", "A.routine0", "B.start", "B.routine0",
                          "C.start", "C.routine0", "A-child.start", "A-child.routine0",
                          "A.update", "B.update", "C.update", "A-child.update",
                          "A.late", "B.late", "C.late", "A-child.late"}));

    world.step(0.02);
    // Started components now get their physics step, ahead of the updates. The delayed call and
    // the second half of the routine appear here once and not in the later frames.
    EXPECT_EQ(take(), (std::vector<std::string>{
                          "A.physics", "B.physics", "C.physics", "A-child.physics",
                          "A.update", "B.update", "C.update", "A-child.update",
                          "A.delayed", "B.delayed", "C.delayed", "A-child.delayed",
                          "A.routine1", "B.routine1", "C.routine1", "A-child.routine1",
                          "A.late", "B.late", "C.late", "A-child.late"}));

    // Destruction is put off to the end of the frame: B still gets its update and late update,
    // then its disable and destroy.
    world.destroy(b);
    world.step(0.01);  // half a step: no physics this frame
    EXPECT_EQ(take(), (std::vector<std::string>{
                          "A.update", "B.update", "C.update", "A-child.update",
                          "A.late", "B.late", "C.late", "A-child.late",
                          "B.disable", "B.destroy"}));
    // The two frames of 0.01 s add up to one physics step of 0.02 s, so physics runs again, now
    // without B.
    world.step(0.01);
    EXPECT_EQ(take(), (std::vector<std::string>{
                          "A.physics", "C.physics", "A-child.physics",
                          "A.update", "C.update", "A-child.update",
                          "A.late", "C.late", "A-child.late"}));
}

TEST(FrameOrder, InactiveObjectsAreCreatedOnFirstActivation) {
    g_calls.clear();
    World world;
    GameObject& o = world.createObject("O");
    o.setActive(false);
    o.addComponent<Recorder>().id = "O";
    EXPECT_TRUE(take().empty());
    world.step(1.0 / 60);
    EXPECT_TRUE(take().empty()) << "an inactive object's components neither start nor update";
    o.setActive(true);
    EXPECT_EQ(take(), (std::vector<std::string>{"O.create", "O.enable"}));
    // Two frames of 1/60 s make about 0.033 s, so a physics step of 0.02 s falls due here. O has
    // not started, gets none, and its start stays the first entry.
    world.step(1.0 / 60);
    auto calls = take();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "O.start");
    o.setActive(false);
    o.setActive(true);
    EXPECT_EQ(take(), (std::vector<std::string>{"O.disable", "O.enable"})) << "created once only";
}

TEST(FrameOrder, DisabledComponentIsCreatedButNotStartedUntilEnabled) {
    g_calls.clear();
    World world;
    GameObject& o = world.createDormant("O");
    auto& r = o.addComponent<Recorder>();
    r.id = "O";
    // Disabled before activation, so going live runs onCreate but holds back onEnable and onStart.
    // Enabling it later runs onEnable at once, while the start waits for the next step.
    r.setEnabled(false);
    world.activateTree(o);
    EXPECT_EQ(take(), (std::vector<std::string>{"O.create"}));
    world.step(1.0 / 60);
    EXPECT_TRUE(take().empty());
    r.setEnabled(true);
    EXPECT_EQ(take(), (std::vector<std::string>{"O.enable"}));
    world.step(1.0 / 60);
    auto calls = take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "O.start");
}

namespace {
class Seeker : public Component {
public:
    Recorder* found = nullptr;
    void onCreate() override { found = world().findObjectOfType<Recorder>(); }
};
}  // namespace

TEST(FrameOrder, CreationCallbacksFindObjectsOfLaterTreesOfTheScene) {
    World world;
    GameObject& a = world.createDormant("A");
    auto& seeker = a.addComponent<Seeker>();
    GameObject& b = world.createDormant("B");
    b.addComponent<Recorder>().id = "B";
    GameObject& hidden = world.createDormant("Hidden");
    hidden.setActive(false);
    hidden.addComponent<Recorder>().id = "Hidden";
    // A comes first in the list, so the seeker looks while B's onCreate is still to come.
    world.activateTrees({&a, &b, &hidden});
    EXPECT_EQ(seeker.found, b.getComponent<Recorder>()) << "B is found before its own creation callbacks run";
}

namespace {
// On its start, switches on what it was given: a component, an object.
class Switcher : public Component {
public:
    Component* enable = nullptr;
    GameObject* activate = nullptr;
    // Both pointers are read at start, not at creation, so a test can set them after addComponent
    // even on a live object.
    void onStart() override {
        if (enable) enable->setEnabled(true);
        if (activate) activate->setActive(true);
    }
};
}  // namespace

TEST(FrameOrder, WhatAStartSwitchesOnEarlierInTheOrderStartsTheNextFrame) {
    struct Case {
        const char* name;
        bool byParent;  // the recorder's parent object is activated, not the recorder enabled
    };
    const Case cases[] = {{"a component enabled", false}, {"a parent object activated", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        World world;
        GameObject& parent = world.createObject("P");
        GameObject& o = world.createObject("O", &parent);
        auto& r = o.addComponent<Recorder>();
        r.id = "O";
        // Switched off before the first step, so the recorder has not started when S turns it on.
        if (c.byParent) parent.setActive(false);
        else r.setEnabled(false);
        world.step(1.0 / 60);
        auto& s = world.createObject("S").addComponent<Switcher>();
        if (c.byParent) s.activate = &parent;
        else s.enable = &r;
        take();
        world.step(1.0 / 60);  // S starts and switches the recorder on, past its place in the walk
        std::vector<std::string> calls = take();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), "O.enable");
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "O.start"), 0);
        for (int i = 0; i < 3; ++i) world.step(1.0 / 60);  // then frames with nothing new in them
        calls = take();
        ASSERT_FALSE(calls.empty());
        // The first entry of the three frames is the start, so no update or physics step got ahead
        // of it; the count shows that the later frames do not start it again.
        EXPECT_EQ(calls.front(), "O.start");
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "O.start"), 1);
    }
}
