// The camera shake: how long it runs and which part of its curves it reads,
// zero-strength shakes, the random signs, and pause.
#include <cmath>

#include "engine/core/Curve.h"
#include "game/effects/CamShake.h"
#include "game/effects/EffectsWorld.h"

using namespace effects;
using cb::Vec3;

namespace {

// value = base + t: never zero over a shake, so an offset tells the progress.
cb::Curve rising(float base) { return cb::Curve({{0, base, 1, 1}, {1, base + 1, 1, 1}}); }

class Shaking : public EffectsWorld {
protected:
    cb::GameObject& rig = world.createObject("Rig");
    cb::GameObject& cam = world.createObject("Camera", &rig);
    CamShake& shake = add<CamShake>(cam);

    Shaking() {
        rig.transform().setPosition({5, 1, -3});
        shake.camShakeX = rising(1);
        shake.camShakeY = rising(2);
        shake.camShakeZ = rising(3);
        frame();  // a frame has gone by: the frame time is known when Shake is called
    }
    Vec3 offset() const { return cam.transform().localPosition(); }
};

struct LengthCase {
    float time;
    int frames;          // frames from the call to the reset
    float lastProgress;  // the progress of the last sample
};

class ShakeLength : public Shaking, public ::testing::WithParamInterface<LengthCase> {};

// Progress grows by frame time / time while it is below time: time 1 runs for
// 1 s reading 0..1, time 0.5 for 0.25 s reading 0..0.5.
TEST_P(ShakeLength, LastsTimeSquaredAndReadsTheCurvesUpToTime) {
    const LengthCase c = GetParam();
    shake.time = c.time;
    shake.Shake(1);
    EXPECT_TRUE(near(offset(), {1, 2, 3})) << "the first sample is taken at once, at progress 0";
    float progress = 0;
    for (int f = 1; f < c.frames; ++f) {
        frame();
        progress = offset().x - 1;
        ASSERT_NEAR(progress, f * kFrame / c.time, 1e-4) << "frame " << f;
        ASSERT_TRUE(near(offset(), {1 + progress, 2 + progress, 3 + progress})) << "frame " << f;
    }
    EXPECT_NEAR(progress, c.lastProgress, 1e-4);
    frame();
    EXPECT_EQ(offset(), Vec3(0, 0, 0)) << "back at the parent's origin after " << c.frames << " frames";
    EXPECT_EQ(world.routineCount(), 0u);
    EXPECT_TRUE(near(cam.transform().position(), rig.transform().position()));
}

INSTANTIATE_TEST_SUITE_P(Times, ShakeLength,
                         ::testing::Values(LengthCase{1.0f, 60, 59.0f / 60}, LengthCase{0.5f, 15, 14.0f / 30},
                                           LengthCase{0.25f, 4, 3.0f / 15}));

struct ZeroCase {
    const char* name;
    float intensity, multiplier;
};

class ZeroShake : public Shaking, public ::testing::WithParamInterface<ZeroCase> {};

TEST_P(ZeroShake, RunsItsFullLengthHoldingTheOrigin) {
    shake.multiplier = GetParam().multiplier;
    cam.transform().setLocalPosition({4, 4, 4});
    shake.Shake(GetParam().intensity);
    for (int f = 0; f < 15; ++f) {
        ASSERT_EQ(offset(), Vec3(0, 0, 0)) << "frame " << f;
        ASSERT_EQ(world.routineCount(), 1u) << "still running at frame " << f;
        frame();
    }
    EXPECT_EQ(world.routineCount(), 0u) << "0.25 s with the default time of 0.5";
}

INSTANTIATE_TEST_SUITE_P(Strengths, ZeroShake,
                         ::testing::Values(ZeroCase{"NoIntensity", 0, 1}, ZeroCase{"NoMultiplier", 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Shaking, ScalesByIntensityTimesMultiplier) {
    shake.multiplier = 2.5f;
    shake.Shake(0.4f);
    EXPECT_TRUE(near(offset(), {1, 2, 3})) << "0.4 x 2.5 = 1";
    shake.Shake(-2);
    EXPECT_TRUE(near(offset(), {-5, -10, -15}));
}

// Three signs are drawn, x then y then z, for every shake; only randomize
// decides whether they are applied.
TEST_F(Shaking, DrawsThreeSignsPerShakeAndAppliesThemOnlyWhenRandomizing) {
    for (bool randomize : {false, true}) {
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE(testing::Message() << "randomize " << randomize << ", round " << round);
            shake.randomize = randomize;
            cb::Random twin = world.random();
            const float sx = twin.range(0, 2) ? 1.f : -1.f;
            const float sy = twin.range(0, 2) ? 1.f : -1.f;
            const float sz = twin.range(0, 2) ? 1.f : -1.f;
            shake.Shake(1);
            const Vec3 expected = randomize ? Vec3{sx, 2 * sy, 3 * sz} : Vec3{1, 2, 3};
            EXPECT_TRUE(near(offset(), expected));
            EXPECT_EQ(world.random().next(), twin.next()) << "exactly three draws";
            frames(20);
        }
    }
}

TEST_F(Shaking, RandomValueIsMinusOneOrOneAboutEvenly) {
    int plus = 0;
    for (int i = 0; i < 2000; ++i) {
        const int v = shake.getRandomValue();
        ASSERT_TRUE(v == -1 || v == 1) << v;
        plus += v == 1;
    }
    EXPECT_NEAR(plus, 1000, 120);
}

// The step a frame adds is taken before its wait, so the first paused frame
// still shows the sample the last running frame stepped to; from then on the
// offset stands.
TEST_F(Shaking, PausedGameHoldsTheOffsetAndTheShakeGoesOnAfter) {
    shake.Shake(1);
    frames(5);
    world.setTimeScale(0);
    frame();
    const Vec3 held = offset();
    EXPECT_NEAR(held.x - 1, 6.0 / 30, 1e-4);
    for (int f = 0; f < 90; ++f) {
        frame();
        ASSERT_EQ(offset(), held) << "paused frame " << f;
    }
    EXPECT_EQ(world.routineCount(), 1u);
    world.setTimeScale(1);
    frames(9);
    EXPECT_NEAR(offset().x - 1, 14.0 / 30, 1e-4) << "the rest of the shake runs after the pause";
    frame();
    EXPECT_EQ(offset(), Vec3(0, 0, 0));
}

TEST_F(Shaking, TheNewerShakeWritesLastAndTheOlderOnesResetDoesNotCutIt) {
    shake.Shake(1);
    frames(5);
    shake.Shake(10);
    EXPECT_TRUE(near(offset(), {10, 20, 30}));
    frames(10);
    EXPECT_NEAR(offset().x, 10 * (1 + 10.0 / 30), 1e-3) << "the older shake ended this frame, the newer wrote after it";
    frames(4);
    EXPECT_NEAR(offset().x, 10 * (1 + 14.0 / 30), 1e-3);
    frame();
    EXPECT_EQ(offset(), Vec3(0, 0, 0));
    EXPECT_EQ(world.routineCount(), 0u);
}

TEST_F(Shaking, CallableByNameWithTheIntensity) {
    std::string error;
    ASSERT_TRUE(world.call(cam, "CamShake", "Shake", 2.0, &error)) << error;
    EXPECT_TRUE(near(offset(), {2, 4, 6}));
}

}  // namespace
