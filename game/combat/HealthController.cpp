#include "game/combat/HealthController.h"

#include <algorithm>
#include <string>

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/ContentNeeds.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Minimap.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/combat/SceneHud.h"
#include "game/combat/WeaponDamage.h"
#include "game/hud/Hudscript.h"
#include "game/opponents/AnimalAI.h"
#include "game/opponents/EnemyAI.h"
#include "game/state/Constants.h"
#include "game/state/GameData.h"

// An animal plays clips; the others drive their animator.
CB_CONTENT_NEEDS_ANIMATION_CLIP("HealthController", "hit 1");
CB_CONTENT_NEEDS_ANIMATION_CLIP("HealthController", "death");
CB_CONTENT_NEEDS_ANIMATION_CLIP("HealthController", "run");
CB_CONTENT_NEEDS_ANIMATION_CLIP("HealthController", "attack 3");
CB_CONTENT_NEEDS_ANIMATION_CLIP("HealthController", "idle");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("HealthController", "isGettingHit", "bool");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("HealthController", "isDead", "bool");

namespace {

constexpr float kBarThickness = 1.0098f;  // the overhead bar's y and z scale
constexpr double kHitCooldown = 1.0;

struct DailyTask {
    int counter;  // tasks already done
    int kills;    // deaths in this level that complete the next one
    int bonus;
};
constexpr DailyTask kDailyTasks[] = {{0, 2, 200}, {1, 4, 400}, {2, 6, 600}, {3, 8, 800}, {4, 10, 1000}};
constexpr int kLastDailyTask = 4;

int storedMode() { return cb::SettingsStore::current().getInt("Mode", 0); }
constexpr int kFreeMode = 1;

void payDailyTask() {
    cb::SettingsStore& store = cb::SettingsStore::current();
    for (const DailyTask& task : kDailyTasks) {
        if (Constants::dailytaskcounter != task.counter || Constants::enemiesKilled != task.kills) continue;
        Constants::dailytaskcounter += 1;
        store.setInt("dailytaskcounter", Constants::dailytaskcounter);
        // Read directly: an absent total counts as 0 here, not as the 100 of GetRewardCoin.
        store.setInt(GameData::TotalReward, GameData::AddCoins(store.getInt(GameData::TotalReward, 0), task.bonus));
    }
}

}  // namespace

// The world's systems must not be created inside a physics step or an
// animation update (the frame is walking their list then), and this
// component's sounds may first play from a contact: make sure of the audio
// system when the object is created.
void HealthController::onCreate() { cb::AudioSystem::of(world()); }

void HealthController::onStart() { takeStartingState(); }

void HealthController::takeStartingState() {
    if (startingStateTaken) return;
    startingStateTaken = true;
    anim = gameObject().componentRef<cb::Animator>();
    hud = sceneHud(world());
    total_power = power;  // a spawned opponent's bar is full at the health the spawner gave it
}

bool HealthController::isAnimal() const { return getComponent<AnimalAI>() != nullptr; }

void HealthController::HealthDeduct(float damage) {
    takeStartingState();
    if (!isHit) return;
    // A weakened blow can come out below zero; it still never heals.
    power = std::max(power - std::max(damage, 0.0f), 0.0f);
    if (isPlayer) {
        hud->UpdateHealthBar(power);
        world().instantiate(bloodStain, playerMouth->transform().position(), playerMouth->transform().rotation());
    } else {
        if (AnimalAI* animal = getComponent<AnimalAI>()) animal->bloodsplatter();
        else gameObject().componentRef<EnemyAI>()->bloodsplatter();
        showHealth();
    }
    isHit = false;
    hitReaction();
    invoke("DisableIsHit", kHitCooldown);

    if (power > 0 || isDead) return;
    isDead = true;
    if (!isPlayer) disarm();
    deathReaction();
    if (auto* marker = getComponent<cb::MinimapMarker>()) marker->remove();
    payReward();
    if (auto* agent = getComponent<cb::NavMeshAgent>()) agent->stop();
    deathSound->play();
    if (isPlayer && !Constants::levelComplete) {
        Constants::levelComplete = true;
        startRoutine(PlayerGap());
    } else {
        hud->reward += reward;
        healthBar->setActive(false);
        startRoutine(Gap());
    }
}

void HealthController::showHealth() {
    float fraction = power / total_power;
    if (auto* image = healthBar->getComponent<cb::Image>()) image->fillAmount = fraction;
    else healthBar->transform().setLocalScale({fraction, kBarThickness, kBarThickness});
}

// Every hit volume of a fallen opponent goes off at once and stays off: its
// behaviour is disabled from here on, so the engine no longer hands it the
// clip events that would have switched a limb off, and a dog's jaw is only
// ever switched by its behaviour. The volumes' damage components go off too,
// so a clip still fading out cannot arm a limb again.
void HealthController::disarm() {
    disarmTree(gameObject());
}

void HealthController::disarmTree(cb::GameObject& object) {
    if (auto* weapon = object.getComponent<WeaponDamage>()) {
        for (cb::Collider* volume : object.getComponents<cb::Collider>()) volume->setEnabled(false);
        weapon->setEnabled(false);
    }
    for (cb::GameObject* child : object.children()) disarmTree(*child);
}

void HealthController::hitReaction() {
    if (isAnimal()) gameObject().componentRef<cb::Animation>()->crossFade("hit 1");
    else anim->setBool("isGettingHit", true);
}

void HealthController::deathReaction() {
    if (isAnimal()) {
        auto clips = gameObject().componentRef<cb::Animation>();
        clips->crossFade("death");
        clips->removeClip("run");
        clips->removeClip("attack 3");
        clips->removeClip("idle");
    } else {
        anim->setBool("isDead", true);
    }
}

void HealthController::payReward() {
    auto pay = [this](cb::Component& behaviour) {
        GameData::SetRewardCoin(GameData::AddCoins(GameData::GetRewardCoin(), reward));
        hud->rewardText->text = std::to_string(GameData::GetRewardCoin());
        behaviour.setEnabled(false);
    };
    if (auto* fighter = getComponent<EnemyAI>()) pay(*fighter);
    if (auto* animal = getComponent<AnimalAI>()) pay(*animal);
}

void HealthController::DisableIsHit() {
    if (!isAnimal()) anim->setBool("isGettingHit", false);
    isHit = true;
}

cb::Routine HealthController::Gap() {
    Constants::enemiesKilled += 1;
    if (Constants::dailytaskcounter <= kLastDailyTask && storedMode() == kFreeMode) payDailyTask();
    if (storedMode() != kFreeMode) {
        co_await cb::seconds(1.0);
        // isLevelEnd also keeps a second last kill within the same second, or a
        // kill after the hero's death or the time-up panel, from winning the
        // level again.
        if (Constants::totalEnemies == Constants::enemiesKilled && !Constants::isEscapeLevel && !hud->isLevelEnd) {
            Constants::levelComplete = true;
            hud->isLevelEnd = true;
            hud->reward += hud->levelReward;
            hud->LevelComplete();
        }
    }
    co_await cb::seconds(isAnimal() ? 0.7 : 3.0);
    world().destroy(gameObject());
}

cb::Routine HealthController::PlayerGap() {
    hud->gameplayUI->setActive(false);
    hud->touchControlsUI->setActive(false);
    hud->isLevelEnd = true;
    co_await cb::seconds(3.0);
    hud->LevelFailed();
}

REGISTER_COMPONENT(HealthController,
                   fields(&HealthController::playerMouth, "playerMouth", &HealthController::power, "power",
                          &HealthController::healthBar, "healthBar", &HealthController::reward, "reward",
                          &HealthController::isPlayer, "isPlayer", &HealthController::bloodStain, "bloodStain",
                          &HealthController::deathSound, "deathSound"),
                   methods(&HealthController::DisableIsHit, "DisableIsHit"));
