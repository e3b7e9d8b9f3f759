// Limb and blast volumes: one hit per entry, the punch sound, wrecking
// traffic cars, and what a blast ignores.
#include "FightFixture.h"

using namespace fight;

namespace {

// Switches every collider on the owner's object together. Switching them off and on again makes
// the next contact a fresh entry without moving the object, which the repeat-hit checks rely on.
void setVolume(Component& volumeOwner, bool on) {
    for (Collider* c : volumeOwner.gameObject().getComponents<Collider>()) c->setEnabled(on);
}

// The trigger box reaches 3 units from its centre along x and z, so anything a test puts within 2
// units is well inside. It comes back enabled, so a caller that needs to prepare its targets first
// must switch the box off before stepping a frame.
KillEverything& blast(Fixture& f, Vec3 at) {
    GameObject& o = f.world.createObject("Blast");
    o.transform().setPosition(at);
    auto& box = o.addComponent<BoxCollider>();
    box.setTrigger(true);
    box.setSize({6, 2, 6});
    auto& k = o.addComponent<KillEverything>();
    k.CarExplosion = f.sound(o, "CarExplosion", "explosion");
    return k;
}

}  // namespace

TEST(WeaponDamage, AVolumeHitsOncePerEntryAndSoundsOnEveryContact) {
    struct Case {
        const char* name;
        const char* otherTag;
        // Runs against the fixture of its own case, so the pointer it returns is good only while
        // that fixture lives.
        std::function<HealthController*(Fixture&)> target;  // placed at the origin
    };
    const Case cases[] = {
        {"a hero's fist on a fighter", "Enemy", [](Fixture& f) { return f.fighter({0, 0, 0}, 100).health; }},
        {"a fighter's fist on the hero", "Player", [](Fixture& f) { return f.heroHealth({0, 0, 0}, 100).health; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        HealthController* target = c.target(f);
        WeaponDamage& fist = f.limb("Fist", {5, 1, 0}, c.otherTag, 10, "Fist");
        GameObject& punch = f.hudPart("punchsound");
        const std::string line = std::string("Fist has hit ") + c.otherTag;
        // One frame with the fist 5 units away, so that the move below counts as an entry and not
        // as an overlap from the start.
        f.frames(1);

        fist.transform().setPosition({0, 1, 0});
        f.run(0.1);
        EXPECT_FLOAT_EQ(target->power, 90);
        EXPECT_EQ(f.logCount(LogLevel::Error, line), 1);
        EXPECT_EQ(f.soundPlays(punch), 1);

        // Besides showing that a lasting contact deals nothing, this wait outlasts the target's
        // cool-down, so the next entry can take 90 down to 80.
        f.run(1.5);
        EXPECT_FLOAT_EQ(target->power, 90) << "staying inside deals nothing more";
        EXPECT_EQ(f.soundPlays(punch), 1);

        setVolume(fist, false);
        f.run(0.1);
        setVolume(fist, true);
        f.run(0.1);
        EXPECT_FLOAT_EQ(target->power, 80) << "off and on again is a new entry";
        EXPECT_EQ(f.soundPlays(punch), 2);

        // A third entry inside the target's cool-down: heard, but no damage.
        setVolume(fist, false);
        f.run(0.1);
        setVolume(fist, true);
        f.run(0.1);
        EXPECT_FLOAT_EQ(target->power, 80);
        EXPECT_EQ(f.soundPlays(punch), 3);
        EXPECT_EQ(f.logCount(LogLevel::Error, line), 3);
    }
}

TEST(WeaponDamage, OnlyTheTargetTagIsHurt) {
    Fixture f;
    auto hero = f.heroHealth({0, 0, 0}, 100);
    f.limb("HeroFist", {0, 1, 0}, "Enemy", 10);  // a hero's own fist touching him
    f.run(0.2);
    EXPECT_FLOAT_EQ(hero.health->power, 100);
    EXPECT_EQ(f.soundPlays(f.hudPart("punchsound")), 0);
}

TEST(WeaponDamage, ALimbTouchingATrafficCarLeavesItsWreck) {
    Fixture f;
    NavMeshMovementTraffic& car = f.trafficCar("Car", {10, 0, 0}, 90);
    // Taken while the car exists. The reference turns false once the car is destroyed, and from
    // then on the car variable must not be used.
    Ref<GameObject> carRef = car.gameObject().ref();
    WeaponDamage& left = f.limb("L_Arm", {20, 1, 0}, "Enemy", 10);
    WeaponDamage& right = f.limb("R_Arm", {20, 1, 3}, "Enemy", 10);
    f.frames(1);

    // Both fists arrive in the same step: one wreck all the same.
    left.transform().setPosition({10, 1, 0.5f});
    right.transform().setPosition({10, 1, -0.5f});
    ASSERT_TRUE(f.runUntil(0.1, [&] { return !carRef; }));
    auto wrecks = f.named("Wreck");
    // Stops the test here on a wrong count, because the lines below index the first wreck.
    ASSERT_EQ(wrecks.size(), 1u);
    EXPECT_TRUE(near(wrecks[0]->transform().position(), {10, 0, 0}));
    EXPECT_TRUE(near(wrecks[0]->transform().eulerAngles(), {0, 90, 0}, 1e-3f));
    EXPECT_EQ(f.logCount(LogLevel::Error, "Car hit"), 1);
    // Summed over both fists, since either may be the one that wrecks the car.
    EXPECT_EQ(f.soundPlays(left.CarExplosion->gameObject()) + f.soundPlays(right.CarExplosion->gameObject()),
              1);
    EXPECT_EQ(f.soundPlays(f.hudPart("punchsound")), 0) << "a car is no target";
}

TEST(KillEverything, ABlastKillsOpponentsAndWrecksCarsButSparesTheHero) {
    Fixture f;
    Constants::totalEnemies = 10;
    KillEverything& k = blast(f, {0, 0, 0});
    k.gameObject().getComponent<BoxCollider>()->setEnabled(false);
    auto enemy = f.fighter({1, 0, 0}, 60);
    auto bruised = f.fighter({-1, 0, 0}, 15);
    auto hero = f.heroHealth({0, 0, 1}, 100);
    NavMeshMovementTraffic& car = f.trafficCar("Car", {0, 0, -2});
    Ref<GameObject> carRef = car.gameObject().ref();
    f.frames(1);
    // Takes 15 down to 14 and starts the cool-down, which is still running when the blast comes
    // half a second later.
    bruised.health->HealthDeduct(1);
    f.run(0.5);

    // Everything already stands inside the box, so switching it on makes all the entries happen at
    // once.
    k.gameObject().getComponent<BoxCollider>()->setEnabled(true);
    f.run(0.1);
    EXPECT_FLOAT_EQ(enemy.health->power, 0);
    EXPECT_TRUE(enemy.health->dead());
    EXPECT_FLOAT_EQ(bruised.health->power, 14) << "hit half a second before: the blast is dropped";
    EXPECT_FLOAT_EQ(hero.health->power, 100);
    // Both fighters are logged, also the bruised one that loses no power; the hero is not.
    EXPECT_EQ(f.logCount(LogLevel::Error, "Enemy detected"), 2);
    EXPECT_FALSE(carRef);
    EXPECT_EQ(f.named("Wreck").size(), 1u);
    EXPECT_EQ(f.logCount(LogLevel::Error, "Car detected"), 1);
    EXPECT_EQ(f.soundPlays(k.CarExplosion->gameObject()), 1);
}
