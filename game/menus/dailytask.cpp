/*
 * Fills the label once at start; a store without "day" reads as 0 and counts too.
 */
#include "game/menus/dailytask.h"

#include "engine/core/Registry.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Text.h"

REGISTER_COMPONENT(dailytask, fields(&dailytask::yourdailytask, "yourdailytask"));

void dailytask::onStart() {
    if (cb::SettingsStore::current().getInt("day", 0) != 0) return;
    yourdailytask->text = "kill 4 persons";
}
