// Named input: edges latched per frame, sources merged, the key map, the
// gamepad, blocking.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/core/World.h"
#include "engine/input/InputSystem.h"

using namespace cb;

namespace {

// Feeds raw key, gamepad, touch, script and mouse events to an InputSystem living in a real World
// and checks what game code reads back. Events take effect at a frame boundary, so the tests send
// them, call frame() to step the world once, and only then query. The input reference is taken
// from the world member, so world must be declared before it. The tables pair a source or a set of
// events with the expected reading, and their loops build a new Fixture per row, so nothing held
// in one row reaches the next.
struct Fixture {
    World world;
    InputSystem& input = world.systemOrAdd<InputSystem>();
    void frame() { world.step(1.0 / 60); }
};

// One way of holding the game's "Jump" button.
struct JumpSource {
    const char* name;
    // Called with true to press and false to let go, so one sequence of checks can run unchanged
    // over sources with quite different entry points.
    std::function<void(InputSystem&, bool)> hold;
};
const JumpSource kJumpSources[] = {
    {"script", [](InputSystem& in, bool d) { in.setScriptButton("Jump", d); }},
    {"keyboard space", [](InputSystem& in, bool d) { in.keyEvent("space", d); }},
    {"keyboard Space (SDL's spelling)", [](InputSystem& in, bool d) { in.keyEvent("Space", d); }},
    {"gamepad a", [](InputSystem& in, bool d) { in.gamepadButton("a", d); }},
    {"gamepad by game name", [](InputSystem& in, bool d) { in.gamepadButton("Jump", d); }},
    {"touch", [](InputSystem& in, bool d) { in.setTouchButton("Jump", d); }},
};

// Reads the input during the frame's own callbacks, as the game does.
class Reader : public Component {
public:
    // Gets one entry per onUpdate, in frame order, so the test can compare a whole history and not
    // just the last value.
    std::vector<bool> downSeen;
    bool lateHeld = false;
    // The read comes before the write, so a true recorded here can only stem from an earlier
    // frame's write.
    void onUpdate() override {
        downSeen.push_back(world().systemOrAdd<InputSystem>().getButtonDown("Punch"));
        world().systemOrAdd<InputSystem>().setScriptButton("Punch", true);  // mid-frame: seen next frame
    }
    // Runs after onUpdate in the same frame. If the write above took effect at once, this would
    // already read true in the first frame.
    void onLateUpdate() override { lateHeld = world().systemOrAdd<InputSystem>().getButton("Punch"); }
};

}  // namespace

TEST(Input, ButtonDownAndUpAreTrueOnlyInTheFrameOfTheChange) {
    for (const JumpSource& s : kJumpSources) {
        Fixture f;
        f.frame();
        s.hold(f.input, true);
        EXPECT_FALSE(f.input.getButton("Jump")) << s.name << ": not before the next frame";
        f.frame();
        EXPECT_TRUE(f.input.getButtonDown("Jump")) << s.name;
        EXPECT_TRUE(f.input.getButton("Jump")) << s.name;
        // No event is sent before this step. The source still holds the button, so the press edge
        // must expire by itself while the held state stays.
        f.frame();
        EXPECT_FALSE(f.input.getButtonDown("Jump")) << s.name << ": the next frame";
        EXPECT_TRUE(f.input.getButton("Jump")) << s.name;
        s.hold(f.input, false);
        f.frame();
        EXPECT_TRUE(f.input.getButtonUp("Jump")) << s.name;
        EXPECT_FALSE(f.input.getButton("Jump")) << s.name;
        f.frame();
        EXPECT_FALSE(f.input.getButtonUp("Jump")) << s.name;
    }
}

TEST(Input, ATapBetweenTwoFramesIsNotLost) {
    Fixture f;
    // Press and release both arrive before the step, so the held state is false before and after
    // it. Comparing the two states would show nothing; the edges have to be remembered as the
    // events come in.
    f.input.setScriptButton("Jump", true);
    f.input.setScriptButton("Jump", false);
    f.frame();
    EXPECT_TRUE(f.input.getButtonDown("Jump"));
    EXPECT_TRUE(f.input.getButtonUp("Jump"));
    EXPECT_FALSE(f.input.getButton("Jump"));
    f.frame();
    EXPECT_FALSE(f.input.getButtonDown("Jump"));
    // Released and pressed again between frames: a fresh press.
    f.input.setScriptButton("Jump", true);
    f.frame();
    // Here the button is held at both frame boundaries, and the new press shows only because the
    // release between them was noted.
    f.input.setScriptButton("Jump", false);
    f.input.setScriptButton("Jump", true);
    f.frame();
    EXPECT_TRUE(f.input.getButtonDown("Jump"));
    EXPECT_TRUE(f.input.getButton("Jump"));
}

TEST(Input, EveryCallbackOfAFrameSeesTheSameInput) {
    Fixture f;
    Reader& r = f.world.createObject("reader").addComponent<Reader>();
    f.frame();
    EXPECT_FALSE(r.lateHeld) << "set during onUpdate, not yet visible";
    f.frame();
    f.frame();
    // Frame 1 reads false and then sets the button, frame 2 reads the press, and frame 3 reads
    // false because setting a button that is already held makes no new edge.
    EXPECT_EQ(r.downSeen, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(r.lateHeld);
}

TEST(Input, AButtonIsHeldWhileAnySourceHoldsIt) {
    Fixture f;
    f.input.keyEvent("space", true);
    f.input.setScriptButton("Jump", true);
    f.input.setTouchButton("Jump", true);
    f.frame();
    // Two of the three holders let go while the script still holds. The button's state is the
    // union of its sources, so neither an up edge nor a second down edge may appear.
    f.input.keyEvent("space", false);
    f.input.setTouchButton("Jump", false);
    f.frame();
    EXPECT_TRUE(f.input.getButton("Jump"));
    EXPECT_FALSE(f.input.getButtonUp("Jump"));
    EXPECT_FALSE(f.input.getButtonDown("Jump"));
    f.input.setScriptButton("Jump", false);
    f.frame();
    EXPECT_TRUE(f.input.getButtonUp("Jump"));
}

TEST(Input, AnAxisTakesTheSourceWithTheLargestMagnitude) {
    struct Case {
        const char* what;
        float touch, gamepad, script;
        const char* key;  // held keyboard key, or null
        // The gamepad value is compared after its dead zone of 0.15 is cut off and the rest
        // stretched to full range: 0.5 becomes 0.35 / 0.85, about 0.41, which still beats the
        // script's 0.4. The sign plays no part in the comparison, and the winner keeps its own.
        float want;
    } cases[] = {
        {"touch alone", 0.3f, 0, 0, nullptr, 0.3f},
        {"keyboard beats a light touch", 0.3f, 0, 0, "a", -1},
        {"gamepad over script", 0, 0.5f, -0.4f, nullptr, (0.5f - 0.15f) / 0.85f},
        {"script over a light gamepad", 0, 0.3f, -0.9f, nullptr, -0.9f},
        {"a tie goes to touch", 1, 0, 0, "a", 1},
        {"clamped", 0, 0, 3, nullptr, 1},
        {"NaN reads centred", std::numeric_limits<float>::quiet_NaN(), 0, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.input.setTouchAxis("Horizontal", c.touch);
        f.input.gamepadAxis("Horizontal", c.gamepad);
        f.input.setScriptAxis("Horizontal", c.script);
        if (c.key) f.input.keyEvent(c.key, true);
        f.frame();
        EXPECT_NEAR(f.input.getAxis("Horizontal"), c.want, 1e-6) << c.what;
    }
}

TEST(Input, TheKeyMapDrivesAxesAndButtons) {
    struct Case {
        // Held together during one frame. The list must not be empty, since its first key labels
        // the failure messages.
        std::vector<const char*> keys;
        float h, v;
        const char* button;
    } cases[] = {
        {{"w"}, 0, 1, nullptr},           {{"up", "left"}, -1, 1, nullptr},
        {{"s", "d"}, 1, -1, nullptr},     {{"a", "d"}, 0, 0, nullptr},  // opposite keys cancel
        {{"right", "d"}, 1, 0, nullptr},  // two keys for one direction: still 1
        {{"space"}, 0, 0, "Jump"},        {{"j"}, 0, 0, "Punch"},
        {{"k"}, 0, 0, "Kick"},            {{"l"}, 0, 0, "Special"},
        {{"e"}, 0, 0, "Lift"},            {{"Escape"}, 0, 0, "Pause"},
    };
    for (const Case& c : cases) {
        Fixture f;
        for (const char* k : c.keys) f.input.keyEvent(k, true);
        f.frame();
        std::string what = c.keys.front();
        EXPECT_FLOAT_EQ(f.input.getAxis("Horizontal"), c.h) << what;
        EXPECT_FLOAT_EQ(f.input.getAxis("Vertical"), c.v) << what;
        // A null button means the row is about axes alone.
        if (c.button) {
            EXPECT_TRUE(f.input.getButton(c.button)) << what;
        }
        // Driving an axis or a button does not use the key up: it can still be read under its own
        // name.
        for (const char* k : c.keys) EXPECT_TRUE(f.input.getKey(k)) << what << ": the key itself";
    }
}

TEST(Input, KeysAreTheirOwnNamesSeparateFromButtons) {
    Fixture f;
    // Key names ignore case in both directions: "C" is read back as "c", and "f1" as "F1".
    f.input.keyEvent("C", true);
    f.input.setScriptKey("f1", true);
    f.frame();
    EXPECT_TRUE(f.input.getKey("c"));
    EXPECT_TRUE(f.input.getKeyDown("c"));
    EXPECT_TRUE(f.input.getKey("F1"));
    // Keys and buttons are looked up in separate name spaces, so a held key is no button of that
    // name, and a button name is no key.
    EXPECT_FALSE(f.input.getButton("c"));
    EXPECT_FALSE(f.input.getKey("Jump"));
    f.input.keyEvent("c", false);
    f.frame();
    EXPECT_TRUE(f.input.getKeyUp("c"));
    EXPECT_FALSE(f.input.getKey("c"));
}

TEST(Input, TwoKeysForOneButtonReleaseItOnlyWhenBothAreUp) {
    Fixture f;
    f.input.keyEvent("space", true);
    f.input.gamepadButton("a", true);
    f.input.gamepadButton("Jump", true);  // the same button by its game name
    f.frame();
    // "a" and "Jump" both press the same button but count as separate holders, so letting go of
    // one leaves the other in force.
    f.input.gamepadButton("a", false);
    f.input.keyEvent("space", false);
    f.frame();
    EXPECT_TRUE(f.input.getButton("Jump")) << "gamepad Jump still down";
    f.input.releaseGamepad();
    f.frame();
    EXPECT_FALSE(f.input.getButton("Jump"));
}

TEST(Input, GamepadSticksHaveADeadZoneAndUpIsPositive) {
    Fixture f;
    // 0.1 lies inside the dead zone of 0.15 and must read exactly 0. The 0.575 below gives (0.575
    // - 0.15) / 0.85 = 0.5.
    f.input.gamepadAxis("leftx", 0.1f);
    f.input.gamepadAxis("lefty", -1);  // SDL: stick pushed up
    f.input.gamepadAxis("rightx", 0.575f);
    f.frame();
    EXPECT_EQ(f.input.getAxis("Horizontal"), 0);
    EXPECT_FLOAT_EQ(f.input.getAxis("Vertical"), 1);
    EXPECT_NEAR(f.input.getAxis("CameraX"), 0.5f, 1e-6);
}

TEST(Input, MouseLookNudgesTheCameraForOneFrame) {
    Fixture f;
    // Movements within a frame add up: 4 + 6 = 10 across and 2 + 0 = 2 down, with the vertical
    // sign turned round. A frame without movement reads 0 again, as a delta is not a held
    // position.
    f.input.lookDelta(4, 2);
    f.input.lookDelta(6, 0);
    f.frame();
    EXPECT_FLOAT_EQ(f.input.getAxis("CameraX"), 10 * InputSystem::kLookPerPixel);
    EXPECT_FLOAT_EQ(f.input.getAxis("CameraY"), -2 * InputSystem::kLookPerPixel);
    f.frame();
    EXPECT_EQ(f.input.getAxis("CameraX"), 0);
}

TEST(Input, ABlockedNameReadsReleasedFromEverySourceUntilEveryBlockIsLifted) {
    Fixture f;
    // These three stay held to the end of the test. No event is sent again later, so whatever
    // reads as held after unblocking comes from the source's remembered state.
    f.input.keyEvent("space", true);
    f.input.setScriptAxis("Horizontal", 1);
    f.input.setScriptKey("c", true);
    f.frame();
    f.input.block(InputKind::Button, "Jump");
    // Blocks on a name are counted, so this second one needs its own unblock before the button can
    // be read again.
    f.input.block(InputKind::Button, "Jump");
    f.input.block(InputKind::Axis, "Horizontal");
    f.input.block(InputKind::Key, "C");
    f.frame();
    EXPECT_FALSE(f.input.getButton("Jump"));
    EXPECT_TRUE(f.input.getButtonUp("Jump")) << "the game sees it let go";
    EXPECT_EQ(f.input.getAxis("Horizontal"), 0);
    EXPECT_FALSE(f.input.getKey("c"));
    f.input.unblock(InputKind::Button, "Jump");
    f.input.unblock(InputKind::Axis, "Horizontal");
    f.input.unblock(InputKind::Key, "c");
    f.frame();
    EXPECT_FALSE(f.input.getButton("Jump")) << "one block is left";
    EXPECT_EQ(f.input.getAxis("Horizontal"), 1);
    EXPECT_TRUE(f.input.getKey("c"));
    f.input.unblock(InputKind::Button, "Jump");
    f.frame();
    EXPECT_TRUE(f.input.getButton("Jump"));
}

TEST(Input, LosingFocusReleasesEveryKey) {
    Fixture f;
    f.input.keyEvent("w", true);
    f.input.keyEvent("space", true);
    f.frame();
    // Lets go of the keys without an event for each. Axes and buttons driven by them fall back
    // too, and the keys still report their up edge.
    f.input.releaseKeyboard();
    f.frame();
    EXPECT_EQ(f.input.getAxis("Vertical"), 0);
    EXPECT_FALSE(f.input.getButton("Jump"));
    EXPECT_TRUE(f.input.getKeyUp("space"));
}
