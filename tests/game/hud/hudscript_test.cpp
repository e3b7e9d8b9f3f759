// The HUD's set-up, its per-frame counter, the combat buttons, the hero's
// health bar and the special attack's cool-down cover.
#include "engine/anim/Animator.h"
#include "engine/audio/AudioSystem.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/level/LevelTestScene.h"

using cb::LogLevel;
using leveltest::LevelScene;

namespace {

// begin() loads a level and runs the one frame in which the HUD sets itself up; the tests then
// call the HUD's handlers and read the widgets back. A test that needs to change something before
// the set-up calls load() and steps the first frame itself.
class HudTest : public LevelScene {
protected:
    void begin(int mode = 2) {
        start(mode);
        frame();
    }
    std::string counterText() { return component<cb::Text>("Canvas/gameplayUI/enemycounterbg/No_of_enemies").text; }
    cb::Image& cover() { return component<cb::Image>("Canvas/gameplayUI/attackbtn/attckfill"); }
    // Reads the cover's own switch, which does not depend on whether the panel around it is shown.
    bool coverShown() { return object("Canvas/gameplayUI/attackbtn/attckfill").activeSelf(); }
    cb::Image& healthBar() { return component<cb::Image>("Canvas/gameplayUI/HealthBack/PlayerHealthBar"); }
    bool heartbeat() { return component<cb::AudioSource>("HUD/heartBeatSound").isPlaying(); }
};

TEST_F(HudTest, SetUpPutsTheLevelBackToFullSpeedAndVolume) {
    store.setInt("Mode", 2);
    store.setInt("TotalReward", 500);
    load();
    // From here to the frame, everything the set-up must restore is spoiled after loading, so none
    // of the checks can pass on a value that was right already.
    world().setTimeScale(0.25f);
    cb::AudioSystem::of(world()).setMasterVolume(0.3f);
    // Differs from the saved 500, so the coin text shows which of the two was used.
    hud().reward = 35;
    hud().isLevelEnd = true;
    Hudscript::carIsLifted = true;
    frame();
    EXPECT_EQ(world().time().timeScale(), 1.0f);
    EXPECT_EQ(cb::AudioSystem::of(world()).masterVolume(), 1.0f);
    // The saved coins, not the level's tally: the same quantity each kill writes there.
    EXPECT_EQ(component<cb::Text>("Canvas/gameplayUI/CoinBack/rewardText").text, "500");
    EXPECT_FALSE(hud().isLevelEnd);
    // A car held when the last level ended no longer blocks lifting.
    EXPECT_FALSE(Hudscript::carIsLifted);
    EXPECT_EQ(hud().animator(), object("Heroes/Hero0").getComponent<cb::Animator>());
}

TEST_F(HudTest, TheCounterShowsKillsOfTotalEveryFrame) {
    struct Case {
        int killed, total;
        const char* text;
    };
    const Case cases[] = {{3, 12, "Enemies: 3/12"}, {0, 12, "Enemies: 0/12"}, {0, 0, "Enemies: 0/0"}, {12, 12, "Enemies: 12/12"}};
    begin();
    for (const Case& c : cases) {
        // The counts are static and no call tells the HUD of the change, so the next frame alone
        // must pick them up.
        Constants::enemiesKilled = c.killed;
        Constants::totalEnemies = c.total;
        frame();
        EXPECT_EQ(counterText(), c.text);
    }
}

TEST_F(HudTest, TheCounterWinsOverAnotherWriteWhileTheCountsStayTheSame) {
    begin();
    Constants::enemiesKilled = 2;
    Constants::totalEnemies = 5;
    frame();
    auto& label = component<cb::Text>("Canvas/gameplayUI/enemycounterbg/No_of_enemies");
    // The counts stay at 2 of 5 throughout, so a HUD that rewrote the label only when they changed
    // would leave these texts standing. The last one differs from the right text by just a
    // trailing space.
    for (const char* other : {"", "Enemies: 9/9", "Enemies: 2/5 "}) {
        label.setText(other);
        frame();
        EXPECT_EQ(counterText(), "Enemies: 2/5") << "after \"" << other << "\"";
    }
}

TEST_F(HudTest, FreeModeHidesTheCounterAndTheTimerAndNeverWritesTheCounter) {
    begin(1);
    EXPECT_FALSE(object("Canvas/gameplayUI/enemycounterbg").activeSelf());
    EXPECT_FALSE(object("Canvas/gameplayUI/timerbg").activeSelf());
    // Changes the count, so that a HUD still writing the counter here would show 4.
    Constants::enemiesKilled = 4;
    frames(3);
    EXPECT_EQ(counterText(), "Enemies: 0/0");  // as the scene wrote it
}

TEST_F(HudTest, AnAbsentModeKeepsTheCounterAndTimer) {
    begin(0);
    EXPECT_TRUE(object("Canvas/gameplayUI/enemycounterbg").activeSelf());
    EXPECT_TRUE(object("Canvas/gameplayUI/timerbg").activeSelf());
    frame();
    // Unlike in free mode, the counter is written, with the level's own seven opponents as the
    // total.
    EXPECT_EQ(counterText(), "Enemies: 0/7");
}

TEST_F(HudTest, PunchesAndKicksPickASideAtRandomEachPress) {
    begin();
    // A fair pick gives about 200 a side with a standard deviation of 10, so the bound of 160 lies
    // four deviations away and chance hardly ever breaks it.
    const int presses = 400;
    for (int i = 0; i < presses; ++i) {
        hud().OnPunchPress();
        hud().OnKickPressed();
    }
    int right = triggers("punchR"), left = triggers("punchL");
    EXPECT_EQ(right + left, presses);
    EXPECT_GT(right, presses * 4 / 10);
    EXPECT_GT(left, presses * 4 / 10);
    int kickRight = triggers("kickR"), kickLeft = triggers("kickL");
    EXPECT_EQ(kickRight + kickLeft, presses);
    EXPECT_GT(kickRight, presses * 4 / 10);
    EXPECT_GT(kickLeft, presses * 4 / 10);
    // Only the punch button writes the log line.
    EXPECT_EQ(logged(LogLevel::Error, "Punch button Pressed"), presses);
    // The plain trigger belongs to the input button; the HUD's button fires only the sided ones.
    EXPECT_EQ(triggers("punch"), 0);
}

TEST_F(HudTest, TheEnginesPunchInputFiresThePlainPunchOnceAPress) {
    begin();
    auto& input = world().systemOrAdd<cb::InputSystem>();
    input.setScriptButton("Punch", true);
    frames(5);  // held: down only in the first frame
    input.setScriptButton("Punch", false);
    frame();
    EXPECT_EQ(triggers("punch"), 1);
    EXPECT_EQ(logged(LogLevel::Error, "Punch button Pressed"), 1);
    // Both ways of punching write the same log line, so the triggers are what tells them apart.
    EXPECT_EQ(triggers("punchR") + triggers("punchL"), 0);
}

TEST_F(HudTest, RollFlags) {
    begin();
    Constants::onceroll = false;
    // A release with no press before it still re-arms the roll.
    hud().Rollrelease();
    EXPECT_FALSE(Constants::roll);
    EXPECT_TRUE(Constants::onceroll);
    // Cleared by hand again, so the press starts from a state in which the roll is not armed.
    Constants::onceroll = false;
    hud().RollPressed();
    EXPECT_TRUE(Constants::roll);
    EXPECT_FALSE(Constants::onceroll);
    hud().Rollrelease();
    EXPECT_FALSE(Constants::roll);
    EXPECT_TRUE(Constants::onceroll);
}

TEST_F(HudTest, TheHealthBarAndTheHeartbeatFollowTheHerosHealth) {
    struct Step {
        float health;
        float fill;
        bool heartbeat;
    };
    // The heartbeat sounds only strictly between 0 and 30.
    const Step steps[] = {
        {80, 0.8f, false}, {29.9f, 0.299f, true}, {30, 0.3f, false}, {29.9f, 0.299f, true},
        {10, 0.1f, true},  {0, 0.0f, false},      {150, 1.0f, false},
    };
    begin();
    int hits = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.health);
        hud().UpdateHealthBar(s.health);
        EXPECT_FLOAT_EQ(healthBar().fillAmount, s.fill);
        EXPECT_EQ(heartbeat(), s.heartbeat);
        // Every change of the bar plays the hit, also the one to 0.
        EXPECT_EQ(sounds("HUD/hitSound", "play"), ++hits);
    }
    // A hit that finds it beating leaves it beating: started once per low spell.
    EXPECT_EQ(sounds("HUD/heartBeatSound", "play"), 2);
}

TEST_F(HudTest, TheHeartbeatStartsAtTheSameShareOfALargerHealthBar) {
    begin();
    hud().totalHealth_player = 1000;
    // The limit is 30% of the full health, here 300. A fixed limit of 30 would stay silent at 299,
    // and 300 itself is already high enough.
    const std::pair<float, bool> steps[] = {{301, false}, {299, true}, {300, false}, {29, true}, {0, false}};
    for (auto [health, beating] : steps) {
        SCOPED_TRACE(health);
        hud().UpdateHealthBar(health);
        EXPECT_EQ(heartbeat(), beating);
    }
}

TEST_F(HudTest, TheCoinCounterShowsTheSavedCoinsFromTheFirstFrameAndAfterEachKill) {
    struct Case {
        bool saved;
        int coins;
        const char* shown;
    };
    // Nothing saved reads as the starting 100 coins.
    const Case cases[] = {{false, 0, "100"}, {true, 500, "500"}, {true, 0, "0"}};
    // All the cases share one store, so the case with nothing saved has to come first, before
    // another writes the key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Constants::reset();
        if (c.saved) store.setInt("TotalReward", c.coins);
        begin();
        EXPECT_EQ(component<cb::Text>("Canvas/gameplayUI/CoinBack/rewardText").text, c.shown);
    }
    store.setInt("TotalReward", 500);
    begin();
    cb::GameObject& first = *opponents().front();
    auto& health = *first.getComponent<HealthController>();
    // Read before the kill, so the check does not rely on the controller afterwards.
    int pay = health.reward;
    health.HealthDeduct(1000);
    // No frame runs in between: the kill itself must bring the text up to date.
    EXPECT_EQ(component<cb::Text>("Canvas/gameplayUI/CoinBack/rewardText").text, std::to_string(500 + pay));
}

TEST_F(HudTest, TheHeartbeatLoopsWhileTheHealthIsLowAndStopsWhenItRecoversOrTheLevelEnds) {
    enum class End { Recovers, HeroDown, LevelWon, TimeUp };
    struct Case {
        const char* what;
        End end;
    };
    const Case cases[] = {
        {"health back to 30", End::Recovers},
        {"hero down", End::HeroDown},
        {"level won", End::LevelWon},
        {"time up", End::TimeUp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Constants::reset();
        // The starts are counted from this log, so each case needs it empty to expect exactly one.
        events.clear();
        begin();
        hud().UpdateHealthBar(20);
        // Far longer than one beat: it keeps beating with no further hit.
        runFor(6);
        EXPECT_TRUE(heartbeat());
        hud().UpdateHealthBar(12);
        runFor(6);
        EXPECT_TRUE(heartbeat());
        // The second hit, at 12, must not start the sound again.
        EXPECT_EQ(sounds("HUD/heartBeatSound", "play"), 1);
        switch (c.end) {
            // Exactly 30 already counts as recovered.
            case End::Recovers: hud().UpdateHealthBar(30); break;
            case End::HeroDown: hud().UpdateHealthBar(0); break;
            case End::LevelWon: hud().LevelComplete(); break;
            case End::TimeUp:
                hud().TimesUp();
                runFor(2.1);  // the time-up panel comes up after its overlay
                break;
        }
        EXPECT_FALSE(heartbeat());
        // Runs on for a while to catch a heartbeat that stops and then comes back.
        runFor(3);
        EXPECT_FALSE(heartbeat());
    }
}

TEST_F(HudTest, TheBarKeepsTheScenesFillUntilTheFirstHit) {
    store.setInt("Mode", 2);
    load();
    // Set before the HUD's first frame, so this covers the set-up as well as the frames after it.
    // A bar filled from the hero's health would not stay at 0.4.
    healthBar().fillAmount = 0.4f;
    frames(10);
    EXPECT_FLOAT_EQ(healthBar().fillAmount, 0.4f);
}

TEST_F(HudTest, UpdateScoreShowsTheHudsOwnTally) {
    begin();
    // The text comes from the tally and not from the saved coins, which the set-up and the kills
    // show.
    hud().reward = 260;
    hud().UpdateScore();
    EXPECT_EQ(component<cb::Text>("Canvas/gameplayUI/CoinBack/rewardText").text, "260");
    EXPECT_EQ(sounds("HUD/rewardSound", "play"), 1);
}

TEST_F(HudTest, DisplayGameplayUIShowsAndHidesBothPanels) {
    begin();
    // Shown first, since the briefing keeps both panels off at this point; hiding them straight
    // away would prove nothing.
    hud().DisplayGameplayUI(true);
    EXPECT_TRUE(active("Canvas/TouchControls"));
    EXPECT_TRUE(active("Canvas/gameplayUI"));
    hud().DisplayGameplayUI(false);
    EXPECT_FALSE(active("Canvas/TouchControls"));
    EXPECT_FALSE(active("Canvas/gameplayUI"));
}

// --- the special attack's cool-down cover --------------------------------------------

class CoolDown : public HudTest {
protected:
    // The base set-up must run first, because begin() loads a level into the scene it prepares.
    // Each test then starts right after the HUD's first frame.
    void SetUp() override {
        HudTest::SetUp();
        begin();
    }
    // Frames from now until the cover hides itself.
    int framesUntilHidden(int limit = 5000) {
        // The limit keeps a cover that never hides from hanging the test: 5000 comes back and the
        // caller's check fails. A cover already hidden gives 0.
        int n = 0;
        while (coverShown() && n < limit) {
            frame();
            ++n;
        }
        return n;
    }
};

TEST_F(CoolDown, APressShowsTheCoverFullAndItRunsAboutAThousandFrames) {
    hud().OnSpecialAttackPressed();
    EXPECT_EQ(triggers("SpecialAttack"), 1);
    EXPECT_TRUE(hud().specialAttackPressed);
    // The press only raises a flag; this frame takes it, shows the cover full and lowers the flag
    // again, without a step of the fill.
    frame();
    EXPECT_TRUE(coverShown());
    EXPECT_EQ(cover().fillAmount, 1.0f);
    EXPECT_FALSE(hud().specialAttackPressed) << "a one-frame handshake";
    frames(500);
    // 500 steps of 0.001 from 1 leave 0.5.
    EXPECT_NEAR(cover().fillAmount, 0.5f, 0.002f);
    int rest = framesUntilHidden();
    // By frames, not seconds: 1000 steps of 0.001 from full, give or take rounding.
    EXPECT_NEAR(500 + rest, 1001, 3);
    EXPECT_EQ(cover().fillAmount, 1.0f) << "reset to full as it hides";
}

TEST_F(CoolDown, APressWhileItRunsRestartsItFromFull) {
    hud().OnSpecialAttackPressed();
    frames(300);
    // The first of the 300 frames only shows the cover, so 299 steps leave 0.701, within the
    // tolerance.
    ASSERT_NEAR(cover().fillAmount, 0.7f, 0.002f);
    hud().OnSpecialAttackPressed();
    frame();
    EXPECT_TRUE(coverShown());
    EXPECT_EQ(cover().fillAmount, 1.0f);
    // The whole run again, not the 700 frames that were left.
    EXPECT_NEAR(framesUntilHidden(), 1000, 3);
}

TEST_F(CoolDown, APressAtExactlyEmptyShowsItFullInThatFrame) {
    hud().OnSpecialAttackPressed();
    frame();
    // An empty cover hides itself in the next frame, and the new press falls in that same frame.
    // The press must win, or the cover would vanish just as the attack is used.
    cover().fillAmount = 0.0f;
    hud().OnSpecialAttackPressed();
    frame();
    EXPECT_TRUE(coverShown());
    EXPECT_EQ(cover().fillAmount, 1.0f);
}

TEST_F(CoolDown, FramesCountWhateverTheirLength) {
    hud().OnSpecialAttackPressed();
    frame();
    // Ten seconds in only 100 frames: 100 × 0.001 takes the fill to 0.9, while a cool-down run by
    // seconds would give another value.
    for (int i = 0; i < 100; ++i) world().step(0.1);
    EXPECT_NEAR(cover().fillAmount, 0.9f, 0.002f);
}

}  // namespace
