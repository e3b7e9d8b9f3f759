// Pause and resume, the audio settings, and leaving the level: restart, menu,
// next level, and the store pages.
#include "engine/audio/AudioSystem.h"
#include "engine/platform/FreeLookCamera.h"
#include "engine/ui/Slider.h"
#include "game/level/LevelTestScene.h"

using cb::LogLevel;
using leveltest::LevelScene;

namespace {

// Presses the HUD's pause, settings and leaving buttons by calling their methods, and checks the
// time scale, camera, panels and scene that result. Paused() starts a transition of two seconds in
// game time and stops the clock at its end, so a test runs those two seconds before it resumes or
// leaves. From then on runUntil() and runFor() return at once, and tests count frames until a
// button sets the clock going again.
class Pause : public LevelScene {
protected:
    void begin(int mode = 2, int level = 1) {
        start(mode, level);
        frame();
    }
    bool cameraOn() { return component<cb::FreeLookCamera>("Cameras/FreeLookRig").enabled(); }
    float timeScale() { return world().time().timeScale(); }
    // Counts since the events were last cleared, so the press that paused the level is included in
    // later totals.
    int clicks() { return sounds("HUD/buttonClickedSound", "play"); }
    // Frames enough for a scene change asked for now (background loads land a frame later).
    std::string sceneAfterLoad() {
        // Counts frames instead of seconds, so it also works while the game is paused.
        frames(3);
        return world().sceneName();
    }
};

TEST_F(Pause, PausingTakesTwoSecondsOfRunningLevel) {
    begin();
    // Shows the controls first, so that finding them hidden after the call means the pause hid
    // them.
    hud().DisplayGameplayUI(true);
    double asked = now();
    hud().Paused();
    EXPECT_TRUE(active("Canvas/loadingg"));
    EXPECT_FALSE(active("Canvas/gameplayUI"));
    EXPECT_FALSE(active("Canvas/TouchControls"));
    runUntil(asked + 1);
    EXPECT_EQ(logged(LogLevel::Info, "working0"), 1);
    runUntil(asked + 1.5);
    EXPECT_EQ(logged(LogLevel::Info, "working1"), 1);
    // The last frame before the deadline: time, camera and pause flag must still be untouched,
    // since all three change together at 2 s.
    runUntil(asked + 1.98);
    EXPECT_EQ(timeScale(), 1.0f) << "the level runs on during the transition";
    EXPECT_FALSE(hud().paused());
    EXPECT_TRUE(cameraOn());
    runUntil(asked + 2);
    EXPECT_EQ(logged(LogLevel::Info, "working2"), 1);
    EXPECT_FALSE(active("Canvas/loadingg"));
    EXPECT_TRUE(active("Canvas/pauseScreen"));
    EXPECT_EQ(clicks(), 1);
    EXPECT_EQ(timeScale(), 0.0f);
    EXPECT_TRUE(hud().paused());
    EXPECT_FALSE(cameraOn());
}

TEST_F(Pause, ResumingGivesTheCameraBackHalfASecondLater) {
    begin();
    hud().Paused();
    runFor(2);
    // Half a second of frames with the clock stopped. They add nothing to game time, and the
    // camera's delay must start at the resume, not at the pause.
    frames(30);
    hud().OnResumePressed();
    EXPECT_EQ(clicks(), 2);
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_FALSE(active("Canvas/pauseScreen"));
    EXPECT_TRUE(active("Canvas/gameplayUI"));
    EXPECT_TRUE(active("Canvas/TouchControls"));
    EXPECT_FALSE(hud().paused());
    double resumed = now();
    // Stops after 29 frames (0.483 s); the camera is due on the 30th.
    runUntil(resumed + 0.48);
    EXPECT_FALSE(cameraOn());
    // A second press before the camera is back asks for no second call.
    hud().OnResumePressed();
    runUntil(resumed + 0.5);
    EXPECT_TRUE(cameraOn());
    EXPECT_FALSE(hud().isInvoking("camerainvoker"));
    // Switched off by hand to expose a leftover call: one queued by the second press would turn
    // the camera on again about 0.98 s after the first, within the second that follows.
    component<cb::FreeLookCamera>("Cameras/FreeLookRig").setEnabled(false);
    runFor(1);
    EXPECT_FALSE(cameraOn());
}

TEST_F(Pause, TheMenuUnpausesBeforeLeavingAndRestartLeavesThatToTheLoadingScene) {
    begin();
    hud().Paused();
    runFor(2);
    ASSERT_EQ(timeScale(), 0.0f);
    hud().OnMenuPressed();
    // Checked before any frame runs, so the clock is set going by the press itself and not by the
    // scene that loads.
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_EQ(clicks(), 2);
    EXPECT_EQ(sceneAfterLoad(), "StartLoading");

    begin();
    hud().Paused();
    runFor(2);
    hud().OnRestartPressed();
    EXPECT_EQ(sceneAfterLoad(), "LoadingScene");
    // The new scene arrives with the clock still stopped, so the change of scene must not depend
    // on game time.
    EXPECT_EQ(timeScale(), 0.0f);
}

// Mission levels (mode 2) end at 20 and story levels (mode 3) at 5; past the last one the button
// leads to the menu and keeps the number. On the free map (mode 1) it clicks but goes nowhere.
TEST_F(Pause, NextGoesToTheFollowingLevelOrBackToTheMenu) {
    struct Case {
        int mode, level;
        const char* scene;  // nullptr: stays in the level
        int levelAfter;
    };
    const Case cases[] = {
        {2, 19, "GamePlay", 20}, {2, 20, "MenuScene", 20}, {3, 4, "GamePlay", 5},
        {3, 5, "MenuScene", 5},  {1, 3, nullptr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.level));
        events.clear();
        store = cb::SettingsStore::inMemory();
        begin(c.mode);
        // Set after loading level 1, because the test scene has no mission level 19 or 20 to load.
        Constants::selectedLevel = c.level;
        Constants::selectedMission = 3;
        hud().OnNextPressed();
        EXPECT_EQ(clicks(), 1);
        EXPECT_EQ(sceneAfterLoad(), c.scene ? c.scene : "LevelTest");
        EXPECT_EQ(Constants::selectedLevel, c.levelAfter);
        // The button moves the level on but leaves the chosen mission alone, even when the two no
        // longer match.
        EXPECT_EQ(Constants::selectedMission, 3);
    }
}

TEST_F(Pause, TheSettingsPanelSetsMusicAndMasterVolume) {
    begin();
    hud().Settings();
    EXPECT_TRUE(active("Canvas/settingpanel"));
    component<cb::Slider>("Canvas/settingpanel/MusicSlider").value = 0.3f;
    component<cb::Slider>("Canvas/settingpanel/SoundSlider").value = 0.6f;
    // Reads the music slider and sets that one source's volume. The master volume must stay at 1
    // until Sound() is called, although its slider has already moved.
    hud().Music();
    EXPECT_FLOAT_EQ(component<cb::AudioSource>("HUD/gameplaySound").volume(), 0.3f);
    EXPECT_EQ(cb::AudioSystem::of(world()).masterVolume(), 1.0f);
    hud().Sound();
    EXPECT_FLOAT_EQ(cb::AudioSystem::of(world()).masterVolume(), 0.6f);
    hud().closeSettingpanel();
    EXPECT_FALSE(active("Canvas/settingpanel"));
}

TEST_F(Pause, TheStorePagesOpenInTheStore) {
    begin();
    hud().OnRateUs();
    hud().MoreApps();
    EXPECT_EQ(countEvents({"\"name\":\"url\"", "\"op\":\"open\"", "market://details?id="}), 1);
    EXPECT_EQ(countEvents({"\"name\":\"url\"", "\"op\":\"open\"", "market://search?q="}), 1);
    EXPECT_EQ(countEvents({"\"refused\""}), 0);
}

TEST_F(Pause, APauseAskedForJustBeforeTheEndStillCompletes) {
    begin();
    hud().Paused();
    double asked = now();
    runUntil(asked + 1);
    // The hero dies halfway through the transition. The pause still completes, and the lost flow,
    // whose panel is due 5 s after the death, is held with 4 s to go.
    heroHealth().HealthDeduct(1000);
    runUntil(asked + 2);
    EXPECT_EQ(timeScale(), 0.0f);
    // Ten seconds of frames with no game time passing: a flow timed by the real clock would have
    // shown its panel by now.
    frames(600);
    EXPECT_FALSE(active("Canvas/levelFailedScreen")) << "the lost flow waits in game time";
    hud().OnResumePressed();
    runFor(5);
    EXPECT_TRUE(active("Canvas/levelFailedScreen"));
}

TEST_F(Pause, ResumingALevelThatEndedDuringTheTransitionBringsNoControlsBack) {
    enum class Ending { None, HeroDown, LastOpponentDown };
    struct Case {
        const char* what;
        Ending ending;
        const char* panel;  // the end panel that follows the resume
    };
    const Case cases[] = {
        {"still playing", Ending::None, nullptr},
        {"hero down", Ending::HeroDown, "Canvas/levelFailedScreen"},
        {"last opponent down", Ending::LastOpponentDown, "Canvas/levelCompleteScreen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the session values that the previous round's kills and ending left behind.
        Constants::reset();
        begin();
        hud().DisplayGameplayUI(true);
        double asked = now();
        hud().Paused();
        // Early enough for both endings to register before the pause panel at 2 s: the hero's
        // death ends the level at once, and the last kill ends it a second later, at 1.5 s.
        runUntil(asked + 0.5);
        if (c.ending == Ending::HeroDown) heroHealth().HealthDeduct(1000);
        if (c.ending == Ending::LastOpponentDown)
            for (cb::GameObject* o : opponents()) o->getComponent<HealthController>()->HealthDeduct(1000);
        runUntil(asked + 2);
        ASSERT_TRUE(hud().paused());
        hud().OnResumePressed();
        bool playing = c.ending == Ending::None;
        EXPECT_EQ(active("Canvas/gameplayUI"), playing);
        EXPECT_EQ(active("Canvas/TouchControls"), playing);
        if (!c.panel) continue;
        // Covers the longer wait: after the hero's death 3.5 s of game time are still to run,
        // after the last kill 1.5 s.
        runFor(6);
        EXPECT_TRUE(active(c.panel));
        EXPECT_FALSE(active("Canvas/gameplayUI")) << "no pause button beside the end panel";
        EXPECT_FALSE(active("Canvas/TouchControls"));
    }
}

// The first tap uses up the panel, so the second makes no click, changes no level and asks for no
// scene. From level 5, "next, next" must give 6, not 7.
TEST_F(Pause, APanelsButtonsActOnceAndTheFirstTapWins) {
    using Press = void (Hudscript::*)();
    struct Case {
        const char* what;
        Press first, second;
        const char* scene;
        int levelAfter;
    };
    // Two taps in one frame, from mission level 5.
    const Case cases[] = {
        {"next, next", &Hudscript::OnNextPressed, &Hudscript::OnNextPressed, "GamePlay", 6},
        {"next, menu", &Hudscript::OnNextPressed, &Hudscript::OnMenuPressed, "GamePlay", 6},
        {"menu, next", &Hudscript::OnMenuPressed, &Hudscript::OnNextPressed, "StartLoading", 5},
        {"restart, next", &Hudscript::OnRestartPressed, &Hudscript::OnNextPressed, "LoadingScene", 5},
        {"next, restart", &Hudscript::OnNextPressed, &Hudscript::OnRestartPressed, "GamePlay", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        begin(2, 5);
        (hud().*c.first)();
        (hud().*c.second)();
        EXPECT_EQ(clicks(), 1);
        EXPECT_EQ(Constants::selectedLevel, c.levelAfter);
        EXPECT_EQ(sceneAfterLoad(), c.scene);
        // Checked again after the load, in case the ignored tap was merely put off to a later
        // frame.
        EXPECT_EQ(Constants::selectedLevel, c.levelAfter);
    }
}

TEST_F(Pause, ThePausePanelTakesOneTapEachTimeItComesUp) {
    begin();
    // The second round shows that the panel takes a tap again after the first round used it up; if
    // it stayed used up, the resume would be ignored and the clock would stay stopped.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        hud().Paused();
        runFor(2);
        ASSERT_EQ(timeScale(), 0.0f);
        hud().OnResumePressed();
        // The resume won: a restart in the same frame does not leave the level.
        hud().OnRestartPressed();
        EXPECT_EQ(timeScale(), 1.0f);
        // "LevelTest" is the scene the test started in, so the name shows that the level was not
        // left.
        EXPECT_EQ(sceneAfterLoad(), "LevelTest");
    }
    // The end panel is a panel of its own: its first tap counts.
    hud().LevelComplete();
    runFor(2);
    ASSERT_TRUE(active("Canvas/levelCompleteScreen"));
    hud().OnMenuPressed();
    EXPECT_EQ(sceneAfterLoad(), "StartLoading");
}

}  // namespace
