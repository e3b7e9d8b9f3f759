#include "game/opponents/AnimalAI.h"

#include "engine/anim/Animation.h"
#include "engine/core/ContentNeeds.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "game/combat/HealthController.h"
#include "game/level/SceneSearch.h"
#include "game/opponents/Turning.h"

CB_CONTENT_NEEDS_TAG("Player");
CB_CONTENT_NEEDS_ANIMATION_CLIP("AnimalAI", "run");
CB_CONTENT_NEEDS_ANIMATION_CLIP("AnimalAI", "death");
CB_CONTENT_NEEDS_ANIMATION_CLIP("AnimalAI", "attack 3");

namespace {

constexpr float kTurnPerFrame = 0.01f;  // a fixed fraction per frame, paused or not
constexpr double kBiteCooldown = 1.0;
constexpr const char* kBite = "attack 3";

}  // namespace

void AnimalAI::onStart() {
    navComponent = gameObject().componentRef<cb::NavMeshAgent>();
    clips = gameObject().componentRef<cb::Animation>();
    if (cb::GameObject* hero = world().findWithTag("Player")) Player = hero->ref();
}

void AnimalAI::onUpdate() {
    cb::GameObject* hero = Player.get();
    if (!hero) return;  // no hero in the scene: nothing to chase or bite
    const cb::Vec3 heroPosition = hero->transform().position();
    const cb::Vec3 offset = heroPosition - transform().position();
    if (isAlert || offset.length() < followThreshold) chase(heroPosition, offset);
    followBiteClip();
}

void AnimalAI::chase(cb::Vec3 heroPosition, cb::Vec3 offset) {
    isAlert = true;
    const cb::Vec3 flat{offset.x, 0, offset.z};
    transform().setRotation(turnToward(transform().rotation(), flat, kTurnPerFrame));
    navComponent->setDestination(heroPosition);

    // The range test ignores height.
    if (flat.length() > attackThreshold) {
        if (!clips->isPlaying("death")) clips->crossFade("run");
    } else if (Player->componentRef<HealthController>()->power > 0 && isAttacking) {
        isAttacking = false;
        invoke("DisableisAttack", kBiteCooldown);
        transform().lookAt(heroPosition);
        Attack();
    }
    // Otherwise cooling down, or the hero is dead: the clip stays as it is.
}

// Polled rather than switched by clip events: the volume is on in every frame
// the bite clip plays, whatever started or ended it.
void AnimalAI::followBiteClip() {
    cb::Collider& volume = scene::require<cb::Collider>(*head, "Collider");
    const bool biting = clips->isPlaying(kBite);
    if (biting && !volume.enabled()) volume.setEnabled(true);
    if (!biting && volume.enabled()) volume.setEnabled(false);
}

void AnimalAI::Attack() { clips->crossFade(kBite); }

void AnimalAI::bloodsplatter() {
    world().instantiate(bloodSplashEffect, mouth->transform().position(), cb::Quat::identity());
}

void AnimalAI::DisableisAttack() { isAttacking = true; }

REGISTER_COMPONENT(AnimalAI,
                   fields(&AnimalAI::followThreshold, "followThreshold", &AnimalAI::attackThreshold,
                          "attackThreshold", &AnimalAI::head, "head", &AnimalAI::isAlert, "isAlert",
                          &AnimalAI::isAttacking, "isAttacking", &AnimalAI::bloodSplashEffect, "bloodSplashEffect",
                          &AnimalAI::mouth, "mouth"),
                   methods(&AnimalAI::Attack, "Attack", &AnimalAI::bloodsplatter, "bloodsplatter",
                           &AnimalAI::DisableisAttack, "DisableisAttack"));
