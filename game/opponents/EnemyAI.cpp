/*
 * Drives a fighter once the hero comes within followThreshold: every later update turns it, sends
 * the agent to the hero's position and picks running, striking or idling by horizontal distance.
 * isAttacking means ready to strike; onUpdate clears it on a strike and schedules DisableisAttack,
 * which sets it again. onStart has to fetch the animator and agent before the first update uses
 * them. The limb methods switch contact volumes and are registered by name, apart from the update
 * loop.
 */
#include "game/opponents/EnemyAI.h"

#include "engine/anim/Animator.h"
#include "engine/core/ContentNeeds.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavSystem.h"
#include "engine/physics/Collider.h"
#include "game/combat/HealthController.h"
#include "game/opponents/NavFocus.h"
#include "game/opponents/Turning.h"

CB_CONTENT_NEEDS_TAG("Player");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("EnemyAI", "isIdle", "bool");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("EnemyAI", "isRunning", "bool");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("EnemyAI", "isAttacking", "bool");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("EnemyAI", "leftPunch", "trigger");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("EnemyAI", "rightPunch", "trigger");

namespace {

constexpr float kTurnPerFrame = 0.01f;  // a fixed fraction per frame, paused or not
constexpr double kStrikeCooldown = 1.0;

// The limb's contact volume: every collider on the limb object.
void setVolume(const cb::Ref<cb::GameObject>& limb, bool on) {
    for (cb::Collider* c : limb->getComponents<cb::Collider>()) c->setEnabled(on);
}

}  // namespace

void EnemyAI::onStart() {
    anim = gameObject().componentRef<cb::Animator>();
    navComponent = gameObject().componentRef<cb::NavMeshAgent>();
    navComponent->levelOfDetail = true;  // steered more cheaply far from the hero
    nav = world().system<cb::NavSystem>();
    // Looked up once only: if no object carries the tag at this moment, Player stays empty and
    // onUpdate returns early from then on.
    if (cb::GameObject* hero = world().findWithTag("Player")) Player = hero->ref();
}

void EnemyAI::onUpdate() {
    cb::GameObject* hero = Player.get();
    if (!hero) return;  // no hero in the scene: nothing to chase
    const cb::Vec3 heroPosition = hero->transform().position();
    // The navigation's focus is where the hero is, on levels without traffic
    // too (fighters and cars set it alike).
    if (nav && hero->activeInHierarchy()) nav->setFocus(heroPosition, kSeenClosely);
    const cb::Vec3 offset = heroPosition - transform().position();
    // Noticing uses the full 3D distance and is strict: with the default 10, an offset of 6 across
    // and 8 up has length 10 and is not yet noticed. Once isAlert is set, distance no longer
    // matters.
    if (!(isAlert || offset.length() < followThreshold)) return;

    isAlert = true;
    const cb::Vec3 flat{offset.x, 0, offset.z};
    // Each frame closes a hundredth of the angle still left: from 90 degrees the first step is
    // 0.9, and after 100 frames about 33 remain if the hero stands still.
    transform().setRotation(turnToward(transform().rotation(), flat, kTurnPerFrame));
    navComponent->setDestination(heroPosition);
    cb::Animator& animator = *anim;
    animator.setBool(idleParam, false);

    // The range test ignores height: a hero on a ledge above is still struck.
    if (flat.length() > attackThreshold) {
        animator.setBool(runningParam, true);  // (not idle: set above)
        animator.setBool(attackingParam, false);
    } else if (hero->componentRef<HealthController>()->power > 0 && isAttacking) {
        isAttacking = false;
        invoke("DisableisAttack", kStrikeCooldown);
        // The gradual turn may still be far off here, so the strike first faces the hero outright.
        transform().lookAt(heroPosition);
        Attack();
        animator.setBool(runningParam, false);
    } else {
        // Reached while cooling down or once the hero's power is gone. It also lowers the flag
        // Attack may have raised, usually on the very next update, so the bool acts as a short
        // pulse.
        animator.setBool(attackingParam, false);
        animator.setBool(idleParam, true);
    }
}

void EnemyAI::Attack() {
    // Only 5 and 6 give a punch; any other draw raises the attacking bool. Unlike the triggers,
    // that bool stays up until onUpdate lowers it.
    switch (random().range(0, 7)) {
    case 5: anim->setTrigger("leftPunch"); break;
    case 6: anim->setTrigger("rightPunch"); break;
    default: anim->setBool(attackingParam, true); break;
    }
}

void EnemyAI::bloodsplatter() {
    world().instantiate(bloodSplashEffect, mouth->transform().position(), cb::Quat::identity());
}

void EnemyAI::DisableisAttack() { isAttacking = true; }

void EnemyAI::L_Arm_collider_enable() { setVolume(L_Arm, true); }
void EnemyAI::L_Arm_collider_disable() { setVolume(L_Arm, false); }
void EnemyAI::R_Arm_collider_enable() { setVolume(R_Arm, true); }
void EnemyAI::R_Arm_collider_disable() { setVolume(R_Arm, false); }
void EnemyAI::Leg_collider_enable() { setVolume(Leg, true); }
void EnemyAI::Leg_collider_disable() { setVolume(Leg, false); }

// Turns off all three limbs, so the caller need not know which strike had its volume on.
void EnemyAI::All_colliders_disable() {
    setVolume(L_Arm, false);
    setVolume(R_Arm, false);
    setVolume(Leg, false);
}

REGISTER_COMPONENT(EnemyAI,
                   fields(&EnemyAI::L_Arm, "L_Arm", &EnemyAI::R_Arm, "R_Arm", &EnemyAI::Leg, "Leg",
                          &EnemyAI::followThreshold, "followThreshold", &EnemyAI::attackThreshold, "attackThreshold",
                          &EnemyAI::isAlert, "isAlert", &EnemyAI::isAttacking, "isAttacking",
                          &EnemyAI::bloodSplashEffect, "bloodSplashEffect", &EnemyAI::mouth, "mouth"),
                   methods(&EnemyAI::Attack, "Attack", &EnemyAI::bloodsplatter, "bloodsplatter",
                           &EnemyAI::DisableisAttack, "DisableisAttack", &EnemyAI::L_Arm_collider_enable,
                           "L_Arm_collider_enable", &EnemyAI::L_Arm_collider_disable, "L_Arm_collider_disable",
                           &EnemyAI::R_Arm_collider_enable, "R_Arm_collider_enable", &EnemyAI::R_Arm_collider_disable,
                           "R_Arm_collider_disable", &EnemyAI::Leg_collider_enable, "Leg_collider_enable",
                           &EnemyAI::Leg_collider_disable, "Leg_collider_disable", &EnemyAI::All_colliders_disable,
                           "All_colliders_disable"));
