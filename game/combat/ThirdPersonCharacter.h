#pragma once
// The hero's movement: animation-driven locomotion from "Forward" and "Turn",
// root motion as the body's ground velocity, jumps and flips on a full jump
// meter, the ground slam on landing, the dodge roll, and the animation events
// that switch the limb and special-attack volumes.
//
// Move() runs in the physics step (from ThirdPersonUserControl). Root motion
// arrives later in the frame, when the animation layer advances and calls
// onAnimatorMove: the velocity set there is what the body moves with in the
// next frame's physics steps, where Move() may still override it (a jump).
#include "engine/anim/RootMotionReceiver.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Registry.h"
#include "engine/core/Routine.h"

namespace cb {
class Animator;
class AudioSource;
class Image;
class Rigidbody;
}  // namespace cb

class ThirdPersonCharacter : public cb::Component, public cb::RootMotionReceiver {
public:
    cb::Ref<cb::GameObject> L_Arm, R_Arm, L_Leg, R_Leg;
    float m_MovingTurnSpeed = 360;      // degrees per second at full forward speed
    float m_StationaryTurnSpeed = 180;  // degrees per second standing still
    float m_JumpPower = 12;             // upward speed of a plain jump
    float m_GravityMultiplier = 2;
    float m_RunCycleLegOffset = 0.2f;
    float m_MoveSpeedMultiplier = 1;
    float m_AnimSpeedMultiplier = 1;
    float m_GroundCheckDistance = 0.1f;
    cb::Ref<cb::GameObject> LiftBtn;
    bool jumpPressed = false;                 // jumped; the landing slam is still to come
    bool InstantiateGroundHitEffect = false;  // airborne since the last slam
    cb::Ref<cb::GameObject> m_collider;       // slam and special-attack volume
    cb::TemplateRef JumpEffect;
    cb::Ref<cb::GameObject> cracks;
    cb::Ref<cb::AudioSource> JumpSound;

    static constexpr float k_Half = 0.5f;

    void onStart() override;
    void Move(cb::Vec3 move, bool crouch, bool jump);
    void onAnimatorMove(cb::Animator& animator) override;

    // Animation events.
    void L_Arm_collider_enable();
    void L_Arm_collider_disable();
    void R_Arm_collider_enable();
    void R_Arm_collider_disable();
    void L_Kick_collider_enable();
    void L_Kick_collider_disable();
    void R_Kick_collider_enable();
    void R_Kick_collider_disable();
    void All_collider_disable();
    void SpecialAttackAnimationEvent();
    void SpecialAttackOff();
    void oncerollfalse();
    void flipfalse();

    bool grounded() const { return m_IsGrounded; }
    float forwardAmount() const { return m_ForwardAmount; }
    float turnAmount() const { return m_TurnAmount; }
    cb::Vec3 groundNormal() const { return m_GroundNormal; }
    bool rolling() const { return m_Rolling; }

private:
    void CheckGroundStatus();
    void HandleGroundedMovement(bool crouch, bool jump);
    void HandleAirborneMovement();
    // The dodge roll: pressing ROLL (Constants::roll, while Constants::onceroll
    // arms it) turns him to the stick and plays the "Roll" clip, whose end
    // event disarms it until ROLL is let go.
    void HandleRoll(cb::Vec3 worldMove);
    void ApplyExtraTurnRotation();
    void UpdateAnimator(cb::Vec3 move);
    void Slam(cb::Vec3 hitPoint);
    void specialAttackEffect();
    cb::Routine colliderDisableWait();
    // The HUD's jump meter: the image on the active object tagged "jump".
    cb::Image* jumpMeter() const;

    cb::Ref<cb::Rigidbody> m_Rigidbody;
    cb::Ref<cb::Animator> m_Animator;
    bool m_IsGrounded = false;
    float m_OrigGroundCheckDistance = 0;
    float m_TurnAmount = 0;
    float m_ForwardAmount = 0;
    cb::Vec3 m_GroundNormal{};
    bool m_Crouching = false;
    bool m_Rolling = false;
    float m_RollTime = 0;
};
