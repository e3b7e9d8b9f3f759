/*
 * Runs a level's HUD: button methods set animator parameters, shared flags and panels, while
 * routines carry out whatever takes time. onStart has to come first, since it picks the hero and
 * fills the references to the animator and the CarLift that later methods dereference. Three flags
 * tie the flows together: isPaused holds the countdown, isLevelEnd suppresses the time-up and the
 * return of the controls, and panelAnswered lets one tap through per panel shown. A won level also
 * posts the saved coins and advances the stored progress. Lifting and throwing are two routines
 * that hand the car over in liftedCar.
 */
#include "game/hud/Hudscript.h"

#include <string>

#include "engine/anim/Animator.h"
#include "engine/core/BuildSettings.h"
#include "engine/core/ContentNeeds.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/input/InputSystem.h"
#include "engine/look/MeshRenderer.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/FreeLookCamera.h"
#include "engine/platform/PlatformServices.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/combat/CarLift.h"
#include "game/combat/HealthController.h"
#include "game/combat/KillEverything.h"
#include "game/level/LevelSpawner.h"
#include "game/level/SceneSearch.h"
#include "game/services/um_AdsController.h"
#include "game/state/Constants.h"
#include "game/state/GameData.h"
#include "game/state/MissionProgress.h"

// The four scenes that the navigation buttons load by name; a renamed scene has to change both
// here and there.
CB_CONTENT_NEEDS_SCENE("LoadingScene");
CB_CONTENT_NEEDS_SCENE("StartLoading");
CB_CONTENT_NEEDS_SCENE("MenuScene");
CB_CONTENT_NEEDS_SCENE("GamePlay");
// The buttons drive the hero's animator.
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("ThirdPersonCharacter", "punch", "trigger");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("ThirdPersonCharacter", "SpecialAttack", "trigger");
// A bool and not a trigger: it stays set from the lift press to the throw press.
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("ThirdPersonCharacter", "isLifting", "bool");
CB_CONTENT_NEEDS_ANIMATOR_PARAMETER("ThirdPersonCharacter", "Throw", "trigger");

using cb::GameObject;
using cb::Ref;
using cb::seconds;

// Scenes and by-name calls go by these strings, the delayed camerainvoker included, so renaming a
// member must not change its string.
REGISTER_COMPONENT(
    Hudscript,
    fields(&Hudscript::pauseScreen, "pauseScreen", &Hudscript::levelFailedScreen, "levelFailedScreen",
           &Hudscript::levelCompleteScreen, "levelCompleteScreen", &Hudscript::timesUpScreen, "timesUpScreen",
           &Hudscript::settingpanel, "settingpanel", &Hudscript::attackbtn, "attackbtn", &Hudscript::attckfill,
           "attckfill", &Hudscript::jumpbtn, "jumpbtn", &Hudscript::enemycounterbg, "enemycounterbg",
           &Hudscript::timerbg, "timerbg", &Hudscript::completeSound, "completeSound", &Hudscript::failedSound,
           "failedSound", &Hudscript::rewardSound, "rewardSound", &Hudscript::hitSound, "hitSound",
           &Hudscript::clockTickingSound, "clockTickingSound", &Hudscript::heartBeatSound, "heartBeatSound",
           &Hudscript::buttonClickedSound, "buttonClickedSound", &Hudscript::gameplaySound, "gameplaySound",
           &Hudscript::punchsound, "punchsound", &Hudscript::loadingg, "loadingg", &Hudscript::gameplayUI,
           "gameplayUI", &Hudscript::touchControlsUI, "touchControlsUI", &Hudscript::Player, "Player",
           &Hudscript::PlayerHealthBar, "PlayerHealthBar", &Hudscript::timeBar, "timeBar", &Hudscript::totalTime,
           "totalTime", &Hudscript::remTime, "remTime", &Hudscript::totalHealth_player, "totalHealth_player",
           &Hudscript::No_of_enemies, "No_of_enemies", &Hudscript::reward, "reward", &Hudscript::levelReward,
           "levelReward", &Hudscript::specialAttackPressed, "specialAttackPressed", &Hudscript::LiftBtn, "LiftBtn",
           &Hudscript::ThrowBtn, "ThrowBtn", &Hudscript::kickBtn, "kickBtn", &Hudscript::punchBtn, "punchBtn",
           &Hudscript::isLevelEnd, "isLevelEnd", &Hudscript::rewardText, "rewardText",
           &Hudscript::completeRewardText, "completeRewardText"),
    methods(&Hudscript::OnPunchPress, "OnPunchPress", &Hudscript::OnKickPressed, "OnKickPressed",
            &Hudscript::RollPressed, "RollPressed", &Hudscript::Rollrelease, "Rollrelease",
            &Hudscript::OnSpecialAttackPressed, "OnSpecialAttackPressed", &Hudscript::UpdateHealthBar,
            "UpdateHealthBar", &Hudscript::UpdateScore, "UpdateScore", &Hudscript::DisplayGameplayUI,
            "DisplayGameplayUI", &Hudscript::UpdateTimerBar, "UpdateTimerBar", &Hudscript::LevelComplete,
            "LevelComplete", &Hudscript::LevelFailed, "LevelFailed", &Hudscript::TimesUp, "TimesUp",
            &Hudscript::postScore, "postScore", &Hudscript::ShowVideoAd, "ShowVideoAd", &Hudscript::Paused, "Paused",
            &Hudscript::OnResumePressed, "OnResumePressed", &Hudscript::camerainvoker, "camerainvoker",
            &Hudscript::OnRestartPressed, "OnRestartPressed", &Hudscript::OnMenuPressed, "OnMenuPressed",
            &Hudscript::OnNextPressed, "OnNextPressed", &Hudscript::Settings, "Settings",
            &Hudscript::closeSettingpanel, "closeSettingpanel", &Hudscript::Music, "Music", &Hudscript::Sound,
            "Sound", &Hudscript::OnRateUs, "OnRateUs", &Hudscript::MoreApps, "MoreApps",
            &Hudscript::OnLiftingPressed, "OnLiftingPressed", &Hudscript::OnThrowPressed, "OnThrowPressed"));

// The names registered here are the ones that text() is asked for below, so each pair has to stay
// the same.
REGISTER_BUILD_SETTING("leaderboard.id", "the game-services leaderboard the won levels post to");
REGISTER_BUILD_SETTING("store.rateUs", "this app's store page, opened to rate it");
REGISTER_BUILD_SETTING("store.moreApps", "the store page of the maker's other apps");

namespace {

// Reads the store on each call and gives 0 when no mode is saved; onStart keeps a copy in mode_
// for the per-frame path.
int mode() { return cb::SettingsStore::current().getInt("Mode", 0); }

cb::PlatformServices& platform(cb::World& world) { return cb::PlatformServices::of(world); }

}  // namespace

// --- set-up and every frame --------------------------------------------------

void Hudscript::onStart() {
    // Puts back the two settings that the pause and the sound slider change.
    world().setTimeScale(1);
    cb::AudioSystem::of(world()).setMasterVolume(1);

    LevelSpawner& spawner = *scene::refTo(world().findObjectOfType<LevelSpawner>());
    // The hero is the spawner's entry for the selected character, and the animator taken from it
    // is the one the combat buttons drive.
    Player = scene::entry(spawner.Player, Constants::selectedCharacter, "LevelSpawner.Player");
    anim = Player->componentRef<cb::Animator>();

    mode_ = mode();
    // Mode 1 shows neither enemy counter nor timer. The countdown routine is started in it all the
    // same, but skips the time-up when it runs out.
    if (mode_ == 1) {
        enemycounterbg->setActive(false);
        timerbg->setActive(false);
    }
    startRoutine(UpdateTimerBarHandler());
    // The counter shows the saved coins from the first frame on, the same
    // quantity every kill then writes into it.
    rewardText->text = std::to_string(GameData::GetRewardCoin());
    carLift = scene::refTo(world().findObjectOfType<CarLift>());
    isLevelEnd = false;
    // A car still held when the last level ended would otherwise keep every
    // later level from lifting one.
    carIsLifted = false;
}

void Hudscript::onUpdate() {
    // The engine's own input mapping, apart from the on-screen punch button.
    if (!input_) input_ = &world().systemOrAdd<cb::InputSystem>();
    if (input_->getButtonDown("Punch")) {
        log().error("Punch button Pressed");
        // A different trigger from the punchR and punchL that the on-screen button sets.
        anim->setTrigger("punch");
    }
    if (mode_ == 1) return;
    // counterBuilt_ forces the first build: counts of 0 and 0 would equal the cached starting
    // values, and the label would then get the empty counterText_.
    if (!counterBuilt_ || counterKilled_ != Constants::enemiesKilled || counterTotal_ != Constants::totalEnemies) {
        counterBuilt_ = true;
        counterKilled_ = Constants::enemiesKilled;
        counterTotal_ = Constants::totalEnemies;
        counterText_ = "Enemies: " + std::to_string(counterKilled_) + "/" + std::to_string(counterTotal_);
    }
    cb::Text& counter = *No_of_enemies;
    // Compared with the label itself, so text written there by something else is replaced on the
    // next update.
    if (counter.text != counterText_) counter.text = counterText_;
}

// --- combat controls -----------------------------------------------------------

void Hudscript::OnPunchPress() {
    log().error("Punch button Pressed");
    // No alternation: each press picks a side afresh.
    anim->setTrigger(random().range(0, 2) == 1 ? "punchR" : "punchL");
}

void Hudscript::OnKickPressed() { anim->setTrigger(random().range(0, 2) == 1 ? "kickR" : "kickL"); }

void Hudscript::RollPressed() { Constants::roll = true; }

void Hudscript::Rollrelease() {
    Constants::roll = false;
    // Raised at the release, not at the press, and not lowered again anywhere in this class.
    Constants::onceroll = true;
}

void Hudscript::OnSpecialAttackPressed() {
    anim->setTrigger("SpecialAttack");
    // Nothing in this class lowers the flag again; the trigger above is set on each press, whether
    // or not the flag is still up.
    specialAttackPressed = true;
}

void Hudscript::UpdateHealthBar(float currentHealth) {
    // A share of the full bar: 45 of 150 gives 0.3. totalHealth_player must not be 0.
    PlayerHealthBar->fillAmount = currentHealth / totalHealth_player;
    // Plays on every call, so a call that reports restored health sounds like a hit too.
    hitSound->play();
    // A beat that loops for as long as the health stays low (under 30 of a
    // 100 bar, the same share of a larger one): a hit that finds it beating
    // leaves it in its rhythm. Compared in whole tenths so 30 of 100 is not low.
    if (0 < currentHealth && currentHealth * 10 < totalHealth_player * 3) {
        // Reached at 44 of 150 (440 is below 450) but not at 45. Looping is set before play, so
        // the beat goes on until a later call or a level-end flow stops it.
        heartBeatSound->setLoop(true);
        if (!heartBeatSound->isPlaying()) heartBeatSound->play();
    } else {
        // Also reached at zero health or below, so the beat ends with the hero.
        heartBeatSound->stop();
    }
}

// Only shows the tally; whoever adds to reward has to do so before calling.
void Hudscript::UpdateScore() {
    rewardSound->play();
    rewardText->text = std::to_string(reward);
}

void Hudscript::DisplayGameplayUI(bool value) {
    touchControlsUI->setActive(value);
    gameplayUI->setActive(value);
}

// --- countdown -------------------------------------------------------------------

cb::Routine Hudscript::UpdateTimerBarHandler() {
    // With the first second inside Timer, the bar takes its first step about two seconds after the
    // start.
    co_await seconds(1);
    startRoutine(Timer());
}

cb::Routine Hudscript::Timer() {
    // Copied after the one-second lead, so a totalTime set within it still counts. A change after
    // that alters only the scale of the bar, not the length of the countdown.
    remTime = totalTime;
    while (remTime > 0) {
        // Tested between seconds, so no new second starts while paused; one already begun stands
        // still by itself, because its wait is in game time.
        if (isPaused) {
            co_await cb::nextFrame();
            continue;
        }
        co_await seconds(1);
        remTime -= 1;
        UpdateTimerBar(remTime);
        // From a whole total the tick is played at 9 down to 1, nine times, and stopped at 0. A
        // total of 9.5 ends at -0.5, which the else branch covers as well. After the level's end
        // the steps go on without starting a tick.
        if (0 < remTime && remTime < 10) {
            if (!isLevelEnd) clockTickingSound->play();
        } else {
            clockTickingSound->stop();
        }
    }
    // A remTime that is not a number ends here too, without the time-up.
    if (remTime <= 0 && mode() != 1 && !isLevelEnd) {
        clockTickingSound->stop();
        // The amount is a fixed 100, not totalHealth_player. TimesUp follows two seconds later
        // whatever the hit led to, and timeuploading checks whether the level has ended by then.
        scene::require<HealthController>(*Player, "HealthController").HealthDeduct(100);
        co_await seconds(2);
        TimesUp();
    }
}

// 25 of 100 seconds fills 0.25. Timer gets here only if totalTime was above 0 when the countdown
// began; another caller has to see to that itself.
void Hudscript::UpdateTimerBar(float time) { timeBar->fillAmount = time / totalTime; }

// --- level end --------------------------------------------------------------------

void Hudscript::LevelComplete() {
    log().info("levelcomplete");
    startRoutine(completeloading());
}

void Hudscript::LevelFailed() { startRoutine(failloading()); }

void Hudscript::TimesUp() { startRoutine(timeuploading()); }

// Not a coroutine itself: it hands back endloading's routine, which startRoutine then runs
// directly.
cb::Routine Hudscript::completeloading() { return endloading(completeSound, levelCompleteScreen, true); }

cb::Routine Hudscript::failloading() { return endloading(failedSound, levelFailedScreen, false); }

// Jingle and panel are taken by value because the routine outlives the call that made it, and its
// own copies have to last across the waits. The panel comes up two seconds of game time after the
// start (1 + 0.5 + 0.5), with the ad asked for halfway.
cb::Routine Hudscript::endloading(Ref<cb::AudioSource> jingle, Ref<GameObject> panel, bool won) {
    loadingg->setActive(true);
    DisplayGameplayUI(false);
    jingle->play();
    gameplaySound->stop();
    clockTickingSound->stop();
    heartBeatSound->stop();
    co_await seconds(1);
    log().info("working0");
    ShowVideoAd();
    co_await seconds(0.5);
    log().info("working1");
    co_await seconds(0.5);
    log().info("working2");
    loadingg->setActive(false);
    panel->setActive(true);
    // Has to go with showing the panel: a resume earlier in the level leaves the latch set, and
    // every button of this panel would then be dropped.
    panelAnswered = false;
    // A lost level ends here, with neither a score posted nor progress stored.
    if (!won) co_return;
    if (completeRewardText) completeRewardText->text = "Coins earned: " + std::to_string(reward);
    // The saved coin total, not a score of this level.
    postScore(GameData::GetRewardCoin());
    advanceProgress();
}

void Hudscript::advanceProgress() {
    auto& store = cb::SettingsStore::current();
    switch (mode()) {
        case 2: {
            log().info("modeis2" + std::to_string(GameData::GetCurrentLevel()));
            // Only a win on the current level moves the mark. With level 4 selected and 4 current
            // it goes to 5, and the mission test below reads that new 5. Replaying level 2 with 4
            // current changes neither. While the mark rests on 5 the modulo holds after each win,
            // so the mission comparison is what keeps a replay from an earlier mission from moving
            // the mission again.
            if (Constants::selectedLevel == GameData::GetCurrentLevel()) {
                log().info("levelcomplete+++");
                GameData::SetCurrentLevel(GameData::GetCurrentLevel() + 1);
            }
            // Also when this completion did not open a level (a replay). The
            // mission is the played level's own: the next-level button moves
            // on without passing the menu's mission buttons.
            if (GameData::GetCurrentLevel() % 5 == 0 &&
                missionprogress::missionOfLevel(Constants::selectedLevel) == GameData::GetCurrentMission())
                GameData::SetCurrentMission(GameData::GetCurrentMission() + 1);
            break;
        }
        case 3: {
            int completed = store.getInt("unlocklevels1", 0);
            // The stored value is the highest level won in a row: with 2 stored, a win on level 3
            // makes it 3, while a win on level 2 or 4 leaves it.
            if (completed == Constants::selectedLevel - 1) store.setInt("unlocklevels1", completed + 1);
            break;
        }
        // Other modes store no level progress here.
        default: break;
    }
}

// Paced like endloading, but the sounds and the panel wait until the end, because the time-up
// damage may bring up another end panel in the meantime.
cb::Routine Hudscript::timeuploading() {
    loadingg->setActive(true);
    DisplayGameplayUI(false);
    co_await seconds(1);
    log().info("working0");
    // Only this flow skips the ad in the development editor; the won, lost and pause flows ask for
    // it there too.
    if (!platform(world()).isDevelopmentEditor()) ShowVideoAd();
    co_await seconds(0.5);
    log().info("working1");
    co_await seconds(0.5);
    log().info("working2");
    loadingg->setActive(false);
    // Won or lost meanwhile (the time-up damage may have killed the hero).
    if (isLevelEnd) co_return;
    gameplaySound->stop();
    clockTickingSound->stop();
    heartBeatSound->stop();
    failedSound->play();
    // Hidden a second time, because a resume during the waits above may have brought the controls
    // back.
    DisplayGameplayUI(false);
    timesUpScreen->setActive(true);
    panelAnswered = false;
    // No wait lies between the test of this flag and this line, so no other routine can end the
    // level in between. A resume after this point leaves the controls hidden.
    isLevelEnd = true;
}

void Hudscript::postScore(int score) {
    log().error("leaderboard working");
    cb::Leaderboard& board = platform(world()).leaderboard();
    // Nobody signs in from the game: without a player there is nothing to post.
    if (!board.isSignedIn()) return;
    // The reply may come after the HUD is gone, so the callback captures the world and not this;
    // the world has to outlive the request.
    cb::World* w = &world();
    board.reportScore(
        cb::BuildSettings::of(world()).text("leaderboard.id"), static_cast<std::int64_t>(score),
        [w](bool success) { w->log().info(success ? "Score post Success" : "Score post Failed"); },
        gameObject().ref());
}

// The ad itself is the facade's business; the flow does not wait for it.
void Hudscript::ShowVideoAd() { um_AdsController::Instance(world()).ShowVideoThenInterstitial(); }

// --- pause, settings and navigation -------------------------------------------------

void Hudscript::Paused() { startRoutine(loading()); }

cb::Routine Hudscript::loading() {
    // The level keeps running through this transition; only the controls go.
    loadingg->setActive(true);
    DisplayGameplayUI(false);
    co_await seconds(1);
    log().info("working0");
    ShowVideoAd();
    co_await seconds(0.5);
    log().info("working1");
    co_await seconds(0.5);
    log().info("working2");
    loadingg->setActive(false);
    pauseScreen->setActive(true);
    panelAnswered = false;  // a fresh panel takes its first tap again
    buttonClickedSound->play();
    // Only after the last wait: the waits run in game time and would never finish at scale 0.
    world().setTimeScale(0);
    isPaused = true;
    // Switched on again by camerainvoker, half a second after the resume.
    setFreeLookCameraEnabled(false);
}

// Callers return on false before they do anything else, so a dropped tap does not even click. One
// latch serves all panels, and each flow that shows a panel clears it.
bool Hudscript::answerPanel() {
    if (panelAnswered) return false;
    panelAnswered = true;
    return true;
}

void Hudscript::OnResumePressed() {
    if (!answerPanel()) return;
    buttonClickedSound->play();
    // Needed for the camera's delay below as well, since that half second would not pass at scale
    // 0.
    world().setTimeScale(1);
    pauseScreen->setActive(false);
    // A level that ended during the pause transition keeps its end panel to
    // itself: no controls, and no pause button, beside it.
    if (!isLevelEnd) DisplayGameplayUI(true);
    isPaused = false;
    // The camera stays still for half a second after the game goes on.
    if (!isInvoking("camerainvoker")) invoke("camerainvoker", 0.5);
}

void Hudscript::camerainvoker() { setFreeLookCameraEnabled(true); }

void Hudscript::setFreeLookCameraEnabled(bool value) {
    // The rig is known only by its place as the first child of Cameras, so reordering those
    // children breaks the pause and the resume.
    GameObject& rig = scene::requireChild(scene::requireNamed(world(), "Cameras"), 0);
    scene::require<cb::FreeLookCamera>(rig, "FreeLookCamera").setEnabled(value);
}

void Hudscript::OnRestartPressed() {
    if (!answerPanel()) return;
    buttonClickedSound->play();
    // The loading scene sets the time scale back to 1 itself.
    world().loadScene("LoadingScene");
}

void Hudscript::OnMenuPressed() {
    if (!answerPanel()) return;
    buttonClickedSound->play();
    // Reset here, since the menu can be chosen from the pause panel, where the scale is 0.
    world().setTimeScale(1);
    world().loadScene("StartLoading");
}

void Hudscript::OnNextPressed() {
    if (!answerPanel()) return;
    buttonClickedSound->play();
    int last = 0;
    switch (mode()) {
        // The number of the mode's last level. In mode 2 the button leads from 19 on to 20, and
        // from 20 (above 19) to the menu; in mode 3 level 5 is the one that leads there.
        case 2: last = 20; break;
        case 3: last = 5; break;
        default: return;
    }
    // Straight to the level, not through the loading scene; selectedMission
    // stays as it is, also when the next level opens the next mission.
    if (Constants::selectedLevel > last - 1) {
        world().loadSceneAsync("MenuScene");
        return;
    }
    // Raised before the load is asked for, so that the new scene finds the next level selected.
    Constants::selectedLevel += 1;
    world().loadSceneAsync("GamePlay");
}

// Does not go through answerPanel, so opening and closing the settings leaves the panel beneath
// its one tap.
void Hudscript::Settings() { settingpanel->setActive(true); }

void Hudscript::closeSettingpanel() { settingpanel->setActive(false); }

void Hudscript::Music() {
    GameObject& slider = scene::requireChild(*settingpanel, 0);
    // Changes the gameplay track alone, while Sound sets the master volume over everything.
    // Neither value is stored here, and onStart puts the master volume back to 1.
    gameplaySound->setVolume(scene::require<cb::Slider>(slider, "Slider").value);
}

void Hudscript::Sound() {
    GameObject& slider = scene::requireChild(*settingpanel, 1);
    cb::AudioSystem::of(world()).setMasterVolume(scene::require<cb::Slider>(slider, "Slider").value);
}

void Hudscript::OnRateUs() { platform(world()).openAddress(cb::BuildSettings::of(world()).text("store.rateUs")); }

void Hudscript::MoreApps() { platform(world()).openAddress(cb::BuildSettings::of(world()).text("store.moreApps")); }

// --- lifting and throwing cars ---------------------------------------------------------

void Hudscript::setCombatControlsActive(bool value) {
    kickBtn->setActive(value);
    punchBtn->setActive(value);
    attackbtn->setActive(value);
    jumpbtn->setActive(value);
    attckfill->setActive(value);
}

void Hudscript::OnLiftingPressed() {
    // The flag stays up from this press until the car is released, so presses in between do
    // nothing.
    if (carIsLifted) return;
    anim->setBool("isLifting", true);
    LiftBtn->setActive(false);
    carIsLifted = true;
    // Kept for both routines, so a later change of carToBeLifted does not affect the car in hand.
    // A car has to be set when the button is pressed, as it is dereferenced on the next line.
    liftedCar = carLift->carToBeLifted;
    // The car's own collider goes off at the press, that of its child 1 a second later; the throw
    // switches only the child's back on.
    scene::require<cb::BoxCollider>(*liftedCar, "BoxCollider").setEnabled(false);
    startRoutine(LiftingWait());
    setCombatControlsActive(false);
}

cb::Routine Hudscript::LiftingWait() {
    co_await seconds(1.0);
    GameObject& car = *liftedCar;
    scene::require<cb::BoxCollider>(scene::requireChild(car, 1), "BoxCollider").setEnabled(false);
    // Made kinematic before it is parented, so that physics no longer moves the car while it is
    // carried.
    scene::require<cb::Rigidbody>(car, "Rigidbody").setKinematic(true);
    car.setParent(&*carLift->liftCarParent, true);
    GameObject& hold = *carLift->carTransform;
    // The pose is copied after the parenting, so the car ends up at the hold point whatever its
    // offset was.
    car.transform().setPosition(hold.transform().position());
    car.transform().setRotation(hold.transform().rotation());
    // Shown last, so the throw button cannot be pressed before the car is fully in hand.
    ThrowBtn->setActive(true);
}

void Hudscript::OnThrowPressed() {
    anim->setTrigger("Throw");
    anim->setBool("isLifting", false);
    // Hidden at once, so that a second press cannot start another release of the same car.
    ThrowBtn->setActive(false);
    // The controls come back at the press, not at the release.
    setCombatControlsActive(true);
    startRoutine(carThrowWait());
}

namespace {

// The car's ThrowingCarModule is reached by name: the thrown mark is a field
// any scene can see, and the module needs nothing else from the HUD.
void markThrown(cb::World& world, GameObject& car) {
    cb::Component* module = car.getComponent("ThrowingCarModule");
    // Null when the module, its type information or the field is absent; each case ends in the
    // warning below, and the throw goes on.
    const cb::FieldInfo* field = module && module->info() ? module->info()->field("thisCarIsThrown") : nullptr;
    if (!field) {
        world.log().warning("Hudscript: " + car.path() + " has no ThrowingCarModule, so it does not explode");
        return;
    }
    cb::FieldValue thrown;
    thrown.kind = cb::FieldKind::Bool;
    thrown.b = true;
    field->set(*module, thrown);
}

// The explosion volume: the car's object that carries the KillEverything.
cb::BoxCollider& explosionVolume(GameObject& car) {
    KillEverything* killer = car.getComponentInChildren<KillEverything>(true);
    // Treated as an error, where a car without a ThrowingCarModule only logs a warning.
    if (!killer) throw cb::MissingReference(car.path() + " has no explosion volume (KillEverything)");
    return scene::require<cb::BoxCollider>(killer->gameObject(), "BoxCollider");
}

}  // namespace

// Counted from the press, the car is released at 0.3 s, the hold point's collider goes off again
// at 0.6 s, and at 2.1 s the explosion volume is switched off and the wreck turns black.
cb::Routine Hudscript::carThrowWait() {
    co_await seconds(0.3);
    GameObject& car = *liftedCar;
    scene::require<cb::BoxCollider>(scene::requireChild(car, 1), "BoxCollider").setEnabled(true);
    // Physics has to be back and the parent gone before launch: a kinematic body ignores forces,
    // and a parented one would still follow its holder.
    scene::require<cb::Rigidbody>(car, "Rigidbody").setKinematic(false);
    car.setParent(nullptr, true);
    carLift->launch(car);
    scene::require<cb::BoxCollider>(*carLift->carTransform, "BoxCollider").setEnabled(true);
    markThrown(world(), car);
    // Cleared at the release and not at the press, so that a lift press during the first 0.3 s
    // cannot swap liftedCar before the car is let go.
    carIsLifted = false;
    co_await seconds(0.3);
    scene::require<cb::BoxCollider>(*carLift->carTransform, "BoxCollider").setEnabled(false);
    co_await seconds(1.5);
    GameObject& wreck = *liftedCar;
    explosionVolume(wreck).setEnabled(false);
    const cb::Color black{0, 0, 0, 1};
    // Objects with this in their name carry the mesh to blacken on child 1, all others on child 0,
    // so that child has to exist and have a MeshRenderer.
    if (wreck.name().find("the_missile") != std::string::npos)
        scene::require<cb::MeshRenderer>(scene::requireChild(wreck, 1), "MeshRenderer").setColor(black);
    else
        scene::require<cb::MeshRenderer>(scene::requireChild(wreck, 0), "MeshRenderer").setAllColors(black);
}
