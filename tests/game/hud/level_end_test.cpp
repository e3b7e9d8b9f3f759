// The three end-of-level flows (won, lost, time up), the progress a won level
// opens, and the leaderboard post.
#include "engine/ui/Text.h"
#include "game/level/LevelTestScene.h"
#include "game/state/GameData.h"

using cb::LogLevel;
using leveltest::LevelScene;

namespace {

// Drives the HUD's end-of-level calls in a small loaded level and checks what they do against game
// time. A test usually loads the level with begin(), notes the time in `called`, makes the call,
// then moves on with at(), whose deadlines count from that moment. Results are read from the
// scene's active objects, the settings store, and the event and log lists that the base fixture
// collects. Those lists keep growing until cleared, so a test that loads several levels clears the
// ones it counts before each load.
class LevelEnd : public LevelScene {
protected:
    double called = 0;

    // Leaves the level running with its three sounds playing, so that a later "stop" event has
    // something to stop. The 1.5 s pass before `called` is taken and are no part of a flow's time
    // line.
    void begin(int mode = 2) {
        start(mode);
        frame();
        // The music plays during a level (the test scene does not start it itself).
        component<cb::AudioSource>("HUD/gameplaySound").play();
        component<cb::AudioSource>("HUD/clockTickingSound").play();
        component<cb::AudioSource>("HUD/heartBeatSound").play();
        // The ad providers have had time to load something to show.
        runFor(1.5);
    }
    // Needs `called` set first. Frames are 1/60 s, so at(0.98) stops after 59 of them (0.983 s),
    // the last frame before the one-second step, and at(1.98) stops after 119, the last before the
    // two-second step.
    void at(double secondsAfterCall) { runUntil(called + secondsAfterCall); }
    int adShows() { return countEvents({"\"type\":\"service\"", "\"op\":\"show\""}); }
    bool overlay() { return active("Canvas/loadingg"); }
    // True if either object is showing, so expecting false demands that both are hidden.
    bool controlsShown() { return active("Canvas/gameplayUI") || active("Canvas/TouchControls"); }
    // Matches the whole text, not a part of it: "levelcomplete+++" does not count as
    // "levelcomplete".
    int infoLines(const std::string& text) { return logged(LogLevel::Info, text); }
    std::string reward() { return component<cb::Text>("Canvas/levelCompleteScreen/RewardLine").text; }
};

// One row of the shared time line: the member pointer lets the same checks run for both calls,
// with the sound and panel that differ between them.
struct EndFlow {
    const char* name;
    void (Hudscript::*call)();
    const char* jingle;
    const char* panel;
};

TEST_F(LevelEnd, WonAndLostFlowsRunOnTheirTimeLine) {
    const EndFlow flows[] = {
        {"won", &Hudscript::LevelComplete, "HUD/completeSound", "Canvas/levelCompleteScreen"},
        {"lost", &Hudscript::LevelFailed, "HUD/failedSound", "Canvas/levelFailedScreen"},
    };
    for (const EndFlow& f : flows) {
        SCOPED_TRACE(f.name);
        // Assigning keeps the address of `store`, which SetUp() registered as the current settings
        // store, so the next load sees the empty one without registering it again.
        store = cb::SettingsStore::inMemory();
        events.clear();
        logs.clear();
        begin();
        // Puts the controls on screen first; otherwise finding them hidden after the call would
        // prove nothing.
        hud().DisplayGameplayUI(true);
        called = now();
        (hud().*f.call)();
        // At once: overlay, controls away, jingle, music and clocks off.
        EXPECT_TRUE(overlay());
        EXPECT_FALSE(controlsShown());
        EXPECT_EQ(sounds(f.jingle, "play"), 1);
        EXPECT_EQ(sounds("HUD/gameplaySound", "stop"), 1);
        EXPECT_EQ(sounds("HUD/clockTickingSound", "stop"), 1);
        EXPECT_EQ(sounds("HUD/heartBeatSound", "stop"), 1);
        at(0.98);
        // "working0", "working1" and "working2" mark the steps at 1, 1.5 and 2 s. Checking just
        // before and on a deadline pins the step to a single frame.
        EXPECT_EQ(infoLines("working0"), 0);
        EXPECT_EQ(adShows(), 0);
        at(1);
        EXPECT_EQ(infoLines("working0"), 1);
        EXPECT_EQ(adShows(), 1) << "one advertisement asked for, one second in";
        at(1.5);
        EXPECT_EQ(infoLines("working1"), 1);
        at(1.98);
        EXPECT_TRUE(overlay());
        EXPECT_FALSE(active(f.panel));
        at(2);
        EXPECT_EQ(infoLines("working2"), 1);
        EXPECT_FALSE(overlay());
        EXPECT_TRUE(active(f.panel));
        at(10);
        EXPECT_TRUE(active(f.panel)) << "the panel stays until a button leaves the level";
    }
}

TEST_F(LevelEnd, OnlyTheWonFlowLogsAndPostsTheSavedCoins) {
    begin();
    // Three different amounts, so the score shows where it came from: 345 is the saved coins
    // alone, while adding the level reward would give 495 and adding `reward` would give 520.
    GameData::SetRewardCoin(345);
    hud().levelReward = 150;
    hud().reward = 175;
    called = now();
    hud().LevelComplete();
    EXPECT_EQ(infoLines("levelcomplete"), 1);
    at(1.98);
    EXPECT_EQ(logged(LogLevel::Error, "leaderboard working"), 0);
    at(2);
    EXPECT_EQ(logged(LogLevel::Error, "leaderboard working"), 1);
    // The saved total, which never holds the level reward.
    EXPECT_EQ(countEvents({"\"op\":\"reportScore\"", "\"score\":345"}), 1);
    // The answer to the post is looked for a second after the post itself.
    at(3);
    EXPECT_EQ(infoLines("Score post Success"), 1);

    store = cb::SettingsStore::inMemory();
    events.clear();
    logs.clear();
    begin();
    called = now();
    hud().LevelFailed();
    // Well past the two seconds of the flow, so a late post or a late progress write would show
    // here too.
    at(5);
    EXPECT_EQ(infoLines("levelcomplete"), 0);
    EXPECT_EQ(logged(LogLevel::Error, "leaderboard working"), 0);
    EXPECT_EQ(countEvents({"\"op\":\"reportScore\""}), 0);
    EXPECT_FALSE(store.hasKey("currentLevel"));
}

TEST_F(LevelEnd, TheLeaderboardPostNeedsASignedInPlayerAndOnlyLogsItsAnswer) {
    struct Case {
        int signedIn;
        const char* result;
        int posts;
        const char* line;  // nullptr: none
    };
    const Case cases[] = {
        {1, "success", 1, "Score post Success"},
        {1, "failure", 1, "Score post Failed"},
        {0, "success", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.signedIn) + c.result);
        store = cb::SettingsStore::inMemory();
        // The keys must follow the new store, which would otherwise drop them, and precede the
        // call that posts the score.
        store.setInt("dev.leaderboard.signedIn", c.signedIn);
        store.setString("dev.leaderboard.result", c.result);
        events.clear();
        logs.clear();
        begin();
        hud().postScore(120);
        frames(60);
        // Expected for the signed-out player as well: the line marks that postScore() ran, not
        // that a score went out, and its Error level does not mean failure.
        EXPECT_EQ(logged(LogLevel::Error, "leaderboard working"), 1);
        EXPECT_EQ(countEvents({"\"op\":\"reportScore\"", "\"score\":120"}), c.posts);
        // The sum rules out a second, contradictory answer; the check below then tells which of
        // the two came.
        EXPECT_EQ(infoLines("Score post Success") + infoLines("Score post Failed"), c.line ? 1 : 0);
        if (c.line) {
            EXPECT_EQ(infoLines(c.line), 1);
        }
    }
}

// The row's stored level moves on when the level played is the stored one, up to 20. A mission
// opens when the level stored after the win is a multiple of 5 and the level played belongs to the
// current mission: playing 4 stores 5 and opens mission 2, while replaying 3 with level 10 and
// mission 2 stored opens nothing.
TEST_F(LevelEnd, AWonMissionLevelOpensTheNextLevelAndMission) {
    struct Case {
        const char* name;
        int selectedLevel, selectedMission;
        int currentLevel, currentMission;  // stored before
        int level, mission;                // stored after
        // Tells that the level played was the newest one, not that the number grew: the row for
        // level 20 logs the line and stays at 20.
        bool advanced;                     // "levelcomplete+++"
    };
    const Case cases[] = {
        {"level 5 opens 6, not a multiple of 5", 5, 1, 5, 1, 6, 1, true},
        {"level 4 opens 5 and the next mission", 4, 1, 4, 1, 5, 2, true},
        // The mission comes from the level played, whatever the menu last chose:
        // the next-level button moves on without passing the mission buttons.
        {"a stale selectedMission does not hold the mission back", 4, 2, 4, 1, 5, 2, true},
        {"level 9 reached by next-level opens mission 3", 9, 1, 9, 2, 10, 3, true},
        {"a replay in an earlier mission opens no mission", 3, 1, 10, 2, 10, 2, false},
        {"a replay opens no level but may open the mission", 3, 1, 5, 1, 5, 2, false},
        {"a replay elsewhere changes nothing", 2, 1, 4, 1, 4, 1, false},
        {"the last level and mission stay the last", 20, 4, 20, 4, 20, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store = cb::SettingsStore::inMemory();
        logs.clear();
        begin(2);
        store.setInt("currentLevel", c.currentLevel);
        store.setInt("currentMission", c.currentMission);
        // Set after loading because the test scene holds just two mission levels. begin() loads
        // level 1, and the win then reads the numbers given here.
        Constants::selectedLevel = c.selectedLevel;
        Constants::selectedMission = c.selectedMission;
        called = now();
        hud().LevelComplete();
        at(1.98);
        EXPECT_EQ(store.getInt("currentLevel", 0), c.currentLevel) << "nothing is opened before the panel";
        at(2);
        EXPECT_EQ(store.getInt("currentLevel", 0), c.level);
        EXPECT_EQ(store.getInt("currentMission", 0), c.mission);
        // The log carries the level stored before the win, right behind the mode: for mode 2 and
        // level 4 the text is "modeis24", even though 5 is stored by now.
        EXPECT_EQ(infoLines("modeis2" + std::to_string(c.currentLevel)), 1);
        EXPECT_EQ(infoLines("levelcomplete+++"), c.advanced ? 1 : 0);
        EXPECT_FALSE(store.hasKey("unlocklevels1"));
    }
}

// The count moves only when the level played is exactly one above it. With 2 stored, winning 3
// gives 3, but a replay of 2 and a jump to 5 both leave 2.
TEST_F(LevelEnd, AWonStoryLevelCountsOnlyWhenItIsTheNextOne) {
    struct Case {
        int unlocked;  // -1: absent
        int selectedLevel;
        int after;
    };
    const Case cases[] = {{-1, 1, 1}, {2, 3, 3}, {2, 2, 2}, {2, 5, 2}, {4, 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.unlocked) + " " + std::to_string(c.selectedLevel));
        store = cb::SettingsStore::inMemory();
        begin(3);
        // A row with -1 leaves the key out, which must act like a count of 0: winning level 1 then
        // stores 1.
        if (c.unlocked >= 0) store.setInt("unlocklevels1", c.unlocked);
        Constants::selectedLevel = c.selectedLevel;
        called = now();
        hud().LevelComplete();
        at(2);
        EXPECT_EQ(store.getInt("unlocklevels1", 0), c.after);
        EXPECT_FALSE(store.hasKey("currentLevel"));
    }
}

// Mode 1 is the free map. The win still reaches the leaderboard step, so the absent keys are not
// due to a flow that stopped early.
TEST_F(LevelEnd, AWonFreeLevelWritesNoProgress) {
    begin(1);
    called = now();
    hud().LevelComplete();
    at(3);
    EXPECT_FALSE(store.hasKey("currentLevel"));
    EXPECT_FALSE(store.hasKey("currentMission"));
    EXPECT_FALSE(store.hasKey("unlocklevels1"));
    EXPECT_EQ(logged(LogLevel::Error, "leaderboard working"), 1);
}

TEST_F(LevelEnd, TheTimeUpFlowShowsItsPanelUnlessTheLevelEndedMeanwhile) {
    for (bool endedMeanwhile : {false, true}) {
        SCOPED_TRACE(endedMeanwhile);
        store = cb::SettingsStore::inMemory();
        events.clear();
        begin();
        hud().DisplayGameplayUI(true);
        called = now();
        hud().TimesUp();
        EXPECT_TRUE(overlay());
        EXPECT_FALSE(controlsShown());
        EXPECT_EQ(sounds("HUD/gameplaySound", "stop"), 0) << "the music plays on through the overlay";
        at(1);
        EXPECT_EQ(adShows(), 1);
        // Set after the advertisement and before the panel is due, so the flow has to look at the
        // flag at its last step, not just when it begins.
        if (endedMeanwhile) hud().isLevelEnd = true;
        at(1.98);
        EXPECT_TRUE(overlay());
        // The countdown has stopped the clock meanwhile; set it going again.
        component<cb::AudioSource>("HUD/clockTickingSound").play();
        // The countdown's own stop is already in the events, so the later check counts from here
        // and sees just what the last step adds.
        int clockStops = sounds("HUD/clockTickingSound", "stop");
        at(2);
        // The overlay goes in both rounds; leaving it up when the level has ended would cover the
        // screen.
        EXPECT_FALSE(overlay());
        EXPECT_EQ(active("Canvas/timesUpScreen"), !endedMeanwhile);
        EXPECT_EQ(sounds("HUD/failedSound", "play"), endedMeanwhile ? 0 : 1);
        EXPECT_EQ(sounds("HUD/gameplaySound", "stop"), endedMeanwhile ? 0 : 1);
        EXPECT_EQ(sounds("HUD/clockTickingSound", "stop") - clockStops, endedMeanwhile ? 0 : 1);
        EXPECT_TRUE(hud().isLevelEnd);
    }
}

TEST_F(LevelEnd, ATimeUpThatKillsTheHeroEndsInTheFailedPanel) {
    // No time at all: the 100 damage comes 1 s after the HUD starts and kills
    // the hero, whose death ends the level before the time-up panel is due.
    start(2);
    // Loading writes the mission's 60 s into the HUD, so the zero has to come after start() and
    // before the first frame.
    hud().totalTime = 0;
    frame();
    double hudStart = now();
    runUntil(hudStart + 1);
    EXPECT_EQ(heroHealth().power, 0);
    EXPECT_TRUE(hud().isLevelEnd);
    double died = now();
    // Counted from the death, the time-up flow runs from 2 to 4 s and the lost flow from 3 to 5 s.
    // They overlap, and both use the same overlay.
    runUntil(died + 2);
    EXPECT_TRUE(overlay()) << "the time-up flow has begun";
    runUntil(died + 4);
    EXPECT_FALSE(overlay()) << "the time-up flow hides it a second before the lost flow ends";
    EXPECT_FALSE(active("Canvas/timesUpScreen"));
    runUntil(died + 4.98);
    EXPECT_FALSE(active("Canvas/levelFailedScreen"));
    runUntil(died + 5);
    EXPECT_TRUE(active("Canvas/levelFailedScreen"));
    EXPECT_FALSE(overlay());
    EXPECT_FALSE(active("Canvas/timesUpScreen"));
    EXPECT_EQ(logged(LogLevel::Info, "working0"), 2) << "one advertisement per flow";
}

TEST_F(LevelEnd, TheLastKillOfAMissionLevelWinsIt) {
    begin(2);
    GameData::SetRewardCoin(100);
    // 1000 is more than any opponent's health here, so all six die in the same frame.
    for (cb::GameObject* o : opponents()) o->getComponent<HealthController>()->HealthDeduct(1000);
    double died = now();
    runUntil(died + 1);
    EXPECT_TRUE(hud().isLevelEnd);
    EXPECT_EQ(infoLines("levelcomplete"), 1);
    runUntil(died + 3);
    EXPECT_TRUE(active("Canvas/levelCompleteScreen"));
    // Kill rewards: 3 fighters (10), 2 gangsters (20), a dog (5).
    EXPECT_EQ(countEvents({"\"op\":\"reportScore\"", "\"score\":175"}), 1);
    // 3 x 10 + 2 x 20 + 5 = 75 for the kills, plus the level's 150. The posted score is instead
    // the 100 saved coins plus 75.
    EXPECT_EQ(hud().reward, 75 + 150);
    EXPECT_EQ(store.getInt("currentLevel", 0), 2);
}

TEST_F(LevelEnd, TheCompletePanelShowsTheCoinsTheLevelEarned) {
    begin(2);
    // Replaces the 150 that loading gave, so the line on the panel must use the HUD's current
    // value: 75 + 125 = 200. The 100 saved coins stay out of it.
    hud().levelReward = 125;
    GameData::SetRewardCoin(100);
    for (cb::GameObject* o : opponents()) o->getComponent<HealthController>()->HealthDeduct(1000);
    // The win is called 1 s after the last kill and its panel follows 2 s later, so 2.5 s is still
    // before the panel and 3.5 s is after it.
    runFor(2.5);
    EXPECT_EQ(reward(), "") << "written as the panel comes up";
    runFor(1);
    ASSERT_TRUE(active("Canvas/levelCompleteScreen"));
    // Kill rewards (75) and the level's own reward, as the HUD counted them.
    EXPECT_EQ(reward(), "Coins earned: 200");
}

TEST_F(LevelEnd, AdvertisingSwitchedOffShowsNothing) {
    // The value 1 switches advertising off. The flow must still reach its panel on time without
    // it.
    store.setInt("isAdsPlay", 1);
    begin();
    called = now();
    hud().LevelFailed();
    at(3);
    EXPECT_EQ(adShows(), 0);
    EXPECT_TRUE(active("Canvas/levelFailedScreen"));
}

}  // namespace
