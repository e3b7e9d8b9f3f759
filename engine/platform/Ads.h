#pragma once
// The advertising providers as the game sees them: a mobile-ads SDK that
// serves banners, interstitials (full-screen ads) and rewarded videos by ad
// unit id, and a video-ads service that shows skippable videos and reports
// whether one was finished, skipped or failed.
//
// Every answer (loaded, failed, closed, rewarded, a video's result) arrives
// on the main thread in a later frame; see PlatformServices.h for when, and
// for the settings that make the stand-in providers ready, late or failing.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Ref.h"
#include "engine/platform/Signal.h"

namespace cb {

// A plain ad request: this game asks for no targeting and no test devices.
struct AdRequest {};

enum class AdSize { Banner };  // the standard 320×50 banner
enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };
std::string_view adPositionName(AdPosition p);

class BannerView {
public:
    virtual ~BannerView() = default;
    virtual void load(const AdRequest& request) = 0;  // shows itself once loaded, unless hidden
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void destroy() = 0;  // afterwards it neither shows nor reports anything
    virtual bool isLoaded() const = 0;
    virtual bool isVisible() const = 0;  // loaded, not hidden, not destroyed
    virtual const std::string& adUnitId() const = 0;
    virtual AdPosition position() const = 0;

    Signal<> loaded;
    Signal<const std::string&> failedToLoad;
};

class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void load(const AdRequest& request) = 0;
    virtual bool isLoaded() const = 0;
    // Does nothing unless loaded; an ad shows once and must be loaded again.
    virtual void show() = 0;
    virtual void destroy() = 0;
    virtual const std::string& adUnitId() const = 0;

    Signal<> loaded;
    Signal<const std::string&> failedToLoad;
    Signal<> closed;
};

struct Reward {
    double amount = 0;
    std::string type;
};

// The SDK's single rewarded-video object.
class RewardedVideoAd {
public:
    virtual ~RewardedVideoAd() = default;
    virtual void load(const AdRequest& request, const std::string& adUnitId) = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;  // nothing unless loaded; then it must be loaded again

    Signal<> loaded;
    Signal<const std::string&> failedToLoad;
    Signal<const Reward&> rewarded;  // before closed, when the viewer earned it
    Signal<> closed;
};

class MobileAds {
public:
    virtual ~MobileAds() = default;
    virtual std::shared_ptr<BannerView> createBanner(const std::string& adUnitId, AdSize size, AdPosition position) = 0;
    virtual std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) = 0;
    virtual RewardedVideoAd& rewardedVideo() = 0;
};

enum class ShowResult { Failed, Skipped, Finished };
std::string_view showResultName(ShowResult r);

class VideoAds {
public:
    using ResultCallback = std::function<void(ShowResult)>;
    virtual ~VideoAds() = default;
    virtual bool isInitialized() const = 0;
    virtual void initialize(const std::string& gameId, bool testMode) = 0;
    // The empty placement is the service's default placement.
    virtual bool isReady(const std::string& placement = "") const = 0;
    virtual void show(const std::string& placement = "") = 0;
    // The result comes in a later frame (Failed, in the next frame, when no
    // video was ready). With an owner, it is dropped if the owner is gone.
    virtual void show(const std::string& placement, ResultCallback onResult, Ref<GameObject> owner = {}) = 0;
};

}  // namespace cb
