#pragma once
// The advertising facade: every banner, interstitial and video of the game
// goes through its one instance, which lives for the whole run (it keeps
// itself across scene loads; a second one destroys itself).
//
//   um_AdsController::Instance(world()).ShowInterstitial();
//
// A stored "isAdsPlay" other than 0 turns the show operations into no-ops;
// the facade only ever creates it as 0. Requests are never switched off, so
// the banner asked for at start is still created. Callers expect nothing
// back: their flows go on on their own timers whether an ad shows or not.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace cb {
class BannerView;
class InterstitialAd;
class RewardedVideoAd;
struct Reward;
}  // namespace cb

class um_AdsController : public cb::Component {
public:
    inline static cb::Ref<um_AdsController> _instance;
    inline static std::string outputMessage;  // nothing reads it
    cb::ActionList rewardFunction;  // run when a rewarded video pays

    // The single facade: the one already known, else one found in the loaded
    // scenes, else a copy of the application's "AdsController" resource.
    static um_AdsController& Instance(cb::World& world);

    void onCreate() override;
    void onStart() override;
    void onDestroy() override;

    void ShowInterstitial();
    void ShowVideoThenInterstitial();
    void ShowServiceVideo();
    void ShowBanner();
    void HideBanner();
    void ShowThirdNetwork();
    void ShowRewaredVideo();
    bool isRewaredVideo() const;
    void Initialize();
    void RewaredVideoResult(const cb::Reward& reward);

    // For the debug screen and tests: what the facade holds now.
    const std::shared_ptr<cb::BannerView>& banner() const { return bannerView; }
    const std::shared_ptr<cb::InterstitialAd>& currentInterstitial() const { return interstitial; }
    bool isDuplicate() const { return duplicate; }

private:
    void RequestBanner();
    void RequestInterstitial();
    void RequestRewardedVideo();
    // Whether "isAdsPlay" lets the show operations act.
    bool adsAllowed() const;
    // A "service" event naming the facade operation; `skipped` when the
    // advertising switch turned it into a no-op.
    void note(const char* operation, bool skipped) const;

    std::string BannerID;
    std::string InterstitialID;
    std::string RewardedVideoID;
    std::string VideoServiceID;
    std::string ThirdNetworkID;  // held for the build; nothing is shown from it
    std::shared_ptr<cb::BannerView> bannerView;
    std::shared_ptr<cb::InterstitialAd> interstitial;
    cb::RewardedVideoAd* rewardBasedVideo = nullptr;
    int rewardSubscription = 0;
    bool duplicate = false;
};
