// The stock components: the scale pulse, minimap markers and the free-look
// camera rig.
#include "PlatformTestSupport.h"

#include "engine/platform/FreeLookCamera.h"
#include "engine/platform/Minimap.h"
#include "engine/platform/ScaleTween.h"

using namespace cb;
using cb::test::PlatformFixture;

// --- ScaleTween ------------------------------------------------------------------

TEST(ScaleTween, PulsesBetweenFromAndToForever) {
    struct Case {
        const char* name;
        bool pingPong;
        const char* ease;
        // Scale after 0.25, 0.5, 0.75, 1.0, 1.25 and 2.25 s of a 0.5 s leg from 1 to 2.
        std::vector<float> expected;
    };
    // A leg lasts 0.5 s, so 0.25 s is half a leg: linear gives 1.5, and inQuad gives 1 + 0.5 * 0.5
    // = 1.25. With ping-pong the second leg runs back from 2, so 0.75 s reads the same as 0.25 s.
    // Without it the end of a leg already counts as the start of the next, which is why 0.5 s
    // reads 1 and not 2.
    const Case cases[] = {
        {"ping-pong", true, "linear", {1.5f, 2, 1.5f, 1, 1.5f, 1.5f}},
        {"restart each leg", false, "linear", {1.5f, 1, 1.5f, 1, 1.5f, 1.5f}},
        {"eased", true, "inQuad", {1.25f, 2, 1.25f, 1, 1.25f, 1.25f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformFixture f;
        GameObject& button = f.world->createObject("button");
        auto& tween = button.addComponent<ScaleTween>();
        tween.to = {2, 2, 2};
        tween.duration = 0.5f;
        tween.pingPong = c.pingPong;
        tween.ease = c.ease;
        // The step from 5 to 9 is a whole second, one full there-and-back cycle, so the last two
        // readings must agree if the pulse keeps repeating.
        const int marks[] = {1, 2, 3, 4, 5, 9};  // in quarter seconds
        int done = 0;
        std::vector<float> got;
        for (int m : marks) {
            // Frames add up in the same world, so only the difference to the previous mark is
            // stepped.
            f.frames(m - done, 0.25);
            done = m;
            got.push_back(button.transform().localScale().y);
        }
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-5) << "mark " << i;
    }
}

// Both tweens start from the object's own scale. After 0.5 s x has finished its leg (2.4) while y
// is halfway from 3 to 3.6 (3.3); after 1 s x is back at 2 and y is at its peak. A tween that
// wrote the whole scale vector would undo the other one's axis.
TEST(ScaleTween, SeparateAxisPulsesShareAnObject) {
    // The menu pulses a title's x and y as two tweens; z stays as it was.
    PlatformFixture f;
    GameObject& title = f.world->createObject("title");
    title.transform().setLocalScale({2, 3, 4});
    ScaleTween::pulse(title, "x", 2.4f, 0.5f);
    ScaleTween::pulse(title, "y", 3.6f, 1.0f);
    f.frames(2, 0.25);
    EXPECT_NEAR(title.transform().localScale().x, 2.4f, 1e-5);
    EXPECT_NEAR(title.transform().localScale().y, 3.3f, 1e-5);
    EXPECT_FLOAT_EQ(title.transform().localScale().z, 4);
    f.frames(2, 0.25);
    EXPECT_NEAR(title.transform().localScale().x, 2, 1e-5);
    EXPECT_NEAR(title.transform().localScale().y, 3.6f, 1e-5);
}

// Enabling restarts the leg from the scale the tween first found. A quarter of the way from 1 to 2
// is 1.25; carrying on would give 1.75, and starting from the halfway scale would give 1.625.
TEST(ScaleTween, StandsStillWhileDisabledAndStartsOverWhenEnabled) {
    PlatformFixture f;
    GameObject& o = f.world->createObject("o");
    auto& tween = ScaleTween::pulse(o, "xyz", 2, 1);
    f.frames(2, 0.25);
    EXPECT_NEAR(o.transform().localScale().x, 1.5f, 1e-5);
    tween.setEnabled(false);
    f.frames(3, 0.25);
    EXPECT_NEAR(o.transform().localScale().x, 1.5f, 1e-5);
    tween.setEnabled(true);
    f.frames(1, 0.25);
    EXPECT_NEAR(o.transform().localScale().x, 1.25f, 1e-5) << "from the original scale, not the halfway one";
}

TEST(ScaleTween, AnUnknownEaseWarnsAndRunsLinear) {
    PlatformFixture f;
    GameObject& o = f.world->createObject("Menu");
    ScaleTween::pulse(o, "x", 2, 1, "bounce");
    f.frames(2, 0.25);
    EXPECT_NEAR(o.transform().localScale().x, 1.5f, 1e-5);
    // Two frames have run by now, so exactly one warning also shows that it is not repeated each
    // frame.
    ASSERT_EQ(f.warnings().size(), 1u);
    EXPECT_NE(f.warnings()[0].find("ScaleTween on \"Menu\": no ease is called \"bounce\""), std::string::npos)
        << f.warnings()[0];
}

// --- MinimapMarker -------------------------------------------------------------------

TEST(Minimap, ListsLiveMarkersAndRemovedOnesLeaveForGood) {
    PlatformFixture f;
    GameObject& a = f.world->createObject("enemyA");
    GameObject& b = f.world->createObject("enemyB");
    GameObject& c = f.world->createObject("enemyC");
    auto& ma = a.addComponent<MinimapMarker>();
    auto& mb = b.addComponent<MinimapMarker>();
    auto& mc = c.addComponent<MinimapMarker>();
    Minimap& map = Minimap::of(*f.world);
    EXPECT_EQ(map.markers(), (std::vector<MinimapMarker*>{&ma, &mb, &mc}));

    // Removal is final, unlike disabling: switching the component off and on again must not put
    // the marker back on the list.
    ma.remove();  // the figure died
    ma.setEnabled(false);
    ma.setEnabled(true);
    EXPECT_TRUE(ma.removed());
    b.setActive(false);
    EXPECT_EQ(map.markers(), (std::vector<MinimapMarker*>{&mc}));
    b.setActive(true);
    // A marker that returns joins at the end, so the list follows the order of the latest
    // activation and not that of creation.
    EXPECT_EQ(map.markers(), (std::vector<MinimapMarker*>{&mc, &mb}));
    f.world->destroy(c);
    f.frames(1);
    EXPECT_EQ(map.markers(), (std::vector<MinimapMarker*>{&mb}));

    // By name, as scene bindings call it.
    EXPECT_TRUE(f.world->call(b, "MinimapMarker", "remove", CallArg{}));
    EXPECT_TRUE(map.markers().empty());
}

// --- FreeLookCamera ---------------------------------------------------------------------

namespace {

// Members are built in the order they are declared, after the fixture's world: the rig object
// needs its parent, and the camera and the component need the rig object. Keep that order when
// adding members.
struct Rig : PlatformFixture {
    GameObject& hero = world->createObject("Hero");
    GameObject& cameras = world->createObject("Cameras");
    GameObject& rigObject = world->createObject("FreeLook", &cameras);
    GameObject& cam = world->createObject("Main Camera", &rigObject);
    FreeLookCamera& look = rigObject.addComponent<FreeLookCamera>();
    float axisX = 0, axisY = 0;

    // The component already exists when the hero gets its tag here, so the rig has to look for its
    // target later than the moment it is added.
    Rig() {
        hero.setTag("Player");
        // The reader captures this and reads the two fields on each call, so a test steers by
        // assigning axisX or axisY. A Rig must not be copied or moved, or the reader would look at
        // the wrong object.
        platform().setAxisReader([this](const std::string& name) {
            return name == "CameraX" ? axisX : name == "CameraY" ? axisY : 0.0f;
        });
    }
    Vec3 rig() const { return rigObject.transform().position(); }
    // How far the camera's view misses the point it should look at.
    float aimError() const {
        // Both directions have length 1, so for small misses the length of their difference is
        // about the angle in radians; 1e-4 is roughly 0.006 degrees.
        Vec3 want = (hero.transform().position() + Vec3(0, look.lookHeight, 0) - cam.transform().position()).normalized();
        return (cam.transform().forward() - want).length();
    }
};

}  // namespace

TEST(FreeLookCamera, FollowsAMovingTargetSmoothlyAndLooksAtIt) {
    Rig r;
    r.hero.transform().setPosition({10, 0, 5});
    r.frames(1);
    EXPECT_EQ(r.rig(), Vec3(10, 0, 5)) << "the first follow jumps to the target";
    EXPECT_LT(r.aimError(), 1e-4f);

    // The hero runs along +x at 3 m/s: the rig trails, then keeps a steady
    // gap of speed / followSpeed behind him.
    std::vector<float> gaps;
    // 180 frames of 1/60 s make three seconds, with 0.05 m per frame. The gap is sampled every
    // half second, giving six values.
    for (int i = 0; i < 180; ++i) {
        r.hero.transform().translate({3.0f / 60, 0, 0});
        r.frames(1);
        if (i % 30 == 29) gaps.push_back(r.hero.transform().position().x - r.rig().x);
        EXPECT_LT(r.aimError(), 1e-4f);
    }
    EXPECT_GT(gaps.front(), 0.3f);
    // The gap may only grow or level off; the 1e-4 leaves room for rounding once it is steady.
    for (std::size_t i = 1; i < gaps.size(); ++i) EXPECT_GE(gaps[i] + 1e-4f, gaps[i - 1]);
    EXPECT_NEAR(gaps.back(), 3.0f / r.look.followSpeed, 0.05f);
    EXPECT_NEAR(r.rig().z, 5, 1e-4f);

    // Behind and above the rig: `distance` back, `height` plus the pitch up.
    const Vec3 local = r.cam.transform().localPosition();
    // The camera sits on a circle of radius distance around a point height above the rig. Pitch
    // moves it along that circle, so y is measured from height before taking the length.
    EXPECT_NEAR(std::sqrt(local.z * local.z + (local.y - r.look.height) * (local.y - r.look.height)), r.look.distance, 1e-4f);
    EXPECT_LT(local.z, 0);
    EXPECT_GT(local.y, r.look.height);
}

TEST(FreeLookCamera, DisabledItStaysWhereItIsAndCarriesOnWhenEnabled) {
    Rig r;
    // This frame uses up the first follow, which jumps. Any later movement has to glide, even when
    // the component has been off in between.
    r.frames(1);
    r.look.setEnabled(false);  // the pause flow
    const Vec3 camAt = r.cam.transform().position();
    r.hero.transform().setPosition({20, 0, 0});
    r.frames(60);
    EXPECT_EQ(r.rig(), Vec3(0, 0, 0));
    EXPECT_EQ(r.cam.transform().position(), camAt);
    r.look.setEnabled(true);
    r.frames(1);
    EXPECT_GT(r.rig().x, 0.1f);
    EXPECT_LT(r.rig().x, 19) << "glides, no jump after a pause";
}

TEST(FreeLookCamera, OrbitsByTheCameraAxes) {
    Rig r;
    r.frames(1);
    r.axisX = 1;
    // 30 frames / 60 * 180 degrees = 90 degrees. A yaw of 90 turns local +z into world +x, and the
    // rig stands at the origin, so the camera's world x equals its negative local z.
    r.frames(30);  // half a second at 180 degrees per second
    EXPECT_NEAR(r.rigObject.transform().eulerAngles().y, 90, 0.01f);
    // Facing +x now, so "behind" is the -x side.
    EXPECT_NEAR(r.cam.transform().position().x, r.cam.transform().localPosition().z, 1e-3f);
    EXPECT_LT(r.cam.transform().position().x, -1);
    EXPECT_NEAR(r.cam.transform().position().z, 0, 1e-3f);
    r.axisX = 0;
    // A negative CameraY raises the pitch. Two seconds is long enough to reach the limit, and the
    // aim must still hold there.
    r.axisY = -1;
    r.frames(120);
    EXPECT_FLOAT_EQ(r.look.pitch, r.look.maxPitch) << "tilt stops at its limit";
    EXPECT_LT(r.aimError(), 1e-4f);
}

// The target is looked for again on later frames, as the hero is created only after ten of them.
// Finding it counts as the first follow, so the rig lands on it in a single frame instead of
// gliding from its old place.
TEST(FreeLookCamera, WithoutATargetItWaitsForOne) {
    PlatformFixture f;
    GameObject& rig = f.world->createObject("FreeLook");
    f.world->createObject("cam", &rig);
    rig.transform().setPosition({1, 2, 3});
    rig.addComponent<FreeLookCamera>();
    f.frames(10);
    EXPECT_EQ(rig.transform().position(), Vec3(1, 2, 3));
    GameObject& hero = f.world->createObject("Hero");
    hero.setTag("Player");
    hero.transform().setPosition({5, 0, 0});
    f.frames(1);
    EXPECT_EQ(rig.transform().position(), Vec3(5, 0, 0));
}
