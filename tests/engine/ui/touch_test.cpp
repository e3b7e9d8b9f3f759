// The touch-controls kit: joystick axes, kit buttons and keys, several
// fingers at once, and the panel that hides the whole kit.
#include <gtest/gtest.h>

#include "UiFixture.h"

using namespace cb;
using uitest::UiWorld;

namespace {

// The kit as a level lays it out: a joystick bottom-left, jump and crouch
// buttons bottom-right, a punch button outside the kit.
struct Kit : UiWorld {
    // Members are built in the order they are declared, after the UiWorld base, so the panel must
    // stand before the objects that take it as parent.
    GameObject& panel = rect("touchControls", "stretch", {0, 0}, {0, 0});
    TouchControls& controls = panel.addComponent<TouchControls>();
    GameObject& stick = rect("joystick", "bottom-left", {200, 200}, {200, 200}, &panel);  // centre (200, 200)
    // Its range stays at the default, which here works out as half the 200-pixel width: a drag of
    // 100 means full.
    TouchJoystick& joystick = stick.addComponent<TouchJoystick>();
    GameObject& jumpObject = rect("jump", "bottom-right", {-150, 150}, {120, 120}, &panel);  // centre (1130, 150)
    TouchButton& jump = jumpObject.addComponent<TouchButton>();
    GameObject& crouchObject = rect("crouch", "bottom-right", {-300, 150}, {100, 100}, &panel);  // centre (980, 150)
    TouchButton& crouch = crouchObject.addComponent<TouchButton>();
    // Jump feeds a named button and crouch a key, so the tests cover both outputs of a
    // TouchButton.
    Kit() {
        jump.button = "Jump";
        crouch.key = "c";
        stick.addComponent<Image>();
    }
    // The tests run frames() between moving a finger and reading an axis, as the input is taken
    // over in a step.
    float h() { return input().getAxis("Horizontal"); }
    float v() { return input().getAxis("Vertical"); }
};

}  // namespace

// Each axis is the drag divided by 100 and then clamped by itself: {-400, 10} gives -4, kept at
// -1, and 0.1. The combined length has no limit.
TEST(TouchJoystick, DraggingGivesAxesEachWithinMinusOneAndOne) {
    struct Case {
        Vec2 drag;  // from the centre, reference pixels, y up
        float h, v;
    } cases[] = {
        {{100, 0}, 1, 0},       {{50, 50}, 0.5f, 0.5f}, {{-30, -100}, -0.3f, -1},
        {{200, 200}, 1, 1},     // full diagonal: each axis full (the hero's glue normalises)
        {{0, 0}, 0, 0},         {{-400, 10}, -1, 0.1f},
    };
    for (const Case& c : cases) {
        Kit k;
        k.ui().pointerDown(UiWorld::at(200, 200), 1);
        k.ui().pointerMove(UiWorld::at(200 + c.drag.x, 200 + c.drag.y), 1);
        k.frames();
        EXPECT_NEAR(k.h(), c.h, 1e-5) << c.drag.x << "," << c.drag.y;
        EXPECT_NEAR(k.v(), c.v, 1e-5) << c.drag.x << "," << c.drag.y;
        EXPECT_TRUE(k.joystick.held());
        // Lifting the finger away from the centre must still bring both axes back to exactly zero
        // in the next frame.
        k.ui().pointerUp(UiWorld::at(200 + c.drag.x, 200 + c.drag.y), 1);
        k.frames();
        EXPECT_EQ(k.h(), 0);
        EXPECT_EQ(k.v(), 0);
    }
}

TEST(TouchJoystick, AnExplicitRangeIsInReferencePixelsOnAnyScreen) {
    Kit k;
    k.joystick.range = 50;
    k.ui().setScreenSize({2560, 1440});  // everything doubles
    // Scale 2 puts it 2 x 200 = 400 from the left and 1440 - 400 = 1040 from the top.
    k.ui().pointerDown({400, 1040}, 1);   // the joystick's centre
    k.ui().pointerMove({450, 1040}, 1);   // 50 screen pixels = 25 reference pixels
    // 25 out of a range of 50 make 0.5; dividing the screen pixels instead would give 1.
    k.frames();
    EXPECT_NEAR(k.h(), 0.5f, 1e-5);
}

TEST(TouchControls, OneFingerSteersWhileAnotherTapsJump) {
    Kit k;
    // The second argument tells the fingers apart. Each keeps the widget it went down on, so the
    // events of 11 must not change what 10 is holding.
    k.ui().pointerDown(UiWorld::at(200, 200), 10);
    k.ui().pointerMove(UiWorld::at(300, 200), 10);
    k.frames();
    k.ui().pointerDown(UiWorld::at(1130, 150), 11);
    // This is the one frame in which getButtonDown() holds; the later steps tell held from
    // released.
    k.frames();
    EXPECT_TRUE(k.input().getButtonDown("Jump"));
    EXPECT_TRUE(k.input().getButton("Jump"));
    EXPECT_FLOAT_EQ(k.h(), 1) << "the joystick finger is undisturbed";
    k.frames();
    EXPECT_FALSE(k.input().getButtonDown("Jump")) << "down only in the frame it went down";
    EXPECT_TRUE(k.input().getButton("Jump"));
    k.ui().pointerUp(UiWorld::at(1130, 150), 11);
    k.frames();
    EXPECT_TRUE(k.input().getButtonUp("Jump"));
    EXPECT_FALSE(k.input().getButton("Jump"));
    EXPECT_FLOAT_EQ(k.h(), 1);
}

TEST(TouchControls, KitButtonsHoldKeysAndLetGoWhenTheFingerSlidesOff) {
    Kit k;
    k.ui().pointerDown(UiWorld::at(980, 150), 1);
    k.frames();
    EXPECT_TRUE(k.input().getKey("c"));
    // The same held key answers to either case.
    EXPECT_TRUE(k.input().getKey("C"));
    EXPECT_TRUE(k.crouch.held());
    // Crouch covers x 930 to 1030, so 700 is well off it. The finger is still down, yet the key
    // must be let go.
    k.ui().pointerMove(UiWorld::at(700, 150), 1);
    k.frames();
    EXPECT_FALSE(k.input().getKey("c"));
    EXPECT_FALSE(k.crouch.held());
}

TEST(TouchControls, AQuickTapBetweenFramesStillReadsAsDown) {
    Kit k;
    // A step before the tap puts both press and release between two frames.
    k.frames();
    // click() presses and releases at once. The next frame must report both edges while
    // getButton() is already false, or code that looks once a frame would miss the tap.
    EXPECT_TRUE(k.ui().click(k.jumpObject));
    k.frames();
    EXPECT_TRUE(k.input().getButtonDown("Jump"));
    EXPECT_TRUE(k.input().getButtonUp("Jump"));
    EXPECT_FALSE(k.input().getButton("Jump"));
}

TEST(TouchControls, AScriptedPressHoldsAKitButton) {
    Kit k;
    EXPECT_TRUE(k.ui().press(k.jumpObject));
    // No finger is involved, so the hold has to last until release(); the second frame shows that
    // it outlives the first.
    k.frames(2);
    EXPECT_TRUE(k.input().getButton("Jump"));
    EXPECT_TRUE(k.ui().release(k.jumpObject));
    k.frames();
    EXPECT_TRUE(k.input().getButtonUp("Jump"));
}

TEST(TouchControls, HidingThePanelReleasesTheKitAndBlocksItsNamesFromEverySource) {
    Kit k;
    k.ui().pointerDown(UiWorld::at(200, 200), 1);
    k.ui().pointerMove(UiWorld::at(250, 200), 1);
    k.ui().pointerDown(UiWorld::at(1130, 150), 2);
    k.frames();
    ASSERT_FLOAT_EQ(k.h(), 0.5f);
    ASSERT_TRUE(k.input().getButton("Jump"));

    // The joystick lets go at once, without a step, while the input values follow in the next
    // frame.
    k.controls.setVisible(false);
    EXPECT_FALSE(k.joystick.held());
    k.input().keyEvent("d", true);          // keyboard: Horizontal
    k.input().setScriptButton("Jump", true);
    k.input().setScriptKey("c", true);
    k.input().keyEvent("j", true);          // Punch: not one of the kit's names
    // Horizontal, Jump and c belong to the kit and are held back whether keyboard or script sets
    // them; the Punch key gets through.
    k.frames();
    EXPECT_EQ(k.h(), 0);
    EXPECT_FALSE(k.input().getButton("Jump"));
    // Jump was held when the panel went away, so hiding it counts as letting go and gives an up
    // edge.
    EXPECT_TRUE(k.input().getButtonUp("Jump"));
    EXPECT_FALSE(k.input().getKey("c"));
    EXPECT_TRUE(k.input().getButton("Punch"));

    // The fingers lifted while hidden; showing the kit again lets the other
    // sources through, the touches stay released.
    k.ui().pointerUp(UiWorld::at(250, 200), 1);
    k.ui().pointerUp(UiWorld::at(1130, 150), 2);
    k.controls.setVisible(true);
    // Sources held during the block count again without a new press. The old drag would have given
    // 0.5, so an axis of 1 can't come from it.
    k.frames();
    EXPECT_FLOAT_EQ(k.h(), 1) << "the held D key";
    EXPECT_TRUE(k.input().getButton("Jump")) << "the script";
    EXPECT_TRUE(k.input().getKey("c"));
    EXPECT_FALSE(k.joystick.held());
}

TEST(TouchControls, APanelThatStartsHiddenBlocksFromTheFirstFrame) {
    for (bool block : {true, false}) {
        World w;
        GameObject& canvas = w.createDormant("Canvas");
        canvas.addComponent<UiCanvas>();
        GameObject& panel = w.createDormant("touchControlsUI", &canvas);
        // Set inactive before activateTrees(), so the panel isn't shown for even one frame and the
        // block can't depend on its having been.
        panel.setActive(false);
        panel.addComponent<TouchControls>().blockWhenHidden = block;
        GameObject& stick = w.createDormant("joystick", &panel);
        stick.addComponent<RectTransform>();
        stick.addComponent<TouchJoystick>();
        w.activateTrees({&canvas});

        auto& input = w.systemOrAdd<InputSystem>();
        // Scripted axes at full make a block visible as 0; with blockWhenHidden false they pass
        // through unchanged.
        input.setScriptAxis("Horizontal", 1);
        input.setScriptAxis("Vertical", -1);
        w.step(1.0 / 60);
        EXPECT_EQ(input.getAxis("Horizontal"), block ? 0 : 1) << "the briefing: nothing steers";
        EXPECT_EQ(input.getAxis("Vertical"), block ? 0 : -1);
        panel.setActive(true);
        w.step(1.0 / 60);
        EXPECT_EQ(input.getAxis("Horizontal"), 1) << "controls shown";
        panel.setActive(false);
        w.step(1.0 / 60);
        EXPECT_EQ(input.getAxis("Horizontal"), block ? 0 : 1) << "hidden again";
        // Destroyed while hidden, the state in which it blocks. Its names must come free, or the
        // axes would stay at 0 with no panel left to show.
        w.destroy(panel);
        w.step(1.0 / 60);
        w.step(1.0 / 60);
        EXPECT_EQ(input.getAxis("Horizontal"), 1) << "a destroyed panel blocks nothing";
    }
}
