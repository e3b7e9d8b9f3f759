// The content check's list of references the code follows in play: each one
// left empty is named with its object, component and field.
#include <gtest/gtest.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "game/combat/HealthController.h"
#include "game/combat/WeaponDamage.h"
#include "game/level/RequiredReferences.h"
#include "game/opponents/NavMeshMovementTraffic.h"

namespace {

// Adds a child holding an AudioSource and returns a reference to it, which is enough for a sound
// field to count as filled. Each call makes a separate object, though all are named "Boom".
cb::Ref<cb::AudioSource> soundOn(cb::World& w, cb::GameObject& parent) {
    cb::GameObject& s = w.createDormant("Boom", &parent);
    s.addComponent<cb::AudioSource>();
    return s.componentRef<cb::AudioSource>();
}

TEST(RequiredReferences, EachEmptyOneIsNamedWithItsObjectAndField) {
    cb::World w;
    cb::GameObject& fighter = w.createDormant("Fighter");
    cb::GameObject& arm = w.createDormant("R_Arm", &fighter);
    arm.addComponent<WeaponDamage>().OtherTag = "Player";  // no car-explosion sound
    cb::GameObject& leg = w.createDormant("R_Leg", &fighter);
    leg.addComponent<WeaponDamage>().CarExplosion = soundOn(w, fighter);
    // isPlayer keeps its default here, so the bar is expected in the list, while the equally empty
    // playerMouth and bloodStain are not.
    auto& health = fighter.addComponent<HealthController>();
    health.deathSound = soundOn(w, fighter);  // but no overhead bar
    cb::GameObject& car = w.createDormant("Car", &fighter);
    car.addComponent<NavMeshMovementTraffic>();  // no wreck

    // The order matters, as whole vectors are compared: the root's own entry first, then its
    // children in creation order, R_Arm before Car. R_Leg has its sound, so it must add no line.
    const std::vector<std::string> expected = {
        "Fighter: HealthController.healthBar is empty; it is needed at every hit on an opponent",
        "Fighter/R_Arm: WeaponDamage.CarExplosion is empty; it is needed when the limb wrecks a traffic car",
        "Fighter/Car: NavMeshMovementTraffic.DestructionPrefab is empty; it is needed when a blow wrecks the car",
    };
    EXPECT_EQ(content::emptyRequiredReferences(fighter), expected);
}

TEST(RequiredReferences, TheHeroNeedsHisMouthAndBloodStainButNoOverheadBar) {
    cb::World w;
    cb::GameObject& hero = w.createDormant("Hero");
    auto& health = hero.addComponent<HealthController>();
    // This flag changes which fields are required: healthBar stays empty below, yet must not be
    // reported.
    health.isPlayer = true;
    health.deathSound = soundOn(w, hero);
    const auto found = content::emptyRequiredReferences(hero);
    // Stops the test here on a wrong count, since found[0] and found[1] are read next. Exactly two
    // entries also rules out one for healthBar.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NE(found[0].find("HealthController.playerMouth is empty"), std::string::npos);
    EXPECT_NE(found[1].find("HealthController.bloodStain is empty"), std::string::npos);
}

}  // namespace
