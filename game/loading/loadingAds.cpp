/*
 * Passes the component's start on to the um_AdsController of its world.
 */
#include "game/loading/loadingAds.h"

#include "engine/core/Registry.h"
#include "game/services/um_AdsController.h"

REGISTER_COMPONENT(loadingAds);

void loadingAds::onStart() { um_AdsController::Instance(world()).ShowInterstitial(); }
