// A thrown car on its own: its flight along the hero's facing, the explosion
// where it comes down (volume, flames and sound), and 100 damage to every
// opponent that touches the car, on the way and the wreck included.
#include "game/combat/CarLift.h"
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

TEST(ThrownCar, ACarLetGoAtRestExplodesTheFrameAfterAndItsBlastIsBrief) {
    Throw t;
    t.f.frames(2);
    EXPECT_FALSE(t.car.killerBox().enabled());
    t.car.module->thisCarIsThrown = true;  // as the HUD's release sets it, after the frame's updates
    EXPECT_FALSE(t.car.killerBox().enabled());
    t.f.frames(1);
    const double armed = t.now();
    EXPECT_TRUE(t.car.killerBox().enabled());
    EXPECT_TRUE(t.car.fire->activeSelf());
    EXPECT_EQ(t.f.soundPlays(*t.car.explosion), 1);
    while (t.now() < armed + t.car.module->blastSeconds - kFrame - 1e-6) t.f.frames(1);
    EXPECT_TRUE(t.car.killerBox().enabled());
    t.f.frames(1);
    EXPECT_FALSE(t.car.killerBox().enabled());
    // Once only, however long it stands.
    t.f.run(4);
    EXPECT_FALSE(t.car.killerBox().enabled());
    EXPECT_EQ(t.f.soundPlays(*t.car.explosion), 1);
}

// The hero's reach facing +x, a held car let go at the hold point above his
// head and launched as the HUD's release does, over a street.
struct Flight {
    Fixture f;
    CarLift* reach = nullptr;
    lift::LiftCar car;

    Flight() {
        f.world.setContentDir(CITYBRAWL_SOURCE_DIR "/tests/game/combat/fixtures");
        GameObject& street = f.world.createObject("Street");
        street.transform().setPosition({0, -0.5f, 0});
        street.addComponent<BoxCollider>().setSize({200, 1, 200});
        GameObject& hero = f.world.createObject("CarReach");
        hero.transform().setEulerAngles({0, 90, 0});
        reach = &hero.addComponent<CarLift>();
        reach->throwSpeed = 12;
        reach->throwLift = 4;
        car = makeLiftCar(f.world, "Pickup", {0, 2.5f, 0});
        car.root->getComponent<Rigidbody>()->useGravity = true;
        car.rootBox().setEnabled(false);  // the lift switched it off
    }
    void release() {
        reach->launch(*car.root);
        car.module->thisCarIsThrown = true;
    }
    // Frames until the blast is armed; the flight time, or a negative one if it never was.
    double flyUntilArmed(double longest = 5) {
        const double from = f.world.time().time();
        while (f.world.time().time() - from < longest) {
            f.frames(1);
            if (car.killerBox().enabled()) return f.world.time().time() - from;
            EXPECT_FALSE(car.fire->activeSelf()) << "no flames in the air";
        }
        return -1;
    }
};

TEST(ThrownCar, FliesAlongTheHerosFacingAndExplodesWhereItComesDown) {
    struct Case {
        const char* name;
        bool opponentInTheWay;
        float nearestX, farthestX;  // where the blast goes off
    };
    const Case cases[] = {
        {"an open street", false, 13, 17},
        {"an opponent in its way", true, 11, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flight fl;
        auto beside = fl.f.fighter({0, 0, 3}, 150);  // where a car dropped at his feet would have gone off
        Fixture::Fighter inTheWay{};
        if (c.opponentInTheWay) inTheWay = fl.f.fighter({13, 0, 0}, 150);
        fl.f.frames(2);
        fl.release();
        const double flight = fl.flyUntilArmed();
        ASSERT_GT(flight, 0.8) << "a flight, not a drop";
        const Vec3 at = fl.car.root->transform().position();
        EXPECT_GE(at.x, c.nearestX);
        EXPECT_LE(at.x, c.farthestX);
        EXPECT_NEAR(at.z, 0, 1.0f) << "straight along his facing";
        EXPECT_TRUE(fl.car.fire->activeSelf());
        EXPECT_EQ(fl.f.soundPlays(*fl.car.explosion), 1);
        fl.f.run(1);
        EXPECT_FLOAT_EQ(beside.health->power, 150) << "nothing goes off round the hero";
        if (c.opponentInTheWay) {
            EXPECT_FLOAT_EQ(inTheWay.health->power, 50) << "hit on the way";
        }
    }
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
