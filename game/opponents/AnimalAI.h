#pragma once
// Attack dogs: notice the hero, turn to him, chase him with the navigation
// agent and bite at most once a second. They use clip animation ("run",
// "attack 3", "idle", "hit 1", "death") instead of a controller, and the head's
// bite volume is on exactly while "attack 3" plays.
#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace cb {
class Animation;
class NavMeshAgent;
}  // namespace cb

class AnimalAI : public cb::Component {
public:
    float followThreshold = 10;   // world units; noticed strictly closer than this
    float attackThreshold = 1.5f; // horizontal world units; bites at or within this
    cb::Ref<cb::GameObject> head; // the bite volume, with a WeaponDamage
    bool isAlert = false;         // latched once the hero has been noticed
    bool isAttacking = true;      // ready to bite
    cb::TemplateRef bloodSplashEffect;
    cb::Ref<cb::GameObject> mouth;

    void onStart() override;
    void onUpdate() override;

    void Attack();
    void bloodsplatter();
    void DisableisAttack();

private:
    void chase(cb::Vec3 heroPosition, cb::Vec3 offset);
    void followBiteClip();

    cb::Ref<cb::GameObject> Player;
    cb::Ref<cb::NavMeshAgent> navComponent;
    cb::Ref<cb::Animation> clips;
};
