/*
 * Stores the chosen mode number before leaving the screen, so that the choice is in place for
 * whatever opens next. Free roam loads a scene at once, while the other two modes swap this screen
 * for another.
 */
#include "game/menus/MdoeSelection.h"

#include "engine/core/ContentNeeds.h"
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/store/SettingsStore.h"

CB_CONTENT_NEEDS_SCENE("LoadingScene");

REGISTER_COMPONENT(MdoeSelection,
                   fields(&MdoeSelection::MissionSelection, "MissionSelection", &MdoeSelection::StorySelection,
                          "StorySelection", &MdoeSelection::ChrachterSelection, "ChrachterSelection"),
                   methods(&MdoeSelection::freeMdoe, "freeMdoe", &MdoeSelection::MissionMode, "MissionMode",
                           &MdoeSelection::StoryMode, "StoryMode", &MdoeSelection::Back, "Back"));

namespace {
void storeMode(int mode) { cb::SettingsStore::current().setInt("Mode", mode); }
}  // namespace

void MdoeSelection::freeMdoe() {
    storeMode(1);
    world().loadScene("LoadingScene");
}

void MdoeSelection::MissionMode() {
    storeMode(2);
    MissionSelection->setActive(true);
    gameObject().setActive(false);
}

void MdoeSelection::StoryMode() {
    storeMode(3);
    StorySelection->setActive(true);
    gameObject().setActive(false);
}

// Writes nothing to the store, so "Mode" keeps the last choice until another one is made.
void MdoeSelection::Back() {
    ChrachterSelection->setActive(true);
    gameObject().setActive(false);
}
