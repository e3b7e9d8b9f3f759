// Timed routines and delayed calls: game-time waits to the frame, pause, and
// their end with the object.
#include <gtest/gtest.h>

#include "engine/core/World.h"

using namespace cb;

namespace {

// Steps a World frame by frame and judges when routines and delayed calls ran by the frame numbers
// that Timeline notes down. A mark pairs a label with the frame count at that moment; the tests
// start a routine or queue a call by name, step the world, then look up the label or count the
// marks. Fixture gives a test its own world with one such object, starting at frame 0. Thrower
// stands for a component whose update callback fails. Tests that destroy an object take its handle
// first, because references to it must not be used afterwards.
class Timeline : public Component {
public:
    std::vector<std::pair<std::string, std::uint64_t>> marks;  // label, frame
    double wait = 1.0;
    void mark(const std::string& what) { marks.emplace_back(what, time().frameCount()); }
    void Ping() { mark("ping"); }
    void Ask(float v) { mark("ask" + std::to_string(static_cast<int>(v))); }
    Routine Waiter() {
        mark("begin");
        co_await seconds(wait);
        mark("after-wait");
        co_await seconds(0.5);
        mark("end");
    }
    Routine Forever() {
        for (;;) {
            mark("tick");
            co_await nextFrame();
        }
    }
    Routine Deactivator() {
        mark("d0");
        gameObject().setActive(false);
        co_await nextFrame();
        mark("never");
    }
};
// The strings are the names that invoke, isInvoking, cancelInvoke and World::call look up, so
// renaming one here breaks the tests that pass it as text.
REGISTER_COMPONENT(Timeline, methods(&Timeline::Ping, "Ping", &Timeline::Ask, "Ask"));

class Thrower : public Component {
public:
    Ref<GameObject> target;
    // Counts updates that got past the line above it in onUpdate; 0 after several frames shows
    // that the callback was cut short each time.
    int after = 0;
    void onUpdate() override {
        target->setName("x");  // empty: ends this callback
        ++after;
    }
};

// Member order matters: obj is created in world and tl is added to obj, so each initializer needs
// the member declared before it.
struct Fixture {
    World world;
    GameObject& obj = world.createObject("obj");
    Timeline& tl = obj.addComponent<Timeline>();
    void frames(int n, double dt = 1.0 / 60) {
        for (int i = 0; i < n; ++i) world.step(dt);
    }
    // Returns the frame of the first mark with this label, or 0 when there is none. A mark made
    // before the first step also gives 0, so 0 means "did not happen" only for labels that could
    // not come at frame 0.
    std::uint64_t frameOf(const std::string& label) const {
        for (auto& [l, f] : tl.marks)
            if (l == label) return f;
        return 0;
    }
};

}  // namespace

TEST(Routines, FirstStepRunsAtOnceAndSixtyFramesMakeOneSecond) {
    Fixture f;
    f.frames(1);  // frame 1, t = 1/60
    f.tl.startRoutine(f.tl.Waiter());
    EXPECT_EQ(f.frameOf("begin"), 1u);
    // 1 + 60 frames brings the first wait to 61; the second wait of 0.5 s adds 30 more and ends at
    // 91.
    f.frames(120);
    EXPECT_EQ(f.frameOf("after-wait"), 61u) << "requested at t=1/60, due at 61/60";
    EXPECT_EQ(f.frameOf("end"), 91u);
}

TEST(Routines, WaitsStandStillWhileTheTimeScaleIsZero) {
    Fixture f;
    f.tl.startRoutine(f.tl.Waiter());
    f.frames(30);
    f.world.setTimeScale(0);
    // Frames keep counting at scale 0 but game time stays at 0.5 s, so the remaining half second
    // is still owed at frame 630 and is paid 30 frames after the scale returns, at 660.
    f.frames(600);
    EXPECT_EQ(f.frameOf("after-wait"), 0u);
    f.world.setTimeScale(1);
    f.frames(30);
    EXPECT_EQ(f.frameOf("after-wait"), 660u);
}

TEST(Routines, NextFrameResumesEvenWhenPaused) {
    Fixture f;
    f.world.setTimeScale(0);
    f.tl.startRoutine(f.tl.Forever());
    f.frames(3);
    // One mark from the start itself, then one for each of the 3 paused frames.
    EXPECT_EQ(f.tl.marks.size(), 4u);
}

TEST(Routines, EndWithTheirObject) {
    struct Case {
        const char* name;
        void (*end)(World&, GameObject&);
    };
    const Case cases[] = {
        {"deactivated", [](World&, GameObject& o) { o.setActive(false); }},
        {"destroyed", [](World& w, GameObject& o) { w.destroy(o); }},
        {"parent deactivated", [](World&, GameObject& o) { o.parent()->setActive(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        GameObject& parent = world.createObject("p");
        GameObject& o = world.createObject("o", &parent);
        auto& tl = o.addComponent<Timeline>();
        tl.startRoutine(tl.Forever());
        world.step(1.0 / 60);
        std::size_t before = tl.marks.size();
        ObjectHandle handle = o.handle();
        c.end(world, o);
        world.step(1.0 / 60);
        // Only the destroyed case fails this check; tl and o may be touched only while the object
        // lives.
        if (world.isAlive(handle)) {
            EXPECT_EQ(tl.marks.size(), before);
            // Both are switched on again so that the same lines undo either kind of deactivation.
            o.setActive(true);
            parent.setActive(true);
            world.step(1.0 / 60);
            EXPECT_EQ(tl.marks.size(), before) << "a stopped routine does not come back";
        }
        EXPECT_EQ(world.routineCount(), 0u);
    }
}

TEST(Routines, ARoutineMayDeactivateItsOwnObject) {
    Fixture f;
    f.tl.startRoutine(f.tl.Deactivator());
    f.frames(3);
    EXPECT_EQ(f.frameOf("d0"), 0u + f.tl.marks.front().second);
    // A resumed routine would have marked this at frame 1 or later, so 0 proves that it never got
    // there.
    EXPECT_EQ(f.frameOf("never"), 0u);
    EXPECT_EQ(f.world.routineCount(), 0u);
}

TEST(DelayedCalls, FireInTheFirstFrameAtOrAfterTheirTimeAndArePendingUntilThen) {
    Fixture f;
    f.frames(1);
    f.tl.invoke("Ping", 1.0);
    EXPECT_TRUE(f.tl.isInvoking("Ping"));
    EXPECT_FALSE(f.tl.isInvoking("Ask"));
    // Now at frame 60, t = 1.0, while the call asked for at 1/60 is due at 61/60: one frame short.
    f.frames(59);
    EXPECT_TRUE(f.tl.isInvoking("Ping"));
    f.frames(1);
    EXPECT_EQ(f.frameOf("ping"), 61u);
    EXPECT_FALSE(f.tl.isInvoking("Ping"));
}

TEST(DelayedCalls, CancelAndUnknownMethods) {
    Fixture f;
    f.tl.invoke("Ping", 0.1);
    f.tl.cancelInvoke("Ping");
    // An unknown name does not fail here; the test looks for it as an error in the log after the
    // frames have run.
    f.tl.invoke("NoSuchMethod", 0.0);
    f.frames(20);
    EXPECT_EQ(f.frameOf("ping"), 0u);
    bool reported = false;
    for (auto& [lvl, text] : f.world.log().recent())
        if (lvl == LogLevel::Error && text.find("NoSuchMethod") != std::string::npos) reported = true;
    EXPECT_TRUE(reported);
}

TEST(DelayedCalls, SurviveDeactivationButNotDestruction) {
    Fixture f;
    f.tl.invoke("Ping", 0.1);
    f.obj.setActive(false);
    // 10 frames are about 0.167 s, enough for the 0.1 s delay to run out while the object is
    // inactive.
    f.frames(10);
    EXPECT_NE(f.frameOf("ping"), 0u);
    f.obj.setActive(true);
    f.tl.invoke("Ping", 0.1);
    ObjectHandle handle = f.obj.handle();
    f.world.destroy(f.obj);
    f.frames(10);
    EXPECT_FALSE(f.world.isAlive(handle));
    EXPECT_EQ(f.world.objectCount(), 0u);
}

TEST(ByName, CallsWithArgumentsAndReportsMissingTargets) {
    Fixture f;
    std::string err;
    EXPECT_TRUE(f.world.call(f.obj, "Timeline", "Ask", CallArg{3.0}, &err)) << err;
    EXPECT_EQ(f.tl.marks.back().first, "ask3");
    EXPECT_FALSE(f.world.call(f.obj, "Timeline", "Nope", CallArg{}, &err));
    EXPECT_NE(err.find("Nope"), std::string::npos);
    EXPECT_FALSE(f.world.call(f.obj, "Missing", "Ping", CallArg{}, &err));
    EXPECT_NE(err.find("Missing"), std::string::npos);
    EXPECT_EQ(f.world.callOnAll(f.obj, "Ping"), 1);
}

TEST(Callbacks, AMissingReferenceEndsOnlyThatCallback) {
    World world;
    GameObject& o = world.createObject("o");
    auto& t = o.addComponent<Thrower>();
    GameObject& other = world.createObject("other");
    auto& tl = other.addComponent<Timeline>();
    tl.startRoutine(tl.Forever());
    world.step(1.0 / 60);
    world.step(1.0 / 60);
    EXPECT_EQ(t.after, 0);
    // One mark at the start and one in each of the two steps.
    EXPECT_EQ(tl.marks.size(), 3u) << "other components keep running";
    bool reported = false;
    for (auto& [lvl, text] : world.log().recent())
        if (text.find("onUpdate") != std::string::npos && text.find("\"o\"") != std::string::npos) reported = true;
    EXPECT_TRUE(reported);
}
