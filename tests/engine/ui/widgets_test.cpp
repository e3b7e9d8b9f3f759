// Widgets: fill fractions, buttons and their bindings, hold controls,
// sliders, hit testing, scripted taps and the draw list.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "UiFixture.h"

using namespace cb;
using uitest::UiWorld;

// --- fill fractions ---------------------------------------------------------------------

TEST(Fill, EveryWayOfWritingItStaysWithinZeroAndOne) {
    // Each row starts the fill at one value and writes it in one way. The lambdas capture nothing,
    // so they fit a plain function pointer.
    struct Case {
        const char* what;
        float start;
        void (*write)(Image&);
        float want;
    } cases[] = {
        {"set above 1", 0.5f, [](Image& i) { i.setFillAmount(1.5f); }, 1},
        {"set below 0", 0.5f, [](Image& i) { i.setFillAmount(-0.2f); }, 0},
        {"set NaN", 0.5f, [](Image& i) { i.setFillAmount(std::numeric_limits<float>::quiet_NaN()); }, 0},
        {"assign past 1", 0.5f, [](Image& i) { i.fillAmount = 7; }, 1},
        {"+= past 1", 0.95f, [](Image& i) { i.fillAmount += 0.1f; }, 1},
        {"-= past 0", 0.0005f, [](Image& i) { i.fillAmount -= 0.001f; }, 0},
        {"health over total", 1, [](Image& i) { i.setFillAmount(150.0f / 100.0f); }, 1},
        {"inside stays exact", 0.2f, [](Image& i) { i.fillAmount = i.fillAmount + 0.1f; }, 0.2f + 0.1f},
    };
    for (const Case& c : cases) {
        World w;
        Image& img = w.createObject("bar").addComponent<Image>();
        img.fillAmount = c.start;
        c.write(img);
        // Compared exactly, since the limits must be hit dead on and a value inside the range must
        // pass unchanged. NaN is a case of its own: comparisons with it are false, so a simple
        // clamp can let it through.
        EXPECT_EQ(static_cast<float>(img.fillAmount), c.want) << c.what;
    }
}

TEST(Fill, SceneDataIsClampedToo) {
    World w;
    Image& img = w.createObject("bar").addComponent<Image>();
    // Takes the route by field name instead of the member, and this route must clamp as well.
    const FieldInfo* field = img.info()->field("fillAmount");
    ASSERT_NE(field, nullptr);
    // The clamping member must still present itself as an ordinary float, so that a FieldValue of
    // that kind can be set on it.
    EXPECT_EQ(field->type->kind, FieldKind::Float);
    FieldValue v;
    v.kind = FieldKind::Float;
    v.f = 3.0;
    field->set(img, v);
    EXPECT_EQ(static_cast<float>(img.fillAmount), 1.0f);
}

TEST(Fill, AProgressBarFedHalfTheFrameTimeStopsAtExactlyFull) {
    World w;
    Image& bar = w.createObject("bar").addComponent<Image>();
    bar.fillAmount = 0;
    // Each pass adds 0.5 / 60 = 1 / 120, so about 120 passes fill the bar and the rest of the 200
    // push against the end. As the fill is kept at 1 or below, the check in the loop doesn't stop
    // them.
    for (int i = 0; i < 200; ++i)
        if (!(bar.fillAmount > 1)) bar.setFillAmount(bar.fillAmount + 0.5f * (1.0f / 60));
    EXPECT_EQ(static_cast<float>(bar.fillAmount), 1.0f);
    // Being exactly full matters here: a hair less would be cut down to 99 by the cast.
    EXPECT_EQ(static_cast<int>(bar.fillAmount * 100), 100);
}

// --- buttons, bindings, scripted taps ------------------------------------------------------

TEST(Button, ClickCallsItsBindingsWithTheirArguments) {
    UiWorld f;
    Button& b = f.button("btn", {100, 100}, {200, 80});
    // Bindings run in list order, each with its own argument: none, a number, a text or a flag.
    // The double 2.5 is handed to a method that takes a float.
    b.onClick = {f.call("Hit"), f.call("Amount", 2.5), f.call("Named", std::string("LevelSelection")),
                 f.call("Flag", true)};
    EXPECT_TRUE(f.ui().click(b.gameObject()));
    EXPECT_EQ(f.calls(), (std::vector<std::string>{"Hit", "Amount 2.5", "Named LevelSelection", "Flag true"}));
}

TEST(Button, ScriptedTapsActOnlyOnActiveInteractableButtons) {
    struct Case {
        const char* what;
        // Changes one thing about a working button; acts then tells whether click() may still get
        // through.
        void (*prepare)(UiWorld&, Button&);
        bool acts;
    } cases[] = {
        {"plain", [](UiWorld&, Button&) {}, true},
        {"not interactable", [](UiWorld&, Button& b) { b.interactable = false; }, false},
        {"inactive", [](UiWorld&, Button& b) { b.gameObject().setActive(false); }, false},
        {"parent inactive", [](UiWorld& f, Button&) { f.world.findByPath("Canvas/panel")->setActive(false); }, false},
        {"component disabled", [](UiWorld&, Button& b) { b.setEnabled(false); }, false},
        // A finger lands on whatever is drawn over the button's centre.
        {"covered", [](UiWorld& f, Button&) { f.rect("cover", "bottom-left", {200, 140}, {100, 60}).addComponent<Image>(); },
         false},
        {"under a see-through image",
         [](UiWorld& f, Button&) {
             // The button's centre is (100 + 200 / 2, 100 + 80 / 2) = (200, 140), the very point
             // both overlays are centred on.
             f.rect("glass", "bottom-left", {200, 140}, {100, 60}).addComponent<Image>().raycastTarget = false;
         },
         true},
    };
    for (const Case& c : cases) {
        UiWorld f;
        // The row with the inactive parent finds this panel by its path, so name and place matter.
        // It stretches over the canvas and leaves the button where it would be without it.
        GameObject& panel = f.rect("panel", "stretch", {0, 0}, {0, 0});
        Button& b = f.button("btn", {100, 100}, {200, 80}, &panel);
        b.onClick = {f.call("Hit")};
        c.prepare(f, b);
        // The return value and the recorded calls must agree: a refused tap gives false and runs
        // no binding.
        EXPECT_EQ(f.ui().click(b.gameObject()), c.acts) << c.what;
        EXPECT_EQ(f.calls().size(), c.acts ? 1u : 0u) << c.what;
    }
}

TEST(Button, TappingALabelInsideAButtonClicksTheButton) {
    UiWorld f;
    Button& b = f.button("btn", {100, 100}, {200, 80});
    b.onClick = {f.call("Hit")};
    // Without a RectTransform the label fills the button, so the touch at (150, 120) is over both.
    GameObject& label = f.world.createObject("label", &b.gameObject());
    label.addComponent<Text>().text = "Play";
    // The label has no click of its own, so the tap goes to the button around it. A finger must do
    // the same, hence two hits in the end.
    EXPECT_TRUE(f.ui().click(label));
    f.ui().pointerDown(UiWorld::at(150, 120), 1);
    f.ui().pointerUp(UiWorld::at(150, 120), 1);
    EXPECT_EQ(f.calls(), (std::vector<std::string>{"Hit", "Hit"}));
    EXPECT_FALSE(f.ui().click(f.hudObject)) << "no widget there";
}

TEST(Button, HoldControlsPressOnDownAndReleaseOnUpOrWhenTheFingerSlidesOff) {
    UiWorld f;
    Button& roll = f.button("roll", {100, 100}, {100, 100});
    roll.onPress = {f.call("Named", std::string("press"))};
    roll.onRelease = {f.call("Named", std::string("release"))};
    roll.onClick = {f.call("Named", std::string("click"))};
    auto& ui = f.ui();

    // The button covers 100 to 200 both ways. Press is recorded on the way down; when the finger
    // lifts over the button, release comes first and click after it.
    ui.pointerDown(UiWorld::at(150, 150), 7);
    EXPECT_TRUE(roll.pressed());
    ui.pointerMove(UiWorld::at(160, 140), 7);  // still on it
    ui.pointerUp(UiWorld::at(160, 140), 7);
    EXPECT_EQ(f.calls(), (std::vector<std::string>{"Named press", "Named release", "Named click"}));
    EXPECT_FALSE(roll.pressed());

    f.calls().clear();
    ui.pointerDown(UiWorld::at(150, 150), 7);
    ui.pointerMove(UiWorld::at(300, 150), 7);  // slid off: released, and no click later
    EXPECT_FALSE(roll.pressed());
    ui.pointerMove(UiWorld::at(150, 150), 7);  // back on: stays released
    // Coming back doesn't renew the press, so lifting here adds neither a second release nor a
    // click.
    ui.pointerUp(UiWorld::at(150, 150), 7);
    EXPECT_EQ(f.calls(), (std::vector<std::string>{"Named press", "Named release"}));

    f.calls().clear();
    ui.pointerDown(UiWorld::at(150, 150), 7);
    // The position given to pointerUp() counts by itself: (400, 400) is off the button, so it is
    // released without a click.
    ui.pointerUp(UiWorld::at(400, 400), 7);  // up somewhere else without a move
    EXPECT_EQ(f.calls(), (std::vector<std::string>{"Named press", "Named release"}));
}

TEST(Button, TwoFingersOnOneButtonPressOnceAndReleaseWithTheLast) {
    UiWorld f;
    Button& b = f.button("b", {100, 100}, {100, 100});
    b.onPress = {f.call("Named", std::string("press"))};
    b.onRelease = {f.call("Named", std::string("release"))};
    // The button stays pressed from the first finger to the last, so the second adds no press and
    // lifting the first no release. Otherwise a hold would break off with a finger still on it.
    f.ui().pointerDown(UiWorld::at(120, 120), 1);
    f.ui().pointerDown(UiWorld::at(180, 180), 2);
    f.ui().pointerUp(UiWorld::at(120, 120), 1);
    EXPECT_TRUE(b.pressed());
    f.ui().pointerUp(UiWorld::at(180, 180), 2);
    EXPECT_EQ(f.calls(), (std::vector<std::string>{"Named press", "Named release"}));
}

TEST(Button, AHeldButtonThatIsHiddenOrLockedIsReleasedInTheNextFrame) {
    for (bool hide : {true, false}) {
        UiWorld f;
        Button& b = f.button("lift", {100, 100}, {100, 100});
        b.onRelease = {f.call("Named", std::string("release"))};
        b.onClick = {f.call("Named", std::string("click"))};
        f.ui().pointerDown(UiWorld::at(150, 150), 1);
        // Both changes happen under a resting finger, with no pointer event to tell the button.
        if (hide) b.gameObject().setActive(false);
        else b.interactable = false;
        // One step is enough to notice the change. onRelease must run, so that whatever a press
        // began can end, but onClick must not.
        f.frames(1);
        EXPECT_EQ(f.calls(), (std::vector<std::string>{"Named release"})) << (hide ? "hidden" : "locked");
        EXPECT_FALSE(b.pressed());
        // The late lift finds nothing held and must add no call.
        f.ui().pointerUp(UiWorld::at(150, 150), 1);
        EXPECT_EQ(f.calls().size(), 1u) << "no click after";
    }
}

TEST(Button, AScriptedPressHoldsUntilItsRelease) {
    UiWorld f;
    Button& b = f.button("roll", {100, 100}, {100, 100});
    b.onPress = {f.call("Named", std::string("press"))};
    b.onRelease = {f.call("Named", std::string("release"))};
    EXPECT_TRUE(f.ui().press(b.gameObject()));
    // Steps alone must not end a scripted hold. The first release() ends it and returns true; the
    // second returns false.
    f.frames(3);
    EXPECT_TRUE(b.pressed());
    EXPECT_TRUE(f.ui().release(b.gameObject()));
    EXPECT_FALSE(f.ui().release(b.gameObject())) << "nothing held any more";
    EXPECT_EQ(f.calls(), (std::vector<std::string>{"Named press", "Named release"}));
}

TEST(Button, ABindingThatHidesTheButtonStopsTheClick) {
    UiWorld f;
    Button& b = f.button("b", {100, 100}, {100, 100});
    // HideMe needs its victim before the tap. It runs from onRelease, which comes before onClick,
    // so the button is already inactive when its click is due.
    f.recorder.victim = b.gameObject().ref();
    b.onRelease = {f.call("HideMe")};
    b.onClick = {f.call("Hit")};
    // Still true, as the tap did land on the button, even though Hit is not called.
    EXPECT_TRUE(f.ui().click(b.gameObject()));
    EXPECT_EQ(f.calls(), (std::vector<std::string>{"HideMe"}));
}

TEST(Button, ABindingToAMissingMethodIsLoggedAndTheRestStillRun) {
    UiWorld f;
    Button& b = f.button("b", {100, 100}, {100, 100});
    // With the broken binding first, a list that stopped at it would leave Hit out.
    b.onClick = {f.call("NoSuchMethod"), f.call("Hit")};
    EXPECT_TRUE(f.ui().click(b.gameObject()));
    EXPECT_EQ(f.calls(), (std::vector<std::string>{"Hit"}));
    // Stops the test if nothing was logged, because back() on an empty container is undefined.
    ASSERT_FALSE(f.world.log().recent().empty());
    EXPECT_NE(f.world.log().recent().back().second.find("NoSuchMethod"), std::string::npos);
}

// --- hit testing -------------------------------------------------------------------------------

TEST(HitTest, TheLastDrawnTargetUnderThePointWins) {
    // This one covers 100 to 400 both ways, the sibling 200 to 500 and the child 100 to 150. So
    // (250, 250) lies in both siblings, (450, 450) only in the later one and (120, 350) only here.
    UiWorld f;
    Button& under = f.button("under", {100, 100}, {300, 300});
    under.onClick = {f.call("Named", std::string("under"))};
    Button& sibling = f.button("over", {200, 200}, {300, 300});  // later sibling: drawn on top
    sibling.onClick = {f.call("Named", std::string("over"))};
    Button& child = f.button("child", {0, 0}, {50, 50}, &under.gameObject());  // child of the lower one
    child.onClick = {f.call("Named", std::string("child"))};

    struct Case {
        Vec2 at;
        const char* want;
    } cases[] = {
        {UiWorld::at(120, 120), "under/child"},   // child above its parent
        {UiWorld::at(250, 250), "over"},          // overlapping siblings: the later one
        {UiWorld::at(450, 450), "over"},
        {UiWorld::at(120, 350), "under"},
        {UiWorld::at(900, 600), nullptr},
    };
    for (const auto& c : cases) {
        GameObject* hit = f.ui().hitTest(c.at);
        // A null want stands for empty ground, where the hit must be null and there is no path to
        // compare.
        if (!c.want) {
            EXPECT_EQ(hit, nullptr);
            continue;
        }
        ASSERT_NE(hit, nullptr) << c.want;
        EXPECT_EQ(hit->path(), std::string("Canvas/") + c.want);
    }
}

TEST(HitTest, WhatStopsATouchAndWhatLetsItThrough) {
    struct Case {
        const char* what;
        // Puts something on the cover object; reachesButton then tells whether a touch gets down
        // to the button beneath.
        void (*cover)(UiWorld&, GameObject& cover);
        bool reachesButton;
    } cases[] = {
        {"plain image", [](UiWorld&, GameObject& c) { c.addComponent<Image>(); }, false},
        {"image without raycast", [](UiWorld&, GameObject& c) { c.addComponent<Image>().raycastTarget = false; }, true},
        {"non-interactable button", [](UiWorld&, GameObject& c) {
             // A locked button still stops the touch, so a tap on it doesn't set off what lies
             // below.
             c.addComponent<Image>();
             c.addComponent<Button>().interactable = false;
         }, false},
        {"inactive image", [](UiWorld&, GameObject& c) {
             c.addComponent<Image>();
             c.setActive(false);
         }, true},
        {"disabled image", [](UiWorld&, GameObject& c) { c.addComponent<Image>().setEnabled(false); }, true},
        {"text", [](UiWorld&, GameObject& c) { c.addComponent<Text>().text = "label"; }, true},
        {"image on a lower canvas", [](UiWorld& f, GameObject& c) {
             c.addComponent<Image>();
             f.canvas.order = 5;  // the button's canvas now draws above the cover's
         }, true},
    };
    for (const Case& c : cases) {
        UiWorld f;
        Button& b = f.button("btn", {100, 100}, {100, 100});
        b.onClick = {f.call("Hit")};
        // The cover hangs on a canvas of its own. Order 1 draws it above the button's canvas,
        // until the last row raises that one to 5.
        GameObject& top = f.world.createObject("Top");
        top.addComponent<UiCanvas>().order = 1;
        GameObject& cover = f.world.createObject("cover", &top);  // fills the screen
        // Runs when button and cover exist but before the first touch, so the pointer meets the
        // row's state.
        c.cover(f, cover);
        f.ui().pointerDown(UiWorld::at(150, 150), 1);
        f.ui().pointerUp(UiWorld::at(150, 150), 1);
        EXPECT_EQ(f.calls().size(), c.reachesButton ? 1u : 0u) << c.what;
        // touchTarget() must agree with the real tap, down to the object: it gives the button
        // itself exactly when the tap gets through.
        EXPECT_EQ(f.ui().touchTarget(UiWorld::at(150, 150)) == &b.gameObject(), c.reachesButton) << c.what;
    }
}

TEST(HitTest, FollowsTheActualScreenSize) {
    UiWorld f;
    Button& b = f.button("corner", {0, 0}, {100, 100});  // bottom-left, 100×100 reference pixels
    b.onClick = {f.call("Hit")};
    // Scale 2 makes the button cover x 0 to 200 and y 1240 to 1440. So x 150 hits although it is
    // beyond 100, and x 250 misses: one call from two taps.
    f.ui().setScreenSize({2560, 1440});
    f.ui().pointerDown({150, 1300}, 1);  // inside 200×200 at the bottom-left
    f.ui().pointerUp({150, 1300}, 1);
    f.ui().pointerDown({250, 1300}, 1);  // outside
    f.ui().pointerUp({250, 1300}, 1);
    EXPECT_EQ(f.calls().size(), 1u);
}

// --- sliders -----------------------------------------------------------------------------------

TEST(Slider, ValuesAreClampedAndRounded) {
    // In 0..10 with whole numbers, 3.6 rounds to 4 and 12 stops at 10. In 1..5, 0.2 would round to
    // 0 but is kept at 1. NaN lands on the minimum.
    struct Case {
        float min, max;
        bool whole;
        float set, want;
    } cases[] = {
        {0, 1, false, 1.5f, 1},    {0, 1, false, -3, 0},     {0, 1, false, 0.25f, 0.25f},
        {0, 10, true, 3.4f, 3},    {0, 10, true, 3.6f, 4},   {0, 10, true, 12, 10},
        {1, 5, true, 0.2f, 1},     {0.2f, 0.8f, true, 0.6f, 0.6f},  // no whole number in range
        {0, 1, false, std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        World w;
        Slider& s = w.createObject("s").addComponent<Slider>();
        // Limits and rounding are set first, since setValue() has to apply them to the number it
        // is given.
        s.minValue = c.min;
        s.maxValue = c.max;
        s.wholeNumbers = c.whole;
        s.setValue(c.set);
        EXPECT_FLOAT_EQ(s.value, c.want) << c.set << " in " << c.min << ".." << c.max << (c.whole ? " whole" : "");
    }
}

TEST(Slider, ItsBindingGetsTheNewValueOnlyWhenTheValueChanges) {
    UiWorld f;
    GameObject& o = f.rect("music", "bottom-left", {0, 0}, {200, 20});
    o.getComponent<RectTransform>()->pivot = {0, 0};
    Slider& s = o.addComponent<Slider>();
    // Written straight to the field, so the first setValue() has a known old value to differ from.
    s.value = 1;
    // Amount has no argument and gets the slider's value; Named carries its own text, which the
    // value must not replace.
    s.onValueChanged = {f.call("Amount"), f.call("Named", std::string("fixed"))};
    s.setValue(0.25f);
    s.setValue(0.25f);      // unchanged: no call
    s.setValue(7);          // clamped to 1
    s.setValue(1);          // unchanged after clamping
    // Changes the value silently: value reads 0.5 afterwards, but there is no third pair of calls.
    s.setValueWithoutNotify(0.5f);
    EXPECT_EQ(f.calls(), (std::vector<std::string>{"Amount 0.25", "Named fixed", "Amount 1", "Named fixed"}));
    EXPECT_FLOAT_EQ(s.value, 0.5f);
}

TEST(Slider, DraggingSetsTheValueFromThePointer) {
    UiWorld f;
    GameObject& o = f.rect("sound", "bottom-left", {100, 100}, {200, 20});
    o.getComponent<RectTransform>()->pivot = {0, 0};
    Slider& s = o.addComponent<Slider>();
    s.minValue = 0;
    s.maxValue = 10;
    s.wholeNumbers = true;
    s.onValueChanged = {f.call("Amount")};
    // (150 - 100) / 200 = 0.25, which is 2.5 in 0..10 and rounds to 3.
    f.ui().pointerDown(UiWorld::at(150, 110), 3);  // a quarter along
    f.ui().pointerMove(UiWorld::at(260, 110), 3);  // 80 %
    // Unlike a button, a held slider keeps its finger outside its rectangle. x 900 would be four
    // times the width, so the value stops at 10.
    f.ui().pointerMove(UiWorld::at(900, 500), 3);  // far off to the right: stays held, full
    f.ui().pointerUp(UiWorld::at(900, 500), 3);
    f.ui().pointerMove(UiWorld::at(100, 110), 3);  // not held any more
    EXPECT_EQ(f.calls(), (std::vector<std::string>{"Amount 3", "Amount 8", "Amount 10"}));
    s.interactable = false;
    // The left end would mean 0, so a value still at 10 shows that the locked slider ignored the
    // touch.
    f.ui().pointerDown(UiWorld::at(100, 110), 3);
    EXPECT_FLOAT_EQ(s.value, 10);
    s.interactable = true;
    // At 10 the handle is at the right end, so a tap there asks for the value the slider already
    // has.
    EXPECT_TRUE(f.ui().click(o)) << "a scripted tap lands on the handle";
    EXPECT_FLOAT_EQ(s.value, 10) << "and leaves the value alone";
}

// --- the draw list --------------------------------------------------------------------------------

TEST(DrawList, OrderFillsStatesAndScaledText) {
    // Parents draw before their children and earlier siblings before later ones, so the expected
    // order is bar, label, button.
    UiWorld f;
    // On the 2560x1440 screen 400x40 becomes 800x80, and a fill of 0.25 leaves 200 of the width.
    GameObject& bar = f.rect("bar", "top-left", {0, 0}, {400, 40});
    bar.getComponent<RectTransform>()->pivot = {0, 1};
    Image& fill = bar.addComponent<Image>();
    fill.color = {1, 0, 0, 1};
    fill.fillMethod = "horizontal";
    fill.fillAmount = 0.25f;
    GameObject& label = f.world.createObject("label", &bar);
    Text& t = label.addComponent<Text>();
    t.text = "Enemies: 3/12";
    // Text grows with the layout: 20 at scale 2 is 40.
    t.fontSize = 20;
    Button& b = f.button("btn", {100, 100}, {100, 100});
    b.interactable = false;
    // Inactive objects must be left out; counting this one would make four items.
    GameObject& hidden = f.rect("hidden", "center", {0, 0}, {10, 10});
    hidden.addComponent<Image>();
    hidden.setActive(false);

    auto items = f.ui().drawList(2560, 1440);
    // Ends the test on a wrong count, as the checks below index up to 2.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, UiDrawItem::Kind::Quad);
    EXPECT_EQ(items[0].rect, (UiRect{0, 0, 200, 80})) << "a quarter of 800 wide, from the left";
    EXPECT_EQ(items[1].kind, UiDrawItem::Kind::Text);
    EXPECT_EQ(items[1].text, "Enemies: 3/12");
    EXPECT_FLOAT_EQ(items[1].fontSize, 40);
    EXPECT_FALSE(items[2].interactable);
    EXPECT_LT(items[2].color.r, 1) << "faded";

    b.interactable = true;
    // Reference coordinates still hit, although the last list was made for 2560x1440: the size
    // given to drawList() doesn't move the hit areas, unlike setScreenSize().
    f.ui().pointerDown(UiWorld::at(150, 150), 1);
    items = f.ui().drawList(1280, 720);
    EXPECT_TRUE(items[2].pressed);
    EXPECT_LT(items[2].color.r, 1) << "darker while pressed";

    // A quarter of 40 is 10, and filling from the bottom puts its top edge at 40 - 10 = 30.
    fill.fillMethod = "vertical";
    fill.fillOrigin = "bottom";
    items = f.ui().drawList(1280, 720);
    EXPECT_EQ(items[0].rect, (UiRect{0, 30, 400, 10})) << "the bottom quarter";
    // At zero the quad is dropped from the list. The label inside the bar still draws, so label
    // and button remain.
    fill.fillAmount = 0;
    EXPECT_EQ(f.ui().drawList(1280, 720).size(), 2u) << "an empty bar draws nothing";
}
