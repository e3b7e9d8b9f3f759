/*
 * Simulates ads, a video service and a leaderboard from developer settings. An operation writes
 * its event line, reads the settings it needs and queues its answer through
 * PlatformServices::later(), so listeners and callbacks run in a later frame and not inside the
 * call that caused them. An answer's outcome and delay are fixed when it is queued. Because the
 * queue can outlive an ad or a provider, each queued answer holds a weak pointer and checks it
 * before touching the object.
 */
#include "engine/platform/StandIns.h"

#include <charconv>
#include <cmath>

#include "engine/platform/PlatformServices.h"
#include "engine/store/SettingsStore.h"

namespace cb {

// --- DevSettings ------------------------------------------------------------------

namespace {

// The index tests in this code rely on the order of StoreValue's alternatives: 0 is int, 1 is
// float, 2 is string.
std::string shown(const StoreValue& v) {
    return v.index() == 2 ? JsonLine::quote(std::get<std::string>(v)) : valueText(v);
}

// A default Ref has no world, which means that no owner was given, and that does not count as
// gone. Only a Ref that once named an object can be.
bool ownerGone(const Ref<GameObject>& owner) { return owner.world() != nullptr && !owner; }

}  // namespace

void DevSettings::warn(std::string_view key, const std::string& found, std::string_view expected,
                       const std::string& def) const {
    services_.world().log().warning("setting \"" + std::string(key) + "\" holds " + found + ", " +
                                    std::string(expected) + " is expected; " + def + " is used");
}

// Any int other than 0 counts as true. A float or a string is not converted; it gives the warning
// and the default.
bool DevSettings::flag(std::string_view key, bool def) const {
    auto v = SettingsStore::current().get(key);
    if (!v) return def;
    if (v->index() == 0) return std::get<int>(*v) != 0;
    warn(key, shown(*v), "an int (0 or 1)", def ? "1" : "0");
    return def;
}

double DevSettings::number(std::string_view key, double def) const {
    auto v = SettingsStore::current().get(key);
    if (!v) return def;
    // A string becomes NAN here, so the one isfinite test below refuses wrong kinds along with
    // stored infinities and NaN.
    double d = v->index() == 0 ? std::get<int>(*v) : v->index() == 1 ? std::get<float>(*v) : NAN;
    if (std::isfinite(d)) return d;
    warn(key, shown(*v), "a number", JsonLine::number(def));
    return def;
}

double DevSettings::seconds(std::string_view key, double def) const {
    auto v = SettingsStore::current().get(key);
    if (!v) return def;
    double d = v->index() == 0 ? std::get<int>(*v) : v->index() == 1 ? std::get<float>(*v) : NAN;
    // Zero is allowed: the answer then comes as soon as later() permits, which is still a later
    // frame. A value of -1 gives the warning and the default.
    if (std::isfinite(d) && d >= 0) return d;
    warn(key, shown(*v), "a number of seconds (0 or more)", JsonLine::number(def));
    return def;
}

std::string DevSettings::text(std::string_view key, std::string_view def) const {
    auto v = SettingsStore::current().get(key);
    if (!v) return std::string(def);
    if (v->index() == 2) return std::get<std::string>(*v);
    warn(key, shown(*v), "a string", JsonLine::quote(def));
    return std::string(def);
}

// The match is exact, so "Finished" is refused where "finished" is allowed. A value of the wrong
// kind has already been warned about in text(), which then returns def; def should be among the
// allowed words, or a second warning follows.
std::string DevSettings::choice(std::string_view key, std::string_view def,
                                const std::vector<std::string_view>& allowed) const {
    std::string t = text(key, def);
    for (auto a : allowed)
        if (t == a) return t;
    std::string list;
    for (auto a : allowed) list += (list.empty() ? "" : " or ") + JsonLine::quote(a);
    warn(key, JsonLine::quote(t), list, JsonLine::quote(def));
    return std::string(def);
}

// --- mobile ads -------------------------------------------------------------------

std::string_view adPositionName(AdPosition p) {
    switch (p) {
        case AdPosition::Top: return "top";
        case AdPosition::Bottom: return "bottom";
        case AdPosition::TopLeft: return "topLeft";
        case AdPosition::TopRight: return "topRight";
        case AdPosition::BottomLeft: return "bottomLeft";
        case AdPosition::BottomRight: return "bottomRight";
        case AdPosition::Center: return "center";
    }
    // Reached only by a value outside the enum.
    return "top";
}

std::string_view showResultName(ShowResult r) {
    switch (r) {
        case ShowResult::Failed: return "failed";
        case ShowResult::Skipped: return "skipped";
        case ShowResult::Finished: return "finished";
    }
    return "failed";
}

namespace {

constexpr const char* kNoFill = "no fill";
constexpr const char* kNoUnitId = "empty ad unit id";

JsonLine adLine(PlatformServices& s, std::string_view op, std::string_view ad) {
    return s.record("ads", op).add("ad", ad);
}

// Schedules the answer to a load: `ready` says whether the network fills it.
// The answer is dropped when the ad went away or was loaded again meanwhile.
template <class Ad>
void answerLoad(PlatformServices& s, const std::shared_ptr<Ad>& ad, std::string_view kind, bool ready) {
    DevSettings dev(s);
    // Each load takes a new number and its answer remembers it. With loads at 0 and 0.3 seconds
    // and a delay of 1, the answer at 1 second carries 1, finds 2 and returns; only the one at 1.3
    // seconds is heard.
    const int token = ++ad->token;
    // An empty unit id fails even when the setting says ready, and its error is reported in
    // preference to "no fill".
    const bool ok = ready && !ad->unitId.empty();
    const std::string error = ad->unitId.empty() ? kNoUnitId : kNoFill;
    // Weak, so a queued answer does not keep alive an ad that its users have let go.
    std::weak_ptr<Ad> weak = ad;
    std::string what(kind);
    s.later(dev.seconds("dev.ads.loadDelay", 1.0), what + " load", [&s, weak, token, ok, error, what] {
        auto self = weak.lock();
        if (!self || self->destroyed || self->token != token) return;
        if (ok) {
            // Set before the listeners run, so one of them can call show() straight away.
            self->isLoadedNow = true;
            s.write(adLine(s, "loaded", what).add("adUnitId", self->unitId));
            self->loaded.emit();
        } else {
            s.write(adLine(s, "failed", what).add("adUnitId", self->unitId).add("error", error));
            self->failedToLoad.emit(error);
        }
    });
}

// Must be owned by a shared_ptr, as createBanner() arranges, because load() calls
// shared_from_this().
class StandInBanner : public BannerView, public std::enable_shared_from_this<StandInBanner> {
public:
    StandInBanner(PlatformServices& s, std::string id, AdPosition p) : s_(s), unitId(std::move(id)), position_(p) {}
    void load(const AdRequest&) override {
        s_.write(adLine(s_, "load", "banner").add("adUnitId", unitId));
        if (destroyed) return;
        // A reload drops the loaded state until its answer comes, so a visible banner stops being
        // visible meanwhile, and stays so if the load fails.
        isLoadedNow = false;
        answerLoad(s_, shared_from_this(), "banner", DevSettings(s_).flag("dev.ads.bannerReady", true));
    }
    void show() override {
        s_.write(adLine(s_, "show", "banner"));
        hidden_ = false;
    }
    void hide() override {
        s_.write(adLine(s_, "hide", "banner"));
        hidden_ = true;
    }
    void destroy() override {
        s_.write(adLine(s_, "destroy", "banner"));
        // The caller may still hold the shared_ptr, so the weak pointer alone would not stop a
        // pending load; this flag makes answerLoad() drop it.
        destroyed = true;
        isLoadedNow = false;
    }
    bool isLoaded() const override { return isLoadedNow; }
    // hidden_ starts false, so a banner becomes visible when its load succeeds, without a call to
    // show(). Loading leaves hidden_ alone, so hide() during a load still holds afterwards.
    bool isVisible() const override { return isLoadedNow && !hidden_ && !destroyed; }
    const std::string& adUnitId() const override { return unitId; }
    AdPosition position() const override { return position_; }

    PlatformServices& s_;
    std::string unitId;
    AdPosition position_;
    bool hidden_ = false, destroyed = false, isLoadedNow = false;
    int token = 0;
};

class StandInInterstitial : public InterstitialAd, public std::enable_shared_from_this<StandInInterstitial> {
public:
    StandInInterstitial(PlatformServices& s, std::string id) : s_(s), unitId(std::move(id)) {}
    void load(const AdRequest&) override {
        s_.write(adLine(s_, "load", "interstitial").add("adUnitId", unitId));
        if (destroyed) return;
        isLoadedNow = false;
        answerLoad(s_, shared_from_this(), "interstitial", DevSettings(s_).flag("dev.ads.interstitialReady", true));
    }
    bool isLoaded() const override { return isLoadedNow; }
    void show() override {
        const bool showing = isLoadedNow && !destroyed;
        s_.write(adLine(s_, "show", "interstitial").add("adUnitId", unitId).add("shown", showing));
        if (!showing) return;
        // One load serves one show; a second show() is logged with shown false until another load
        // succeeds.
        isLoadedNow = false;
        std::weak_ptr<StandInInterstitial> weak = shared_from_this();
        PlatformServices& s = s_;
        s_.later(DevSettings(s_).seconds("dev.ads.showDuration", 0.5), "interstitial closed", [&s, weak] {
            auto self = weak.lock();
            // Destroying the ad while it is on screen also drops its closed event.
            if (!self || self->destroyed) return;
            s.write(adLine(s, "closed", "interstitial").add("adUnitId", self->unitId));
            self->closed.emit();
        });
    }
    void destroy() override {
        s_.write(adLine(s_, "destroy", "interstitial").add("adUnitId", unitId));
        destroyed = true;
        isLoadedNow = false;
    }
    const std::string& adUnitId() const override { return unitId; }

    PlatformServices& s_;
    std::string unitId;
    bool destroyed = false, isLoadedNow = false;
    int token = 0;
};

// A single object serves every rewarded video, so the unit id comes with each load and replaces
// the previous one.
class StandInRewarded : public RewardedVideoAd, public std::enable_shared_from_this<StandInRewarded> {
public:
    explicit StandInRewarded(PlatformServices& s) : s_(s) {}
    void load(const AdRequest&, const std::string& id) override {
        s_.write(adLine(s_, "load", "rewardedVideo").add("adUnitId", id));
        unitId = id;
        isLoadedNow = false;
        answerLoad(s_, shared_from_this(), "rewardedVideo", DevSettings(s_).flag("dev.ads.rewardedReady", true));
    }
    bool isLoaded() const override { return isLoadedNow; }
    void show() override {
        s_.write(adLine(s_, "show", "rewardedVideo").add("adUnitId", unitId).add("shown", isLoadedNow));
        if (!isLoadedNow) return;
        isLoadedNow = false;
        DevSettings dev(s_);
        // The payment and the reward are read when the video starts; changing the settings while
        // it plays does not affect this answer.
        const bool pays = dev.flag("dev.ads.rewardGranted", true);
        const Reward reward{dev.number("dev.ads.rewardAmount", 1), dev.text("dev.ads.rewardType", "coins")};
        std::weak_ptr<StandInRewarded> weak = shared_from_this();
        PlatformServices& s = s_;
        s_.later(dev.seconds("dev.ads.showDuration", 0.5), "rewarded video closed", [&s, weak, pays, reward] {
            auto self = weak.lock();
            if (!self) return;
            // The reward comes before closed, so a listener to closed already knows whether this
            // video paid. self keeps the ad alive through both.
            if (pays) {
                s.write(adLine(s, "rewarded", "rewardedVideo").add("amount", reward.amount).add("rewardType", reward.type));
                self->rewarded.emit(reward);
            }
            s.write(adLine(s, "closed", "rewardedVideo"));
            self->closed.emit();
        });
    }

    PlatformServices& s_;
    std::string unitId;
    // answerLoad() reads destroyed on whichever ad type it is given, so the member is needed here
    // too.
    bool destroyed = false, isLoadedNow = false;  // never destroyed: the SDK keeps it
    int token = 0;
};

class StandInMobileAds : public MobileAds {
public:
    explicit StandInMobileAds(PlatformServices& s) : s_(s), rewarded_(std::make_shared<StandInRewarded>(s)) {}
    std::shared_ptr<BannerView> createBanner(const std::string& id, AdSize, AdPosition p) override {
        s_.write(adLine(s_, "create", "banner").add("adUnitId", id).add("size", "banner").add("position", adPositionName(p)));
        return std::make_shared<StandInBanner>(s_, id, p);
    }
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& id) override {
        s_.write(adLine(s_, "create", "interstitial").add("adUnitId", id));
        return std::make_shared<StandInInterstitial>(s_, id);
    }
    // The reference is good only as long as this provider lives.
    RewardedVideoAd& rewardedVideo() override { return *rewarded_; }

private:
    PlatformServices& s_;
    std::shared_ptr<StandInRewarded> rewarded_;
};

// --- video ads ----------------------------------------------------------------------

class StandInVideoAds : public VideoAds {
public:
    explicit StandInVideoAds(PlatformServices& s) : s_(s) {}
    bool isInitialized() const override { return initialized_; }
    void initialize(const std::string& gameId, bool testMode) override {
        s_.write(s_.record("videoAds", "initialize").add("gameId", gameId).add("testMode", testMode));
        // A repeated call is logged but does not restart the wait. After an empty id the service
        // is still off, so a later call with a proper id works.
        if (initialized_) return;
        if (gameId.empty()) {
            s_.world().log().warning("video ads: initialize was given an empty game id; the service stays off");
            return;
        }
        initialized_ = true;
        readyAt_ = s_.realTime() + DevSettings(s_).seconds("dev.videoAds.readyDelay", 1.0);
    }
    bool isReady(const std::string&) const override {
        // The small tolerance lets a frame that falls short of readyAt_ by a rounding error count
        // as on time.
        return initialized_ && !showing_ && s_.realTime() + 1e-6 >= readyAt_ &&
               DevSettings(s_).flag("dev.videoAds.ready", true);
    }
    void show(const std::string& placement) override { start(placement, nullptr, {}); }
    void show(const std::string& placement, ResultCallback onResult, Ref<GameObject> owner) override {
        start(placement, std::move(onResult), owner);
    }

private:
    void start(const std::string& placement, ResultCallback onResult, Ref<GameObject> owner) {
        const bool ready = isReady(placement);
        const std::string where = placement.empty() ? "default" : placement;
        s_.write(s_.record("videoAds", "show").add("placement", where).add("callback", static_cast<bool>(onResult)).add("shown", ready));
        DevSettings dev(s_);
        ShowResult result = ShowResult::Failed;
        double after = 0;
        if (ready) {
            static const std::vector<std::string_view> words{"finished", "skipped", "failed"};
            const std::string r = dev.choice("dev.videoAds.result", "finished", words);
            result = r == "finished" ? ShowResult::Finished : r == "skipped" ? ShowResult::Skipped : ShowResult::Failed;
            after = dev.seconds("dev.videoAds.showDuration", 0.5);
            showing_ = true;
        } else if (!onResult) {
            return;
        }
        std::weak_ptr<int> life = life_;
        // The owner is captured and not passed to later(), which would skip the whole function
        // once the owner is gone; showing_ would then stay true and no further video could become
        // ready.
        s_.later(after, "video result", [this, life, ready, result, where, onResult, owner] {
            if (life.expired()) return;
            if (ready) {
                // The state moves on before the callback runs, so a callback that asks isReady()
                // sees the new waiting period and not the finished show.
                showing_ = false;
                readyAt_ = s_.realTime() + DevSettings(s_).seconds("dev.videoAds.readyDelay", 1.0);
            }
            s_.write(s_.record("videoAds", "result").add("placement", where).add("result", showResultName(result)));
            if (onResult && !ownerGone(owner)) onResult(result);
        });
    }

    PlatformServices& s_;
    bool initialized_ = false, showing_ = false;
    double readyAt_ = 0;
    // Queued answers capture this, and the provider is not held by a shared_ptr. The token dies
    // with the provider, and expired() tells the answer not to touch it.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

// --- leaderboard ----------------------------------------------------------------------

class StandInLeaderboard : public Leaderboard {
public:
    explicit StandInLeaderboard(PlatformServices& s) : s_(s) {}
    bool isSignedIn() const override { return DevSettings(s_).flag("dev.leaderboard.signedIn", true); }
    void reportScore(const std::string& board, std::int64_t score, ReportCallback done, Ref<GameObject> owner) override {
        s_.write(s_.record("leaderboard", "reportScore").add("board", board).addInt("score", score));
        DevSettings dev(s_);
        static const std::vector<std::string_view> words{"success", "failure"};
        // The result setting is read last, so when the player is signed out or the board name is
        // empty the report fails without looking at it.
        const bool ok = isSignedIn() && !board.empty() && dev.choice("dev.leaderboard.result", "success", words) == "success";
        std::weak_ptr<int> life = life_;
        s_.later(dev.seconds("dev.leaderboard.delay", 0.5), "leaderboard answer", [this, life, board, score, ok, done, owner] {
            if (life.expired()) return;
            // Stored before the callback, so done can already read the new best with bestScore().
            // It is kept even if the owner is gone, since only the callback depends on the owner.
            if (ok) keepBest(board, score);
            s_.write(s_.record("leaderboard", "reportResult").add("board", board).addInt("score", score).add("success", ok));
            if (done && !ownerGone(owner)) done(ok);
        });
    }
    std::optional<std::int64_t> bestScore(const std::string& board) const override {
        const std::string key = "platform.leaderboard." + board + ".best";
        auto v = SettingsStore::current().get(key);
        if (!v) return std::nullopt;
        if (v->index() == 2) {
            const std::string& t = std::get<std::string>(*v);
            std::int64_t n = 0;
            auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
            // The whole text must be a number that fits 64 bits: "12x" stops at the x and is
            // refused, as are empty text and a value out of range.
            if (ec == std::errc() && end == t.data() + t.size() && !t.empty()) return n;
        }
        s_.world().log().warning("leaderboard: the best score stored under \"" + key + "\" (" + shown(*v) +
                                 ") is not a whole number; it counts as none");
        return std::nullopt;
    }

private:
    void keepBest(const std::string& board, std::int64_t score) {
        auto best = bestScore(board);
        // With 100 stored, reports of 90 or 100 write nothing and 120 replaces it. An unreadable
        // best counts as none, so the next successful report overwrites it, whatever its score.
        if (best && *best >= score) return;
        SettingsStore::current().setString("platform.leaderboard." + board + ".best", std::to_string(score));
    }

    PlatformServices& s_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace

// The providers keep a reference to the services, which must outlive them.
std::unique_ptr<MobileAds> makeStandInMobileAds(PlatformServices& s) { return std::make_unique<StandInMobileAds>(s); }
std::unique_ptr<VideoAds> makeStandInVideoAds(PlatformServices& s) { return std::make_unique<StandInVideoAds>(s); }
std::unique_ptr<Leaderboard> makeStandInLeaderboard(PlatformServices& s) {
    return std::make_unique<StandInLeaderboard>(s);
}

}  // namespace cb
