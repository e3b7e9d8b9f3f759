#pragma once
// The level HUD: the hub other level components find by type. It holds every
// panel, button, bar, text and sound of the level; its public methods are
// bound to the on-screen buttons.
#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace cb {
class Animator;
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
    cb::Ref<cb::GameObject> settingpanel;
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
    float totalTime = 100;
    float remTime = 0;
    float totalHealth_player = 100;
    cb::Ref<cb::Text> No_of_enemies;
    int reward = 0;
    int levelReward = 0;
    bool specialAttackPressed = false;
    cb::Ref<cb::GameObject> LiftBtn;
    cb::Ref<cb::GameObject> ThrowBtn;
    cb::Ref<cb::GameObject> kickBtn;
    cb::Ref<cb::GameObject> punchBtn;
    inline static bool carIsLifted = false;  // one value for the whole run
    bool isLevelEnd = false;
    cb::Ref<cb::Text> rewardText;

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

    cb::Animator* animator() const { return anim.get(); }
    bool paused() const { return isPaused; }

private:
    cb::Ref<CarLift> carLift;
    cb::Ref<cb::Animator> anim;
    bool isPaused = false;
};
