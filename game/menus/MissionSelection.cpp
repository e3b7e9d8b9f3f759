/*
 * Reads the stored mission count once and opens that many entries from the front of the list.
 */
#include "game/menus/MissionSelection.h"

#include <string>

#include "engine/core/Registry.h"
#include "engine/ui/Button.h"
#include "game/level/SceneSearch.h"
#include "game/state/GameData.h"

REGISTER_COMPONENT(MissionSelection, fields(&MissionSelection::levelsContent, "levelsContent"));

void MissionSelection::onCreate() {
    int m = GameData::GetCurrentMission();
    log().error("Mission: " + std::to_string(m));
    MissionOpen = m;
    // A count of 2 opens indexes 0 and 1, and a count of 0 opens none. Entries are only opened
    // here, never locked again.
    for (int i = 0; i < MissionOpen; ++i) {
        // A stored count past the list (a hand-edited store) ends here, naming the list.
        cb::GameObject& mission = *scene::entry(levelsContent, i, "MissionSelection.levelsContent");
        scene::require<cb::Button>(mission, "Button").interactable = true;
        scene::requireChild(mission, 0).setActive(false);
    }
}
