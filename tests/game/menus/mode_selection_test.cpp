// The mode screen's buttons, the level buttons and the back buttons, called
// by name as the menu scene's buttons call them.
#include <optional>

#include "game/state/Constants.h"
#include "tests/game/menus/MenuScreens.h"

namespace {

class ModeSelection : public menutest::MenuScreens {
protected:
    void SetUp() override {
        MenuScreens::SetUp();
        build();
    }
    std::optional<int> storedMode() {
        if (!store.hasKey("Mode")) return std::nullopt;
        return store.getInt("Mode", -1);
    }
};

TEST_F(ModeSelection, EachModeButtonStoresItsModeAndShowsItsScreen) {
    struct Case {
        const char* method;
        std::optional<int> mode;
        const char* shown;   // the screen shown instead of the mode screen; null: none
        const char* loaded;  // the scene asked for; null: none
    };
    const Case cases[] = {
        {"freeMdoe", 1, nullptr, "LoadingScene"},
        {"MissionMode", 2, "LevelScreen", nullptr},
        {"StoryMode", 3, "StoryScreen", nullptr},
        {"Back", std::nullopt, "HeroScreen", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        restart();
        build();
        Constants::selectedLevel = 4;
        frame();
        call(*modeScreen, "MdoeSelection", c.method);
        EXPECT_EQ(storedMode(), c.mode);
        for (cb::GameObject* screen : {heroScreen, levelScreen, storyScreen, missionScreen})
            EXPECT_EQ(screen->activeSelf(), c.shown && screen->name() == c.shown) << screen->name();
        // Free roam goes straight on, without a level screen; the mode screen
        // stays up until the scene changes at the end of the frame.
        EXPECT_EQ(modeScreen->activeSelf(), c.loaded != nullptr);
        frame();
        EXPECT_EQ(scene(), c.loaded ? c.loaded : "");
        EXPECT_EQ(Constants::selectedLevel, 4) << "no mode button chooses a level";
        EXPECT_TRUE(errors().empty()) << errors().front();
    }
}

TEST_F(ModeSelection, ALevelButtonChoosesItsLevelAndLoadsAtOnce) {
    struct Case {
        bool story;
        const char* component;
        const char* method;
        int level;
    };
    const Case cases[] = {
        {false, "LevelIndex", "LevelSelect", 7},
        // The buttons do not check the lock: a locked level still starts.
        {false, "LevelIndex", "LevelSelect", 20},
        {true, "StoryLevelSelection", "SelectLevel", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.level));
        restart();
        build();
        store.setInt("Mode", 2);
        cb::GameObject& screen = c.story ? *storyScreen : *levelScreen;
        show(&screen);
        call(screen, c.component, c.method, static_cast<double>(c.level));
        EXPECT_EQ(Constants::selectedLevel, c.level);
        EXPECT_TRUE(scene().empty());
        frame();
        EXPECT_EQ(scene(), "LoadingScene") << "a blocking load, done at the end of the frame";
        EXPECT_EQ(source->asked(), std::vector<std::string>{"LoadingScene"});
        EXPECT_EQ(storedMode(), 2) << "the mode was chosen before";
    }
}

TEST_F(ModeSelection, TheStoryScreensBackButtonReturnsToTheModeScreen) {
    call(*modeScreen, "MdoeSelection", "StoryMode");
    show(storyScreen);
    call(*storyScreen, "StoryLevelSelection", "back");
    EXPECT_TRUE(modeScreen->activeSelf());
    EXPECT_FALSE(storyScreen->activeSelf());
    EXPECT_EQ(storedMode(), 3) << "going back does not undo the mode";
    // Shown again, the story list is not set up a second time.
    call(*modeScreen, "MdoeSelection", "StoryMode");
    frame();
    EXPECT_EQ(logged(cb::LogLevel::Info, "storymode"), 1);
}

TEST_F(ModeSelection, AMissingScreenEndsTheButtonAfterTheModeIsStored) {
    modeSelection().MissionSelection.reset();
    world().call(*modeScreen, "MdoeSelection", "MissionMode", {});
    EXPECT_EQ(storedMode(), 2);
    EXPECT_TRUE(modeScreen->activeSelf()) << "the mode screen stays where it was";
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("MdoeSelection"), std::string::npos) << errors()[0];
}

}  // namespace
