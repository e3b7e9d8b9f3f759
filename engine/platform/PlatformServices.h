#pragma once
// Platform services: what a phone's operating system or an outside service
// would give the game, reached through one system per world.
//
//   auto& platform = PlatformServices::of(world());
//   if (platform.videoAds().isReady())
//       platform.videoAds().show("", [this](ShowResult r) { HandleShowResult(r); }, gameObject().ref());
//   platform.openAddress(rateUsAddress);
//
// HOSTS. The app chooses the host once (setMode): Headless (the default)
// logs shares, addresses and notifications and keeps a clock that starts at
// "dev.clock.start" (default 2026-01-01T00:00:00Z) and runs with the world's
// real time, so runs repeat byte for byte; Desktop copies shared text to the
// clipboard (setClipboardHandler), opens http/https/market addresses with
// xdg-open, prints notifications and uses the system clock. Quit calls the
// app's hook (setQuitHandler) on both.
//
// ANSWERS. Providers answer (an ad loaded, a video's result, a score posted)
// on the main thread in a later frame, from this system's update (frame step
// 6, before late callbacks). Their delays count real (unscaled) time: ads on
// a phone keep arriving while the game is paused. A callback given with an
// owner object is dropped if that object is gone by then.
//
// STAND-IN PROVIDERS. Desktop and headless have no ad network and no game
// service; the stand-ins read, at each call, these settings-store keys (so a
// test or a --pref can make them ready, late or failing):
//
//   dev.ads.bannerReady        int    1      banner loads succeed
//   dev.ads.interstitialReady  int    1      interstitial loads succeed
//   dev.ads.rewardedReady      int    1      rewarded-video loads succeed
//   dev.ads.loadDelay          float  1      seconds from load() to loaded/failed
//   dev.ads.showDuration       float  0.5    seconds an ad is on screen before closed
//   dev.ads.rewardGranted      int    1      a shown rewarded video pays (else only closed)
//   dev.ads.rewardAmount       float  1      the reward's amount
//   dev.ads.rewardType         string "coins"
//   dev.videoAds.ready         int    1      the service has videos to show
//   dev.videoAds.readyDelay    float  1      seconds after initialize() and after each show until ready
//   dev.videoAds.showDuration  float  0.5    seconds from show() to the result
//   dev.videoAds.result        string "finished"   or "skipped" or "failed"
//   dev.leaderboard.signedIn   int    1
//   dev.leaderboard.delay      float  0.5    seconds from reportScore() to the answer
//   dev.leaderboard.result     string "success"    or "failure"
//   dev.clock.start            string the headless clock's start (date-time text)
//
// A value of the wrong kind or out of range gives a warning naming the key,
// and the default is used. Best leaderboard scores are kept in the store
// under "platform.leaderboard.<board>.best" (decimal text, 64-bit).
//
// EVENT LOG. Every operation that acts is written as
// {"type":"service","name":N,"op":O,...arguments}; so are the providers'
// answers. Queries (isLoaded, isReady, isInitialized, isSignedIn) are not
// written: some run every frame.
//
//   ads            create, load, show (shown), hide, destroy; answers loaded,
//                  failed (error), rewarded (amount, rewardType), closed —
//                  each with "ad": "banner", "interstitial" or "rewardedVideo"
//   videoAds       initialize (gameId, testMode), show (placement, callback,
//                  shown); answer result (placement, result)
//   leaderboard    reportScore (board, score); answer reportResult (success)
//   rewardTimer    start (period, remaining, lastClaim), claim (at), reset,
//                  setCanClaim (value), canClaim
//   notifications  send (id, delay, title, message, iconColor, iconKind, due),
//                  cancel (id, found)
//   share          startActivity (action, type, extras, chooser?)
//   url            open (address, opened, refused?)
//   app            quit
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/Ads.h"
#include "engine/platform/DateTime.h"
#include "engine/platform/Intent.h"
#include "engine/platform/Leaderboard.h"

namespace cb {

class RewardTimer;
class PlatformServices;

enum class PlatformMode { Headless, Desktop };

struct ScheduledNotification {
    int id = 0;
    double delaySeconds = 0;
    DateTime due;  // on the platform clock
    std::string title, message;
    Color iconColor;
    std::string iconKind;  // the small icon; the large one is the app's icon
};

// Local notifications: shown by the phone after a delay, even if the game is
// closed by then.
class Notifications {
public:
    explicit Notifications(PlatformServices& services) : services_(services) {}
    // Returns the notification's id (1, 2, ...). A negative delay counts as 0.
    int send(double delaySeconds, const std::string& title, const std::string& message, Color iconColor,
             const std::string& iconKind);
    // False when no notification with that id is scheduled.
    bool cancel(int id);
    const std::vector<ScheduledNotification>& scheduled() const { return scheduled_; }

private:
    PlatformServices& services_;
    std::vector<ScheduledNotification> scheduled_;
    int lastId_ = 0;
};

class PlatformServices : public System {
public:
    explicit PlatformServices(World& world);
    ~PlatformServices() override;
    static PlatformServices& of(World& world) { return world.systemOrAdd<PlatformServices>(); }

    int order() const override { return 60; }
    void update(double dt) override;

    // --- set up by the app --------------------------------------------------
    void setMode(PlatformMode mode) { mode_ = mode; }
    PlatformMode mode() const { return mode_; }
    void setClipboardHandler(std::function<void(const std::string&)> fn) { clipboard_ = std::move(fn); }
    void setQuitHandler(std::function<void()> fn) { quit_ = std::move(fn); }
    // How the free-look camera reads its axes ("CameraX", "CameraY"); 0 unset.
    void setAxisReader(std::function<float(const std::string&)> fn) { axisReader_ = std::move(fn); }
    // Replaces the host's clock (tests travel in time with it).
    void setClock(std::function<DateTime()> fn) { clock_ = std::move(fn); }
    // How the desktop host starts a program (launchDetached by default).
    using Launcher = std::function<bool(const std::vector<std::string>& argv, std::string& error)>;
    void setLauncher(Launcher fn) { launcher_ = std::move(fn); }
    // A phone build brings the real providers.
    void setMobileAds(std::unique_ptr<MobileAds> ads);
    void setVideoAds(std::unique_ptr<VideoAds> ads);
    void setLeaderboard(std::unique_ptr<Leaderboard> board);

    // --- used by the game -------------------------------------------------------
    MobileAds& ads() { return *ads_; }
    VideoAds& videoAds() { return *videoAds_; }
    Leaderboard& leaderboard() { return *leaderboard_; }
    Notifications& notifications() { return notifications_; }
    Activity& currentActivity() { return activity_; }
    // Opens an http, https or market address in the browser or store. Any
    // other address is refused with a warning; false when refused or failed.
    bool openAddress(const std::string& address);
    void quit();
    // Whether the game runs inside a development editor: never here.
    bool isDevelopmentEditor() const { return false; }
    float axis(const std::string& name) const { return axisReader_ ? axisReader_(name) : 0.0f; }
    DateTime now() const;
    // The reward timer created last that is still alive, or null.
    RewardTimer* rewardTimer() const;

    // --- for providers and the host ---------------------------------------------
    World& world() const { return world_; }
    double realTime() const { return world_.time().unscaledTime(); }
    // Runs fn in the first later frame at least realSeconds of real time from
    // now; skipped if owner was given and is gone. `what` names it in errors.
    void later(double realSeconds, std::string what, std::function<void()> fn, Ref<GameObject> owner = {});
    std::size_t pendingAnswers() const { return queue_.size(); }
    // A "service" event line with name and op; add arguments, then write().
    JsonLine record(std::string_view name, std::string_view op) const;
    void write(const JsonLine& line) const;
    bool recording() const { return world_.events().enabled(); }
    void copyToClipboard(const std::string& text);
    void registerRewardTimer(RewardTimer& timer);
    void unregisterRewardTimer(RewardTimer& timer);

private:
    struct Pending {
        double due;
        std::uint64_t frame;  // requested in this frame: delivered in a later one
        std::string what;
        std::function<void()> fn;
        Ref<GameObject> owner;
        bool owned;
    };
    void reapChildren();

    World& world_;
    PlatformMode mode_ = PlatformMode::Headless;
    std::unique_ptr<MobileAds> ads_;
    std::unique_ptr<VideoAds> videoAds_;
    std::unique_ptr<Leaderboard> leaderboard_;
    Notifications notifications_{*this};
    Activity activity_{*this};
    std::function<void(const std::string&)> clipboard_;
    std::function<void()> quit_;
    std::function<float(const std::string&)> axisReader_;
    std::function<DateTime()> clock_;
    Launcher launcher_;
    mutable std::optional<DateTime> headlessStart_;
    std::vector<Pending> queue_;
    std::vector<Ref<RewardTimer>> timers_;
    std::vector<int> children_;  // launched programs not yet reaped
};

// Whether an address may be opened: http://, https:// or market:// with a
// non-empty rest, printable ASCII only, no spaces and none of the shell's
// special characters (` $ ; | & < > ' " \ ( ) { }). Reason says why not.
bool isOpenableAddress(std::string_view address, std::string* reason = nullptr);

// Starts a program with these arguments (argv[0] looked up in PATH), never
// through a shell, and does not wait for it. False and error on failure.
// The caller reaps it with reapLaunched().
bool launchDetached(const std::vector<std::string>& argv, std::string& error, int* pid = nullptr);
// Collects programs that have ended; returns the ids still running.
std::vector<int> reapLaunched(std::vector<int> pids);

}  // namespace cb
