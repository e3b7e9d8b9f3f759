/*
 * Finds or creates the facade through Instance; Initialize itself does nothing.
 */
#include "game/services/um_InitializeAds.h"

#include "engine/core/Registry.h"
#include "game/services/um_AdsController.h"

REGISTER_COMPONENT(um_InitializeAds);

void um_InitializeAds::onCreate() { um_AdsController::Instance(world()).Initialize(); }
