#pragma once
// The level HUD: the hub other level components find by type. It holds every
// panel, button, bar, text and sound of the level; its public methods are
// bound to the on-screen buttons.
//
// Besides the combat controls and bars it runs the countdown, the three
// end-of-level flows (won, lost, time up), pause and the in-level navigation,
// and lifting and throwing cars. Every wait is in game time, so all of it
// stands still while the game is paused.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace cb {
class Animator;
class InputSystem;
class AudioSource;
class Image;
class Text;
}  // namespace cb
class CarLift;

class Hudscript : public cb::Component {
public:
    cb::Ref<cb::GameObject> pauseScreen;
    cb::Ref<cb::GameObject> levelFailedScreen;
    cb::Ref<cb::GameObject> levelCompleteScreen;
    cb::Ref<cb::GameObject> timesUpScreen;
    cb::Ref<cb::GameObject> settingpanel;  // child 0: music slider, child 1: sound slider
    cb::Ref<cb::GameObject> attackbtn;
    cb::Ref<cb::GameObject> attckfill;
    cb::Ref<cb::GameObject> jumpbtn;
    cb::Ref<cb::GameObject> enemycounterbg;
    cb::Ref<cb::GameObject> timerbg;
    cb::Ref<cb::AudioSource> completeSound;
    cb::Ref<cb::AudioSource> failedSound;
    cb::Ref<cb::AudioSource> rewardSound;
    cb::Ref<cb::AudioSource> hitSound;
    cb::Ref<cb::AudioSource> clockTickingSound;
    cb::Ref<cb::AudioSource> heartBeatSound;
    cb::Ref<cb::AudioSource> buttonClickedSound;
    cb::Ref<cb::AudioSource> gameplaySound;
    cb::Ref<cb::AudioSource> punchsound;
    cb::Ref<cb::GameObject> loadingg;
    cb::Ref<cb::GameObject> gameplayUI;
    cb::Ref<cb::GameObject> touchControlsUI;
    cb::Ref<cb::GameObject> Player;  // the selected hero, found at start
    cb::Ref<cb::Image> PlayerHealthBar;
    cb::Ref<cb::Image> timeBar;
    float totalTime = 100;  // seconds; the spawner sets it in mission and story modes
    float remTime = 0;
    float totalHealth_player = 100;  // the health a full bar stands for
    cb::Ref<cb::Text> No_of_enemies;
    int reward = 0;  // this level's coins as counted by the HUD; never saved
    int levelReward = 0;
    bool specialAttackPressed = false;  // handshake with SpecialAttackLoading
    cb::Ref<cb::GameObject> LiftBtn;
    cb::Ref<cb::GameObject> ThrowBtn;
    cb::Ref<cb::GameObject> kickBtn;
    cb::Ref<cb::GameObject> punchBtn;
    inline static bool carIsLifted = false;  // one value for the whole run
    bool isLevelEnd = false;
    cb::Ref<cb::Text> rewardText;
    // The complete panel's reward line: the coins this level earned (the
    // HUD's tally), written as the panel comes up. Optional.
    cb::Ref<cb::Text> completeRewardText;

    void onStart() override;
    void onUpdate() override;

    // Combat controls.
    void OnPunchPress();
    void OnKickPressed();
    void RollPressed();
    void Rollrelease();
    void OnSpecialAttackPressed();
    void UpdateHealthBar(float currentHealth);
    void UpdateScore();
    void DisplayGameplayUI(bool value);

    // Countdown.
    cb::Routine UpdateTimerBarHandler();
    cb::Routine Timer();
    void UpdateTimerBar(float time);

    // Level end.
    void LevelComplete();
    void LevelFailed();
    void TimesUp();
    void postScore(int score);
    void ShowVideoAd();

    // Pause, settings and navigation.
    void Paused();
    void OnResumePressed();
    void camerainvoker();
    void OnRestartPressed();
    void OnMenuPressed();
    void OnNextPressed();
    void Settings();
    void closeSettingpanel();
    void Music();
    void Sound();
    void OnRateUs();
    void MoreApps();

    // Car lifting and throwing.
    void OnLiftingPressed();
    void OnThrowPressed();

    cb::Animator* animator() const { return anim.get(); }
    bool paused() const { return isPaused; }

private:
    cb::Routine completeloading();
    cb::Routine failloading();
    cb::Routine timeuploading();
    // The won and lost flows differ in their jingle and panel; only a won
    // level posts its score and opens the next level.
    cb::Routine endloading(cb::Ref<cb::AudioSource> jingle, cb::Ref<cb::GameObject> panel, bool won);
    void advanceProgress();
    cb::Routine loading();
    cb::Routine LiftingWait();
    cb::Routine carThrowWait();
    void setCombatControlsActive(bool value);
    void setFreeLookCameraEnabled(bool value);
    // The buttons of a panel (resume, restart, menu, next) act once: the first
    // tap wins, and every later one, in the same frame or after, is dropped
    // until a panel is shown again. False when this tap is a later one.
    bool answerPanel();

    cb::Ref<CarLift> carLift;
    // The game mode, read from the settings at the start: it is chosen in the
    // menus and stays the same for the whole level.
    int mode_ = 0;
    cb::Ref<cb::Animator> anim;
    bool isPaused = false;
    bool panelAnswered = false;
    cb::Ref<cb::GameObject> liftedCar;  // the car taken by the lift press
    cb::InputSystem* input_ = nullptr;  // the world's, found on the first frame
    // The enemy counter's text for the counts it was built from: built again
    // only when a count moves, written only when the label shows otherwise.
    bool counterBuilt_ = false;
    int counterKilled_ = 0, counterTotal_ = 0;
    std::string counterText_;
};
