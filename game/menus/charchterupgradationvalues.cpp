/*
 * Makes one hero's upgrade range available as a component whose start and maximum are registered
 * by name.
 */
#include "game/menus/charchterupgradationvalues.h"

#include "engine/core/Registry.h"

REGISTER_COMPONENT(charchterupgradationvalues,
                   fields(&charchterupgradationvalues::StartUpgradeValue, "StartUpgradeValue",
                          &charchterupgradationvalues::MaxUpgradeValue, "MaxUpgradeValue"));
