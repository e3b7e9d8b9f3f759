// The menu scene the game ships, pressed as a player would: its screens,
// the wallet, the heroes and their upgrades, the bonus and the daily task.
#include <optional>

#include "engine/audio/AudioSystem.h"
#include "engine/data/SceneFiles.h"
#include "engine/platform/PlatformServices.h"
#include "engine/platform/RewardTimer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/menus/BonusClaimPanel.h"
#include "game/menus/PlayerSelection.h"
#include "game/state/Constants.h"
#include "tests/game/loading/SceneWorld.h"

namespace {

// Paths into the shipped scene. They have to match its object names, or object() throws.
const std::string kMain = "Canvas/menuBG";
const std::string kHeroes = "Canvas/PlayerSelectionScreen";
const std::string kMode = "Canvas/ModeScreen";
const std::string kMissions = "Canvas/MissionSelectionScreen";
const std::string kLevels = "Canvas/LevelSelectionScreen";

// Runs against the scene file itself instead of screens built in code. A test fills the store
// first, then calls open(), then moves about with click(), which runs a frame after each press.
class MenuScene : public screentest::SceneWorld {
protected:
    // A fixed time makes day comparisons exact. The scene reads this member through a lambda, so
    // the tests and the game share one clock.
    cb::DateTime clock = *cb::parseDateTime("2026-03-01T08:00:00Z");

    void SetUp() override {
        // Set before the base fixture starts, so that the defaults are in place for whatever it
        // creates.
        cb::AudioSystem::setDefaultOptions({true, ""});
        SceneWorld::SetUp();
    }
    // Loads the shipped menu with what the store holds now; a returning
    // player has accepted the notice and claimed a bonus once.
    void open(bool returning = true) {
        // Without these two keys the privacy notice replaces the main menu and the bonus panel
        // then lies on top of it. Tests about those panels pass false.
        if (returning) {
            store.setInt("privacy", 1);
            store.setInt("dailyreward", 1);
        }
        std::string content = std::string(CITYBRAWL_SOURCE_DIR) + "/content";
        world().setContentDir(content);
        world().setSceneSource(std::make_shared<cb::JsonSceneSource>(content));
        // Installed before the scene loads, so that a script reading the time while it starts
        // already gets the fixed clock.
        cb::PlatformServices::of(world()).setClock([this] { return clock; });
        std::string error;
        // A fatal assertion leaves only this helper; the calling test still goes on to its next
        // line.
        ASSERT_TRUE(world().loadSceneNow("MenuScene", error)) << error;
        frame();
    }
    cb::GameObject& object(const std::string& path) {
        cb::GameObject* o = world().findByPath(path);
        // An exception ends the whole test, whereas an assertion in a helper would only return
        // from the helper and leave a null pointer in use.
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    // Takes the parents into account: an active object under a hidden screen does not count as
    // shown.
    bool shown(const std::string& path) { return object(path).activeInHierarchy(); }
    // Presses a button of the scene as a finger would: only a shown, interactable one.
    void click(const std::string& path) {
        cb::Button* b = object(path).getComponent<cb::Button>();
        ASSERT_NE(b, nullptr) << path;
        ASSERT_TRUE(b->acceptsTouches()) << path << " takes no touches";
        // Runs the actions wired to the button in the scene file, so a wrong connection there
        // fails the test too.
        world().call(b->onClick);
        frame();
    }
    // An object without a Button counts as not clickable, but a path that does not exist still
    // throws.
    bool clickable(const std::string& path) {
        cb::Button* b = object(path).getComponent<cb::Button>();
        return b && b->acceptsTouches();
    }
    std::string text(const std::string& path) { return object(path).getComponent<cb::Text>()->text; }
    // The odd default makes a missing key fail the comparison instead of passing for a balance of
    // 0.
    int coins() { return store.getInt("TotalReward", -99999); }
    void toHeroes() { click(kMain + "/PlayBtn"); }
    // Goes through hero 1, whose card offers Select without a purchase because the first start
    // stores P1 as 1.
    void toMode() {
        toHeroes();
        click(kHeroes + "/1/Select");
    }
    bool unlocked(const std::string& path) {
        cb::GameObject& b = object(path);
        // Reads the lock's own flag, so the answer does not depend on the screen around it being
        // shown.
        return b.getComponent<cb::Button>()->interactable && !b.findChild("Lock")->activeSelf();
    }
};

// Follows the coins from the start: 100 are stored when the menu opens, and claiming the 150 bonus
// makes 250.
TEST_F(MenuScene, FirstRunShowsThePrivacyNoticeOnceAndStoresTheFirstCoins) {
    // Passing false leaves both keys unset, so the notice and the first bonus both appear.
    open(false);
    EXPECT_TRUE(shown("Canvas/PrivacyPanel"));
    EXPECT_FALSE(shown(kMain));
    EXPECT_EQ(store.getInt("P1", 0), 1);
    EXPECT_EQ(coins(), 100) << "stored, so direct readers agree with the wallet";
    EXPECT_EQ(text("Canvas/WalletBox/Wallet"), "$ 100");
    click("Canvas/PrivacyPanel/Box/AcceptBtn");
    EXPECT_EQ(store.getInt("privacy", 0), 1);
    EXPECT_TRUE(shown(kMain));
    EXPECT_FALSE(shown("Canvas/PrivacyPanel"));
    // The first bonus waits on top of the main menu, ready at once.
    EXPECT_TRUE(shown("Canvas/DailyBonusPanel"));
    EXPECT_EQ(text("Canvas/DailyBonusPanel/Box/Timer"), "You prize is ready to be claimed!");
    click("Canvas/DailyBonusPanel/Box/ClaimBtn");
    EXPECT_EQ(coins(), 250) << "100 + 150, not 150";
    EXPECT_EQ(store.getInt("dailyreward", 0), 1);
    EXPECT_FALSE(clickable("Canvas/DailyBonusPanel/Box/ClaimBtn"));
    // The countdown drops whole days, so a full 24 hours would read 00:00:00. This text shows that
    // the remaining time is already just under a day.
    EXPECT_EQ(text("Canvas/DailyBonusPanel/Box/Timer"), "23:59:59");
}

TEST_F(MenuScene, APrivacyAcceptedOnceIsNotAskedAgain) {
    store.setInt("privacy", 1);
    // Only the privacy key is set here, so the result cannot come from the claimed bonus that
    // open(true) would store.
    open(false);
    EXPECT_FALSE(shown("Canvas/PrivacyPanel"));
    EXPECT_TRUE(shown(kMain));
}

TEST_F(MenuScene, TheVideoPaysTwoHundredOnTopOfTheFirstCoins) {
    struct Case {
        const char* result;
        int coins;
        const char* line;
    };
    const Case cases[] = {{"finished", 300, nullptr},
                          {"skipped", 100, "The ad was skipped before reaching the end."},
                          {"failed", 100, "The ad failed to be shown."}};
    // Each case starts from the first 100 coins, so a finished video gives 300 and the other two
    // outcomes leave 100.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        restart();
        // Picks the outcome the video service reports. It is written after restart() and before
        // open(), so the scene starts with it in place.
        store.setString("dev.videoAds.result", c.result);
        open();
        click(kMain + "/VideoBtn");
        frames(90);  // the service has a video a second after it starts
        click("Canvas/VideoPanel/Box/WatchBtn");
        // The video needs time to run and report back, so the coins are not read in the frame of
        // the press.
        frames(60);
        EXPECT_EQ(coins(), c.coins);
        if (c.line) {
            // "finished" also begins with f but has no line and never gets here, so the letter
            // separates "failed", logged as an error, from "skipped", logged as information.
            EXPECT_EQ(logged(c.result[0] == 'f' ? cb::LogLevel::Error : cb::LogLevel::Info, c.line), 1);
        }
        EXPECT_TRUE(shown("Canvas/VideoPanel")) << "the offer stays open";
        click("Canvas/VideoPanel/Box/CloseBtn");
        EXPECT_FALSE(shown("Canvas/VideoPanel"));
    }
}

// Walks through the screens in one visit. Each click() also checks that its button can be touched
// at that moment, so a screen left in front or a dead button fails along the way.
TEST_F(MenuScene, EveryScreenHasAWayBack) {
    open();
    click(kMain + "/ExitBtn");
    EXPECT_TRUE(shown("Canvas/ExitScreen"));
    EXPECT_FALSE(shown(kMain + "/PlayBtn"));
    click("Canvas/ExitScreen/Box/NoBtn");
    EXPECT_TRUE(shown(kMain + "/PlayBtn"));
    click(kMain + "/SettingsBtn");
    click("Canvas/SettingPanel/Box/CloseBtn");
    click(kMain + "/TaskBtn");
    click("Canvas/DailyTask/Box/CloseBtn");
    EXPECT_FALSE(shown("Canvas/DailyTask"));

    toMode();
    EXPECT_TRUE(shown(kMode));
    click(kMode + "/BackBtn");
    EXPECT_TRUE(shown(kHeroes));
    click(kHeroes + "/1/Select");
    click(kMode + "/MissionBtn");
    EXPECT_TRUE(shown(kMissions));
    click(kMissions + "/Mission1");
    EXPECT_TRUE(shown(kLevels + "/Mission1"));
    click(kLevels + "/BackBtn");
    EXPECT_TRUE(shown(kMissions));
    // Back from the mission list leads to the heroes and not to the mode screen, so hero 1 has to
    // be selected again before the story screen can be reached.
    click(kMissions + "/BackBtn");
    EXPECT_TRUE(shown(kHeroes));
    click(kHeroes + "/1/Select");
    click(kMode + "/StoryBtn");
    click("Canvas/StoryScreen/BackBtn");
    EXPECT_TRUE(shown(kMode));
    click(kMode + "/BackBtn");
    click(kHeroes + "/BackBtn");
    EXPECT_TRUE(shown(kMain));
    // The hero screen leaves just one model active while it pages; back on the main menu all four
    // have to be active again.
    for (int n = 1; n <= 4; ++n) EXPECT_TRUE(object("Heroes/HeroModel" + std::to_string(n)).activeSelf()) << n;
    // The mission list writes its count at error level, as a diagnostic.
    for (const std::string& e : errors())
        if (e.rfind("Mission: ", 0) != 0) ADD_FAILURE() << e;
}

TEST_F(MenuScene, MissionsFollowTheStoredLevelAndOldSavesAreRepaired) {
    struct Case {
        const char* what;
        int level, mission;  // stored before the menu starts
        int missionAfter;
    };
    // A stored mission is raised to fit the level but not lowered: level 12 with mission 2 becomes
    // 3, while level 3 with mission 3 keeps 3.
    const Case cases[] = {
        {"fresh progress", 1, 1, 1},
        {"level 5 reached opened mission 2", 5, 2, 2},
        {"an old save stuck at mission 2", 12, 2, 3},
        {"the last level opens all four", 20, 2, 4},
        {"a mission ahead of its level stays", 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        store.setInt("currentLevel", c.level);
        store.setInt("currentMission", c.mission);
        open();
        // Read before the mission screen is opened, so the repair has to come from starting the
        // menu and not from visiting the list.
        EXPECT_EQ(store.getInt("currentMission", 0), c.missionAfter);
        toMode();
        // The locks change when the list's screen is first shown, so it has to be opened before
        // they are read.
        click(kMode + "/MissionBtn");
        for (int m = 1; m <= 4; ++m)
            EXPECT_EQ(unlocked(kMissions + "/Mission" + std::to_string(m)), m <= c.missionAfter) << m;
    }
}

// Level 7 belongs to mission 2, whose buttons here include 6, 7 and 8. Levels 6 and 7 are open, 8
// is locked, and only 7 carries the highlight.
TEST_F(MenuScene, AMissionShowsOnlyItsOwnLevels) {
    store.setInt("currentLevel", 7);
    store.setInt("currentMission", 2);
    open();
    toMode();
    click(kMode + "/MissionBtn");
    click(kMissions + "/Mission2");
    EXPECT_EQ(Constants::selectedMission, 2);
    // Just one of the four level groups may be visible, the one whose number was pressed.
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(shown(kLevels + "/Mission" + std::to_string(m)), m == 2) << m;
    const std::string level = kLevels + "/Mission2/Level";
    EXPECT_TRUE(unlocked(level + "6"));
    EXPECT_TRUE(unlocked(level + "7"));
    EXPECT_FALSE(unlocked(level + "8"));
    EXPECT_TRUE(object(level + "7").findChild("Highlight")->activeSelf());
    EXPECT_FALSE(object(level + "6").findChild("Highlight")->activeSelf());
    click(level + "7");
    EXPECT_EQ(Constants::selectedLevel, 7);
    // The 2 was stored by the mission mode button on the way here; the level button only chooses
    // the level and loads.
    EXPECT_EQ(store.getInt("Mode", 0), 2);
    EXPECT_EQ(scene(), "LoadingScene");
}

TEST_F(MenuScene, AudioSlidersSetTheMusicAndTheMasterVolume) {
    open();
    // Changed before the restart, so a volume carried over from the earlier run would show up in
    // the check below.
    cb::AudioSystem::of(world()).setMasterVolume(0.3f);
    restart();
    open();
    EXPECT_EQ(cb::AudioSystem::of(world()).masterVolume(), 1.0f) << "back to 1 at every start";
    click(kMain + "/SettingsBtn");
    // Sets the slider's value directly instead of pressing it, so the test relies on the slider
    // passing its change on to the audio.
    object("Canvas/SettingPanel/Box/SoundSlider").getComponent<cb::Slider>()->setValue(0.25f);
    EXPECT_FLOAT_EQ(cb::AudioSystem::of(world()).masterVolume(), 0.25f);
    object("Canvas/SettingPanel/Box/MusicSlider").getComponent<cb::Slider>()->setValue(0.75f);
    // The music slider is checked through the line it logs, which carries the new value.
    EXPECT_EQ(logged(cb::LogLevel::Info, "bgmusic0.75"), 1);
}

TEST_F(MenuScene, StoreLinksOpenTheBuildsAddresses) {
    open();
    click(kMain + "/RateBtn");
    click(kMain + "/MoreBtn");
    int opened = 0;
    // An event counts only if it is an open request and holds a market address, so the two presses
    // have to give exactly two.
    for (const std::string& e : events)
        if (e.find("\"op\":\"open\"") != std::string::npos && e.find("market://") != std::string::npos) ++opened;
    EXPECT_EQ(opened, 2);
}

// --- heroes ----------------------------------------------------------------------

class HeroScreen : public MenuScene {
protected:
    // Gives direct access to the paging methods, needed where the arrow is hidden and click()
    // would refuse to press it.
    PlayerSelection& carousel() { return *object(kHeroes).getComponent<PlayerSelection>(); }
    // The filled part of the speed bar, read from the picture the player sees and not from the
    // store.
    float speed() { return object(kHeroes + "/Upgrades/SpeedBack/Speedbar").getComponent<cb::Image>()->fillAmount; }
    std::string card(int n) { return kHeroes + "/" + std::to_string(n); }
    // A page turn shows the next card, which runs from the frame after.
    void page(const char* button) {
        click(kHeroes + "/" + button);
        frame();
    }
};

TEST_F(HeroScreen, AnUpgradeStepNeedsTheTwoHundredItCosts) {
    struct Case {
        int balance;
        int after;
        bool stepped;
    };
    // The price is tested from both sides: 199 buys nothing and stays 199, while 200 buys one step
    // and leaves 0. A balance of 150 is not enough either.
    for (Case c : {Case{149, 149, false}, Case{150, 150, false}, Case{199, 199, false}, Case{200, 0, true}}) {
        SCOPED_TRACE(c.balance);
        restart();
        store.setInt("TotalReward", c.balance);
        open();
        toHeroes();
        // Read after the hero screen is open, since the bar has to show this hero's stored value
        // first.
        float before = speed();
        click(kHeroes + "/Upgrades/Speedbtn");
        EXPECT_EQ(coins(), c.after);
        EXPECT_EQ(speed() > before, c.stepped);
        EXPECT_GE(coins(), 0);
    }
}

TEST_F(HeroScreen, ABarAtOrPastItsMaximumHasNoButton) {
    struct Case {
        const char* what;
        float stored;  // hero 3's maximum is 0.9
        bool button;
    };
    // A value of 0.8 is one step short of the maximum, so that row still offers the button; 0.95
    // lies beyond it and must not.
    const Case cases[] = {{"below", 0.8f, true},
                          {"landed on it", 0.9f, false},
                          {"float steps a hair below it", 0.3f + 0.1f + 0.1f + 0.1f + 0.1f + 0.1f + 0.1f, false},
                          {"passed over it", 0.95f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        store.setInt("TotalReward", 1000);
        // An upgrade is refused for a hero who is not owned, so without this key the press below
        // would change nothing.
        store.setInt("P3", 1);
        store.setFloat("speedcurrentcharchter3", c.stored);
        open();
        toHeroes();
        // Two page turns lead from hero 1 to hero 3, whose stored speed is the one set above.
        page("RightBtn");
        page("RightBtn");
        EXPECT_EQ(Constants::currentcharchter, 3);
        EXPECT_EQ(shown(kHeroes + "/Upgrades/Speedbtn"), c.button);
        EXPECT_EQ(shown(kHeroes + "/Upgrades/Speedtext"), c.button);
        if (c.button) {
            click(kHeroes + "/Upgrades/Speedbtn");
            EXPECT_FALSE(shown(kHeroes + "/Upgrades/Speedbtn")) << "the step that reaches it takes the button";
            // One step was paid for: 1000 - 200 = 800.
            EXPECT_EQ(coins(), 800);
        }
    }
}

TEST_F(HeroScreen, PagingStopsAtTheEndsAndStartsEveryHeroAtItsStartValue) {
    open();
    toHeroes();
    EXPECT_FALSE(shown(kHeroes + "/LeftBtn"));
    // Called directly because the arrow is hidden at hero 1, so click() would fail. The press has
    // to leave hero 1 in place.
    carousel().leftBtnPressed();
    EXPECT_EQ(carousel().shownHero(), 1);
    // The start value is stored just by showing the hero, without any upgrade.
    EXPECT_FLOAT_EQ(store.getFloat("speedcurrentcharchter1", 0), 0.2f);
    // Three turns lead from hero 1 to hero 4 and show each card once, which the stored values
    // checked below depend on.
    for (int i = 0; i < 3; ++i) page("RightBtn");
    carousel().rightBtnPressed();  // past the end: the button is hidden, a press changes nothing
    frame();
    EXPECT_EQ(carousel().shownHero(), 4);
    EXPECT_EQ(Constants::currentcharchter, 4);
    EXPECT_FALSE(shown(kHeroes + "/RightBtn"));
    EXPECT_TRUE(shown(kHeroes + "/LeftBtn"));
    for (int n = 1; n <= 4; ++n) {
        EXPECT_EQ(shown(card(n)), n == 4) << n;
        EXPECT_EQ(object("Heroes/HeroModel" + std::to_string(n)).activeSelf(), n == 4) << n;
        EXPECT_GT(store.getFloat("speedcurrentcharchter" + std::to_string(n), 0), 0) << n;
        EXPECT_GT(store.getFloat("powercurrentcharchter" + std::to_string(n), 0), 0) << n;
    }
    // The camera glides toward hero 4.
    float before = object("Main Camera").transform().position().x;
    // Only the direction is compared, so the test does not depend on how quickly the camera moves
    // or where it comes to rest.
    frames(120);
    EXPECT_GT(object("Main Camera").transform().position().x, before);
}

TEST_F(HeroScreen, CardsJudgeTheBalanceOfNowAndNeverGoBelowZero) {
    // Enough for either hero alone but not for both: buying hero 3 leaves 2600 - 2500 = 100, short
    // of the 1000 for hero 2.
    store.setInt("TotalReward", 2600);  // hero 2 costs 1000, hero 3 2500
    open();
    toHeroes();
    page("RightBtn");
    EXPECT_TRUE(shown(card(2) + "/BuyBtn"));
    page("RightBtn");
    EXPECT_TRUE(shown(card(3) + "/BuyBtn"));
    click(card(3) + "/BuyBtn");
    EXPECT_EQ(coins(), 100);
    EXPECT_EQ(store.getInt("P3", 0), 1);
    EXPECT_TRUE(shown(card(3) + "/Select"));
    EXPECT_FALSE(shown(card(3) + "/PriceText"));
    // Card 2 offered its purchase a moment ago, so it has to judge the balance again when it is
    // shown a second time.
    page("LeftBtn");
    EXPECT_FALSE(shown(card(2) + "/BuyBtn")) << "the 100 left cannot buy hero 2";
    EXPECT_TRUE(shown(card(2) + "/Locked"));
    // A press that slipped through from an older balance buys nothing.
    world().call(object(card(2)), "CharacterSelection", "BuyBtnPressed", {}, nullptr);
    EXPECT_EQ(coins(), 100);
    EXPECT_EQ(store.getInt("P2", 0), 0);
}

TEST_F(HeroScreen, OnlyAnOwnedHeroIsUpgradedWhicheverCardCameLast) {
    store.setInt("TotalReward", 1000);
    open();
    toHeroes();
    // Every card is created by now, the last one (hero 4) not owned.
    for (int i = 0; i < 3; ++i) page("RightBtn");
    // Goes back from hero 4 to hero 2. Hero 2 is not owned either, so the press below has to be
    // refused even though the coins would cover it.
    for (int i = 0; i < 2; ++i) page("LeftBtn");
    EXPECT_EQ(Constants::currentcharchter, 2);
    float before = speed();
    click(kHeroes + "/Upgrades/Speedbtn");
    EXPECT_EQ(coins(), 1000) << "hero 2 is not owned";
    // Compared exactly, since a refused press should not touch the bar at all.
    EXPECT_EQ(speed(), before);
    page("LeftBtn");
    click(kHeroes + "/Upgrades/Powerbtn");
    EXPECT_EQ(coins(), 800) << "hero 1 is owned";
    EXPECT_FLOAT_EQ(store.getFloat("powercurrentcharchter1", 0), 0.3f);
}

TEST_F(HeroScreen, TheChosenHeroIsTheOnePlayed) {
    // Marks hero 2 as owned, so that his card offers Select without a purchase.
    store.setInt("P2", 1);
    open();
    toHeroes();
    page("RightBtn");
    click(card(2) + "/Select");
    // The two numbers count differently: selectedCharacter starts at 0 and currentcharchter at 1,
    // so hero 2 is 1 in one and 2 in the other.
    EXPECT_EQ(Constants::selectedCharacter, 1);
    EXPECT_EQ(Constants::currentcharchter, 2);
    EXPECT_TRUE(shown(kMode));
    EXPECT_FALSE(shown(kHeroes));
}

// --- bonus and daily task ---------------------------------------------------------

TEST(BonusTexts, CountdownDropsDaysAndPadsToTwoDigits) {
    struct Case {
        double seconds;
        const char* text;
    };
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds. 25 hours lose their whole day and read
    // 01:00:00, and 59.9 is cut to 59, not rounded up to a minute.
    const Case cases[] = {{3723, "01:02:03"}, {25 * 3600, "01:00:00"}, {59.9, "00:00:59"},
                          {86399, "23:59:59"}, {0.5, "00:00:00"}, {3 * 86400 + 61, "00:01:01"}};
    for (const Case& c : cases) EXPECT_EQ(BonusClaimPanel::countdownText(c.seconds), c.text) << c.seconds;
}

TEST(BonusTexts, TaskTextsFollowTheLadder) {
    // The goal is twice the counter plus two, so 0 asks for 2 and 4 asks for 10. From 5 on the
    // tasks are done, and a negative counter gives an empty text. The space at the end of the
    // third text is part of it, because the comparison is exact.
    const std::pair<int, std::string> cases[] = {
        {0, "kill 2 people in Free Mode"}, {1, "kill 4 people in Free Mode"}, {2, "kill 6 people in Free Mode "},
        {3, "kill 8 people in Free Mode"}, {4, "kill 10 people in Free Mode"},
        {5, "Your task for rewards are completed"}, {9, "Your task for rewards are completed"}, {-1, ""}};
    for (const auto& [counter, text] : cases) EXPECT_EQ(BonusClaimPanel::taskText(counter), text) << counter;
}

TEST_F(MenuScene, TheTaskPanelShowsTheStoredGoalAndHidesTheCountdownWhenAllAreDone) {
    struct Case {
        int stored;
        const char* text;
        bool timerShown;
    };
    const Case cases[] = {{2, "kill 6 people in Free Mode ", true}, {5, "Your task for rewards are completed", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        restart();
        store.setInt("dailytaskcounter", c.stored);
        // Marks the ladder's day as begun right now. Without this stamp the menu would take the
        // ladder as never started and set the counter back to 0.
        store.setString(BonusClaimPanel::kLadderDayKey, cb::formatDateTime(clock));
        open();
        click(kMain + "/TaskBtn");
        EXPECT_EQ(text("Canvas/DailyTask/Box/TaskText"), c.text);
        // The countdown sits in the bonus panel and not in the task panel, so its own flag is
        // read, whatever the panel around it does.
        EXPECT_EQ(object("Canvas/DailyBonusPanel/Box/Timer").activeSelf(), c.timerShown);
        EXPECT_EQ(Constants::dailytaskcounter, c.stored) << "the ladder goes on within its day";
    }
}

TEST_F(MenuScene, TheKillLadderStartsAgainAtANewDayNotAtALaunch) {
    struct Case {
        const char* what;
        // Hours between the start of the day and the test clock. A negative value puts the start
        // in the future, and an empty one leaves the stamp unwritten.
        std::optional<double> dayBeganHoursAgo;
        int counter;
    };
    // The ladder keeps its 3 at 5 hours and also at -2, where the stamp lies two hours ahead of
    // the clock. Exactly 24 hours already counts as a new day.
    const Case cases[] = {
        {"never started", std::nullopt, 0},
        {"the same day, after a restart", 5, 3},
        {"a clock set back keeps the day", -2, 3},
        {"a day later", 24, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        // Each case starts with 3 saved, so a 0 afterwards can only come from the reset.
        store.setInt("dailytaskcounter", 3);
        // The sign is turned round because the stamp lies before the clock: 5 hours ago adds
        // -18000 seconds, and -2 adds 7200.
        if (c.dayBeganHoursAgo)
            store.setString(BonusClaimPanel::kLadderDayKey,
                            cb::formatDateTime(cb::addSeconds(clock, -*c.dayBeganHoursAgo * 3600)));
        open();
        EXPECT_EQ(Constants::dailytaskcounter, c.counter);
        // The reset has to reach the store as well as the value in memory, or the next launch
        // would bring the old 3 back.
        EXPECT_EQ(store.getInt("dailytaskcounter", -1), c.counter);
    }
}

}  // namespace
