#include "game/menus/StoryLevelSelection.h"

#include <cstddef>
#include <string>

#include "engine/core/ContentNeeds.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Button.h"
#include "game/level/SceneSearch.h"
#include "game/state/Constants.h"

CB_CONTENT_NEEDS_SCENE("LoadingScene");

REGISTER_COMPONENT(StoryLevelSelection,
                   fields(&StoryLevelSelection::levels, "levels", &StoryLevelSelection::GameMode, "GameMode"),
                   methods(&StoryLevelSelection::SelectLevel, "SelectLevel", &StoryLevelSelection::back, "back"));

namespace {
constexpr int kLock = 0;
constexpr int kHighlight = 1;
}  // namespace

void StoryLevelSelection::onStart() {
    // Story levels completed so far; nothing writes it while the menu runs.
    const int u = cb::SettingsStore::current().getInt("unlocklevels1", 0);
    const int count = static_cast<int>(levels.size());
    for (int i = 0; i <= u && i < count; ++i) {
        const cb::Ref<cb::Button>& level = levels[static_cast<std::size_t>(i)];
        level->interactable = true;
        scene::requireChild(level->gameObject(), kLock).setActive(false);
    }
    if (u < 0) return;
    // Progress never counts more levels than there are buttons; a larger count
    // only comes from an edited store, and would write lines for ages.
    int last = u;
    if (u > count) {
        log().warning("settings store: \"unlocklevels1\" is " + std::to_string(u) + ", past the " +
                      std::to_string(count) + " story levels; every story level is open");
        last = count;
    }
    for (int i = 0; i <= last; ++i) {
        log().info("storymode");
        if (i == u && u < count)
            scene::requireChild(levels[static_cast<std::size_t>(u)]->gameObject(), kHighlight).setActive(true);
    }
}

void StoryLevelSelection::SelectLevel(int levelno) {
    Constants::selectedLevel = levelno;
    world().loadScene("LoadingScene");
}

void StoryLevelSelection::back() {
    GameMode->setActive(true);
    gameObject().setActive(false);
}
