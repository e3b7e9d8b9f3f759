// Spinning objects: the master switch, clean single-axis spins, the drift
// that the world rotation's components add to y and z turns, and pause.
#include "engine/core/Math.h"
#include "game/effects/EffectsWorld.h"
#include "game/effects/ObjectRotation.h"

using namespace effects;
using cb::Quat;
using cb::Vec3;

namespace {

class Spinning : public EffectsWorld {
protected:
    cb::GameObject& spinner = world.createObject("Coin");
    ObjectRotation& rotation = add<ObjectRotation>(spinner);
    Quat turned() const { return spinner.transform().rotation(); }
};

struct Axes {
    bool x, y, z;
};

class SwitchedOff : public Spinning, public ::testing::WithParamInterface<Axes> {};

TEST_P(SwitchedOff, NeverTurnsWhateverTheAxes) {
    const Quat start = Quat::euler(10, 20, 30);
    spinner.transform().setRotation(start);
    rotation.speed = 200;
    rotation.x = GetParam().x;
    rotation.y = GetParam().y;
    rotation.z = GetParam().z;
    rotation.canMove = false;
    frames(120);
    EXPECT_EQ(turned(), start.normalized());
}

INSTANTIATE_TEST_SUITE_P(AxisSets, SwitchedOff,
                         ::testing::Values(Axes{true, false, false}, Axes{false, true, false},
                                           Axes{false, false, true}, Axes{true, true, true}));

struct SpinCase {
    const char* name;
    Axes axes;
    Vec3 axis;
};

class CleanSpin : public Spinning, public ::testing::WithParamInterface<SpinCase> {};

// From no rotation about one axis, the extra quaternion components stay 0.
TEST_P(CleanSpin, TurnsSpeedDegreesPerSecondAboutThatAxisAlone) {
    rotation.speed = 90;
    rotation.x = GetParam().axes.x;
    rotation.y = GetParam().axes.y;
    rotation.z = GetParam().axes.z;
    frames(60);
    EXPECT_TRUE(sameRotation(turned(), Quat::angleAxis(90, GetParam().axis), 1e-3f));
    frames(60);
    EXPECT_TRUE(sameRotation(turned(), Quat::angleAxis(180, GetParam().axis), 1e-3f));
}

INSTANTIATE_TEST_SUITE_P(Axes, CleanSpin,
                         ::testing::Values(SpinCase{"X", {true, false, false}, Vec3::right()},
                                           SpinCase{"Y", {false, true, false}, Vec3::up()},
                                           SpinCase{"Z", {false, false, true}, Vec3::forward()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Spinning, TurnsAboutItsOwnAxesNotTheWorlds) {
    cb::GameObject& parent = world.createObject("Tilted");
    parent.transform().setRotation(Quat::angleAxis(90, Vec3::forward()));
    spinner.setParent(&parent, false);
    rotation.speed = 90;
    rotation.x = true;
    frames(60);
    // The parent's roll puts the object's own x axis along world up: a turn
    // about world x would have swung it away.
    EXPECT_TRUE(sameRotation(turned(), Quat::angleAxis(90, Vec3::forward()) * Quat::angleAxis(90, Vec3::right()),
                             1e-3f));
    EXPECT_TRUE(near(spinner.transform().right(), Vec3::up(), 1e-3f)) << "the spin axis is its own, now world up";
}

// The y turn passes the world rotation's q.x and q.z as angles, the z turn
// q.x and q.y, each read after the turns before it.
TEST_F(Spinning, YAndZTurnsAddTheWorldQuaternionsComponentsAsDegrees) {
    const Quat start = Quat::angleAxis(40, Vec3::right());
    spinner.transform().setRotation(start);
    rotation.speed = 60;
    rotation.y = true;
    rotation.z = true;
    const float step = static_cast<float>(60 * kFrame);
    Quat expected = start;
    for (int f = 0; f < 3; ++f) {
        expected = expected * Quat::euler(expected.x, step, expected.z);
        expected = expected.normalized();
        expected = (expected * Quat::euler(expected.x, expected.y, step)).normalized();
        frame();
        ASSERT_TRUE(sameRotation(turned(), expected, 1e-4f)) << "frame " << f;
    }
    EXPECT_FALSE(sameRotation(turned(), start * Quat::euler(0, 3 * step, 0) * Quat::euler(0, 0, 3 * step), 1e-6f))
        << "a tilted object drifts";
}

TEST_F(Spinning, StandsStillWhilePaused) {
    rotation.speed = 90;
    rotation.y = true;
    frames(30);
    const Quat before = turned();
    world.setTimeScale(0);
    frames(60);
    EXPECT_EQ(turned(), before);
}

}  // namespace
