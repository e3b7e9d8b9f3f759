/*
 * Keeps one facade per world, with a banner, an interstitial and the platform's shared rewarded
 * video requested ahead of their use. Instance finds or makes the facade; onCreate claims the
 * static reference and reads the ad ids, which onStart then needs for the first requests. Apart
 * from the rewarded video, the operations read the stored switch, record themselves and only then
 * act. Rewards come back through the subscription made in onStart and run rewardFunction.
 */
#include "game/services/um_AdsController.h"

#include "engine/core/BuildSettings.h"
#include "engine/core/ContentNeeds.h"
#include "engine/core/World.h"
#include "engine/platform/PlatformServices.h"
#include "engine/store/SettingsStore.h"

CB_CONTENT_NEEDS_RESOURCE("AdsController");

REGISTER_COMPONENT(um_AdsController, fields(&um_AdsController::rewardFunction, "rewardFunction"),
                   methods(&um_AdsController::ShowInterstitial, "ShowInterstitial",
                           &um_AdsController::ShowVideoThenInterstitial, "ShowVideoThenInterstitial",
                           &um_AdsController::ShowServiceVideo, "ShowServiceVideo", &um_AdsController::ShowBanner,
                           "ShowBanner", &um_AdsController::HideBanner, "HideBanner",
                           &um_AdsController::ShowThirdNetwork, "ShowThirdNetwork",
                           &um_AdsController::ShowRewaredVideo, "ShowRewaredVideo", &um_AdsController::Initialize,
                           "Initialize"));

REGISTER_BUILD_SETTING("ads.bannerId", "the mobile-ads banner ad unit id");
REGISTER_BUILD_SETTING("ads.interstitialId", "the mobile-ads interstitial ad unit id");
REGISTER_BUILD_SETTING("ads.rewardedVideoId", "the mobile-ads rewarded-video ad unit id");
REGISTER_BUILD_SETTING("ads.videoServiceGameId", "the video-ads service's game id");
REGISTER_BUILD_SETTING("ads.thirdNetworkId", "the third ad network's publisher id");

namespace {

constexpr const char* kTemplate = "AdsController";

cb::PlatformServices& platform(cb::World& world) { return cb::PlatformServices::of(world); }

}  // namespace

// --- the one instance -----------------------------------------------------------

um_AdsController& um_AdsController::Instance(cb::World& world) {
    // The reference is static and can outlast a world, so the world is compared too: a second
    // world in the same process must not be handed the first one's facade.
    if (um_AdsController* known = _instance.get(); known && _instance.world() == &world) return *known;
    _instance.reset();
    // A facade that has marked itself a duplicate has asked for its own destruction, so it is
    // passed over even if the search still finds it.
    for (um_AdsController* found : world.findObjectsOfType<um_AdsController>())
        if (!found->duplicate) {
            _instance = found->selfRef<um_AdsController>();
            return *found;
        }
    cb::TemplateRef made = world.resourceTemplate(kTemplate);
    if (!made)
        throw cb::MissingReference(std::string("the application's resources have no \"") + kTemplate +
                                   "\" template: there is no advertising facade");
    cb::GameObject* object = world.instantiate(made);
    um_AdsController* facade = object ? object->getComponent<um_AdsController>() : nullptr;
    if (!facade)
        throw cb::MissingReference(std::string("the \"") + kTemplate + "\" resource holds no um_AdsController");
    // Set here as well as in onCreate, so the next call finds this facade whether or not
    // instantiate has already run onCreate.
    _instance = facade->selfRef<um_AdsController>();
    return *facade;
}

void um_AdsController::onCreate() {
    // Instance may have stored this very object before its onCreate ran, so a set reference alone
    // does not make it a duplicate; it must name another object.
    if (_instance && _instance.get() != this) {
        // A facade placed in a later scene: the first one stays the only one.
        duplicate = true;
        world().destroy(gameObject());
        return;
    }
    _instance = selfRef<um_AdsController>();
    world().keepAcrossLoads(gameObject());
    const cb::BuildSettings& build = cb::BuildSettings::of(world());
    BannerID = build.text("ads.bannerId");
    InterstitialID = build.text("ads.interstitialId");
    RewardedVideoID = build.text("ads.rewardedVideoId");
    VideoServiceID = build.text("ads.videoServiceGameId");
    ThirdNetworkID = build.text("ads.thirdNetworkId");
}

void um_AdsController::onStart() {
    // A duplicate has read no ids. Should it still be started before it is gone, it must not
    // request ads or add a second reward handler.
    if (duplicate) return;
    cb::PlatformServices& services = platform(world());
    rewardBasedVideo = &services.ads().rewardedVideo();
    // Subscribed before the first video is requested, so no reward can arrive unheard. The number
    // returned is what onDestroy needs to unsubscribe.
    rewardSubscription = rewardBasedVideo->rewarded.subscribe(
        [this](const cb::Reward& reward) { RewaredVideoResult(reward); }, gameObject().ref());
    RequestBanner();
    RequestInterstitial();
    RequestRewardedVideo();
    cb::VideoAds& videos = services.videoAds();
    if (!videos.isInitialized()) videos.initialize(VideoServiceID, false);
    cb::SettingsStore& store = cb::SettingsStore::current();
    // Only a missing key is written, so a stored choice survives. 0 is the value adsAllowed takes
    // as ads on.
    if (!store.hasKey("isAdsPlay")) store.setInt("isAdsPlay", 0);
}

void um_AdsController::onDestroy() {
    // The pointer is still null when onStart never ran or returned early for a duplicate, and then
    // there is no subscription to remove. Otherwise the handler has to go, because it captured
    // this object.
    if (rewardBasedVideo) rewardBasedVideo->rewarded.unsubscribe(rewardSubscription);
    rewardBasedVideo = nullptr;
    // Only the facade that the reference names may clear it; a duplicate being destroyed leaves
    // the first one known.
    if (_instance.rawUnchecked() == this) _instance.reset();
}

// --- requests (never switched off) ----------------------------------------------------

void um_AdsController::RequestBanner() {
    // The old view is ended explicitly, since banner() hands out the shared pointer and dropping
    // our own copy would not end a view someone else still holds.
    if (bannerView) bannerView->destroy();
    bannerView = platform(world()).ads().createBanner(BannerID, cb::AdSize::Banner, cb::AdPosition::TopLeft);
    bannerView->load(cb::AdRequest{});
}

void um_AdsController::RequestInterstitial() {
    if (interstitial) interstitial->destroy();
    interstitial = platform(world()).ads().createInterstitial(InterstitialID);
    interstitial->load(cb::AdRequest{});
}

// Unlike the banner and the interstitial, the rewarded video is one shared object that is loaded
// again, not replaced, so the subscription from onStart stays valid.
void um_AdsController::RequestRewardedVideo() {
    platform(world()).ads().rewardedVideo().load(cb::AdRequest{}, RewardedVideoID);
}

// --- shows ----------------------------------------------------------------------------------

bool um_AdsController::adsAllowed() const { return cb::SettingsStore::current().getInt("isAdsPlay", 0) == 0; }

// Does nothing unless the platform is recording. A line without "skipped" means only that the
// switch let the operation go on, not that an ad was shown.
void um_AdsController::note(const char* operation, bool skipped) const {
    cb::PlatformServices& services = platform(world());
    if (!services.recording()) return;
    cb::JsonLine line = services.record("adsController", operation);
    if (skipped) line.add("skipped", "isAdsPlay");
    services.write(line);
}

void um_AdsController::ShowInterstitial() {
    // Read once, so the recorded line and the decision below cannot disagree.
    const bool allowed = adsAllowed();
    note("ShowInterstitial", !allowed);
    if (!allowed) return;
    if (interstitial && interstitial->isLoaded()) interstitial->show();
    // Asked for whether or not one was shown, so an interstitial that had not loaded gets another
    // try with each call.
    RequestInterstitial();
}

// Shows at most one ad for each call: a ready service video returns early and leaves the loaded
// interstitial for later.
void um_AdsController::ShowVideoThenInterstitial() {
    const bool allowed = adsAllowed();
    note("ShowVideoThenInterstitial", !allowed);
    if (!allowed) return;
    cb::VideoAds& videos = platform(world()).videoAds();
    if (videos.isReady()) {
        videos.show();
        return;
    }
    if (interstitial && interstitial->isLoaded()) interstitial->show();
    RequestInterstitial();
}

void um_AdsController::ShowServiceVideo() {
    const bool allowed = adsAllowed();
    note("ShowServiceVideo", !allowed);
    if (!allowed) return;
    cb::VideoAds& videos = platform(world()).videoAds();
    // With no video ready the call ends here; there is no fallback to an interstitial.
    if (videos.isReady()) videos.show();
}

void um_AdsController::ShowBanner() {
    const bool allowed = adsAllowed();
    note("ShowBanner", !allowed);
    // HideBanner destroys the view, so showing means building and loading a new one.
    if (allowed) RequestBanner();
}

void um_AdsController::HideBanner() {
    const bool allowed = adsAllowed();
    note("HideBanner", !allowed);
    if (!allowed || !bannerView) return;
    bannerView->destroy();
    // Emptied after the destroy, so a second hide returns early and the next RequestBanner does
    // not destroy the same view again.
    bannerView.reset();
}

void um_AdsController::ShowThirdNetwork() {
    // The third network only has its id in this build: there is nothing to show.
    note("ShowThirdNetwork", !adsAllowed());
}

void um_AdsController::ShowRewaredVideo() {
    // The switch is not consulted here, so this video plays even when "isAdsPlay" is 1, and the
    // line is recorded as not skipped.
    note("ShowRewaredVideo", false);
    cb::RewardedVideoAd& video = platform(world()).ads().rewardedVideo();
    if (video.isLoaded()) {
        video.show();
        RequestRewardedVideo();
        return;
    }
    // Asking for the video again here as well: with only the interstitial
    // asked for, a video that once failed to load would never be offered again.
    RequestInterstitial();
    RequestRewardedVideo();
}

// Asks the platform directly instead of through rewardBasedVideo, which is null until onStart, so
// it can answer before then.
bool um_AdsController::isRewaredVideo() const { return platform(world()).ads().rewardedVideo().isLoaded(); }

// Empty on purpose of its callers' needs: reaching it goes through Instance, and that has already
// found or created the facade.
void um_AdsController::Initialize() {}

// Runs the list held when the reward arrives, so whoever shows the video must set rewardFunction
// beforehand. The reward's own content is not used.
void um_AdsController::RewaredVideoResult(const cb::Reward&) { world().call(rewardFunction); }
