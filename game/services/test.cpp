/*
 * Passes scene button presses on to the advertising facade, by the method names registered here.
 * No handler keeps state: the facade is looked up again at each press, so the first press may be
 * what creates it from its resource.
 */
#include "game/services/test.h"

#include "engine/core/Registry.h"
#include "game/services/um_AdsController.h"

REGISTER_COMPONENT(test, methods(&test::OnClickbanner, "OnClickbanner", &test::OnClickShowInter, "OnClickShowInter",
                                 &test::hid, "hid", &test::OnClickThirdNetwork, "OnClickThirdNetwork",
                                 &test::OnClickServiceVideo, "OnClickServiceVideo"));

void test::OnClickbanner() { um_AdsController::Instance(world()).ShowBanner(); }
void test::OnClickShowInter() { um_AdsController::Instance(world()).ShowInterstitial(); }
void test::hid() { um_AdsController::Instance(world()).HideBanner(); }
void test::OnClickThirdNetwork() { um_AdsController::Instance(world()).ShowThirdNetwork(); }
void test::OnClickServiceVideo() { um_AdsController::Instance(world()).ShowServiceVideo(); }
