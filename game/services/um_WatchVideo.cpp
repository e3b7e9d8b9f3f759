/*
 * Polls both video sources on update, remembers which one had a video, and plays from that one on
 * a press. The reward takes one of two paths: the service reports to HandleShowResult, while the
 * facade's video pays through the facade's rewardFunction.
 */
#include "game/services/um_WatchVideo.h"

#include "engine/core/World.h"
#include "engine/platform/PlatformServices.h"
#include "engine/ui/Button.h"
#include "game/services/um_AdsController.h"

REGISTER_COMPONENT(um_WatchVideo,
                   fields(&um_WatchVideo::WatchVideoButton, "WatchVideoButton", &um_WatchVideo::RewadFunction,
                          "RewadFunction"),
                   methods(&um_WatchVideo::ShowWatchVideo, "ShowWatchVideo"));

void um_WatchVideo::onStart() {
    // Wired by the names registered above, so a rename there must be made here too.
    WatchVideoButton->onClick.push_back(cb::MethodCall{gameObject().ref(), "um_WatchVideo", "ShowWatchVideo", {}});
}

void um_WatchVideo::onUpdate() {
    // The service is asked first, so it wins when both have a video.
    if (cb::PlatformServices::of(world()).videoAds().isReady()) {
        isSdkVideo = false;
        isReady = true;
    } else if (um_AdsController::Instance(world()).isRewaredVideo()) {
        isSdkVideo = true;
        isReady = true;
    }
}

void um_WatchVideo::ShowWatchVideo() {
    if (isSdkVideo && isReady) {
        um_AdsController& facade = um_AdsController::Instance(world());
        // Handed over before the show, because the facade runs whatever list it holds when the
        // reward arrives.
        facade.rewardFunction = RewadFunction;
        facade.ShowRewaredVideo();
        isSdkVideo = false;
        isReady = false;
    } else if (isReady) {
        cb::PlatformServices::of(world()).videoAds().show(
            "", [this](cb::ShowResult r) { HandleShowResult(r); }, gameObject().ref());
        // Cleared so that another press does nothing until onUpdate sees a video again.
        isReady = false;
    }
}

void um_WatchVideo::HandleShowResult(cb::ShowResult result) {
    switch (result) {
        case cb::ShowResult::Failed: log().error("The ad failed to be shown."); break;
        case cb::ShowResult::Skipped: log().info("The ad was skipped before reaching the end."); break;
        case cb::ShowResult::Finished: world().call(RewadFunction); break;
    }
}
