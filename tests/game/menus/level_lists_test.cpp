// Which missions, mission-mode levels and story levels the menu opens, from
// the progress saved in the settings store.
#include <optional>

#include "tests/game/menus/MenuScreens.h"

using cb::LogLevel;

namespace {

// Adds nothing to its base except a suite name; each test calls build() itself, after any
// restart().
class LevelLists : public menutest::MenuScreens {};

// With an empty store each of the three lists falls back to 1, so one level, one story and one
// mission open.
TEST_F(LevelLists, AFreshInstallOpensTheFirstOfEach) {
    build();
    show(levelScreen);
    show(storyScreen);
    show(missionScreen);
    EXPECT_EQ(openLevels(), upTo(1));
    EXPECT_EQ(highlightedLevels(), upTo(1));
    EXPECT_EQ(openStories(), upTo(1));
    EXPECT_EQ(highlightedStories(), upTo(1));
    EXPECT_EQ(openMissions(), upTo(1));
    // The mission count is logged at error level even when all is well, so this line is expected
    // and is not a failure.
    EXPECT_EQ(logged(LogLevel::Error, "Mission: 1"), 1);
    EXPECT_EQ(logged(LogLevel::Info, "workingggg1"), 1);
    EXPECT_EQ(logged(LogLevel::Info, "storymode"), 1);
    EXPECT_TRUE(store.keys().empty()) << "showing the lists writes nothing";
}

TEST_F(LevelLists, MissionModeOpensLevelsUpToTheStoredOneAndHighlightsOnlyIt) {
    // Covers both ends of the 20 levels, their neighbours and two values between, each with the
    // highlights first hidden and then shown.
    for (int current : {1, 2, 5, 6, 19, 20}) {
        for (bool highlightsShown : {false, true}) {
            SCOPED_TRACE("currentLevel " + std::to_string(current) + (highlightsShown ? ", highlights shown" : ""));
            restart();
            store.setInt("currentLevel", current);
            build(5, highlightsShown);
            frame();
            EXPECT_TRUE(openLevels().empty()) << "nothing happens while the screen is hidden";
            show(levelScreen);
            EXPECT_EQ(openLevels(), upTo(current));
            // Highlights above the open ones keep what the scene gave them.
            std::vector<int> lit = {current};
            // With 19 stored and the highlights shown at the start, 19 and 20 stay lit; with 20
            // stored only 20 does.
            if (highlightsShown)
                for (int n = current + 1; n <= 20; ++n) lit.push_back(n);
            EXPECT_EQ(highlightedLevels(), lit);
            // One line is logged per opened level and each carries the stored number, so 5 gives
            // "workingggg5" five times.
            EXPECT_EQ(logged(LogLevel::Info, "workingggg" + std::to_string(current)), current);
            EXPECT_TRUE(errors().empty()) << errors().front();
        }
    }
}

TEST_F(LevelLists, AStoredLevelOutsideTheListIsNamedAndOpensNothing) {
    // The entry asked for is the stored level minus one: 0 names entry -1, 21 names entry 20 and
    // -3 names entry -4.
    for (int current : {0, 21, -3}) {
        SCOPED_TRACE(current);
        restart();
        store.setInt("currentLevel", current);
        build();
        show(levelScreen);
        EXPECT_TRUE(openLevels().empty());
        EXPECT_TRUE(highlightedLevels().empty());
        // Has to stop the test on failure, because the next check reads errors()[0].
        ASSERT_EQ(errors().size(), 1u);
        EXPECT_NE(errors()[0].find("LevelIndex.levels has no entry " + std::to_string(current - 1)),
                  std::string::npos)
            << errors()[0];
        // If the setup were tried again on each frame, the same error would pile up here.
        frames(3);
        EXPECT_EQ(errors().size(), 1u) << "the list is set up once";
    }
}

TEST_F(LevelLists, StoryModeOpensOnePastTheCompletedLevels) {
    struct Case {
        std::optional<int> completed;  // "unlocklevels1"; absent when empty
        int buttons;
        int open;
        std::vector<int> highlighted;
        // One line per step, completed + 1 of them but at most buttons + 1: with 5 buttons, 4
        // completed gives 5 lines, while 5 and 2000000000 both give 6.
        int lines;  // "storymode"
        bool warned;
    };
    // With n completed, n + 1 levels open and the last of them is highlighted, as long as such a
    // button exists. So 1 of 5 opens two and lights 2, while 5 of 5 opens all five and lights
    // none.
    const Case cases[] = {
        {std::nullopt, 5, 1, {1}, 1, false},
        {0, 5, 1, {1}, 1, false},
        {1, 5, 2, {2}, 2, false},
        {4, 5, 5, {5}, 5, false},
        // Every level done: all open, nothing highlighted, no button past the end touched.
        {5, 5, 5, {}, 6, false},
        {3, 3, 3, {}, 4, false},
        // Only an edited store holds more; the lines stop one past the buttons.
        {9, 5, 5, {}, 6, true},
        {2000000000, 5, 5, {}, 6, true},
        // Below zero nothing opens.
        {-1, 5, 0, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("unlocklevels1 " + (c.completed ? std::to_string(*c.completed) : "absent") + ", " +
                     std::to_string(c.buttons) + " buttons");
        restart();
        // The absent case leaves the key unwritten, so it tests the default and not a stored 0.
        if (c.completed) store.setInt("unlocklevels1", *c.completed);
        build(c.buttons);
        show(storyScreen);
        EXPECT_EQ(openStories(), upTo(c.open));
        EXPECT_EQ(highlightedStories(), c.highlighted);
        EXPECT_EQ(logged(LogLevel::Info, "storymode"), c.lines);
        // The quotes belong to the searched text, so only a warning that names the key in quotes
        // is counted.
        int warnings = static_cast<int>(std::count_if(logs.begin(), logs.end(), [](const auto& l) {
            return l.first == LogLevel::Warning && l.second.find("\"unlocklevels1\"") != std::string::npos;
        }));
        EXPECT_EQ(warnings, c.warned ? 1 : 0);
        EXPECT_TRUE(errors().empty()) << errors().front();
    }
}

TEST_F(LevelLists, TheMissionListOpensTheReachedMissionsAsSoonAsItIsShown) {
    struct Case {
        std::optional<int> reached;  // "currentMission"
        int open;
    };
    for (Case c : {Case{std::nullopt, 1}, Case{1, 1}, Case{2, 2}, Case{4, 4}, Case{0, 0}}) {
        // An absent key has to behave like a stored 1, in the log line as well as in the open
        // count.
        int m = c.reached.value_or(1);
        SCOPED_TRACE("currentMission " + std::to_string(m));
        restart();
        if (c.reached) store.setInt("currentMission", *c.reached);
        build();
        // A frame with the screen still hidden must not log the count; the check after it relies
        // on that.
        frame();
        EXPECT_EQ(logged(LogLevel::Error, "Mission: " + std::to_string(m)), 0);
        // Creation, not the next frame, opens them.
        missionScreen->setActive(true);
        EXPECT_EQ(openMissions(), upTo(c.open));
        EXPECT_EQ(logged(LogLevel::Error, "Mission: " + std::to_string(m)), 1);
        EXPECT_EQ(errors().size(), 1u) << "only the diagnostic line";
    }
}

TEST_F(LevelLists, ListsAreReadOncePerVisitOfTheMenu) {
    build();
    show(levelScreen);
    show(storyScreen);
    show(missionScreen);
    // These values differ from the 1 each list started with, so a second read would show up as
    // extra open buttons.
    store.setInt("currentLevel", 4);
    store.setInt("unlocklevels1", 3);
    store.setInt("currentMission", 3);
    // Hides and shows each screen again, since being shown is what set the lists up the first
    // time.
    for (cb::GameObject* screen : {levelScreen, storyScreen, missionScreen}) {
        screen->setActive(false);
        show(screen);
    }
    frames(3);
    EXPECT_EQ(openLevels(), upTo(1));
    EXPECT_EQ(openStories(), upTo(1));
    EXPECT_EQ(openMissions(), upTo(1));
    EXPECT_EQ(logged(LogLevel::Error, "Mission: 1"), 1);
    EXPECT_EQ(logged(LogLevel::Error, "Mission: 3"), 0);
}

// Entries 0 to 3 open missions 1 to 4, then entry 4 is missing. That ends the work with a single
// error, so none follows for entry 5.
TEST_F(LevelLists, AMissionCountPastTheButtonsOpensThemAllAndNamesTheList) {
    store.setInt("currentMission", 6);
    build();
    missionScreen->setActive(true);
    EXPECT_EQ(openMissions(), upTo(4));
    ASSERT_EQ(errors().size(), 2u);
    EXPECT_EQ(errors()[0], "Mission: 6");
    EXPECT_NE(errors()[1].find("MissionSelection.levelsContent has no entry 4"), std::string::npos) << errors()[1];
}

}  // namespace
