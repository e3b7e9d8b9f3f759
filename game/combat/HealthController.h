#pragma once
// The one health component of the hero and of every opponent. Everything
// that hurts goes through HealthDeduct, which takes at most one hit a second.
//
// An object that carries an AnimalAI is an animal: it reacts with the clips
// "hit 1" and "death" of its clip animation instead of animator flags.
#include "engine/core/Component.h"
#include "engine/core/Registry.h"
#include "engine/core/Routine.h"

namespace cb {
class Animator;
class AudioSource;
}  // namespace cb
class Hudscript;

class HealthController : public cb::Component {
public:
    cb::Ref<cb::GameObject> playerMouth;
    float power = 15;  // current health
    cb::Ref<cb::GameObject> healthBar;
    int reward = 0;
    bool isPlayer = false;
    cb::TemplateRef bloodStain;
    cb::Ref<cb::AudioSource> deathSound;

    void onCreate() override;
    void onStart() override;
    void HealthDeduct(float damage);
    void DisableIsHit();

    bool hitGateOpen() const { return isHit; }
    bool dead() const { return isDead; }
    float startingHealth() const { return total_power; }

private:
    // What the start callback finds. A blow can land before this object's
    // first start callback (a respawn touched by a limb in its first physics
    // step), so HealthDeduct takes it then too.
    void takeStartingState();
    bool isAnimal() const;
    void hitReaction();
    void deathReaction();
    void disarm();
    static void disarmTree(cb::GameObject& object);
    void showHealth();
    void payReward();
    cb::Routine Gap();
    cb::Routine PlayerGap();

    float total_power = 0;
    bool isHit = true;
    bool isDead = false;
    bool startingStateTaken = false;
    cb::Ref<Hudscript> hud;
    cb::Ref<cb::Animator> anim;
};
