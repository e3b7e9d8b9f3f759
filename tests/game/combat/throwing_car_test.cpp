// A thrown car on its own: the explosion volume armed the frame after the
// throw, flames and sound 1.5 s later, and 100 damage to every opponent that
// touches the car, the wreck included.
#include "game/combat/FightFixture.h"
#include "game/combat/LiftCar.h"

using namespace fight;
using lift::makeLiftCar;

namespace {

struct Throw {
    Fixture f;
    lift::LiftCar car = makeLiftCar(f.world, "Pickup", {0, 5, 0});

    Throw() { f.world.setContentDir(CITYBRAWL_SOURCE_DIR "/tests/game/combat/fixtures"); }
    double now() const { return f.world.time().time(); }
    // A fighter far off, walked into the car later.
    Fixture::Fighter bystander(float power = 150) { return f.fighter({30, 0, 30}, power); }
    void walkInto(GameObject& o) { o.transform().setPosition(car.root->transform().position() + Vec3{0, -0.5f, 0}); }
};

TEST(ThrownCar, TheExplosionVolumeIsArmedTheFrameAfterTheThrowAndTheFlamesFollow) {
    Throw t;
    t.f.frames(2);
    EXPECT_FALSE(t.car.killerBox().enabled());
    t.car.module->thisCarIsThrown = true;  // as the HUD's release sets it, after the frame's updates
    EXPECT_FALSE(t.car.killerBox().enabled());
    t.f.frames(1);
    const double armed = t.now();
    EXPECT_TRUE(t.car.killerBox().enabled());
    while (t.now() < armed + 1.5 - kFrame - 1e-6) t.f.frames(1);
    EXPECT_FALSE(t.car.fire->activeSelf());
    EXPECT_EQ(t.f.soundPlays(*t.car.explosion), 0);
    t.f.frames(1);
    EXPECT_TRUE(t.car.fire->activeSelf()) << "1.5 s after arming";
    EXPECT_EQ(t.f.soundPlays(*t.car.explosion), 1);
    // Once only, however long it stands.
    t.car.killerBox().setEnabled(false);
    t.f.run(4);
    EXPECT_FALSE(t.car.killerBox().enabled());
    EXPECT_EQ(t.f.soundPlays(*t.car.explosion), 1);
}

TEST(ThrownCar, ACarThatWasNeverThrownHurtsNobody) {
    Throw t;
    auto enemy = t.bystander();
    t.f.frames(2);
    t.walkInto(*enemy.object);
    t.f.run(0.5);
    EXPECT_FLOAT_EQ(enemy.health->power, 150);
}

TEST(ThrownCar, EveryOpponentTouchingAThrownCarTakes100AlsoLongAfterTheExplosion) {
    struct Case {
        const char* name;
        double after;  // seconds from the throw to the touch
    };
    const Case cases[] = {{"during the blast", 0.2}, {"the burnt wreck", 6.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Throw t;
        auto enemy = t.bystander();
        t.f.frames(2);
        t.car.module->thisCarIsThrown = true;
        t.f.run(c.after);
        t.car.killerBox().setEnabled(false);  // only the car itself may hurt here
        t.walkInto(*enemy.object);
        t.f.run(0.3);
        EXPECT_FLOAT_EQ(enemy.health->power, 50);
    }
}

TEST(ThrownCar, TheHeroTouchingAThrownCarIsNotHurt) {
    Throw t;
    auto hero = t.f.heroHealth({30, 0, 30});
    t.f.frames(2);
    t.car.module->thisCarIsThrown = true;
    t.f.frames(1);
    t.car.killerBox().setEnabled(false);
    t.walkInto(*hero.object);
    t.f.run(0.3);
    EXPECT_FLOAT_EQ(hero.health->power, 100);
}

TEST(ThrownCar, AnOpponentInTheBlastIsHitOnceWithinItsCoolDown) {
    Throw t;
    auto enemy = t.bystander(250);
    t.f.frames(2);
    t.walkInto(*enemy.object);
    t.f.frames(3);
    t.car.module->thisCarIsThrown = true;
    t.f.run(0.5);
    EXPECT_FLOAT_EQ(enemy.health->power, 150) << "the volume's 100 and the car's 100 fall in one second";
    EXPECT_EQ(t.f.logCount(LogLevel::Error, "Enemy detected"), 1);
}

}  // namespace
