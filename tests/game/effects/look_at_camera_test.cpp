// The look-at camera: it faces its target every frame, and from 3 s on its
// field of view narrows one degree a frame down to 2.
#include "engine/look/Camera.h"
#include "game/effects/EffectsWorld.h"
#include "game/effects/LookAtCamera.h"

using namespace effects;
using cb::Vec3;

namespace {

class Watching : public EffectsWorld {
protected:
    // Declaration order matters here: the eye must exist before the camera and the look-at
    // component are added to it.
    cb::GameObject& target = world.createObject("Hero");
    cb::GameObject& eye = world.createObject("VictoryCam");
    cb::Camera& camera = add<cb::Camera>(eye);
    LookAtCamera& look = add<LookAtCamera>(eye);

    Watching() {
        eye.transform().setPosition({0, 20, -30});
        target.transform().setPosition({4, 0, 6});
        // Set before the first frame, because a frame without a target fails.
        look.Player = target.ref();
    }
    Vec3 facing() const { return eye.transform().forward(); }
    // Unit length, so it can be compared with the forward vector however far away the target is.
    Vec3 towardTarget() const { return (target.transform().position() - eye.transform().position()).normalized(); }
};

TEST_F(Watching, FacesTheTargetEveryFrameAsItMoves) {
    frame();
    EXPECT_TRUE(near(facing(), towardTarget(), 1e-4f));
    // The second point is almost straight above the eye, 20 up and only 0.5 back, where the view
    // is close to vertical.
    for (Vec3 p : {Vec3{-10, 3, 0}, Vec3{0, 40, -30.5f}, Vec3{25, -5, 80}}) {
        target.transform().setPosition(p);
        frame();
        EXPECT_TRUE(near(facing(), towardTarget(), 1e-4f)) << p.x << "," << p.y << "," << p.z;
    }
}

// The steps are whole degrees and the last one may pass 2: from 60.5, 58 steps reach 2.5, still
// wider than 2, so a 59th ends at 1.5. A view that starts at 2 or less takes none.
struct NarrowCase {
    float from, to;
    int steps;
};

class Narrowing : public Watching, public ::testing::WithParamInterface<NarrowCase> {};

// Started in frame 1, the first step lands in frame 181, 3 s later; then one
// a frame while the view is wider than 2 degrees.
TEST_P(Narrowing, StepsADegreeAFrameFromThreeSecondsUntilTwoOrBelow) {
    const NarrowCase c = GetParam();
    camera.fieldOfView = c.from;
    frames(180);
    EXPECT_EQ(camera.fieldOfView, c.from) << "nothing before 3 s";
    for (int i = 1; i <= c.steps; ++i) {
        frame();
        ASSERT_FLOAT_EQ(camera.fieldOfView, c.from - i) << "step " << i;
    }
    frames(400);
    EXPECT_FLOAT_EQ(camera.fieldOfView, c.to) << "and it stays there";
}

INSTANTIATE_TEST_SUITE_P(Starts, Narrowing,
                         ::testing::Values(NarrowCase{60, 2, 58}, NarrowCase{60.5f, 1.5f, 59}, NarrowCase{2, 2, 0},
                                           NarrowCase{2.5f, 1.5f, 1}, NarrowCase{1, 1, 0}));

TEST_F(Watching, NarrowingGoesOnForThreeSecondsAfterTheCameraIsDisabled) {
    frames(181);
    ASSERT_EQ(camera.fieldOfView, 59);
    frames(9);
    ASSERT_EQ(camera.fieldOfView, 50);
    // Ten steps have landed by frame 190. Those booked in the last 180 frames are still waiting,
    // more than the 48 needed to get from 50 to 2.
    look.setEnabled(false);
    frames(30);
    EXPECT_EQ(camera.fieldOfView, 20) << "steps booked before the switch-off still land";
    frames(100);
    EXPECT_EQ(camera.fieldOfView, 2);
}

TEST_F(Watching, PauseHoldsTheZoom) {
    frames(190);
    ASSERT_EQ(camera.fieldOfView, 50);
    world.setTimeScale(0);
    // Five seconds' worth of frames, enough to finish the zoom if the steps ran on unscaled time.
    frames(300);
    EXPECT_EQ(camera.fieldOfView, 50);
    world.setTimeScale(1);
    frames(10);
    EXPECT_LT(camera.fieldOfView, 50);
}

TEST_F(Watching, WithoutATargetTheFrameFailsAndNoZoomIsBooked) {
    look.Player = {};
    // Well past the 3 s delay, so a step booked in any of the early frames would have shown by
    // now.
    frames(300);
    EXPECT_EQ(camera.fieldOfView, 60);
    EXPECT_FALSE(errors.empty()) << "the missing reference is reported";
}

}  // namespace
