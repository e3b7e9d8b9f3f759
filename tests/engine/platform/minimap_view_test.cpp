// The minimap on the HUD: where each marker's dot lands around the hero,
// turned with the camera, and far markers held on the rim.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/platform/Minimap.h"
#include "engine/platform/MinimapView.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiCanvas.h"
#include "engine/ui/UiSystem.h"

using namespace cb;

namespace {

// A canvas with a 200 by 200 map in the middle of a 1280 by 720 screen, so the map's centre is at
// 640, 360. The hero stands away from the world origin, so a view that used world positions
// instead of offsets from the hero would put the dots in the wrong place.
struct MapWorld {
    World world;
    GameObject& canvas = world.createObject("Canvas");
    GameObject& map = world.createObject("Minimap", &canvas);
    GameObject& hero = world.createObject("Hero");
    MinimapView* view = nullptr;

    MapWorld() {
        canvas.addComponent<UiCanvas>();
        auto& rt = map.addComponent<RectTransform>();
        rt.anchor = "center";
        rt.size = {200, 200};  // 540..740 × 260..460 at 1280×720
        view = &map.addComponent<MinimapView>();
        view->range = 50;
        view->dotSize = 10;
        hero.transform().setPosition({10, 0, -20});
        // The "player" icon is what makes this marker the middle of the map when no centre is set.
        hero.addComponent<MinimapMarker>().icon = "player";
    }
    MinimapMarker& marker(const std::string& name, Vec3 offset) {
        GameObject& o = world.createObject(name);
        o.transform().setPosition(hero.transform().position() + offset);
        return o.addComponent<MinimapMarker>();
    }
    // Keeps the order of the draw list, so the index of a dot tells what is drawn over what: later
    // dots lie on top.
    std::vector<UiDrawItem> dots() {
        std::vector<UiDrawItem> out;
        for (const UiDrawItem& item : world.systemOrAdd<UiSystem>().drawList(1280, 720))
            if (item.object == map.handle()) out.push_back(item);
        return out;
    }
};

void expectNear(Vec2 got, Vec2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 0.01f) << what;
    EXPECT_NEAR(got.y, want.y, 0.01f) << what;
}

TEST(MinimapView, DotsLieAroundTheHeroAndFarOnesWaitOnTheRim) {
    struct Case {
        const char* what;
        Vec3 offset;       // from the hero, metres
        float headingYaw;  // degrees; NaN: no heading (north up)
        Vec2 fromMiddle;   // screen pixels, y down; a dot's centre moves within 190×190
    };
    const float north = std::nanf("");
    // A dot 10 wide can move its centre 95 pixels each way, and the range is 50 m, so 25 m is 25 /
    // 50 * 95 = 47.5. Far markers are scaled by one factor for both axes, which keeps their
    // direction: 500 east and 100 north become 95 and 19. North is up, hence the negative y. With
    // a camera facing east, east is up and north is left.
    const Case cases[] = {
        {"on the hero", {0, 0, 0}, north, {0, 0}},
        {"25 m east", {25, 0, 0}, north, {47.5f, 0}},
        {"25 m north", {0, 0, 25}, north, {0, -47.5f}},
        {"height does not count", {0, 30, 25}, north, {0, -47.5f}},
        {"far north-east: the corner", {500, 0, 500}, north, {95, -95}},
        {"far east, a little north: the rim, same direction", {500, 0, 100}, north, {95, -19}},
        {"ahead of a camera looking east", {25, 0, 0}, 90, {0, -47.5f}},
        {"left of a camera looking east", {0, 0, 25}, 90, {-47.5f, 0}},
        {"behind a camera looking north", {0, 0, -25}, 0, {0, 47.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MapWorld f;
        GameObject& camera = f.world.createObject("Camera");
        // The camera stands apart from the hero on purpose: only its direction may turn the map,
        // and its position must not shift the dots.
        camera.transform().setPosition({0, 5, -30});
        // NaN stands for no camera, and it is tested with isnan because NaN never compares equal
        // to itself.
        if (!std::isnan(c.headingYaw)) {
            camera.transform().setEulerAngles({20, c.headingYaw, 0});  // looking down a little does not matter
            f.view->heading = camera.ref();
        }
        f.marker("Enemy", c.offset);
        auto dots = f.dots();
        ASSERT_EQ(dots.size(), 2u);
        expectNear(dots[0].rect.center(), Vec2{640 + c.fromMiddle.x, 360 + c.fromMiddle.y}, "the opponent");
        expectNear(dots[1].rect.center(), Vec2{640, 360}, "the hero, in the middle");
    }
}

TEST(MinimapView, TheHeroIsDrawnLastAndLargerAndRemovedMarkersVanish) {
    MapWorld f;
    MinimapMarker& a = f.marker("A", {10, 0, 0});
    MinimapMarker& b = f.marker("B", {-10, 0, 0});
    a.color = {1, 0, 0, 1};
    auto dots = f.dots();
    ASSERT_EQ(dots.size(), 3u);
    EXPECT_EQ(dots[0].color, a.color);
    EXPECT_FLOAT_EQ(dots[0].rect.w, 10);
    // The hero's dot is one and a half times dotSize, so 10 becomes 15.
    EXPECT_FLOAT_EQ(dots[2].rect.w, 15) << "the hero's dot, on top";
    a.remove();
    f.world.destroy(b.gameObject());
    // The step lets the destruction of B take effect before the dots are counted; only the hero's
    // remains.
    f.world.step(1.0 / 60);
    EXPECT_EQ(f.dots().size(), 1u);
}

TEST(MinimapView, AnExplicitCentreWinsOverTheHerosMarker) {
    MapWorld f;
    GameObject& spot = f.world.createObject("Spot");
    spot.transform().setPosition(f.hero.transform().position() + Vec3{-25, 0, 0});
    f.view->center = spot.ref();
    auto dots = f.dots();
    // The spot has no marker of its own, so being the centre does not give it a dot. The hero is
    // 25 m east of it, and his dot of 15 can move 92.5 pixels each way: half of that is 46.25.
    ASSERT_EQ(dots.size(), 1u);
    // The hero's larger dot moves within 185×185.
    expectNear(dots[0].rect.center(), {640 + 46.25f, 360}, "the hero, east of the centre");
}

}  // namespace
