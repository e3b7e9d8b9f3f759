#include "game/combat/ThirdPersonCharacter.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/ContentNeeds.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Image.h"
#include "game/hud/Hudscript.h"
#include "game/state/Constants.h"

CB_CONTENT_NEEDS_TAG("jump");
CB_CONTENT_NEEDS_TAG("humpCollider");
CB_CONTENT_NEEDS_ANIMATOR_STATE("ThirdPersonCharacter", "Grounded");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("ThirdPersonCharacter", "Roll", "trigger");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("ThirdPersonCharacter", "flip", "bool");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("ThirdPersonCharacter", "Forward", "float");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("ThirdPersonCharacter", "Turn", "float");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("ThirdPersonCharacter", "Crouch", "bool");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("ThirdPersonCharacter", "OnGround", "bool");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("ThirdPersonCharacter", "Jump", "float");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("ThirdPersonCharacter", "JumpLeg", "float");

namespace {

constexpr float kProbeLift = 0.1f;        // the ground probe starts this far above the feet
constexpr float kAirborneProbe = 0.01f;   // probe length while rising
constexpr float kFlipUpwardSpeed = 11;
constexpr double kFlipFlagSeconds = 0.4;
constexpr float kMeterRefillPerSecond = 0.1f;
constexpr float kForwardDampTime = 0.1f;
constexpr float kJumpEffectDrop = 1.1f;   // the effect sits at the feet, below the hero's origin
constexpr double kJumpEffectSeconds = 1.0;
constexpr double kSlamVolumeSeconds = 0.7;
constexpr double kCracksAfterVolumeSeconds = 1.2;
constexpr float kRollAimDeadZone = 0.1f;  // a stick this close to centre rolls the way he faces
// Should the roll clip never play to its end event (cut short by a fall), the
// roll lets go of the hero after this long.
constexpr float kRollGiveUpSeconds = 1.5f;

void setVolume(const cb::Ref<cb::GameObject>& limb, bool on) {
    for (cb::Collider* c : limb->getComponents<cb::Collider>()) c->setEnabled(on);
}

// Wraps into 0..1, as a cycle phase.
float repeat01(float t) { return t - std::floor(t); }

}  // namespace

void ThirdPersonCharacter::onStart() {
    m_Rigidbody = gameObject().componentRef<cb::Rigidbody>();
    m_Animator = gameObject().componentRef<cb::Animator>();
    m_Rigidbody->setFreezeRotation(true);
    m_OrigGroundCheckDistance = m_GroundCheckDistance;
}

cb::Image* ThirdPersonCharacter::jumpMeter() const {
    cb::GameObject* meter = world().findWithTag("jump");
    return meter ? meter->getComponent<cb::Image>() : nullptr;
}

void ThirdPersonCharacter::Move(cb::Vec3 move, bool crouch, bool jump) {
    if (move.length() > 1) move = move.normalized();
    const cb::Vec3 worldMove = move;
    move = transform().inverseTransformDirection(move);
    CheckGroundStatus();
    HandleRoll(worldMove);
    move = cb::projectOnPlane(move, m_GroundNormal);
    m_TurnAmount = std::atan2(move.x, move.z);
    m_ForwardAmount = move.z;
    // A roll keeps the line it started on.
    if (!m_Rolling) ApplyExtraTurnRotation();

    cb::Image* meter = jumpMeter();
    if (m_IsGrounded) {
        if (meter && meter->fillAmount == 1.0f) HandleGroundedMovement(crouch, jump);
    } else {
        HandleAirborneMovement();
    }
    if (meter && meter->fillAmount < 1.0f) meter->fillAmount += time().deltaTime() * kMeterRefillPerSecond;

    UpdateAnimator(move);
}

void ThirdPersonCharacter::CheckGroundStatus() {
    auto& physics = world().systemOrAdd<cb::PhysicsSystem>();
    const cb::Vec3 origin = transform().position() + cb::Vec3::up() * kProbeLift;
    // The probe also looks as far as this step's fall will carry him: a fast
    // fall (a jump comes down at over 10 m/s) would otherwise sink him into
    // the ground, where a probe that starts inside it finds nothing.
    const cb::Vec3 v0 = m_Rigidbody->velocity();
    const float fall = std::max(0.0f, -v0.y * time().deltaTime());
    auto hit = physics.raycast(origin, -cb::Vec3::up(), m_GroundCheckDistance + fall);
    if (hit && hit->distance > m_GroundCheckDistance) {
        // Not down yet, but he will be within this step: he lands on it.
        const float gap = hit->distance - kProbeLift;
        m_Rigidbody->setVelocity({v0.x, -gap / time().deltaTime(), v0.z});
        hit.reset();
    }
    // Pushed up without a jump, with the ground just out of reach below: he
    // is stepping up an edge (a hump's), not leaving the ground.
    if (!hit && m_IsGrounded && !jumpPressed && v0.y > 0) {
        m_Rigidbody->setVelocity({v0.x, 0, v0.z});
        return;
    }
    if (!hit) {
        InstantiateGroundHitEffect = true;
        m_IsGrounded = false;
        m_GroundNormal = cb::Vec3::up();
        m_Animator->setApplyRootMotion(false);
        return;
    }
    m_GroundNormal = hit->normal;
    m_IsGrounded = true;
    m_Animator->setApplyRootMotion(true);
    // On the ground nothing lifts him but a jump: running into a speed hump's
    // edge would otherwise turn his forward speed into a leap. Nor does a
    // fast fall caught by the probe carry him on into the ground: sunk below
    // it, his probe would start inside it, find nothing, and leave him
    // airborne on his back.
    const cb::Vec3 v = m_Rigidbody->velocity();
    const float dt = time().deltaTime();
    if (v.y > 0) {
        m_Rigidbody->setVelocity({v.x, 0, v.z});
    } else if (dt > 0) {  // a paused frame moves nobody
        const float toGround = -std::max(0.0f, hit->distance - kProbeLift) / dt;
        if (v.y < toGround) m_Rigidbody->setVelocity({v.x, toGround, v.z});
    }
    if (!InstantiateGroundHitEffect || !jumpPressed) return;
    // A hump is ground to stand and walk on, but no ground to slam: a jump
    // that comes down on one ends there, quietly.
    if (hit->object->compareTag("humpCollider")) {
        jumpPressed = false;
        InstantiateGroundHitEffect = false;
        return;
    }
    Slam(hit->point);
}

void ThirdPersonCharacter::HandleRoll(cb::Vec3 worldMove) {
    if (m_Rolling) {
        m_RollTime += time().deltaTime();
        // The clip's roll-end event disarms the roll; a roll cut short before
        // it (a fall) is let go of all the same.
        if (Constants::onceroll && m_RollTime < kRollGiveUpSeconds) return;
        m_Rolling = false;
        Constants::onceroll = false;
        return;
    }
    // ROLL held and the roll armed (at level start, and again each time ROLL
    // is let go): one roll per press, and only from his feet.
    if (!Constants::roll || !Constants::onceroll) return;
    if (!m_IsGrounded || Hudscript::carIsLifted || m_Animator->currentStateName() != "Grounded") return;
    const cb::Vec3 flat{worldMove.x, 0, worldMove.z};
    if (flat.length() > kRollAimDeadZone)
        transform().setRotation(cb::Quat::angleAxis(std::atan2(flat.x, flat.z) * cb::kRad2Deg, cb::Vec3::up()));
    m_Animator->setTrigger("Roll");
    m_Rolling = true;
    m_RollTime = 0;
}

void ThirdPersonCharacter::Slam(cb::Vec3 hitPoint) {
    jumpPressed = false;
    cracks->setActive(true);
    const cb::Vec3 at = cracks->transform().position();
    cracks->transform().setPosition({hitPoint.x, at.y, hitPoint.z});
    m_collider->setActive(true);
    specialAttackEffect();
    InstantiateGroundHitEffect = false;
    startRoutine(colliderDisableWait());
}

void ThirdPersonCharacter::HandleGroundedMovement(bool crouch, bool jump) {
    const int r = random().range(1, 3);  // drawn on every call, jump or not
    if (!jump || crouch || m_Animator->currentStateName() != "Grounded") return;
    const cb::Vec3 v = m_Rigidbody->velocity();
    jumpPressed = true;
    if (r == 1) {
        m_Rigidbody->setVelocity({v.x, m_JumpPower, v.z});
    } else {
        m_Animator->setBool("flip", true);
        if (!isInvoking("flipfalse")) invoke("flipfalse", kFlipFlagSeconds);
        m_Rigidbody->setVelocity({v.x, kFlipUpwardSpeed, v.z});
    }
    m_IsGrounded = false;
    m_Animator->setApplyRootMotion(false);
    m_GroundCheckDistance = 0.1f;
    jumpMeter()->fillAmount = 0;
}

void ThirdPersonCharacter::HandleAirborneMovement() {
    // The physics world pulls with one g; the rest is added as an
    // acceleration so that heavy and light heroes fall alike.
    const cb::Vec3 gravity = world().systemOrAdd<cb::PhysicsSystem>().gravity();
    m_Rigidbody->addForce(gravity * m_GravityMultiplier - gravity, cb::Rigidbody::ForceMode::Acceleration);
    // Only a jump sends him up: the push of a hump's edge he runs over, which
    // can lift him off the probe's reach for a step, does not.
    const cb::Vec3 v = m_Rigidbody->velocity();
    if (!jumpPressed && v.y > 0) m_Rigidbody->setVelocity({v.x, 0, v.z});
    // The short probe is for going up: once the rise is stopped (above), or
    // he rests on something, the full probe finds the ground again.
    m_GroundCheckDistance = m_Rigidbody->velocity().y <= 0 ? m_OrigGroundCheckDistance : kAirborneProbe;
}

void ThirdPersonCharacter::ApplyExtraTurnRotation() {
    // Held within the two speeds: backwards (a negative forward amount) would
    // otherwise slow the turn to nothing and leave him facing away for good.
    const float turnSpeed = cb::lerp(m_StationaryTurnSpeed, m_MovingTurnSpeed, cb::clamp01(m_ForwardAmount));
    transform().rotate(cb::Vec3::up(), m_TurnAmount * turnSpeed * time().deltaTime());
}

void ThirdPersonCharacter::UpdateAnimator(cb::Vec3 move) {
    const float dt = time().deltaTime();
    m_Animator->setFloat("Forward", m_ForwardAmount, kForwardDampTime, dt);
    m_Animator->setFloat("Turn", m_TurnAmount, kForwardDampTime, dt);
    m_Animator->setBool("Crouch", m_Crouching);
    m_Animator->setBool("OnGround", m_IsGrounded);
    if (!m_IsGrounded) m_Animator->setFloat("Jump", m_Rigidbody->velocity().y);

    // The leg that leads in the run cycle is the one a jump starts from.
    const float cycle = repeat01(m_Animator->normalizedTime() + m_RunCycleLegOffset);
    const float jumpLeg = (cycle < k_Half ? 1.0f : -1.0f) * m_ForwardAmount;
    if (m_IsGrounded) m_Animator->setFloat("JumpLeg", jumpLeg);

    if (m_IsGrounded && move.lengthSquared() > 0) m_Animator->setSpeed(m_AnimSpeedMultiplier);
    else m_Animator->setSpeed(1);
}

void ThirdPersonCharacter::onAnimatorMove(cb::Animator& animator) {
    const float dt = time().deltaTime();
    if (!m_IsGrounded || dt <= 0) return;
    cb::Vec3 v = animator.deltaPosition() * m_MoveSpeedMultiplier / dt;
    v.y = m_Rigidbody->velocity().y;
    m_Rigidbody->setVelocity(v);
}

void ThirdPersonCharacter::specialAttackEffect() {
    cb::GameObject* effect = world().instantiate(
        JumpEffect, transform().position() - cb::Vec3::up() * kJumpEffectDrop, cb::Quat::identity());
    JumpSound->play();
    world().destroy(*effect, kJumpEffectSeconds);
}

cb::Routine ThirdPersonCharacter::colliderDisableWait() {
    co_await cb::seconds(kSlamVolumeSeconds);
    m_collider->setActive(false);
    LiftBtn->setActive(false);
    co_await cb::seconds(kCracksAfterVolumeSeconds);
    cracks->setActive(false);
}

void ThirdPersonCharacter::L_Arm_collider_enable() { setVolume(L_Arm, true); }
void ThirdPersonCharacter::L_Arm_collider_disable() { setVolume(L_Arm, false); }
void ThirdPersonCharacter::R_Arm_collider_enable() { setVolume(R_Arm, true); }
void ThirdPersonCharacter::R_Arm_collider_disable() { setVolume(R_Arm, false); }
void ThirdPersonCharacter::L_Kick_collider_enable() { setVolume(L_Leg, true); }
void ThirdPersonCharacter::L_Kick_collider_disable() { setVolume(L_Leg, false); }
void ThirdPersonCharacter::R_Kick_collider_enable() { setVolume(R_Leg, true); }
void ThirdPersonCharacter::R_Kick_collider_disable() { setVolume(R_Leg, false); }

void ThirdPersonCharacter::All_collider_disable() {
    setVolume(L_Leg, false);
    setVolume(R_Leg, false);
    setVolume(R_Arm, false);
    setVolume(L_Arm, false);
}

void ThirdPersonCharacter::SpecialAttackAnimationEvent() { m_collider->setActive(true); }
void ThirdPersonCharacter::SpecialAttackOff() { m_collider->setActive(false); }
void ThirdPersonCharacter::oncerollfalse() { Constants::onceroll = false; }
void ThirdPersonCharacter::flipfalse() { m_Animator->setBool("flip", false); }

REGISTER_COMPONENT(
    ThirdPersonCharacter,
    fields(&ThirdPersonCharacter::L_Arm, "L_Arm", &ThirdPersonCharacter::R_Arm, "R_Arm", &ThirdPersonCharacter::L_Leg,
           "L_Leg", &ThirdPersonCharacter::R_Leg, "R_Leg", &ThirdPersonCharacter::m_MovingTurnSpeed,
           "m_MovingTurnSpeed", &ThirdPersonCharacter::m_StationaryTurnSpeed, "m_StationaryTurnSpeed",
           &ThirdPersonCharacter::m_JumpPower, "m_JumpPower", &ThirdPersonCharacter::m_GravityMultiplier,
           "m_GravityMultiplier", &ThirdPersonCharacter::m_RunCycleLegOffset, "m_RunCycleLegOffset",
           &ThirdPersonCharacter::m_MoveSpeedMultiplier, "m_MoveSpeedMultiplier",
           &ThirdPersonCharacter::m_AnimSpeedMultiplier, "m_AnimSpeedMultiplier",
           &ThirdPersonCharacter::m_GroundCheckDistance, "m_GroundCheckDistance", &ThirdPersonCharacter::LiftBtn,
           "LiftBtn", &ThirdPersonCharacter::jumpPressed, "jumpPressed",
           &ThirdPersonCharacter::InstantiateGroundHitEffect, "InstantiateGroundHitEffect",
           &ThirdPersonCharacter::m_collider, "m_collider", &ThirdPersonCharacter::JumpEffect, "JumpEffect",
           &ThirdPersonCharacter::cracks, "cracks", &ThirdPersonCharacter::JumpSound, "JumpSound"),
    methods(&ThirdPersonCharacter::L_Arm_collider_enable, "L_Arm_collider_enable",
            &ThirdPersonCharacter::L_Arm_collider_disable, "L_Arm_collider_disable",
            &ThirdPersonCharacter::R_Arm_collider_enable, "R_Arm_collider_enable",
            &ThirdPersonCharacter::R_Arm_collider_disable, "R_Arm_collider_disable",
            &ThirdPersonCharacter::L_Kick_collider_enable, "L_Kick_collider_enable",
            &ThirdPersonCharacter::L_Kick_collider_disable, "L_Kick_collider_disable",
            &ThirdPersonCharacter::R_Kick_collider_enable, "R_Kick_collider_enable",
            &ThirdPersonCharacter::R_Kick_collider_disable, "R_Kick_collider_disable",
            &ThirdPersonCharacter::All_collider_disable, "All_collider_disable",
            &ThirdPersonCharacter::SpecialAttackAnimationEvent, "SpecialAttackAnimationEvent",
            &ThirdPersonCharacter::SpecialAttackOff, "SpecialAttackOff", &ThirdPersonCharacter::oncerollfalse,
            "oncerollfalse", &ThirdPersonCharacter::flipfalse, "flipfalse"));
