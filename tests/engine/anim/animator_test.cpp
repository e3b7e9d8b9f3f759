// Animator: transitions, triggers, events, parameters, time, pose and root
// motion, on the fixture controllers of data/anim.
#include <cmath>
#include <functional>

#include "AnimTestSupport.h"
#include "engine/anim/Playback.h"
#include "engine/core/Registry.h"

using namespace animtest;

namespace {

// The same length as the default step of AnimWorld::frames(), so a damped setFloat() given this
// value moves on by exactly one frame's time.
constexpr double kFrame = 1.0 / 60;

// Takes the root motion but never applies it: it only counts the calls and adds up the deltas. A
// figure that stands still while sum grows shows that the motion went here.
class MotionTaker : public Component, public RootMotionReceiver {
public:
    int calls = 0;
    Vec3 sum{};
    void onAnimatorMove(Animator& a) override {
        ++calls;
        sum += a.deltaPosition();
    }
};
REGISTER_COMPONENT(MotionTaker);

// A tolerance of 0 asks for exact equality, which some tests use to show that nothing was moved at
// all.
void expectNear(Vec3 a, Vec3 b, float tol, const std::string& what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Degrees between two rotations.
float angleBetween(Quat a, Quat b) {
    // A quaternion and its negative are the same rotation. Without fabs such a pair would give d =
    // -1 and read as 360 degrees apart instead of 0.
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    // The dot product is the cosine of half the angle, hence the factor 2: for 90 degrees d is
    // 0.7071, its acos 45 degrees. Rounding can push d just above 1, where acos returns NaN, so
    // fmin holds it there.
    return 2 * std::acos(std::fmin(d, 1.f)) * kRad2Deg;
}

// --- transitions ----------------------------------------------------------------

TEST(AnimatorTransitions, EachConditionKindLeadsToItsState) {
    struct Row {
        const char* what;
        std::function<void(Animator&)> set;
        const char* state;
    };
    const Row rows[] = {
        {"nothing set", [](Animator&) {}, "Idle"},
        {"float above its threshold", [](Animator& a) { a.setFloat("Speed", 0.6f); }, "Fast"},
        {"float at its threshold is not above it", [](Animator& a) { a.setFloat("Speed", 0.5f); }, "Idle"},
        {"float below its threshold", [](Animator& a) { a.setFloat("Speed", -0.6f); }, "Backward"},
        {"bool true", [](Animator& a) { a.setBool("Armed", true); }, "Armed"},
        {"bool false (default true)", [](Animator& a) { a.setBool("Calm", false); }, "Upset"},
        {"trigger", [](Animator& a) { a.setTrigger("Jump"); }, "Jump"},
        {"every condition of a transition holds",
         [](Animator& a) {
             // These two sets also meet the conditions of the single rows for Armed and Fast, so
             // landing in Combo shows that its transition is chosen ahead of theirs.
             a.setBool("Armed", true);
             a.setFloat("Speed", 0.6f);
         },
         "Combo"},
        {"two transitions hold: the first in the file wins",
         [](Animator& a) {
             // Alone, the first set leads to Upset and the second to Fast. Setting Calm first
             // shows that the order of the calls doesn't decide.
             a.setBool("Calm", false);
             a.setFloat("Speed", 0.6f);
         },
         "Fast"},
    };
    for (const Row& r : rows) {
        // Each row gets a fresh world, since a state or parameter left by one row would decide the
        // next.
        AnimWorld w;
        Animator& a = w.animator(w.figure(), "switches");
        r.set(a);
        w.frames(1);
        EXPECT_EQ(a.currentStateName(), r.state) << r.what;
    }
}

TEST(AnimatorTransitions, ASetAfterQuietFramesIsSeenInTheNextFrame) {
    // Frames in which nothing changes find no transition; whichever way a
    // parameter is set after them, the next frame takes its transition.
    struct Row {
        const char* what;
        std::function<void(Animator&)> set;
        const char* state;
    };
    // Static, so the lambdas below can use it without a capture. It also outlives the rows, so the
    // one remembered name serves the animators of several worlds.
    static const Animator::ParamName calm{"Calm"};
    // The damped row passes a dt of 1 s against a damping time of 0.01 s, which brings Speed
    // practically to -1 in a single call and so beyond the Backward threshold.
    const Row rows[] = {
        {"float", [](Animator& a) { a.setFloat("Speed", 0.6f); }, "Fast"},
        {"damped float", [](Animator& a) { a.setFloat("Speed", -1.f, 0.01f, 1.f); }, "Backward"},
        {"bool", [](Animator& a) { a.setBool("Armed", true); }, "Armed"},
        {"bool by a remembered name", [](Animator& a) { a.setBool(calm, false); }, "Upset"},
        {"trigger", [](Animator& a) { a.setTrigger("Jump"); }, "Jump"},
        {"trigger set and reset: nothing", [](Animator& a) { a.setTrigger("Jump"), a.resetTrigger("Jump"); }, "Idle"},
    };
    for (const Row& r : rows) {
        AnimWorld w;
        Animator& a = w.animator(w.figure(), "switches");
        w.frames(5);
        ASSERT_EQ(a.currentStateName(), "Idle") << r.what;
        r.set(a);
        w.frames(1);
        EXPECT_EQ(a.currentStateName(), r.state) << r.what;
    }
}

TEST(AnimatorTransitions, ExitTimeOfAOneShotStateIsMetAtThatFraction) {
    AnimWorld w;
    Animator& a = w.animator(w.figure(), "fighter");
    a.setTrigger("punchR");
    w.frames(1);  // the transition; the punch (0.5 s) starts at 0
    ASSERT_EQ(a.currentStateName(), "PunchR");
    // The punch lasts 30 frames and its exit time is 0.9, which is frame 27. After 26 frames it
    // stands at 0.867 and must still hold.
    w.frames(26);
    EXPECT_EQ(a.currentStateName(), "PunchR");
    EXPECT_NEAR(a.normalizedTime(), 26.0 / 30, 1e-9);
    w.frames(1);  // 0.45 s: normalised 0.9
    // The state being entered is reported as current from the frame its transition begins, while
    // the old one is still fading out.
    EXPECT_EQ(a.currentStateName(), "Grounded");
    EXPECT_TRUE(a.isInTransition());
    // The 0.1 s fade takes 6 frames, so it still runs after 5 and is over after the sixth.
    w.frames(5);
    EXPECT_TRUE(a.isInTransition());
    w.frames(1);  // the 0.1 s cross-fade is over
    EXPECT_FALSE(a.isInTransition());
}

TEST(AnimatorTransitions, ExitTimeOfALoopingStateIsMetOncePerLoop) {
    AnimWorld w;
    Animator& a = w.animator(w.figure(), "timing");
    w.frames(42);  // normalised 0.7: past this loop's 0.5
    // The exit time of 0.5 was passed 12 frames ago, before the condition held. It has to be
    // crossed anew, so the transition waits for 1.5 in the next loop instead of firing right away
    // at 0.7.
    a.setBool("Leave", true);
    w.frames(47);  // 1.483
    EXPECT_EQ(a.currentStateName(), "Loop");
    w.frames(1);  // crosses 1.5
    EXPECT_EQ(a.currentStateName(), "Done");
}

TEST(AnimatorTriggers, ATakenTriggerIsConsumed) {
    AnimWorld w;
    Animator& a = w.animator(w.figure(), "fighter");
    a.setTrigger("punchR");
    a.setTrigger("punchR");  // still one trigger
    w.frames(1);
    EXPECT_EQ(a.currentStateName(), "PunchR");
    w.frames(60);
    EXPECT_EQ(a.currentStateName(), "Grounded");
    // The name alone would not prove it. A leftover trigger would start a second punch in frame
    // 34, when the fade ends, and that punch would be back in Grounded 27 frames later, in this
    // very frame 61, but with a normalised time near 0.
    EXPECT_GT(a.normalizedTime(), 0.5);  // no second punch started on the way
}

TEST(AnimatorTriggers, ATriggerNoTransitionTakesWaitsForOne) {
    AnimWorld w;
    Animator& a = w.animator(w.figure(), "fighter");
    a.setTrigger("punchR");
    w.frames(1);
    a.setTrigger("punchR");  // the punch has no transition that takes it
    // Counted from the first step, the punch starts in frame 1, reaches its exit time in frame 28
    // and has faded out in frame 34. The waiting trigger is taken in that last frame, so the new
    // punch stands at time 0 there.
    w.frames(27);
    EXPECT_EQ(a.currentStateName(), "Grounded");  // back, fading in
    w.frames(5);
    EXPECT_EQ(a.currentStateName(), "Grounded");  // own transitions wait for the fade
    w.frames(1);
    EXPECT_EQ(a.currentStateName(), "PunchR");
    EXPECT_NEAR(a.normalizedTime(), 0, 1e-9);
    w.frames(60);
    EXPECT_EQ(a.currentStateName(), "Grounded");

    // Both calls come before the next frame, so no transition ever sees the trigger.
    a.setTrigger("punchR");
    a.resetTrigger("punchR");
    w.frames(1);
    EXPECT_EQ(a.currentStateName(), "Grounded");
}

TEST(AnimatorTransitions, AnyStateTransitionsLeaveEveryStateAndDoNotRestartTheirOwn) {
    struct Row {
        const char* what;
        std::function<void(AnimWorld&, Animator&)> before;
    };
    const Row rows[] = {
        {"from the locomotion blend", [](AnimWorld&, Animator&) {}},
        {"from a punch",
         [](AnimWorld& w, Animator& a) {
             a.setTrigger("punchR");
             w.frames(3);
         }},
        {"in the middle of a cross-fade",
         [](AnimWorld& w, Animator& a) {
             a.setTrigger("punchR");
             // The punch begins in frame 1 and its fade back in frame 28, so frame 30 is two
             // frames into a fade of six. The ASSERT below leaves only this lambda, not the test.
             w.frames(30);
             ASSERT_TRUE(a.isInTransition());
         }},
    };
    for (const Row& r : rows) {
        AnimWorld w;
        Animator& a = w.animator(w.figure(), "fighter");
        r.before(w, a);
        // A bool stays true after its transition is taken, unlike a trigger. Its condition
        // therefore holds in each later frame too, and only the rule that a state doesn't re-enter
        // itself lets the death play on.
        a.setBool("isDead", true);
        w.frames(1);
        EXPECT_EQ(a.currentStateName(), "Dead") << r.what;
        // The change to Dead happens without a cross-fade, and a fade that was running is dropped
        // with it.
        EXPECT_FALSE(a.isInTransition()) << r.what;
        w.frames(30);  // the flag stays set: the death plays on
        EXPECT_EQ(a.currentStateName(), "Dead") << r.what;
        // 30 frames bring the death to 0.5. Had the flag restarted it each frame, it would stand
        // at 0.
        EXPECT_NEAR(a.normalizedTime(), 0.5, 1e-9) << r.what;
    }
}

// --- events -------------------------------------------------------------------------

TEST(AnimatorEvents, FireInTheFrameThatCrossesThemOncePerLoop) {
    AnimWorld w;
    GameObject& f = w.figure();
    auto& rec = f.addComponent<EventRecorder>();
    w.animator(f, "events");
    w.frames(150);
    // The 1 s clip loops: 0.25 s is crossed in frames 15, 75, 135; its start
    // is met on the first frame and at every wrap.
    EXPECT_EQ(rec.framesOf("Beat"), (std::vector<std::uint64_t>{15, 75, 135}));
    // Frame 60 lands exactly on 1.0 s, which is the end of one pass and the start of the next, so
    // Start fires there and not in frame 61.
    EXPECT_EQ(rec.framesOf("Start"), (std::vector<std::uint64_t>{1, 60, 120}));
}

TEST(AnimatorEvents, LongFramesFireEveryCrossingInTimeOrder) {
    struct Row {
        double dt;
        std::vector<std::vector<std::string>> perFrame;
    };
    const std::vector<std::string> pass = {"Start", "Early", "Beat", "Late"};
    // The four events lie in the first half second. Frames of 0.5 s thus cover 0 to 0.5 with the
    // whole pass, 0.5 to 1.0 with just the Start at the wrap, and 1.0 to 1.5 with the other three.
    // One frame of 2.5 s meets three starts, at 0, 1 and 2 s, and what follows each, so twelve
    // events.
    const Row rows[] = {
        {0.5, {pass, {"Start"}, {"Early", "Beat", "Late"}}},
        {2.5, {{"Start", "Early", "Beat", "Late", "Start", "Early", "Beat", "Late", "Start", "Early", "Beat", "Late"}}},
    };
    for (const Row& r : rows) {
        AnimWorld w;
        GameObject& f = w.figure();
        auto& rec = f.addComponent<EventRecorder>();
        w.animator(f, "events");
        for (const auto& expected : r.perFrame) {
            // Cleared before each step, so the comparison sees the events of this one frame.
            rec.calls.clear();
            w.frames(1, r.dt);
            EXPECT_EQ(rec.methods(), expected) << "frames of " << r.dt << " s, frame " << w.world.time().frameCount();
        }
    }
}

TEST(AnimatorEvents, AOneShotFiresItsEndOnceAndAnEventNobodyTakesWarnsOnce) {
    AnimWorld w;
    GameObject& f = w.figure();
    auto& rec = f.addComponent<EventRecorder>();
    Animator& a = w.animator(f, "events");
    a.setTrigger("goOnce");
    w.frames(1);
    ASSERT_EQ(a.currentStateName(), "Once");
    // Drops what the transition frame itself recorded, leaving the frames in which Once plays.
    rec.calls.clear();
    w.frames(90);
    // Once stands at 0 in frame 1 and meets its end 30 frames later, in frame 31. The remaining 60
    // frames hold at the end without firing it again.
    EXPECT_EQ(rec.framesOf("End"), (std::vector<std::uint64_t>{31}));
    EXPECT_EQ(w.logged(LogLevel::Warning, "\"Nobody\"").size(), 1u);
}

TEST(AnimatorEvents, AnEventWhoseTakerIsSwitchedOffIsDroppedWithoutAWarning) {
    AnimWorld w;
    GameObject& f = w.figure();
    auto& rec = f.addComponent<EventRecorder>();
    Animator& a = w.animator(f, "events");
    rec.setEnabled(false);  // as a fallen opponent's behaviour is
    a.setTrigger("goOnce");
    w.frames(90);
    EXPECT_TRUE(rec.calls.empty());
    // The disabled recorder still declares End, and that is what separates this event from Nobody,
    // which no component on the figure declares.
    EXPECT_TRUE(w.logged(LogLevel::Warning, "\"End\"").empty());
    EXPECT_EQ(w.logged(LogLevel::Warning, "\"Nobody\"").size(), 1u) << "an event nobody declares still warns";
}

TEST(AnimatorEvents, OnlyTheStatePlayedIntoFiresEvents) {
    AnimWorld w;
    GameObject& f = w.figure();
    auto& rec = f.addComponent<EventRecorder>();
    Animator& a = w.animator(f, "fighter");
    a.setTrigger("punchR");
    // The punch stands at 0 in frame 1, so 0.1 s is frame 1 + 6 = 7 and 0.3 s is 1 + 18 = 19. The
    // mark at 0.48 s would come in frame 30, two frames after locomotion became the current state.
    w.frames(60);
    // 0.1 s and 0.3 s into the punch; its mark at 0.48 s falls in the fade
    // back to locomotion and never fires.
    EXPECT_EQ(rec.framesOf("R_Arm_collider_enable"), (std::vector<std::uint64_t>{7}));
    EXPECT_EQ(rec.framesOf("R_Arm_collider_disable"), (std::vector<std::uint64_t>{19}));
    EXPECT_TRUE(rec.framesOf("LateMark").empty());
}

// --- parameters ---------------------------------------------------------------------

TEST(AnimatorParameters, DampedFloatsSettleOnTheTargetWithoutOvershoot) {
    struct Row {
        float from, to;
    };
    for (const Row r : {Row{0, 1}, Row{1, -1}, Row{0.25f, 0.3f}}) {
        AnimWorld w;
        Animator& a = w.animator(w.figure(), "fighter");
        a.setFloat("Forward", r.from);
        // Multiplying by the direction lets one pair of checks serve rising and falling values.
        // From 1 to -1, a step from 1 to 0.8 gives -0.2 * -1 = 0.2, which counts as moving toward
        // the target.
        const float dir = r.to > r.from ? 1.f : -1.f;
        float last = r.from;
        for (int i = 1; i <= 60; ++i) {
            a.setFloat("Forward", r.to, 0.1f, static_cast<float>(kFrame));
            const float v = a.getFloat("Forward");
            EXPECT_GE((v - last) * dir, 0) << "moves toward the target, step " << i;
            EXPECT_LE((v - r.to) * dir, 0) << "never past it, step " << i;
            last = v;
            // 30 steps are five times the damping time of 0.1 s. By then the value must be within
            // a thousandth of the whole distance, so for 1 to -1 within 0.002.
            if (i == 30) {
                EXPECT_NEAR(v, r.to, 1e-3 * std::fabs(r.to - r.from)) << "after 0.5 s";
            }
        }
        EXPECT_NEAR(last, r.to, 1e-5);
    }
    AnimWorld w;
    Animator& a = w.animator(w.figure(), "fighter");
    // The two edge cases: with a dt of 0 the value stays at its default, and with a damping time
    // of 0 it takes the target exactly, whatever the dt.
    a.setFloat("Forward", 0.7f, 0.1f, 0);
    EXPECT_EQ(a.getFloat("Forward"), 0) << "no time passed";
    a.setFloat("Forward", 0.7f, 0, static_cast<float>(kFrame));
    EXPECT_EQ(a.getFloat("Forward"), 0.7f) << "no damping";
}

TEST(AnimatorParameters, UnknownOrMistypedParametersWarnOncePerObjectAndChangeNothing) {
    AnimWorld w;
    Animator& hero = w.animator(w.figure("Hero"), "fighter");
    Animator& enemy = w.animator(w.figure("Enemy"), "fighter");
    // Two sets and one read of the same unknown name on hero yield a single warning; the one on
    // enemy is separate, as warnings are counted per object.
    hero.setFloat("Speedd", 1);
    hero.setFloat("Speedd", 2, 0.1f, 0.02f);
    EXPECT_EQ(hero.getFloat("Speedd"), 0);
    // Both parameters exist but have another type: Forward is a float and isDead a bool. A set of
    // the wrong kind must leave the value alone, or hero would end up in Dead below.
    hero.setBool("Forward", true);
    hero.setTrigger("isDead");
    EXPECT_FALSE(hero.getBool("isDead"));
    enemy.setFloat("Speedd", 1);
    // The frames show that a wrong set leaves nothing behind that would warn again or start a
    // transition later.
    w.frames(5);

    const auto speedd = w.logged(LogLevel::Warning, "\"Speedd\"");
    ASSERT_EQ(speedd.size(), 2u);
    EXPECT_NE(speedd[0].find("Animator on \"Hero\""), std::string::npos) << speedd[0];
    EXPECT_NE(speedd[0].find("controller \"fighter\""), std::string::npos) << speedd[0];
    EXPECT_NE(speedd[1].find("Animator on \"Enemy\""), std::string::npos) << speedd[1];
    const auto forward = w.logged(LogLevel::Warning, "\"Forward\"");
    ASSERT_EQ(forward.size(), 1u);
    EXPECT_NE(forward[0].find("is a float, not a bool"), std::string::npos) << forward[0];
    EXPECT_EQ(w.logged(LogLevel::Warning, "\"isDead\"").size(), 1u);
    EXPECT_EQ(hero.getFloat("Forward"), 0);
    EXPECT_EQ(hero.currentStateName(), "Grounded");
}

TEST(AnimatorParameters, ARememberedNameIsLookedUpAgainInEachControllerItMeets) {
    // timing's bool "Leave" sits where fighter's "isDead" does: a stale
    // remembered place would set it.
    AnimWorld w;
    Animator& hero = w.animator(w.figure("Hero"), "fighter");
    Animator& enemy = w.animator(w.figure("Enemy"), "timing");
    const Animator::ParamName isDead{"isDead"};
    hero.setBool(isDead, true);
    EXPECT_TRUE(hero.getBool("isDead"));
    // timing has no isDead, so this set must warn and do nothing. Writing to the place found in
    // fighter would turn on Leave without a word.
    enemy.setBool(isDead, true);
    EXPECT_FALSE(enemy.getBool("Leave")) << "another animator";
    // Changing the controller reloads the parameters, so the isDead set earlier is gone when
    // fighter returns further down.
    hero.setController("timing");
    hero.setBool(isDead, true);
    EXPECT_FALSE(hero.getBool("Leave")) << "another controller on the same animator";
    hero.setController("fighter");
    EXPECT_FALSE(hero.getBool("isDead")) << "a fresh load starts from the defaults";
    hero.setBool(isDead, true);
    EXPECT_TRUE(hero.getBool("isDead")) << "back in a controller that has it";
    // The warnings come in the order of the first failed set: enemy when it met the name in
    // timing, then hero after its switch to timing. The sets that worked in fighter add none.
    const auto warned = w.logged(LogLevel::Warning, "\"isDead\"");
    ASSERT_EQ(warned.size(), 2u) << "once per object, as by name";
    EXPECT_NE(warned[0].find("Animator on \"Enemy\""), std::string::npos) << warned[0];
    EXPECT_NE(warned[1].find("Animator on \"Hero\""), std::string::npos) << warned[1];
}

TEST(AnimatorParameters, AnAnimatorWithoutControllerWarnsOnceAndStaysStill) {
    AnimWorld w;
    GameObject& f = w.figure();
    Animator& a = f.addComponent<Animator>();
    // Root motion is switched on so that the position check at the end means something: with it
    // off, the figure would stay put in any case.
    a.setApplyRootMotion(true);
    a.setFloat("Forward", 1);
    a.setTrigger("punchR");
    w.frames(10);
    EXPECT_EQ(a.currentStateName(), "");
    EXPECT_FALSE(a.hasController());
    // Two sets and ten frames without a controller add up to one warning, not one for each.
    EXPECT_EQ(w.logged(LogLevel::Warning, "Animator on \"Hero\"").size(), 1u);
    expectNear(f.transform().position(), {}, 0);
}

TEST(AnimatorParameters, SetsGoToTheEventLogWhenTheyChange) {
    AnimWorld w;
    std::vector<std::string> lines;
    // The sink receives the world's other events as well, so only the lines of type anim are kept
    // for counting.
    w.world.events().setSink([&](const std::string& l) {
        if (l.find("\"type\":\"anim\"") != std::string::npos) lines.push_back(l);
    });
    Animator& a = w.animator(w.figure(), "fighter");
    a.setFloat("Forward", 0);        // the default: nothing to tell
    a.setFloat("Forward", 0.5f);     // logged
    // 0.5004 is 0.0004 away from the logged 0.5 and too small a change to tell; 0.502 is 0.002
    // away and is logged.
    a.setFloat("Forward", 0.5004f);  // within the step: quiet
    a.setFloat("Forward", 0.502f);   // logged
    a.setBool("isDead", false);      // unchanged
    a.setBool("isDead", true);       // logged
    a.setBool("isDead", true);
    a.setTrigger("punchR");  // every trigger set is logged
    a.setTrigger("punchR");
    // Two lines for Forward, one for isDead and two for punchR, in the order of the calls. Index 2
    // is therefore isDead and index 4 the second punchR.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("\"path\":\"Hero\",\"param\":\"Forward\",\"value\":0.5"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find("\"param\":\"isDead\",\"value\":true"), std::string::npos) << lines[2];
    EXPECT_NE(lines[4].find("\"param\":\"punchR\",\"value\":true"), std::string::npos) << lines[4];
}

// --- time ---------------------------------------------------------------------------

TEST(AnimatorTime, NormalisedTimeFollowsClipStateAndPlaybackSpeeds) {
    struct Row {
        const char* what;
        const char* trigger;  // taken in a first frame, or null
        std::function<void(AnimWorld&, Animator&)> run;
        const char* state;
        double normalized;
    };
    // Normalised time is played time divided by duration. Half: 1 s / 0.5 s = 2. Scaled: 40 frames
    // at 3 * 0.5 = 1.5 times the speed make 1 s. Fast: 15 frames at 4 times make 1 s. Blend: the
    // mean of 1 s and 0.5 s is 0.75 s, or 45 frames.
    const Row rows[] = {
        {"a 1 s loop after 1.5 s counts one loop", nullptr, [](AnimWorld& w, Animator&) { w.frames(90); }, "Loop", 1.5},
        {"a 0.5 s one-shot after 1 s grows past 1", "goHalf", [](AnimWorld& w, Animator&) { w.frames(60); }, "Half", 2.0},
        {"playback speed 2", nullptr,
         [](AnimWorld& w, Animator& a) {
             a.setSpeed(2);
             w.frames(30);
         },
         "Loop", 1.0},
        {"state speed 3 times its parameter 0.5", "goScaled", [](AnimWorld& w, Animator&) { w.frames(40); }, "Scaled",
         1.0},
        {"a clip's own speed 4", "goFast", [](AnimWorld& w, Animator&) { w.frames(15); }, "Fast", 1.0},
        {"an even blend of a 1 s and a 0.5 s loop lasts 0.75 s", "goBlend",
         [](AnimWorld& w, Animator&) { w.frames(45); }, "Blend", 1.0},
        {"time scale 0 freezes", nullptr,
         [](AnimWorld& w, Animator&) {
             // Only the ten frames before the freeze count, hence 10 / 60 rather than 20 / 60.
             w.frames(10);
             w.world.setTimeScale(0);
             w.frames(10);
         },
         "Loop", 10.0 / 60},
        {"a disabled animator holds", nullptr,
         [](AnimWorld& w, Animator& a) {
             w.frames(10);
             a.setEnabled(false);
             w.frames(10);
         },
         "Loop", 10.0 / 60},
    };
    for (const Row& r : rows) {
        AnimWorld w;
        Animator& a = w.animator(w.figure(), "timing");
        // The frame that takes the trigger leaves the new state at time 0, so the frames in run()
        // count from the start of that state.
        if (r.trigger) {
            a.setTrigger(r.trigger);
            w.frames(1);
        }
        r.run(w, a);
        EXPECT_EQ(a.currentStateName(), r.state) << r.what;
        EXPECT_NEAR(a.normalizedTime(), r.normalized, 1e-6) << r.what;
    }
}

// --- pose ---------------------------------------------------------------------------

TEST(AnimatorPose, KeysMoveChildTransformsLinearlyOrSmoothly) {
    struct Row {
        int frames;
        float z;       // linear from 0 to 1 over the second
        float degrees;  // smooth from 0 to 90
    };
    // The smooth key follows 3t^2 - 2t^3. At t = 0.25 that is 0.1875 - 0.03125 = 0.15625, times 90
    // gives 14.0625 degrees, where a linear key would give 22.5. At t = 0.5 both agree, so the
    // rows at 15 and 45 frames tell them apart.
    for (const Row r : {Row{15, 0.25f, 14.0625f}, Row{30, 0.5f, 45}, Row{45, 0.75f, 75.9375f}}) {
        AnimWorld w;
        GameObject& f = w.figure();
        w.animator(f, "pose");
        w.frames(r.frames);
        expectNear(w.arm(f).localPosition(), {0, 0, r.z}, 1e-4f, std::to_string(r.frames) + " frames");
        EXPECT_LT(angleBetween(w.arm(f).localRotation(), Quat::euler(r.degrees, 0, 0)), 0.01f) << r.frames;
        // The fixture also has a track for a child that figure() doesn't build. It is skipped with
        // one warning, however many frames run, and the other tracks still play.
        EXPECT_EQ(w.logged(LogLevel::Warning, "\"Body/Missing\"").size(), 1u);
    }
}

TEST(AnimatorPose, RelativeTracksMoveFromEachFiguresOwnRestPose) {
    struct Row {
        Vec3 restPosition;
        Vec3 restDegrees;
    };
    for (const Row r : {Row{{0.36f, 1.55f, 0}, {}}, Row{{0.486f, 2.09f, 0}, {0, 0, 30}}}) {
        AnimWorld w;
        GameObject& f = w.figure();
        // The rest pose has to be in place before the animator is added, since the track is
        // measured from it.
        w.arm(f).setLocalPosition(r.restPosition);
        w.arm(f).setLocalEulerAngles(r.restDegrees);
        w.animator(f, "relative");
        w.frames(30);  // half-way: half a unit up, turned by 45 degrees from rest
        expectNear(w.arm(f).localPosition(), r.restPosition + Vec3{0, 0.5f, 0}, 1e-4f);
        // The track's turn is multiplied on the right, so it happens in the arm's own rest
        // orientation. The row resting at 30 degrees about z would fail with the factors swapped;
        // with no rest turn either order gives the same.
        EXPECT_LT(angleBetween(w.arm(f).localRotation(), Quat::euler(r.restDegrees) * Quat::euler(0, 45, 0)), 0.01f);
    }
}

TEST(AnimatorPose, CrossFadesBlendTowardTheRestPoseOfUnanimatedChildren) {
    AnimWorld w;
    GameObject& f = w.figure();
    w.arm(f).setLocalPosition({0.3f, 1.0f, 0});  // rest: the locomotion clips leave the arm's position alone
    Animator& a = w.animator(f, "fighter");
    a.setTrigger("punchR");
    w.frames(13);  // 0.2 s into the punch: its peak
    expectNear(w.arm(f).localPosition(), {0.3f, 1.4f, 0.8f}, 1e-4f, "peak");
    // This is frame 31, three frames into the fade that runs from 28 to 34. The punch has reached
    // its end pose at y 1.4 and the rest is at y 1.0, so half of each gives 1.2.
    w.frames(18);  // half-way through the fade: the punch's end pose and the rest, half each
    expectNear(w.arm(f).localPosition(), {0.3f, 1.2f, 0}, 1e-4f, "fading");
    w.frames(10);
    expectNear(w.arm(f).localPosition(), {0.3f, 1.0f, 0}, 1e-5f, "back at rest");
}

TEST(AnimatorPose, OneClipAtFullWeightWritesExactlyItsTurns) {
    // Every frame of a clip turning about all three axes, past half turns and
    // whole turns, as an absolute and as a relative track: the written
    // rotation is the clip's Euler angles turned into a quaternion, to the
    // last bit.
    AnimWorld w;
    GameObject& f = w.figure();
    // The head rests at an angle, so its relative track gives a different result from an absolute
    // one.
    w.head(f).setLocalRotation(Quat::euler(0, 25, -5));
    const Quat headRest = w.head(f).localRotation();
    Animator& a = w.animator(f, "turns");
    const auto file = AnimationSystem::of(w.world).file("turns");
    ASSERT_NE(file, nullptr);
    const AnimClip& clip = file->clips[0];
    for (int frame = 1; frame <= 70; ++frame) {
        w.frames(1);
        // Samples the tracks at the moment the animator has reached, so both sides of the
        // comparison use the same clip time.
        const double seconds = clipSecondsAt(clip, a.normalizedTime());
        // Blended in the rest pose's hemisphere.
        const auto near = [](Quat q, Quat rest) {
            // q and -q turn alike but differ in all their numbers, and the comparison below is
            // exact. The sign is therefore chosen so that the dot product with the rest rotation
            // isn't negative.
            return q.x * rest.x + q.y * rest.y + q.z * rest.z + q.w * rest.w < 0 ? Quat{-q.x, -q.y, -q.z, -q.w} : q;
        };
        const Quat arm = near(Quat::euler(clip.tracks[0].sample(seconds)), Quat::identity()).normalized();
        // Track 1 is the relative one, so its turn is put on top of the head's rest; track 0 above
        // stands by itself.
        const Quat head = near(headRest * Quat::euler(clip.tracks[1].sample(seconds)), headRest).normalized();
        EXPECT_EQ(w.arm(f).localRotation(), arm) << "arm, frame " << frame;
        EXPECT_EQ(w.head(f).localRotation(), head) << "head, frame " << frame;
    }
}

// --- root motion --------------------------------------------------------------------

TEST(AnimatorRootMotion, MovesTheFigureAlongItsFacing) {
    struct Row {
        float forward;
        float distance;  // after 1 s
    };
    for (const Row r : {Row{1, 2}, Row{0.5f, 1}, Row{0, 0}}) {
        AnimWorld w;
        GameObject& f = w.figure();
        f.transform().setPosition({5, 0, 5});
        // Turned by 90 degrees and placed away from the origin, so that motion applied along the
        // world's axes, or from zero, would end up somewhere else.
        f.transform().setEulerAngles({0, 90, 0});
        const Vec3 facing = f.transform().forward();
        Animator& a = w.animator(f, "motion");
        a.setApplyRootMotion(true);
        a.setFloat("Forward", r.forward);
        w.frames(60);
        expectNear(f.transform().position(), Vec3{5, 0, 5} + facing * r.distance, 1e-3f, std::to_string(r.forward));
        // deltaPosition() holds the last frame alone, in world space: for Forward 1 that is 2 /
        // 60, about 0.033 units along the facing.
        expectNear(a.deltaPosition(), facing * (r.distance / 60), 1e-5f, "one frame's motion");
    }
}

TEST(AnimatorRootMotion, TurnRateTurnsTheFigure) {
    AnimWorld w;
    GameObject& f = w.figure();
    Animator& a = w.animator(f, "motion");
    a.setApplyRootMotion(true);
    a.setTrigger("goTurn");
    w.frames(61);  // the transition, then 1 s at 90 degrees per second
    EXPECT_NEAR(f.transform().eulerAngles().y, 90, 0.01f);
    // 90 degrees per second over 60 frames are 1.5 degrees a frame. A pure turn must not shift the
    // figure, which the next check covers.
    EXPECT_NEAR(angleBetween(a.deltaRotation(), Quat{}), 1.5f, 1e-3f);
    expectNear(f.transform().position(), {}, 1e-6f);
}

TEST(AnimatorRootMotion, AOneShotMovesOnlyWhileItPlays) {
    AnimWorld w;
    GameObject& f = w.figure();
    Animator& a = w.animator(f, "motion");
    a.setApplyRootMotion(true);
    a.setTrigger("goLunge");
    // After the frame that takes the trigger, 30 of the 60 frames move the figure: 0.5 s * 6 = 3
    // units. Motion that went on while the state holds would give 6.
    w.frames(61);  // a 0.5 s lunge at 6 units per second, then it holds
    expectNear(f.transform().position(), {0, 0, 3}, 1e-3f);
    expectNear(a.deltaPosition(), {}, 1e-6f);
}

TEST(AnimatorRootMotion, AReceiverTakesTheMotionInstead) {
    struct Row {
        const char* what;
        bool applyRootMotion;
        bool receiverEnabled;
        bool figureMoves;
    };
    const Row rows[] = {
        {"a receiver takes it, whatever applyRootMotion says", true, true, false},
        {"a disabled receiver leaves it to the animator", true, false, true},
        {"no receiver and applyRootMotion off: nothing moves", false, false, false},
    };
    for (const Row& r : rows) {
        AnimWorld w;
        GameObject& f = w.figure();
        auto& taker = f.addComponent<MotionTaker>();
        // A disabled receiver counts as none, so applyRootMotion alone decides the last two rows.
        taker.setEnabled(r.receiverEnabled);
        Animator& a = w.animator(f, "motion");
        a.setApplyRootMotion(r.applyRootMotion);
        a.setFloat("Forward", 1);
        w.frames(60);
        w.world.setTimeScale(0);
        w.frames(5);  // paused: no motion to hand over
        expectNear(f.transform().position(), {0, 0, r.figureMoves ? 2.f : 0.f}, 1e-3f, r.what);
        // 60 and not 65: the five frames at time scale 0 make no call. The sum of 2 units is what
        // the figure itself would have moved.
        EXPECT_EQ(taker.calls, r.receiverEnabled ? 60 : 0) << r.what;
        if (r.receiverEnabled) expectNear(taker.sum, {0, 0, 2}, 1e-3f, r.what);
    }
}

// Adds a MotionTaker beside itself at its first call.
class TakerAdder : public Component, public RootMotionReceiver {
public:
    // Takes the motion without applying it, so the figure stands still from its first call on.
    // Adding the component here changes the figure's components while the animator is handing the
    // motion over, which is the case under test.
    void onAnimatorMove(Animator&) override {
        if (!added) gameObject().addComponent<MotionTaker>();
        // Later calls must not add another MotionTaker.
        added = true;
    }
    bool added = false;
};
REGISTER_COMPONENT(TakerAdder);

TEST(AnimatorRootMotion, ReceiversAddedLaterTakeTheMotionFromThen) {
    struct Row {
        const char* what;
        bool byAReceiver;  // added during the hand-over, by another receiver
        int takerCalls;    // of the MotionTaker, over the last 30 frames
    };
    const Row rows[] = {
        {"added between frames", false, 30},
        {"added by a receiver while the motion is handed over: it hears of it that frame too", true, 30},
    };
    for (const Row& r : rows) {
        AnimWorld w;
        GameObject& f = w.figure();
        Animator& a = w.animator(f, "motion");
        a.setApplyRootMotion(true);
        a.setFloat("Forward", 1);
        // With no receiver yet, half a second at 2 units per second takes the figure to z = 1. It
        // must still be there at the end, as receivers take all the motion after this.
        w.frames(30);  // nobody takes it: the figure moves a unit
        if (r.byAReceiver) f.addComponent<TakerAdder>();
        else f.addComponent<MotionTaker>();
        w.frames(30);
        expectNear(f.transform().position(), {0, 0, 1}, 1e-3f, r.what);
        // Looked up afterwards because in the second row the taker was created by TakerAdder. Its
        // 30 calls include the frame in which it was added; hearing of the motion only from the
        // next frame would make 29.
        MotionTaker* taker = f.getComponent<MotionTaker>();
        ASSERT_NE(taker, nullptr) << r.what;
        EXPECT_EQ(taker->calls, r.takerCalls) << r.what;
    }
}

TEST(AnimatorPose, AChildDestroyedIsLeftOutAndItsSlotsNextObjectIsNotPosed) {
    AnimWorld w;
    GameObject& f = w.figure();
    w.animator(f, "pose");
    // Lets the animator pose the arm first, so that it has a target to lose when the arm is
    // destroyed.
    w.frames(15);
    w.world.destroy(*f.findChild("Body/R_Arm"));
    w.frames(1);
    // New objects take the freed slot (and perhaps the freed memory).
    std::vector<GameObject*> fresh;
    // The new objects hang under Body, where the arm was, but bear other names, so no track of the
    // clip means them. Several are made to have one land in the freed slot.
    for (int i = 0; i < 4; ++i) fresh.push_back(&w.world.createObject("fresh" + std::to_string(i), f.findChild("Body")));
    w.frames(15);
    for (GameObject* o : fresh) {
        // Exactly zero: a pose written through the old slot would have moved one of them along z.
        expectNear(o->transform().localPosition(), {}, 0, o->name());
        EXPECT_LT(angleBetween(o->transform().localRotation(), Quat{}), 1e-3f) << o->name();
    }
}

TEST(AnimatorDeterminism, TheSameFramesGiveTheSameLogAndPose) {
    // Each call builds its own world and returns the event lines, with the final poses added as
    // the last one. Comparing two results thus covers both the log and the pose.
    auto run = [] {
        AnimWorld w;
        std::vector<std::string> lines;
        w.world.events().setSink([&](const std::string& l) { lines.push_back(l); });
        std::vector<Animator*> fighters;
        for (int i = 0; i < 4; ++i) {
            // Builds the names F0 to F3, with the closing zero that a C string needs.
            const char name[] = {'F', static_cast<char>('0' + i), 0};
            Animator& a = w.animator(w.figure(name), "fighter");
            a.setApplyRootMotion(true);
            fighters.push_back(&a);
        }
        for (int frame = 0; frame < 240; ++frame) {
            for (int i = 0; i < 4; ++i) {
                Animator& a = *fighters[i];
                // The integer division switches the target every 30 frames, and adding i puts
                // neighbours in opposite phase: in frame 0 fighter 0 heads for 0 and fighter 1 for
                // 1.
                a.setFloat("Forward", (frame / 30 + i) % 2 ? 1.f : 0.f, 0.1f, static_cast<float>(kFrame));
                // Punches are staggered by 7 frames: fighter 0 gets its trigger in frames 0, 50
                // and 100, fighter 1 in 43 and 93. The deaths follow one by one from frame 200 to
                // 203.
                if ((frame + 7 * i) % 50 == 0) a.setTrigger("punchR");
                if (frame == 200 + i) a.setBool("isDead", true);
            }
            w.frames(1);
        }
        std::string pose;
        for (Animator* a : fighters) {
            const Vec3 p = a->transform().position();
            const Quat q = a->gameObject().findChild("Body/R_Arm")->transform().localRotation();
            pose += a->currentStateName() + JsonLine::number(p.z) + JsonLine::number(q.z) + ";";
        }
        lines.push_back(pose);
        return lines;
    };
    const auto first = run();
    // Guards the comparison below, which two nearly empty logs would pass as well.
    EXPECT_GT(first.size(), 20u);
    EXPECT_EQ(first, run());
}

}  // namespace
