#pragma once
// The hero's movement: animation-driven locomotion from "Forward" and "Turn",
// root motion as the body's ground velocity, jumps and flips on a full jump
// meter, the ground slam on landing, and the animation events that switch the
// limb and special-attack volumes.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Registry.h"
#include "engine/core/Routine.h"

namespace cb {
class Animator;
class AudioSource;
class Rigidbody;
}  // namespace cb

class ThirdPersonCharacter : public cb::Component {
public:
    cb::Ref<cb::GameObject> L_Arm, R_Arm, L_Leg, R_Leg;
    float m_MovingTurnSpeed = 360;
    float m_StationaryTurnSpeed = 180;
    float m_JumpPower = 12;
    float m_GravityMultiplier = 2;
    float m_RunCycleLegOffset = 0.2f;
    float m_MoveSpeedMultiplier = 1;
    float m_AnimSpeedMultiplier = 1;
    float m_GroundCheckDistance = 0.1f;
    cb::Ref<cb::GameObject> LiftBtn;
    bool jumpPressed = false;
    bool InstantiateGroundHitEffect = false;
    cb::Ref<cb::GameObject> m_collider;
    cb::TemplateRef JumpEffect;
    cb::Ref<cb::GameObject> cracks;
    cb::Ref<cb::AudioSource> JumpSound;

    static constexpr float k_Half = 0.5f;

    void onStart() override;
    void Move(cb::Vec3 move, bool crouch, bool jump);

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

private:
    void CheckGroundStatus();
    void HandleGroundedMovement(bool crouch, bool jump);
    void HandleAirborneMovement();
    void ApplyExtraTurnRotation();
    void UpdateAnimator(cb::Vec3 move);
    void ApplyRootMotion();
    void specialAttackEffect();
    cb::Routine colliderDisableWait();

    cb::Ref<cb::Rigidbody> m_Rigidbody;
    cb::Ref<cb::Animator> m_Animator;
    bool m_IsGrounded = false;
    float m_OrigGroundCheckDistance = 0;
    float m_TurnAmount = 0;
    float m_ForwardAmount = 0;
    cb::Vec3 m_GroundNormal{};
    bool m_Crouching = false;
};
