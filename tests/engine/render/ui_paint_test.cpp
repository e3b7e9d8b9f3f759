// The UI as the renderer draws it (widgets to a draw list, in screen pixels)
// and where pointers go: a press on a widget belongs to the UI, anything else
// turns the camera.
#include <gtest/gtest.h>

#include "engine/render/Canvas.h"
#include "engine/render/PointerRouter.h"
#include "engine/render/UiPainter.h"

#if CITYBRAWL_HAS_UI && CITYBRAWL_HAS_INPUT
#include "engine/input/InputSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/TouchJoystick.h"
#include "engine/ui/UiCanvas.h"
#include "engine/ui/UiSystem.h"

using namespace cb;

namespace {

struct Hud {
    World world;
    GameObject& canvas;
    Hud() : canvas(world.createObject("Canvas")) { canvas.addComponent<UiCanvas>(); }

    GameObject& widget(const char* name, const char* anchor, Vec2 pos, Vec2 size, Vec2 pivot = {0.5f, 0.5f},
                       GameObject* parent = nullptr) {
        GameObject& o = world.createObject(name, parent ? parent : &canvas);
        auto& rt = o.addComponent<RectTransform>();
        rt.anchor = anchor;
        rt.pos = pos;
        rt.size = size;
        rt.pivot = pivot;
        return o;
    }
    Canvas paint(int w = 1280, int h = 720) {
        Canvas c;
        c.clear(w, h);
        paintUi(world, c, nullptr);
        return c;
    }
};

struct Extent {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};

// The bounds of the vertices drawn in a colour.
Extent extentOf(const Canvas& c, Color col) {
    Extent e;
    for (const CanvasVertex& v : c.vertices())
        if (v.color == col) {
            e.x0 = std::min(e.x0, v.x), e.y0 = std::min(e.y0, v.y);
            e.x1 = std::max(e.x1, v.x), e.y1 = std::max(e.y1, v.y);
        }
    return e;
}

constexpr Color kRed{0.9f, 0.1f, 0.1f, 1};

}  // namespace

TEST(UiPaint, ImagesAreDrawnAtTheirAnchoredPlaceAndScaleWithTheScreen) {
    Hud hud;
    GameObject& bar = hud.widget("bar", "top-left", {20, -20}, {300, 30}, {0, 1});
    bar.addComponent<Image>().color = kRed;
    struct Case {
        int w, h;
        float scale;  // screen pixels per layout pixel: the canvas follows the height
    } cases[] = {{1280, 720, 1}, {2560, 1440, 2}, {1920, 720, 1}};
    for (const Case& c : cases) {
        Extent e = extentOf(hud.paint(c.w, c.h), kRed);
        EXPECT_NEAR(e.x0, 20 * c.scale, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(e.y0, 20 * c.scale, 0.01f);
        EXPECT_NEAR(e.x1, 320 * c.scale, 0.01f);
        EXPECT_NEAR(e.y1, 50 * c.scale, 0.01f);
    }
}

TEST(UiPaint, BarsAndDialsAreDrawnAsFarAsTheyAreFilled) {
    Hud hud;
    Image& health = hud.widget("health", "top-left", {0, 0}, {400, 20}, {0, 1}).addComponent<Image>();
    health.color = kRed;
    health.fillMethod = "horizontal";
    health.fillAmount = 0.25f;
    Image& cooldown = hud.widget("cooldown", "center", {0, 0}, {100, 100}).addComponent<Image>();
    cooldown.color = {0, 0, 0, 0.5f};
    cooldown.fillMethod = "radial";
    cooldown.fillOrigin = "top";
    cooldown.fillAmount = 0.25f;

    Canvas c = hud.paint();
    Extent bar = extentOf(c, kRed);
    EXPECT_NEAR(bar.x1 - bar.x0, 100, 0.01f);
    // A quarter turn clockwise from twelve: the top-right quarter of the dial.
    Extent dial = extentOf(c, cooldown.color);
    EXPECT_NEAR(dial.x0, 640, 0.01f);
    EXPECT_NEAR(dial.x1, 690, 0.01f);
    EXPECT_NEAR(dial.y0, 310, 0.01f);
    EXPECT_NEAR(dial.y1, 360, 0.01f);
}

TEST(UiPaint, TextsAndControlsTakeTheirShapes) {
    Hud hud;
    GameObject& punch = hud.widget("punch", "bottom-right", {-100, 100}, {120, 120});
    punch.addComponent<Image>().color = kRed;
    punch.addComponent<Button>();
    Text& label = hud.widget("label", "stretch", {0, 0}, {}, {0.5f, 0.5f}, &punch).addComponent<Text>();
    label.text = "PUNCH";
    label.color = {1, 1, 1, 1};
    GameObject& stick = hud.widget("stick", "bottom-left", {150, 150}, {200, 200});
    stick.addComponent<Image>().color = {1, 1, 1, 0.2f};
    stick.addComponent<TouchJoystick>();

    Canvas c = hud.paint();
    // The button is rounded: its corner pixel is left out, its middle covered.
    Extent button = extentOf(c, kRed);
    EXPECT_NEAR(button.x1 - button.x0, 120, 0.01f);
    bool cornerVertex = false;
    for (const CanvasVertex& v : c.vertices())
        if (v.color == kRed && v.x == button.x0 && v.y == button.y0) cornerVertex = true;
    EXPECT_FALSE(cornerVertex) << "rounded corners";
    // The label is drawn inside the button (as boxes: no font given here).
    Extent text = extentOf(c, {1, 1, 1, 1});
    EXPECT_GT(text.x0, button.x0);
    EXPECT_LT(text.x1, button.x1);
    // The joystick is round: its drawn extent is its rectangle, but no vertex
    // sits on a corner of it.
    Extent base = extentOf(c, {1, 1, 1, 0.2f});
    EXPECT_NEAR(base.x1 - base.x0, 200, 0.5f);
    for (const CanvasVertex& v : c.vertices())
        if (v.color == Color{1, 1, 1, 0.2f}) {
            EXPECT_FALSE(v.x == base.x0 && v.y == base.y0);
        }
}

TEST(PointerRouting, APressOnAWidgetBelongsToTheUiElsewhereItTurnsTheCamera) {
    Hud hud;
    GameObject& punch = hud.widget("punch", "bottom-right", {-100, 100}, {120, 120});
    punch.addComponent<Image>().color = kRed;
    Button& button = punch.addComponent<Button>();
    GameObject& panel = hud.widget("panel", "top-left", {0, 0}, {300, 100}, {0, 1});
    panel.addComponent<Image>().color = {0, 0, 0, 0.5f};
    InputSystem& input = hud.world.systemOrAdd<InputSystem>();
    hud.world.systemOrAdd<UiSystem>().setScreenSize({1280, 720});
    PointerRouter router;

    // A finger on the button presses it and never moves the camera.
    router.down(hud.world, PointerRouter::kFirstFinger, {1180, 620});
    EXPECT_TRUE(router.isOnUi(PointerRouter::kFirstFinger));
    EXPECT_TRUE(button.pressed());
    router.move(hud.world, PointerRouter::kFirstFinger, {1100, 600});
    hud.world.step(1.0 / 60);
    EXPECT_EQ(input.getAxis("CameraX"), 0);
    router.up(hud.world, PointerRouter::kFirstFinger, {1100, 600});
    EXPECT_FALSE(button.pressed());

    // A second finger on open street drags the camera.
    router.down(hud.world, PointerRouter::kFirstFinger + 1, {600, 400});
    EXPECT_TRUE(router.isDraggingCamera(PointerRouter::kFirstFinger + 1));
    router.move(hud.world, PointerRouter::kFirstFinger + 1, {640, 400});
    hud.world.step(1.0 / 60);
    EXPECT_GT(input.getAxis("CameraX"), 0);

    // A plain HUD panel stops touches: the camera stays put.
    router.down(hud.world, PointerRouter::kMouse, {100, 50});
    EXPECT_TRUE(router.isOnUi(PointerRouter::kMouse));
    // The right mouse button always looks around, even over a widget.
    router.down(hud.world, PointerRouter::kMouseLook, {1180, 620});
    EXPECT_TRUE(router.isDraggingCamera(PointerRouter::kMouseLook));
    EXPECT_FALSE(button.pressed());

    // Losing focus lets go of everything.
    router.releaseAll(hud.world);
    EXPECT_FALSE(router.isOnUi(PointerRouter::kMouse));
    EXPECT_FALSE(router.isDraggingCamera(PointerRouter::kFirstFinger + 1));
}

#endif
