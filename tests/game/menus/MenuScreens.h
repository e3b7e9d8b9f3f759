/*
 * Builds a small menu out of plain world objects carrying the game's own list and mode components,
 * then reports which buttons came out usable or lit. build() has to run first, because the screen
 * pointers and button lists are filled only there. A test then writes its progress to the store,
 * activates a screen with show() or setActive(), and compares the 1-based results of the query
 * helpers with upTo(). The screens are held as raw pointers, so a test that restarts the world
 * calls build() again before using them.
 */
#pragma once
// The mode, mission, level and story screens of the menu scene, built in
// code the way the menu scene lays them out: every level and mission button
// starts locked and not interactable and no highlight shows; a test may
// start the mission-mode highlights shown, to see which ones the list puts out.
#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "game/menus/LevelIndex.h"
#include "game/menus/MdoeSelection.h"
#include "game/menus/MissionSelection.h"
#include "game/menus/StoryLevelSelection.h"
#include "tests/game/loading/SceneWorld.h"

namespace menutest {

class MenuScreens : public screentest::SceneWorld {
protected:
    cb::GameObject* heroScreen = nullptr;
    cb::GameObject* modeScreen = nullptr;
    cb::GameObject* levelScreen = nullptr;
    cb::GameObject* storyScreen = nullptr;
    cb::GameObject* missionScreen = nullptr;
    std::vector<cb::GameObject*> levelButtons, storyButtons, missionButtons;

    void build(int storyCount = 5, bool levelHighlightsShown = false) {
        // Some tests build several times in one body. Without clearing, new buttons would land
        // behind the old pointers, and a second set of levels would be numbered 21 to 40.
        levelButtons.clear();
        storyButtons.clear();
        missionButtons.clear();
        cb::GameObject& canvas = world().createObject("Canvas");
        heroScreen = &hidden("HeroScreen", &canvas);

        levelScreen = &hidden("LevelScreen", &canvas);
        LevelIndex& levels = levelScreen->addComponent<LevelIndex>();
        for (int n = 1; n <= 20; ++n) {
            levelButtons.push_back(&button("Level" + std::to_string(n), *levelScreen, {"Highlight", "Lock"}, levelHighlightsShown));
            // Level n sits at index n - 1, so a stored level 21 asks for entry 20, one past the
            // end.
            levels.levels.push_back(levelButtons.back()->ref());
        }

        storyScreen = &hidden("StoryScreen", &canvas);
        StoryLevelSelection& story = storyScreen->addComponent<StoryLevelSelection>();
        for (int n = 1; n <= storyCount; ++n) {
            // The lock comes before the highlight here, the reverse of the level buttons, and
            // story highlights start hidden whatever levelHighlightsShown says.
            storyButtons.push_back(&button("Story" + std::to_string(n), *storyScreen, {"Lock", "Highlight"}, false));
            // This list takes Button components, while the level and mission lists take the button
            // objects themselves.
            story.levels.push_back(storyButtons.back()->componentRef<cb::Button>());
        }

        missionScreen = &hidden("MissionScreen", &canvas);
        MissionSelection& missions = missionScreen->addComponent<MissionSelection>();
        for (int n = 1; n <= 4; ++n) {
            missionButtons.push_back(&button("Mission" + std::to_string(n), *missionScreen, {"Lock"}, false));
            missions.levelsContent.push_back(missionButtons.back()->ref());
        }

        // Made last because its fields refer to the screens above, and made without hidden()
        // because it is the screen a test starts from.
        modeScreen = &world().createObject("ModeScreen", &canvas);
        MdoeSelection& mode = modeScreen->addComponent<MdoeSelection>();
        // MissionSelection is wired to the level screen, not to missionScreen, which no mode
        // button here leads to.
        mode.MissionSelection = levelScreen->ref();
        mode.StorySelection = storyScreen->ref();
        mode.ChrachterSelection = heroScreen->ref();
        story.GameMode = modeScreen->ref();
    }

    // Both getters dereference without a check, so they are valid only after build().
    MdoeSelection& modeSelection() { return *modeScreen->getComponent<MdoeSelection>(); }
    StoryLevelSelection& storySelection() { return *storyScreen->getComponent<StoryLevelSelection>(); }

    // Playable: interactable, its lock put away.
    static bool open(const cb::GameObject& b, const char* lock) {
        // Both conditions count: a button whose lock is gone but which is still not interactable
        // is not open. The named child has to exist.
        return b.getComponent<cb::Button>()->interactable && !b.findChild(lock)->activeSelf();
    }
    static bool shows(const cb::GameObject& b, const char* child) { return b.findChild(child)->activeSelf(); }

    // Which of the buttons are open / highlighted, from 1, for readable failures.
    static std::vector<int> which(const std::vector<cb::GameObject*>& buttons, bool (*test)(const cb::GameObject&)) {
        std::vector<int> out;
        // Index 0 is reported as 1, so the first two buttons passing gives {1, 2}.
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (test(*buttons[i])) out.push_back(static_cast<int>(i) + 1);
        return out;
    }
    // upTo(3) is {1, 2, 3} and upTo(0) is empty. Comparing with the whole list also catches gaps
    // and extra buttons.
    static std::vector<int> upTo(int n) {
        std::vector<int> out;
        for (int i = 1; i <= n; ++i) out.push_back(i);
        return out;
    }

    // The lambda captures nothing, which is what lets it convert to the plain function pointer
    // which() takes.
    std::vector<int> openLevels() { return which(levelButtons, [](const cb::GameObject& b) { return open(b, "Lock"); }); }
    std::vector<int> highlightedLevels() {
        return which(levelButtons, [](const cb::GameObject& b) { return shows(b, "Highlight"); });
    }
    std::vector<int> openStories() { return which(storyButtons, [](const cb::GameObject& b) { return open(b, "Lock"); }); }
    std::vector<int> highlightedStories() {
        return which(storyButtons, [](const cb::GameObject& b) { return shows(b, "Highlight"); });
    }
    std::vector<int> openMissions() {
        return which(missionButtons, [](const cb::GameObject& b) { return open(b, "Lock"); });
    }

    // Shows a screen and lets it run its first frame.
    void show(cb::GameObject* screen) {
        screen->setActive(true);
        frame();
    }
    // A failed call is recorded with its message but does not end the test. A test that expects
    // the call to fail uses world().call directly.
    bool call(cb::GameObject& o, const char* component, const char* method, cb::CallArg arg = {}) {
        std::string error;
        bool ok = world().call(o, component, method, arg, &error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }

private:
    // A button whose first children are the given overlays: the lock shown,
    // the highlight as asked.
    cb::GameObject& button(const std::string& name, cb::GameObject& screen, std::vector<std::string> overlays,
                           bool highlightShown) {
        cb::GameObject& b = world().createObject(name, &screen);
        b.addComponent<cb::Button>().interactable = false;
        for (const std::string& overlay : overlays)
            world().createObject(overlay, &b).setActive(overlay == "Lock" || highlightShown);
        // Added after the overlays so that it does not shift their child positions.
        world().createObject("Label", &b);
        return b;
    }
};

}  // namespace menutest
