#include "game/combat/KillEverything.h"

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/ContentNeeds.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "game/combat/HealthController.h"
#include "game/opponents/NavMeshMovementTraffic.h"

CB_CONTENT_NEEDS_TAG("Enemy");
CB_CONTENT_NEEDS_TAG("Car");

namespace {
constexpr float kBlastDamage = 100;
}

// The world's systems must not be created inside a physics step or an
// animation update (the frame is walking their list then), and this
// component's sounds may first play from a contact: make sure of the audio
// system when the object is created.
void KillEverything::onCreate() { cb::AudioSystem::of(world()); }

void KillEverything::onContactEnter(cb::GameObject& other) {
    if (other.compareTag("Enemy")) {
        log().error("Enemy detected");
        other.componentRef<HealthController>()->HealthDeduct(kBlastDamage);
    }
    // A car goes at the end of the frame: one already wrecked in this frame
    // (two limbs entering in one step) leaves no second wreck.
    if (other.compareTag("Car") && !other.isDestroyed()) {
        log().error("Car detected");
        other.componentRef<NavMeshMovementTraffic>()->leaveWreck();
        CarExplosion->play();
    }
}

REGISTER_COMPONENT(KillEverything, fields(&KillEverything::CarExplosion, "CarExplosion"));
