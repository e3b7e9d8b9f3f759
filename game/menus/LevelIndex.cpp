/*
 * Opens the level list from the stored current level, once at start, and turns a button press into
 * a selected level and a scene load. Levels above the current one are not touched.
 */
#include "game/menus/LevelIndex.h"

#include <string>

#include "engine/core/ContentNeeds.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/ui/Button.h"
#include "game/level/SceneSearch.h"
#include "game/state/Constants.h"
#include "game/state/GameData.h"

CB_CONTENT_NEEDS_SCENE("LoadingScene");

REGISTER_COMPONENT(LevelIndex, fields(&LevelIndex::levels, "levels"),
                   methods(&LevelIndex::LevelSelect, "LevelSelect"));

namespace {
constexpr int kHighlight = 0;
constexpr int kLock = 1;
}  // namespace

void LevelIndex::onStart() {
    int c = GameData::GetCurrentLevel();
    levelsOpen = c;
    // A stored level outside the list (a hand-edited store) ends here, naming the list.
    auto level = [this](int i) -> cb::GameObject& { return *scene::entry(levels, i, "LevelIndex.levels"); };
    // With a current level of 3, index 2 is highlighted, indexes 0 to 2 are unlocked, and the last
    // loop clears the highlight on 0 and 1.
    scene::requireChild(level(c - 1), kHighlight).setActive(true);
    for (int i = 0; i < levelsOpen; ++i) {
        log().info("workingggg" + std::to_string(c));
        scene::require<cb::Button>(level(i), "Button").interactable = true;
        scene::requireChild(level(i), kLock).setActive(false);
    }
    for (int i = 0; i < levelsOpen - 1; ++i) scene::requireChild(level(i), kHighlight).setActive(false);
}

void LevelIndex::LevelSelect(int level) {
    // Set before the load is requested, so the choice is in place for the next scene.
    Constants::selectedLevel = level;
    world().loadScene("LoadingScene");
}
