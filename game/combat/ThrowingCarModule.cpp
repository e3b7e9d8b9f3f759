#include "game/combat/ThrowingCarModule.h"

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/ContentNeeds.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "game/combat/HealthController.h"
#include "game/level/SceneSearch.h"

CB_CONTENT_NEEDS_TAG("Enemy");

namespace {
constexpr float kThrownCarDamage = 100;
constexpr float kRestSpeed = 1.0f;    // metres per second: slower than this it lies where it fell
// A change of velocity within one frame larger than gravity could make: the
// car has struck something.
constexpr float kImpactSpeedChange = 3.0f;
// However it flies (off a roof, across the map), it goes up within this time.
constexpr double kLongestFlight = 4.0;
}  // namespace

// The explosion sound plays from a routine, but the car's contacts may make
// the world's first sounds (an opponent's death): no system may be created
// inside a physics step, so make sure of the audio system now.
void ThrowingCarModule::onCreate() { cb::AudioSystem::of(world()); }

bool ThrowingCarModule::cameDown(cb::Vec3 velocity) const {
    if (velocity.length() < kRestSpeed) return true;
    return (velocity - lastVelocity).length() > kImpactSpeedChange;
}

void ThrowingCarModule::onUpdate() {
    if (!thisCarIsThrown || PlayOnce) return;
    const cb::Rigidbody* body = gameObject().getComponent<cb::Rigidbody>();
    const cb::Vec3 v = body ? body->velocity() : cb::Vec3{};
    if (!flying) {
        // Its first frame free: only a car let go at rest is down already.
        flying = true;
        lastVelocity = v;
        if (v.length() < kRestSpeed) explode();
        return;
    }
    flightTime += time().deltaTime();
    if (cameDown(v) || flightTime >= kLongestFlight) explode();
    lastVelocity = v;
}

void ThrowingCarModule::explode() {
    PlayOnce = true;
    scene::require<cb::BoxCollider>(*enemyKiller, "BoxCollider").setEnabled(true);
    Fire->setActive(true);
    explosion->play();
    startRoutine(wait());
}

// The blast is brief; what burns on is the wreck, which still hurts on touch.
cb::Routine ThrowingCarModule::wait() {
    co_await cb::seconds(blastSeconds);
    scene::require<cb::BoxCollider>(*enemyKiller, "BoxCollider").setEnabled(false);
}

void ThrowingCarModule::onContactEnter(cb::GameObject& other) {
    if (!other.compareTag("Enemy") || !thisCarIsThrown) return;
    scene::require<HealthController>(other, "HealthController").HealthDeduct(kThrownCarDamage);
}

REGISTER_COMPONENT(ThrowingCarModule,
                   fields(&ThrowingCarModule::Fire, "Fire", &ThrowingCarModule::enemyKiller, "enemyKiller",
                          &ThrowingCarModule::thisCarIsThrown, "thisCarIsThrown", &ThrowingCarModule::explosion,
                          "explosion", &ThrowingCarModule::blastSeconds, "blastSeconds"));
