// What a frame draws, gathered without GL: instances where their objects are,
// the camera's projection, culling, shadows, sky and light.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>

#include "CityScene.h"
#include "engine/render/SceneFrame.h"
#include "engine/look/Camera.h"
#include "engine/look/Light.h"
#include "engine/look/MeshRenderer.h"
#include "engine/look/RenderSettings.h"
#include "engine/look/Sky.h"

using namespace cb;

namespace {

constexpr int kW = 1280, kH = 720;

Vec3 positionOf(const MeshInstance& i) { return {i.model[12], i.model[13], i.model[14]}; }
Vec3 column(const MeshInstance& i, int c) { return {i.model[c * 4], i.model[c * 4 + 1], i.model[c * 4 + 2]}; }
bool near(Vec3 a, Vec3 b, float eps = 1e-3f) { return distance(a, b) < eps; }

// A camera at the origin looking down +z, and a light.
struct Stage {
    World world;
    GameObject& camera;
    SceneFrameBuilder builder;
    SceneFrame frame;

    Stage() : camera(world.createObject("cam")) {
        camera.setTag("MainCamera");
        camera.transform().setLocalPosition({0, 0, 0});
        camera.addComponent<Camera>();
    }
    MeshRenderer& mesh(const char* name, const char* kind, Vec3 at, Color c = {0.5f, 0.5f, 0.5f, 1},
                       GameObject* parent = nullptr) {
        GameObject& o = world.createObject(name, parent);
        o.transform().setLocalPosition(at);
        auto& mr = o.addComponent<MeshRenderer>();
        mr.mesh = kind;
        mr.setColor(c);
        return mr;
    }
    const SceneFrame& build() {
        builder.build(world, kW, kH, frame);
        return frame;
    }
    // Every drawn instance of a kind, whatever its detail or pass.
    std::vector<MeshInstance> drawn(MeshKind k, bool blended = false) {
        std::vector<MeshInstance> out;
        const MeshBatches& b = blended ? frame.blended : frame.solid;
        for (int d = 0; d < kMeshDetailCount; ++d) {
            const auto& list = b.of(k, static_cast<MeshDetail>(d));
            out.insert(out.end(), list.begin(), list.end());
        }
        return out;
    }
};

}  // namespace

TEST(SceneFrame, LimbsAreDrawnWhereAnimationMovedThem) {
    Stage s;
    GameObject& body = s.world.createObject("body");
    body.transform().setLocalPosition({1, 0, 10});
    body.transform().setLocalEulerAngles({0, 90, 0});
    body.transform().setLocalScale({2, 2, 2});
    GameObject& shoulder = s.world.createObject("shoulder", &body);
    shoulder.transform().setLocalPosition({0.5f, 1, 0});
    MeshRenderer& arm = s.mesh("arm", "capsule", {0, -0.5f, 0}, {1, 0, 0, 1}, &shoulder);
    arm.offset = {0, -0.1f, 0};

    // The animation swings the arm forward.
    shoulder.transform().setLocalEulerAngles({-90, 0, 0});
    s.build();
    auto capsules = s.drawn(MeshKind::Capsule);
    ASSERT_EQ(capsules.size(), 1u);
    Vec3 expected = arm.transform().transformPoint(arm.offset);
    EXPECT_TRUE(near(positionOf(capsules[0]), expected)) << positionOf(capsules[0]).x << " " << positionOf(capsules[0]).z;
    // Scale reaches the mesh through the parents.
    EXPECT_NEAR(column(capsules[0], 1).length(), 2, 1e-4f);
    EXPECT_EQ(capsules[0].color, (Color{1, 0, 0, 1}));
}

TEST(SceneFrame, OnlyActiveEnabledVisibleMeshesAreDrawn) {
    Stage s;
    s.mesh("shown", "box", {0, 0, 10});
    s.mesh("disabled", "box", {0, 0, 10}).setEnabled(false);
    s.mesh("inactive", "box", {0, 0, 10}).gameObject().setActive(false);
    GameObject& hiddenParent = s.world.createObject("hiddenParent");
    s.mesh("under inactive", "box", {0, 0, 10}, {}, &hiddenParent);
    hiddenParent.setActive(false);
    s.mesh("behind", "box", {0, 0, -10});
    s.mesh("beyond far plane", "box", {0, 0, 5000});
    s.mesh("invisible", "box", {0, 0, 10}, {1, 1, 1, 0});
    s.build();
    EXPECT_EQ(s.drawn(MeshKind::Box).size(), 1u);
    EXPECT_EQ(s.frame.instanceCount(), 1u);
}

TEST(SceneFrame, MaterialFlagsDecideHowAMeshIsDrawn) {
    Stage s;
    s.mesh("glass", "box", {0, 0, 12}, {0.2f, 0.3f, 0.9f, 0.5f});
    s.mesh("far glass", "box", {0, 0, 30}, {0.2f, 0.3f, 0.9f, 0.5f});
    s.mesh("fire", "sphere", {0, 0, 10}, {1, 0.5f, 0, 1}).emissive = true;
    s.build();
    auto blended = s.drawn(MeshKind::Box, true);
    ASSERT_EQ(blended.size(), 2u);
    EXPECT_GT(positionOf(blended[0]).z, positionOf(blended[1]).z) << "blended meshes go far to near";
    EXPECT_TRUE(s.drawn(MeshKind::Box).empty());
    auto spheres = s.drawn(MeshKind::Sphere);
    ASSERT_EQ(spheres.size(), 1u);
    EXPECT_EQ(spheres[0].emissive, 1);
}

TEST(SceneFrame, BillboardsTurnToTheCamera) {
    Stage s;
    s.camera.transform().setLocalEulerAngles({20, 30, 0});
    MeshRenderer& bar = s.mesh("bar", "quad", s.camera.transform().forward() * 10);
    bar.billboard = true;
    bar.gameObject().transform().setLocalEulerAngles({0, 180, 45});
    bar.gameObject().transform().setLocalScale({1.5f, 0.2f, 1});
    s.build();
    auto quads = s.drawn(MeshKind::Quad);
    ASSERT_EQ(quads.size(), 1u);
    // The quad faces -z of its own frame; its x and y follow the camera's.
    EXPECT_TRUE(near(column(quads[0], 0).normalized(), s.camera.transform().right()));
    EXPECT_TRUE(near(column(quads[0], 1).normalized(), s.camera.transform().up()));
    EXPECT_NEAR(column(quads[0], 0).length(), 1.5f, 1e-4f);
}

TEST(SceneFrame, PointsProjectWhereThePlayerSeesThem) {
    Stage s;
    const SceneFrame& f = s.build();
    struct Case {
        Vec3 world;
        float x, y;  // expected pixel, or < 0 for "left/top half" checks below
    } cases[] = {
        {{0, 0, 10}, kW / 2.0f, kH / 2.0f},
        // At 60° vertical field of view, tan(30°) × 10 is the top edge.
        {{0, std::tan(30 * kDeg2Rad) * 10, 10}, kW / 2.0f, 0},
        {{0, -std::tan(30 * kDeg2Rad) * 10, 10}, kW / 2.0f, float(kH)},
        // x grows to the right of a camera looking down +z.
        {{std::tan(30 * kDeg2Rad) * 10 * kW / kH, 0, 10}, float(kW), kH / 2.0f},
    };
    for (const Case& c : cases) {
        ScreenPoint p = worldToScreen(f, c.world);
        EXPECT_FALSE(p.behind);
        EXPECT_NEAR(p.x, c.x, 0.5f) << c.world.x << "," << c.world.y << "," << c.world.z;
        EXPECT_NEAR(p.y, c.y, 0.5f) << c.world.x << "," << c.world.y << "," << c.world.z;
    }
    EXPECT_TRUE(worldToScreen(f, {0, 0, -5}).behind);
    EXPECT_LT(worldToScreen(f, {0, 0, 10}).z, worldToScreen(f, {0, 0, 100}).z);
}

TEST(SceneFrame, ANarrowerFieldOfViewMagnifies) {
    Stage s;
    Vec3 p{1, 1, 10};
    float wide = worldToScreen(s.build(), p).x;
    s.camera.getComponent<Camera>()->fieldOfView = 20;  // a look-at camera narrowing its view
    float narrow = worldToScreen(s.build(), p).x;
    EXPECT_GT(narrow - kW / 2.0f, 2.5f * (wide - kW / 2.0f));
}

TEST(SceneFrame, TheHighestEnabledMainCameraDraws) {
    Stage s;
    GameObject& other = s.world.createObject("cam2");
    other.setTag("MainCamera");
    other.transform().setLocalPosition({0, 50, 0});
    Camera& second = other.addComponent<Camera>();
    second.depth = 5;
    EXPECT_TRUE(near(s.build().eye, {0, 50, 0}));
    second.setEnabled(false);
    EXPECT_TRUE(near(s.build().eye, {0, 0, 0}));
    // With no camera at all the frame still draws (the sky, from a default eye).
    s.camera.getComponent<Camera>()->setEnabled(false);
    EXPECT_FALSE(s.build().hasCamera);
}

TEST(SceneFrame, SkyAndLightComeFromTheScene) {
    Stage s;
    GameObject& sun = s.world.createObject("sun");
    sun.transform().setLocalEulerAngles({90, 0, 0});  // straight down
    Light& light = sun.addComponent<Light>();
    light.intensity = 0.5f;
    light.color = {1, 0.8f, 0.6f, 1};
    GameObject& day = s.world.createObject("day");
    Sky& daySky = day.addComponent<Sky>();
    daySky.isDefault = true;
    daySky.top = {0, 0, 1, 1};
    GameObject& night = s.world.createObject("night");
    Sky& nightSky = night.addComponent<Sky>();
    nightSky.top = {0.02f, 0.02f, 0.1f, 1};

    const SceneFrame& f = s.build();
    EXPECT_TRUE(near(f.lightDirection, {0, -1, 0}));
    EXPECT_EQ(f.lightColor, (Color{0.5f, 0.4f, 0.3f, 1}));
    EXPECT_EQ(f.skyTop, daySky.top);
    RenderSettings::of(s.world).setSky(&nightSky);  // the game changes the sky
    EXPECT_EQ(s.build().skyTop, nightSky.top);
}

TEST(SceneFrame, ShadowsComeFromStandingThingsOnly) {
    Stage s;
    s.camera.transform().setLocalPosition({0, 5, -10});
    s.camera.transform().lookAt({0, 0, 5});
    s.world.createObject("sun").addComponent<Light>();
    s.mesh("figure", "capsule", {0, 1, 5});
    s.mesh("ground", "box", {0, -0.5f, 5}).gameObject().transform().setLocalScale({50, 1, 50});
    s.mesh("road", "box", {0, 0, 5}).gameObject().transform().setLocalScale({8, 0.04f, 50});
    s.mesh("decal", "disc", {0, 0.06f, 5});
    s.mesh("no shadow", "sphere", {2, 1, 5}).castShadows = false;
    s.mesh("bar", "quad", {0, 2.5f, 5}).billboard = true;
    s.mesh("far away", "box", {0, 1, 400});
    const SceneFrame& f = s.build();
    EXPECT_EQ(f.shadows.count(MeshKind::Capsule), 1u);
    EXPECT_EQ(f.shadows.count(MeshKind::Box), 0u) << "ground and road lie under the shadow plane; the far box is past the shadow distance";
    EXPECT_EQ(f.shadows.count(MeshKind::Sphere) + f.shadows.count(MeshKind::Disc) + f.shadows.count(MeshKind::Quad), 0u);
    // Shadows use the cheapest meshes.
    EXPECT_EQ(f.shadows.of(MeshKind::Capsule, MeshDetail::Coarse).size(), 1u);
}

// A wall 8 m wide and high, 10 m ahead, hides what lies wholly behind it and
// nothing else.
TEST(SceneFrame, MeshesWhollyBehindABigBoxAreLeftOut) {
    struct Case {
        const char* what;
        Vec3 at, size;
        bool drawn;
    };
    const Case cases[] = {
        {"behind its middle", {0, 0, 20}, {1, 1, 1}, false},
        {"far behind, bigger than the wall", {0, 0, 60}, {6, 6, 6}, false},
        {"in front of it", {0, 0, 5}, {1, 1, 1}, true},
        {"behind but past its edge", {12, 0, 20}, {1, 1, 1}, true},
        {"behind, across its edge", {8.5f, 0, 20}, {1, 1, 1}, true},
        {"behind, poking out above it", {0, 8, 20}, {1, 8, 1}, true},
        {"through it", {0, 0, 10}, {1, 1, 4}, true},
    };
    for (const Case& c : cases) {
        Stage s;
        s.mesh("wall", "box", {0, 0, 10}).gameObject().transform().setLocalScale({8, 8, 1});
        s.mesh(c.what, "sphere", c.at).gameObject().transform().setLocalScale(c.size);
        s.build();
        EXPECT_EQ(s.drawn(MeshKind::Box).size(), 1u) << c.what;
        EXPECT_EQ(s.drawn(MeshKind::Sphere).size(), c.drawn ? 1u : 0u) << c.what;
        EXPECT_EQ(s.frame.hidden, c.drawn ? 0u : 1u) << c.what;
    }
}

// A box partly behind the wall keeps the faces that show past it and leaves
// out a face turned to the eye that the wall hides whole; a mirrored box
// shows its far faces, so it keeps all of them.
TEST(SceneFrame, FacesOfABoxThatTheWallHidesWholeAreLeftOut) {
    struct Case {
        const char* what;
        Vec3 at, size;
        unsigned leftOut;
    };
    const Case cases[] = {
        {"behind, reaching out past its side", {6.5f, 0, 23}, {7, 6, 6}, boxFaceMask(0, true)},
        {"behind, poking out above it", {0, 7, 23}, {6, 8, 6}, boxFaceMask(1, true)},
        {"in front of it", {0, 0, 5}, {2, 2, 2}, 0},
        {"mirrored, reaching out past its side", {6.5f, 0, 23}, {-7, 6, 6}, 0},
    };
    for (const Case& c : cases) {
        Stage s;
        s.mesh("wall", "box", {0, 0, 10}).gameObject().transform().setLocalScale({8, 8, 1});
        s.mesh(c.what, "box", c.at).gameObject().transform().setLocalScale(c.size);
        s.build();
        auto boxes = s.drawn(MeshKind::Box);
        ASSERT_EQ(boxes.size(), 2u) << c.what;
        for (const MeshInstance& b : boxes) {
            bool wall = near(positionOf(b), {0, 0, 10});
            EXPECT_EQ(unsigned(b.facesLeftOut), wall ? 0u : c.leftOut) << c.what << (wall ? ": the wall" : "");
        }
        EXPECT_EQ(s.frame.hiddenFaces, std::size_t(std::popcount(c.leftOut))) << c.what;
        EXPECT_EQ(s.frame.hidden, 0u) << c.what;
    }
}

// The sky is drawn only where no opaque box covers the picture: once over
// every uncovered pixel, never where the wall stands, and over all of an
// empty picture.
TEST(SceneFrame, TheSkyIsLeftOnlyWhereNothingCoversThePicture) {
    for (bool wall : {false, true}) {
        Stage s;
        if (wall) s.mesh("wall", "box", {0, 0, 10}).gameObject().transform().setLocalScale({8, 8, 1});
        const SceneFrame& f = s.build();
        std::vector<int> times(std::size_t(kW) * kH, 0);
        for (const SkyRect& r : f.sky) {
            ASSERT_TRUE(r.x0 >= 0 && r.y0 >= 0 && r.x1 <= kW && r.y1 <= kH && r.x0 < r.x1 && r.y0 < r.y1);
            for (int y = r.y0; y < r.y1; ++y)
                for (int x = r.x0; x < r.x1; ++x) ++times[std::size_t(y) * kW + x];
        }
        if (!wall) {
            EXPECT_EQ(f.sky.size(), 1u);
            EXPECT_EQ(std::count(times.begin(), times.end(), 1), kW * kH);
            continue;
        }
        EXPECT_EQ(std::count_if(times.begin(), times.end(), [](int n) { return n > 1; }), 0) << "drawn twice";
        // The wall's face spans about ±262 pixels around the centre.
        for (int y = kH / 2 - 250; y < kH / 2 + 250; ++y)
            for (int x = kW / 2 - 250; x < kW / 2 + 250; ++x) {
                ASSERT_EQ(times[std::size_t(y) * kW + x], 0) << x << "," << y;
            }
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                bool outside = std::abs(x - kW / 2) > 275 || std::abs(y - kH / 2) > 275;
                ASSERT_EQ(times[std::size_t(y) * kW + x], outside ? 1 : times[std::size_t(y) * kW + x]) << x << "," << y;
            }
    }
}

// Only a box that is opaque, seen from outside and the right way out can hide
// anything: a mirrored box is drawn inside out, showing its far faces.
TEST(SceneFrame, SeeThroughMirroredOrSurroundingBoxesHideNothing) {
    struct Case {
        const char* what;
        Vec3 at, size;
        float alpha;
    };
    const Case cases[] = {
        {"see-through", {0, 0, 10}, {8, 8, 1}, 0.5f},
        {"mirrored", {0, 0, 10}, {-8, 8, 1}, 1},
        {"around the eye", {0, 0, 0.2f}, {8, 8, 1}, 1},
    };
    for (const Case& c : cases) {
        Stage s;
        s.mesh("wall", "box", c.at, {0.5f, 0.5f, 0.5f, c.alpha}).gameObject().transform().setLocalScale(c.size);
        s.mesh("behind", "sphere", {0, 0, 20});
        s.build();
        EXPECT_EQ(s.drawn(MeshKind::Sphere).size(), 1u) << c.what;
        EXPECT_EQ(s.frame.hidden, 0u) << c.what;
    }
}

// A pole hidden behind a wall keeps its shadow where the shadow reaches out
// past the wall's edge.
TEST(SceneFrame, AShadowIsLeftOutOnlyWhenAllOfItIsHidden) {
    struct Case {
        const char* what;
        float sunYaw;
        bool shadowDrawn;
    };
    const Case cases[] = {
        {"falling away behind the wall", 0, false},
        {"falling out past its edge", 90, true},
    };
    for (const Case& c : cases) {
        Stage s;
        s.camera.transform().setLocalPosition({0, 2, 0});
        GameObject& sun = s.world.createObject("sun");
        sun.transform().setLocalEulerAngles({45, c.sunYaw, 0});
        sun.addComponent<Light>();
        s.mesh("wall", "box", {0, 4, 10}).gameObject().transform().setLocalScale({4, 8, 1});
        s.mesh("pole", "capsule", {0, 3, 20}).gameObject().transform().setLocalScale({0.4f, 3, 0.4f});
        const SceneFrame& f = s.build();
        EXPECT_EQ(s.drawn(MeshKind::Capsule).size(), 0u) << c.what;
        EXPECT_EQ(f.shadows.count(MeshKind::Capsule), c.shadowDrawn ? 1u : 0u) << c.what;
        EXPECT_EQ(f.hiddenShadows, c.shadowDrawn ? 0u : 1u) << c.what;
    }
}

TEST(SceneFrame, ShadowsFallAlongTheLightButNeverGrazeTheGround) {
    Stage s;
    GameObject& sun = s.world.createObject("sun");
    sun.transform().setLocalEulerAngles({5, 0, 0});  // a setting sun
    sun.addComponent<Light>();
    const SceneFrame& f = s.build();
    EXPECT_GT(f.lightDirection.y, -0.1f);
    EXPECT_LT(f.shadowDirection.y, -0.3f);
    EXPECT_GT(f.shadowDirection.z, 0) << "still pointing the light's way";
}

TEST(SceneFrame, NearThingsAreFineAndDistantOnesCoarse) {
    Stage s;
    s.mesh("near", "sphere", {0, 0, 2});
    s.mesh("far", "sphere", {0, 0, 200});
    const SceneFrame& f = s.build();
    EXPECT_EQ(f.solid.of(MeshKind::Sphere, MeshDetail::Fine).size(), 1u);
    EXPECT_EQ(f.solid.of(MeshKind::Sphere, MeshDetail::Tiny).size(), 1u);
}

// A round mesh is drawn with fewer sides only where that outline keeps within
// a pixel of the round one: at 1280 × 720 and 60 degrees a metre at distance
// d spans 623.5 / d pixels. Four sides cut a fraction 1 - cos 45 degrees of
// the radius, six 1 - cos 30 degrees; a capsule's caps count as well.
TEST(SceneFrame, RoundMeshesHaveFewerSidesOnlyWhereThatIsWithinAPixel) {
    struct Case {
        const char* what;
        const char* mesh;
        Vec3 size;
        float away;
        MeshDetail detail;
    };
    const Case cases[] = {
        {"a ball, 1.5 px short at 60 m", "sphere", {1, 1, 1}, 60, MeshDetail::Coarse},
        {"a ball, 1.1 px short at 80 m", "sphere", {1, 1, 1}, 80, MeshDetail::Coarse},
        {"a ball, 0.9 px short at 100 m", "sphere", {1, 1, 1}, 100, MeshDetail::Tiny},
        {"a wide flat ball, 1.2 px short across at 150 m", "sphere", {2, 0.2f, 2}, 150, MeshDetail::Coarse},
        {"a round capsule, 1.0 px short at 90 m", "capsule", {1, 1, 1}, 90, MeshDetail::Coarse},
        {"a round capsule, 0.9 px short at 100 m", "capsule", {1, 1, 1}, 100, MeshDetail::Tiny},
        {"a thin leg, 0.8 px short at 30 m", "capsule", {0.2f, 0.5f, 0.2f}, 30, MeshDetail::Tiny},
        {"a thin leg, six-sided 0.6 px short at 14 m", "capsule", {0.2f, 0.5f, 0.2f}, 14, MeshDetail::MediumSix},
        {"a thin leg, four-sided 0.9 px short at 20 m", "capsule", {0.2f, 0.5f, 0.2f}, 20, MeshDetail::MediumFour},
        {"a round capsule, six-sided 2.1 px short at 20 m", "capsule", {1, 1, 1}, 20, MeshDetail::Medium},
        {"a wheel, 1.4 px short at 40 m", "cylinder", {0.6f, 0.1f, 0.6f}, 40, MeshDetail::Coarse},
        {"a wheel, 0.9 px short at 60 m", "cylinder", {0.6f, 0.1f, 0.6f}, 60, MeshDetail::Tiny},
    };
    for (const Case& c : cases) {
        Stage s;
        s.mesh(c.what, c.mesh, {0, 0, c.away}).gameObject().transform().setLocalScale(c.size);
        const SceneFrame& f = s.build();
        MeshKind kind = *meshKindByName(c.mesh);
        ASSERT_EQ(f.solid.count(kind), 1u) << c.what;
        EXPECT_EQ(f.solid.of(kind, c.detail).size(), 1u) << c.what;
    }
}

// Shadows of round casters are coarse, and four-sided when small on screen:
// laid on the ground they may be stretched along the light.
TEST(SceneFrame, ShadowsOfSmallRoundCastersAreFourSided) {
    struct Case {
        float away;
        MeshDetail detail;
    };
    for (Case c : {Case{10, MeshDetail::Coarse}, Case{60, MeshDetail::Tiny}}) {
        Stage s;
        s.camera.transform().setLocalPosition({0, 3, 0});
        s.world.createObject("sun").addComponent<Light>();
        s.mesh("limb", "capsule", {0, 1, c.away}).gameObject().transform().setLocalScale({0.1f, 1, 0.1f});
        const SceneFrame& f = s.build();
        ASSERT_EQ(f.shadows.count(MeshKind::Capsule), 1u) << c.away;
        EXPECT_EQ(f.shadows.of(MeshKind::Capsule, c.detail).size(), 1u) << c.away;
    }
}

TEST(SceneFrame, AnUnknownMeshIsDrawnAsABoxAndReportedOnce) {
    Stage s;
    s.mesh("odd", "teapot", {0, 0, 10});
    s.build();
    s.build();
    EXPECT_EQ(s.drawn(MeshKind::Box).size(), 1u);
    int warnings = 0;
    for (auto& [level, text] : s.world.log().recent())
        if (level == LogLevel::Warning && text.find("odd") != std::string::npos && text.find("teapot") != std::string::npos)
            ++warnings;
    EXPECT_EQ(warnings, 1);
}

TEST(SceneFrame, TheLevelCityGathersItsMeshesOnce) {
    World world;
    demo::CitySceneOptions o;
    o.figures = 50;
    o.cars = 20;
    o.hud = false;
    demo::CityScene scene = demo::buildCityScene(world, o);
    EXPECT_EQ(scene.buildings, 256);
    SceneFrameBuilder builder;
    SceneFrame frame;
    builder.build(world, kW, kH, frame);
    EXPECT_GT(frame.instanceCount(), 500u);
    // Building again reuses the frame: nothing is counted twice.
    std::size_t n = frame.instanceCount();
    builder.build(world, kW, kH, frame);
    EXPECT_EQ(frame.instanceCount(), n);
    EXPECT_TRUE(frame.unknownMeshes.empty());
}

// The ground under the roads would only fail the depth test: it is drawn in
// pieces round the rectangle the roads cover, keeping a margin inside their
// edges, and whole wherever the roads might not hide it.
TEST(SceneFrame, GroundUnderTheRoadsIsLeftOutWhereTheyHideIt) {
    const Color ground{0.3f, 0.5f, 0.3f, 1}, asphalt{0.2f, 0.2f, 0.2f, 1};
    // The roads, each 30 × 60, cover 36 % of the ground.
    struct Case {
        const char* what;
        Vec3 eye;
        float gap;        // between the two roads
        float roadAlpha;  // a see-through road hides nothing
        float roadYaw;    // roads turned off the axes are not cut round
        bool cut;
    };
    const Case cases[] = {
        {"two roads side by side", {0, 5, -20}, 0, 1, 0, true},
        {"a gap between the roads", {0, 5, -20}, 0.5f, 1, 0, false},
        {"eye down at the road", {0, 0.05f, -20}, 0, 1, 0, false},
        {"see-through roads", {0, 5, -20}, 0, 0.5f, 0, false},
        {"roads turned off the axes", {0, 5, -20}, 0, 1, 30, false},
    };
    for (const Case& c : cases) {
        Stage s;
        s.camera.transform().setLocalPosition(c.eye);
        s.camera.transform().lookAt({0, 0, 20});
        MeshRenderer& g = s.mesh("ground", "box", {0, -0.5f, 0}, ground);
        g.transform().setLocalScale({100, 1, 100});
        for (float side : {-1.0f, 1.0f}) {
            MeshRenderer& r = s.mesh("road", "box", {side * (15 + c.gap * 0.5f), 0, 0}, {asphalt.r, asphalt.g, asphalt.b, c.roadAlpha});
            r.transform().setLocalScale({30, 0.04f, 60});
            r.transform().setLocalEulerAngles({0, c.roadYaw, 0});
        }
        const SceneFrame& f = s.build();
        EXPECT_EQ(f.slabsCut, c.cut ? 1u : 0u) << c.what;
        // Where the ground is drawn, in pieces or whole.
        auto groundAt = [&](float x, float z) {
            for (const MeshInstance& m : f.solid.of(MeshKind::Box)) {
                if (std::fabs(m.color.r - ground.r) > 1e-4f || std::fabs(m.color.g - ground.g) > 1e-4f) continue;
                Vec3 at = positionOf(m);
                float hx = std::fabs(m.model[0]) + std::fabs(m.model[8]), hz = std::fabs(m.model[2]) + std::fabs(m.model[10]);
                if (std::fabs(x - at.x) <= hx * 0.5f && std::fabs(z - at.z) <= hz * 0.5f) return true;
            }
            return false;
        };
        EXPECT_TRUE(groundAt(40, 20)) << c.what << ": beside the roads";
        EXPECT_TRUE(groundAt(0, 35)) << c.what << ": beyond their ends";
        EXPECT_TRUE(groundAt(29.995f, 20)) << c.what << ": just inside a road's edge";
        EXPECT_EQ(groundAt(0, 20), !c.cut) << c.what << ": under the roads";
        EXPECT_EQ(groundAt(-20, 5), !c.cut) << c.what << ": under the roads";
    }
}

// A road across the view behind a wall is drawn as the lengths either side
// of the wall: the same sides and ends, none of what the wall hides.
TEST(SceneFrame, TheLengthOfARoadBehindAWallIsLeftOut) {
    const Color asphalt{0.2f, 0.2f, 0.2f, 1};
    for (bool wall : {false, true}) {
        Stage s;
        s.camera.transform().setLocalPosition({0, 3, 0});
        s.camera.transform().lookAt({0, 0, 30});
        if (wall) s.mesh("wall", "box", {0, 4, 10}).gameObject().transform().setLocalScale({8, 8, 1});
        MeshRenderer& road = s.mesh("road", "box", {0, 0, 30}, asphalt);
        road.transform().setLocalScale({120, 0.04f, 8});
        const SceneFrame& f = s.build();
        std::vector<MeshInstance> drawn;
        for (const MeshInstance& m : f.solid.of(MeshKind::Box))
            if (std::fabs(m.color.r - asphalt.r) < 1e-4f) drawn.push_back(m);
        ASSERT_EQ(drawn.size(), wall ? 2u : 1u) << "wall " << wall;
        EXPECT_EQ(f.slabsCut, wall ? 1u : 0u);
        float lo = 1e9f, hi = -1e9f, length = 0;
        for (const MeshInstance& m : drawn) {
            // The depth, height and their place along the z and y axes are
            // the whole road's, to the bit.
            EXPECT_EQ(m.model[10], 8.0f);
            EXPECT_EQ(m.model[5], 0.04f);
            EXPECT_EQ(m.model[14], 30.0f);
            EXPECT_EQ(m.model[13], 0.0f);
            lo = std::min(lo, m.model[12] - m.model[0] * 0.5f), hi = std::max(hi, m.model[12] + m.model[0] * 0.5f);
            length += m.model[0];
        }
        EXPECT_NEAR(lo, -60, 1e-3f);
        EXPECT_NEAR(hi, 60, 1e-3f);
        if (wall) {
            EXPECT_LT(length, 115) << "the length behind the wall is left out";
            // What is left in reaches past the wall's sides as seen from the eye.
            ScreenPoint left = worldToScreen(f, {-4, 0, 10}), right = worldToScreen(f, {4, 0, 10});
            for (const MeshInstance& m : drawn) {
                float end = m.model[12] > 0 ? m.model[12] - m.model[0] * 0.5f : m.model[12] + m.model[0] * 0.5f;
                ScreenPoint p = worldToScreen(f, {end, 0.02f, 30});
                EXPECT_TRUE(p.x >= left.x && p.x <= right.x) << "an end at " << end << " is behind the wall";
            }
        }
    }
}
