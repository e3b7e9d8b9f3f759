// The level's countdown: whole-second steps from one second after the HUD
// starts, the bar, the clock in the last ten seconds, and the time-up damage
// and flow.
#include "engine/ui/Image.h"
#include "game/level/LevelTestScene.h"

using leveltest::LevelScene;

namespace {

// begin() sets the time and the hero's health between loading and the first frame, and at() then
// counts from the end of that frame. With whole times, remTime is totalTime − (t − 1) from the
// first step at 2 s down to zero.
class Countdown : public LevelScene {
protected:
    double hudStart = 0;

    // The level's time is set after setup, which wrote the definition's timer.
    void begin(int mode, float totalTime, float health = 150) {
        start(mode);
        hud().totalTime = totalTime;
        heroStartHealth = health;
        // The default 150 survives the 100 damage at zero, so a test can tell a hurt hero from a
        // dead one.
        heroHealth().power = health;
        frame();
        hudStart = now();
    }
    void at(double secondsAfterStart) { runUntil(hudStart + secondsAfterStart); }
    bool ticking() { return component<cb::AudioSource>("HUD/clockTickingSound").isPlaying(); }
    // Counts starts of the sound over the whole event log, whereas ticking() tells whether it is
    // playing now.
    int ticks() { return sounds("HUD/clockTickingSound", "play"); }
    float bar() { return component<cb::Image>("Canvas/gameplayUI/timerbg/timeBar").fillAmount; }
    bool hurt() { return heroHealth().power < heroStartHealth; }
    bool overlay() { return active("Canvas/loadingg"); }

    float heroStartHealth = 0;
};

TEST_F(Countdown, ASixtySecondLevel) {
    begin(2, 60);
    at(1.98);
    EXPECT_EQ(hud().remTime, 60);
    EXPECT_EQ(bar(), 1.0f) << "the scene's fill until the first step";
    at(2);
    EXPECT_EQ(hud().remTime, 59);
    EXPECT_FLOAT_EQ(bar(), 59.0f / 60);
    // 60 − (51 − 1) = 10 s left, and the clock is still silent: it starts at 9.
    at(51);
    EXPECT_EQ(hud().remTime, 10);
    EXPECT_FALSE(ticking());
    at(52);
    EXPECT_EQ(hud().remTime, 9);
    EXPECT_TRUE(ticking());
    at(60);
    EXPECT_EQ(hud().remTime, 1);
    EXPECT_EQ(ticks(), 9) << "restarted at 9, 8, ... 1 s left";
    EXPECT_FALSE(hurt());
    at(61);
    EXPECT_EQ(hud().remTime, 0);
    EXPECT_EQ(bar(), 0.0f);
    EXPECT_FALSE(ticking());
    EXPECT_EQ(heroHealth().power, 50) << "100 damage at once";
    at(62.98);
    EXPECT_FALSE(overlay());
    at(63);
    // The chain after zero is damage at 61 s, the overlay at 63 s and the panel at 65 s.
    EXPECT_TRUE(overlay()) << "the time-up flow 2 s after the damage";
    at(64.98);
    EXPECT_FALSE(active("Canvas/timesUpScreen"));
    at(65);
    EXPECT_TRUE(active("Canvas/timesUpScreen"));
    EXPECT_TRUE(hud().isLevelEnd);
}

TEST_F(Countdown, TimesThatAreNotWholeOrZero) {
    struct Case {
        float totalTime;
        // One second plus one for each step: 5.5 needs six steps to get to zero or below, hence 7.
        double damageAt;  // seconds after the HUD started
        int ticks;
        float lastRemTime;
    };
    const Case cases[] = {
        // No time at all: the loop never runs and the bar is never touched.
        {0, 1, 0, 0},
        // 4.5, 3.5, 2.5, 1.5, 0.5 tick; −0.5 stops the clock.
        {5.5f, 7, 5, -0.5f},
        {3, 4, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.totalTime);
        store = cb::SettingsStore::inMemory();
        // ticks() counts from this log, so the last case's ticks must go.
        events.clear();
        begin(2, c.totalTime);
        at(c.damageAt - 0.02);
        EXPECT_FALSE(hurt());
        at(c.damageAt);
        EXPECT_TRUE(hurt());
        EXPECT_EQ(hud().remTime, c.lastRemTime);
        EXPECT_EQ(ticks(), c.ticks);
        EXPECT_FALSE(ticking());
        // For 5.5 the last step leaves −0.5 s, yet the fill reads 0 and not a negative share.
        EXPECT_EQ(bar(), c.totalTime == 0 ? 1.0f : 0.0f);
        at(c.damageAt + 1.98);
        EXPECT_FALSE(overlay());
        at(c.damageAt + 2);
        EXPECT_TRUE(overlay());
    }
}

TEST_F(Countdown, AnEndedLevelTakesNoTimeUpAndStartsNoMoreTicks) {
    begin(2, 60);
    at(55);  // 6 s left: the clock ticks
    // Started at 9, 8, 7 and 6 s left.
    EXPECT_EQ(ticks(), 4);
    hud().isLevelEnd = true;
    at(60);
    EXPECT_EQ(ticks(), 4);
    EXPECT_EQ(hud().remTime, 1);
    at(70);
    EXPECT_EQ(hud().remTime, 0) << "the countdown itself runs on";
    EXPECT_FALSE(ticking()) << "but the clock is still stopped at 0";
    EXPECT_FALSE(hurt());
    EXPECT_FALSE(overlay());
    EXPECT_FALSE(active("Canvas/timesUpScreen"));
}

TEST_F(Countdown, AHeroWhoDiedEarlierIsNotHitAgainAtZero) {
    begin(2, 20);
    at(5);
    // More than the hero's 150, so he dies at 5 s, long before the count reaches zero at 21 s.
    heroHealth().HealthDeduct(500);
    EXPECT_TRUE(hud().isLevelEnd);
    at(30);
    EXPECT_EQ(sounds("HUD/hitSound", "play"), 1);
    EXPECT_FALSE(active("Canvas/timesUpScreen"));
    EXPECT_TRUE(active("Canvas/levelFailedScreen"));
}

TEST_F(Countdown, APauseHoldsTheCount) {
    begin(2, 60);
    at(56);
    ASSERT_EQ(hud().remTime, 5);
    hud().Paused();
    // The level runs on through the 2 s transition into the pause.
    at(58);
    EXPECT_EQ(world().time().timeScale(), 0.0f);
    EXPECT_EQ(hud().remTime, 3);
    // Counted in frames, because game time stands still at scale 0.
    frames(600);
    EXPECT_EQ(hud().remTime, 3);
    hud().OnResumePressed();
    double resumed = now();
    // The pause fell on a step, so the next one is a full second of game time after the resume.
    runUntil(resumed + 0.9);
    EXPECT_EQ(hud().remTime, 3);
    runUntil(resumed + 1.1);
    EXPECT_EQ(hud().remTime, 2);
}

TEST_F(Countdown, FreeModeCountsDownButNothingHappensAtZero) {
    begin(1, 100);
    // 100 − (91 − 1) = 10 s left, one step before the clock starts.
    at(91);
    EXPECT_EQ(ticks(), 0);
    at(92);
    EXPECT_TRUE(ticking());
    at(100);
    EXPECT_EQ(ticks(), 9);
    at(101);
    EXPECT_FALSE(ticking());
    // Past 103 and 105 s, when the overlay and the panel would have come up in a mission.
    at(106);
    EXPECT_FALSE(hurt());
    EXPECT_FALSE(overlay());
    EXPECT_FALSE(active("Canvas/timesUpScreen"));
}

}  // namespace
