// Layout: anchors, pivots, stretch, nesting and scale, at the reference size
// and on other screens.
#include <gtest/gtest.h>

#include "UiFixture.h"

using namespace cb;
using uitest::UiWorld;

namespace {

// Compares field by field within a thousandth of a pixel, since scaling can leave rounding errors.
// The label goes with each failure and tells which case broke.
void expectRect(const UiRect& got, const UiRect& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
    EXPECT_NEAR(got.w, want.w, 1e-3) << what;
    EXPECT_NEAR(got.h, want.h, 1e-3) << what;
}

// One anchor name with the rectangle expected on two screens of equal height. As only the width
// differs, left anchors stay put, middle ones move by 160 and right ones by 320.
struct AnchorCase {
    const char* anchor;
    UiRect at720;   // 1280×720
    UiRect at1600;  // 1600×720: wider, same height, so the same scale
};

// A 100×50 rectangle 10 right of and 20 above its anchor point. Screen rects
// are top-left corner and size, y downwards.
const AnchorCase kAnchors[] = {
    {"center", {600, 315, 100, 50}, {760, 315, 100, 50}},
    {"top-left", {-40, -45, 100, 50}, {-40, -45, 100, 50}},
    {"top", {600, -45, 100, 50}, {760, -45, 100, 50}},
    {"top-right", {1240, -45, 100, 50}, {1560, -45, 100, 50}},
    {"left", {-40, 315, 100, 50}, {-40, 315, 100, 50}},
    {"right", {1240, 315, 100, 50}, {1560, 315, 100, 50}},
    {"bottom-left", {-40, 675, 100, 50}, {-40, 675, 100, 50}},
    {"bottom", {600, 675, 100, 50}, {760, 675, 100, 50}},
    {"bottom-right", {1240, 675, 100, 50}, {1560, 675, 100, 50}},
    // stretch: the parent's rectangle (size unused), offset by pos
    {"stretch", {10, -20, 1280, 720}, {10, -20, 1600, 720}},
};

}  // namespace

// For bottom-right the anchor point is (1280, 720). Adding pos {10, 20} gives (1290, 700), up
// being minus on screen, and the default centre pivot takes off half the size, leaving (1240,
// 675).
TEST(Layout, AnchorsAtTheReferenceSizeAndOnAWiderScreen) {
    for (const AnchorCase& c : kAnchors) {
        UiWorld f;
        GameObject& o = f.rect("o", c.anchor, {10, 20}, {100, 50});
        expectRect(f.ui().screenRect(o, {1280, 720}), c.at720, std::string(c.anchor) + " at 1280x720");
        expectRect(f.ui().screenRect(o, {1600, 720}), c.at1600, std::string(c.anchor) + " at 1600x720");
    }
}

// Offsets and size share one scale. At 1080 high it is 1080 / 720 = 1.5, so 140 becomes 210, 120
// becomes 180 and 110 becomes 165; the centre pivot then takes off another 82.5 each way.
TEST(Layout, HeightScalingKeepsCornerControlsInTheCorners) {
    UiWorld f;
    // The sketch's punch button: bottom-right, 140 left and 120 up, 110×110.
    GameObject& punch = f.rect("punch", "bottom-right", {-140, 120}, {110, 110});
    // Twice the reference: everything doubles.
    expectRect(f.ui().screenRect(punch, {2560, 1440}), {2560 - 280 - 110, 1440 - 240 - 110, 220, 220}, "2560x1440");
    // A phone at 2340×1080: scale 1.5, measured from its own bottom-right corner.
    expectRect(f.ui().screenRect(punch, {2340, 1080}), {2340 - 210 - 82.5f, 1080 - 180 - 82.5f, 165, 165},
               "2340x1080");
}

// At 1920x1440 the width ratio is 1920 / 1280 = 1.5 and the height ratio 1440 / 720 = 2. The
// shorter mode divides the screen's shorter side by 720, which gives 2 there and 1 on the upright
// 720x1280 screen.
TEST(Layout, ScalingModes) {
    struct Case {
        const char* scaling;
        Vec2 screen;
        float scale;
    } cases[] = {
        {"height", {1920, 1440}, 2},  {"width", {1920, 1440}, 1.5f},  {"shorter", {1920, 1440}, 2},
        {"shorter", {720, 1280}, 1}, {"height", {720, 1280}, 1280.0f / 720}, {"none", {1920, 1440}, 1},
    };
    for (const Case& c : cases) {
        UiWorld f;
        f.canvas.scaling = c.scaling;
        GameObject& o = f.rect("o", "bottom-left", {0, 0}, {100, 100});
        o.getComponent<RectTransform>()->pivot = {0, 0};
        UiRect r = f.ui().screenRect(o, c.screen);
        EXPECT_NEAR(r.w, 100 * c.scale, 1e-3) << c.scaling << " " << c.screen.x << "x" << c.screen.y;
        // Zero pos and a bottom-left pivot leave the scale nothing to shift, so the lower edge
        // must equal the screen height in each mode.
        EXPECT_NEAR(r.y + r.h, c.screen.y, 1e-3) << "stays on the bottom edge";
        // The canvas object keeps the real screen size; the scale goes to what hangs below it.
        expectRect(f.ui().screenRect(f.canvasObject, c.screen), {0, 0, c.screen.x, c.screen.y}, "canvas = screen");
    }
}

TEST(Layout, ChildrenAreLaidOutInTheirParentsRectangle) {
    UiWorld f;
    GameObject& panel = f.rect("panel", "top-left", {20, -20}, {400, 200});
    panel.getComponent<RectTransform>()->pivot = {0, 1};  // its top-left corner at (20, 20) from the top-left
    GameObject& corner = f.rect("corner", "bottom-right", {0, 0}, {50, 40}, &panel);
    // The panel covers x 20 to 420 and y 20 to 220. With this pivot the child's own bottom-right
    // corner sits on the panel's, so it starts at 420 - 50 = 370 and 220 - 40 = 180.
    corner.getComponent<RectTransform>()->pivot = {1, 0};
    GameObject& inset = f.rect("inset", "stretch", {0, 0}, {0, 0}, &panel);
    inset.getComponent<RectTransform>()->margin = {10, 10};
    GameObject& cover = f.rect("cover", "stretch", {0, 0}, {0, 0}, &panel);
    cover.getComponent<RectTransform>()->pivot = {0, 1};  // stretch fills the parent whatever the pivot
    GameObject& plain = f.world.createObject("plain", &panel);  // no RectTransform: fills its parent
    // Centred at (220, 120) in the panel, by way of an object that must pass its parent's
    // rectangle on.
    GameObject& deep = f.rect("deep", "center", {0, 0}, {10, 10}, &plain);

    expectRect(f.ui().screenRect(panel), {20, 20, 400, 200}, "panel");
    expectRect(f.ui().screenRect(corner), {370, 180, 50, 40}, "corner inside the panel's bottom-right");
    expectRect(f.ui().screenRect(inset), {30, 30, 380, 180}, "a 10-pixel margin");
    expectRect(f.ui().screenRect(cover), {20, 20, 400, 200}, "stretch, top-left pivot");
    expectRect(f.ui().screenRect(plain), {20, 20, 400, 200}, "fills its parent");
    expectRect(f.ui().screenRect(deep), {215, 115, 10, 10}, "the panel's centre");
    // At twice the size, the whole tree doubles.
    expectRect(f.ui().screenRect(corner, {2560, 1440}), {740, 360, 100, 80}, "corner at 2560x1440");
}

TEST(Layout, ObjectScaleGrowsTheRectangleAndItsChildrenAboutThePivot) {
    UiWorld f;
    GameObject& title = f.rect("title", "center", {0, 0}, {200, 100});
    GameObject& star = f.rect("star", "top-right", {0, 0}, {20, 20}, &title);
    // The title grows to 240x120 around its centre (640, 360), so its right edge is at 760 and its
    // top at 300. The star, centred on that corner and now 24 wide, starts at (748, 288).
    title.transform().setLocalScale({1.2f, 1.2f, 1});
    expectRect(f.ui().screenRect(title), {520, 300, 240, 120}, "pulsing title, centred");
    expectRect(f.ui().screenRect(star), {748, 288, 24, 24}, "its child moves and grows with it");
}

TEST(Layout, UnknownNamesAreReportedWithTheObjectAndFallBack) {
    World w;
    // Made dormant so that the wrong names are in place before activateTree() brings the
    // components to life.
    GameObject& canvas = w.createDormant("Canvas");
    auto& c = canvas.addComponent<UiCanvas>();
    c.scaling = "stretchy";
    GameObject& o = w.createDormant("badButton", &canvas);
    // pos and size stay at their defaults; the 100x100 rectangle expected around (640, 360) rests
    // on them.
    auto& rt = o.addComponent<RectTransform>();
    rt.anchor = "middle";
    auto& img = o.addComponent<Image>();
    img.fillMethod = "diagonal";
    auto& text = o.addComponent<Text>();
    text.alignment = "justify";
    w.activateTree(canvas);

    // Joined into one string so the checks don't depend on the order of the messages.
    std::string all;
    for (auto& [level, line] : w.log().recent()) all += line + "\n";
    EXPECT_NE(all.find("RectTransform on \"Canvas/badButton\": unknown anchor \"middle\""), std::string::npos) << all;
    EXPECT_NE(all.find("Canvas on \"Canvas\": unknown scaling \"stretchy\""), std::string::npos) << all;
    EXPECT_NE(all.find("Image on \"Canvas/badButton\": unknown fillMethod \"diagonal\""), std::string::npos) << all;
    EXPECT_NE(all.find("Text on \"Canvas/badButton\": unknown alignment \"justify\""), std::string::npos) << all;
    // Centre anchor, height scaling: still laid out.
    expectRect(w.systemOrAdd<UiSystem>().screenRect(o, {1280, 720}), {590, 310, 100, 100}, "fallbacks");
}
