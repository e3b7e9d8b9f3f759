#pragma once
// Fighters and gangsters: notice the hero, turn to him, chase him with the
// navigation agent and strike at most once a second.
#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace cb {
class NavMeshAgent;
class NavSystem;
}  // namespace cb

class EnemyAI : public cb::Component {
public:
    cb::Ref<cb::GameObject> L_Arm;
    cb::Ref<cb::GameObject> R_Arm;
    cb::Ref<cb::GameObject> Leg;
    float followThreshold = 10;
    float attackThreshold = 1.5f;
    bool isAlert = false;
    bool isAttacking = true;  // ready to strike
    cb::TemplateRef bloodSplashEffect;
    cb::Ref<cb::GameObject> mouth;

    void onStart() override;
    void onUpdate() override;

    void Attack();
    void bloodsplatter();
    void DisableisAttack();
    void L_Arm_collider_enable();
    void L_Arm_collider_disable();
    void R_Arm_collider_enable();
    void R_Arm_collider_disable();
    void Leg_collider_enable();
    void Leg_collider_disable();
    void All_colliders_disable();

private:
    cb::Ref<cb::GameObject> Player;
    cb::Ref<cb::Animator> anim;
    cb::Animator::ParamName idleParam{"isIdle"}, runningParam{"isRunning"}, attackingParam{"isAttacking"};
    cb::Ref<cb::NavMeshAgent> navComponent;
    cb::NavSystem* nav = nullptr;
};
