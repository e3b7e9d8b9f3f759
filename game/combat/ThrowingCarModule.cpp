#include "game/combat/ThrowingCarModule.h"

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "game/combat/HealthController.h"
#include "game/level/SceneSearch.h"

namespace {
constexpr float kThrownCarDamage = 100;
constexpr double kFireDelay = 1.5;  // from arming the volume to the flames
}  // namespace

// The explosion sound plays from a routine, but the car's contacts may make
// the world's first sounds (an opponent's death): no system may be created
// inside a physics step, so make sure of the audio system now.
void ThrowingCarModule::onCreate() { cb::AudioSystem::of(world()); }

void ThrowingCarModule::onUpdate() {
    if (!thisCarIsThrown || PlayOnce) return;
    startRoutine(wait());
    scene::require<cb::BoxCollider>(*enemyKiller, "BoxCollider").setEnabled(true);
    PlayOnce = true;
}

cb::Routine ThrowingCarModule::wait() {
    co_await cb::seconds(kFireDelay);
    Fire->setActive(true);
    explosion->play();
}

void ThrowingCarModule::onContactEnter(cb::GameObject& other) {
    if (!other.compareTag("Enemy") || !thisCarIsThrown) return;
    scene::require<HealthController>(other, "HealthController").HealthDeduct(kThrownCarDamage);
}

REGISTER_COMPONENT(ThrowingCarModule,
                   fields(&ThrowingCarModule::Fire, "Fire", &ThrowingCarModule::enemyKiller, "enemyKiller",
                          &ThrowingCarModule::thisCarIsThrown, "thisCarIsThrown", &ThrowingCarModule::explosion,
                          "explosion"));
