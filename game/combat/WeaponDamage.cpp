#include "game/combat/WeaponDamage.h"

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/ContentNeeds.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "game/combat/HealthController.h"
#include "game/combat/SceneHud.h"
#include "game/opponents/NavMeshMovementTraffic.h"

CB_CONTENT_NEEDS_TAG("Car");

// The world's systems must not be created inside a physics step or an
// animation update (the frame is walking their list then), and this
// component's sounds may first play from a contact: make sure of the audio
// system when the object is created.
void WeaponDamage::onCreate() { cb::AudioSystem::of(world()); }

void WeaponDamage::onContactEnter(cb::GameObject& other) {
    if (other.compareTag(OtherTag)) {
        log().error(gameObject().tag() + " has hit " + OtherTag);
        other.componentRef<HealthController>()->HealthDeduct(damage);
        // Every contact sounds, also one the target's hit cool-down drops.
        sceneHud(world())->punchsound->play();
    }
    // A car goes at the end of the frame: one already wrecked in this frame
    // (two limbs entering in one step) leaves no second wreck.
    if (other.compareTag("Car") && !other.isDestroyed()) {
        log().error("Car hit");
        other.componentRef<NavMeshMovementTraffic>()->leaveWreck();
        CarExplosion->play();
    }
}

REGISTER_COMPONENT(WeaponDamage, fields(&WeaponDamage::OtherTag, "OtherTag", &WeaponDamage::damage, "damage",
                                        &WeaponDamage::CarExplosion, "CarExplosion"));
