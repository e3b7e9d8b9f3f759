/*
 * Registers the component by type alone, with no fields or methods.
 */
#include "game/services/MainMenuAds.h"

#include "engine/core/Registry.h"

REGISTER_COMPONENT(MainMenuAds);
