// The advertising facade: one instance for the whole run, what each show
// operation shows with the stand-in providers ready, late, failing or
// skipping, the "isAdsPlay" switch, and the rewarded video with its reward.
#include "ServicesWorld.h"

#include "engine/platform/Ads.h"

using servicestest::RewardCounter;
using servicestest::ServicesWorld;

REGISTER_COMPONENT(RewardCounter, methods(&RewardCounter::Pay, "Pay"));

namespace {

struct Dev {
    const char* key;
    int i = -1;          // an int setting, or
    double f = -1;       // a float setting, or
    const char* s = nullptr;  // a text setting
};

// Call this after restart() and before startedFacade(), as the tables below do, so that the
// requests made at start already meet the configured providers.
void apply(cb::SettingsStore& store, const std::vector<Dev>& devs) {
    for (const Dev& d : devs) {
        if (d.s) store.setString(d.key, d.s);
        else if (d.f >= 0) store.setFloat(d.key, static_cast<float>(d.f));
        else store.setInt(d.key, d.i);
    }
}

// Pieces of event log entries that several tests count. This one has no "shown" flag, so a test
// that needs a successful show adds "shown":true as a second piece, while the interstitial piece
// below already includes it.
const std::string kVideoShown = "\"name\":\"videoAds\",\"op\":\"show\"";
const std::string kInterstitialShown = "\"op\":\"show\",\"ad\":\"interstitial\",\"adUnitId\":\"test-interstitial\",\"shown\":true";
const std::string kInterstitialAsked = "\"op\":\"load\",\"ad\":\"interstitial\"";

class Facade : public ServicesWorld {};

TEST_F(Facade, StartsByAskingForABannerAnInterstitialAndARewardedVideoAndStoresTheSwitch) {
    EXPECT_FALSE(store.hasKey("isAdsPlay"));
    um_AdsController& facade = startedFacade();
    EXPECT_EQ(count({"\"op\":\"create\",\"ad\":\"banner\",\"adUnitId\":\"test-banner\",\"size\":\"banner\",\"position\":\"topLeft\""}), 1);
    EXPECT_EQ(count({"\"op\":\"load\",\"ad\":\"banner\""}), 1);
    EXPECT_EQ(count({kInterstitialAsked, "test-interstitial"}), 1);
    EXPECT_EQ(count({"\"op\":\"load\",\"ad\":\"rewardedVideo\",\"adUnitId\":\"test-rewarded\""}), 1);
    EXPECT_EQ(count({"\"op\":\"initialize\",\"gameId\":\"test-game\""}), 1);
    // The fallback is -1 and not 0, so a switch that was not stored fails here instead of looking
    // like a stored 0. The value 0 leaves the advertising on; 1 turns it off.
    EXPECT_EQ(store.getInt("isAdsPlay", -1), 0);
    runFor(1.1);
    // Stops the test if there is no banner, because the next line goes through it.
    ASSERT_TRUE(facade.banner());
    EXPECT_TRUE(facade.banner()->isVisible());

    // A stored switch is never overwritten.
    restart();
    // Stored before the facade starts, so its start finds the key present and has to leave the 1
    // alone. In the first half the key was absent and became 0.
    store.setInt("isAdsPlay", 1);
    startedFacade();
    EXPECT_EQ(store.getInt("isAdsPlay", -1), 1);
}

// Compares addresses, not contents: the same object must come back from a second call, after a
// scene change and after a scene that brings a rival facade.
TEST_F(Facade, IsMadeOnceFromTheResourceAndOutlivesSceneLoads) {
    um_AdsController& first = um_AdsController::Instance(world());
    EXPECT_EQ(&um_AdsController::Instance(world()), &first);
    std::string error;
    ASSERT_TRUE(world().loadSceneNow("Empty", error)) << error;
    EXPECT_EQ(&um_AdsController::Instance(world()), &first) << "kept across the load";
    // A later scene that brings its own facade: that one destroys itself.
    ASSERT_TRUE(world().loadSceneNow("LaterScene", error)) << error;
    // The second facade is given two frames to notice the first and go away before the objects are
    // counted.
    frame();
    frame();
    EXPECT_EQ(world().findObjectsOfType<um_AdsController>().size(), 1u);
    EXPECT_EQ(world().findObjectsOfType<um_AdsController>().front(), &first);
    // One banner in the whole log is the first facade's own. A second entry would mean that the
    // duplicate got as far as its start requests before it was destroyed.
    EXPECT_EQ(count({"\"op\":\"create\",\"ad\":\"banner\""}), 1) << "the second facade asked for nothing";
    EXPECT_EQ(world().find("SecondFacade"), nullptr);
}

TEST_F(Facade, WithoutItsResourceTheCallerEndsWithAMessageNamingIt) {
    // A scene source with no resources folder.
    world().setSceneSource(std::make_shared<cb::JsonSceneSource>(std::string(CITYBRAWL_SOURCE_DIR) + "/tests/game/services"));
    // A plain try block instead of EXPECT_THROW, because the message itself is checked. FAIL
    // covers the case where nothing is thrown, and another exception type leaves the block and
    // fails the test.
    try {
        um_AdsController::Instance(world());
        FAIL() << "no facade can be made";
    } catch (const cb::MissingReference& e) {
        EXPECT_NE(std::string(e.what()).find("\"AdsController\""), std::string::npos) << e.what();
    }
}

// What the level's end flows and pause, and the loading screens, get.
struct ShowCase {
    const char* name;
    std::vector<Dev> dev;
    // The operation to press, as a member pointer, so one loop can run all three operations
    // against different providers.
    void (um_AdsController::*op)();
    bool videoShown;
    bool interstitialShown;
    // True when the press itself asks for a new interstitial. That goes with reaching the
    // interstitial step, not with showing one: a late or failing interstitial is asked for again
    // too.
    bool freshInterstitial;
};

TEST_F(Facade, ShowOperationsWithReadyLateAndFailingProviders) {
    // Ten seconds is longer than the 1.5 seconds the test waits before the press, so the ad is not
    // there yet, but shorter than the 12.5 seconds of the whole row, so its answer still arrives
    // while the test is watching.
    const Dev lateAds{"dev.ads.loadDelay", -1, 10};
    const Dev lateVideo{"dev.videoAds.readyDelay", -1, 10};
    const Dev noFill{"dev.ads.interstitialReady", 0};
    const Dev noVideos{"dev.videoAds.ready", 0};
    // The rows give the fallback order. ShowVideoThenInterstitial stops at a video that is ready
    // and otherwise does what ShowInterstitial does. ShowServiceVideo has no fallback: with a late
    // video it shows nothing and asks for no interstitial.
    const ShowCase cases[] = {
        {"interstitial, ready", {}, &um_AdsController::ShowInterstitial, false, true, true},
        {"interstitial, late", {lateAds}, &um_AdsController::ShowInterstitial, false, false, true},
        {"interstitial, failing", {noFill}, &um_AdsController::ShowInterstitial, false, false, true},
        {"video first, both ready", {}, &um_AdsController::ShowVideoThenInterstitial, true, false, false},
        {"video first, video late", {lateVideo}, &um_AdsController::ShowVideoThenInterstitial, false, true, true},
        {"video first, both late", {lateAds, lateVideo}, &um_AdsController::ShowVideoThenInterstitial, false, false, true},
        {"video first, both failing", {noFill, noVideos}, &um_AdsController::ShowVideoThenInterstitial, false, false,
         true},
        {"service video, ready", {}, &um_AdsController::ShowServiceVideo, true, false, false},
        {"service video, late", {lateVideo}, &um_AdsController::ShowServiceVideo, false, false, false},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        apply(store, c.dev);
        um_AdsController& facade = startedFacade();
        runFor(1.5);
        // Marked after the start, so the interstitial the facade asks for at start is not taken
        // for the fresh one caused by the press.
        const auto from = mark();
        (facade.*c.op)();
        // Counted before time moves on, so both the show and the new request must happen within
        // the call itself.
        EXPECT_EQ(countSince(from, {kVideoShown, "\"shown\":true"}), c.videoShown ? 1 : 0);
        EXPECT_EQ(countSince(from, {kInterstitialShown}), c.interstitialShown ? 1 : 0);
        EXPECT_EQ(countSince(from, {kInterstitialAsked}), c.freshInterstitial ? 1 : 0);
        // Whatever was asked for answers later; nothing is shown then.
        runFor(11);
        // Counts shows of any kind since the press. In the "both late" row the ads arrive during
        // these 11 seconds and the sum must stay 0: a late ad is kept for the next press and does
        // not pop up over the game.
        EXPECT_EQ(countSince(from, {"\"op\":\"show\""}), (c.videoShown ? 1 : 0) + (c.interstitialShown ? 1 : 0));
    }
    // A failing network says so in the log.
    restart();
    apply(store, {noFill});
    startedFacade();
    runFor(1.5);
    EXPECT_EQ(count({"\"op\":\"failed\",\"ad\":\"interstitial\",\"adUnitId\":\"test-interstitial\",\"error\":\"no fill\""}), 1);
}

// With the switch at 1 the facade turns down the six calls below and logs each one as skipped,
// without reaching a provider. Two things are outside the switch: the banner asked for at start,
// and the rewarded video, which the player chooses to watch for a reward.
TEST_F(Facade, ASwitchedOffFacadeShowsAndHidesNothingButStillBannersAndPaysRewardedVideos) {
    store.setInt("isAdsPlay", 1);
    RewardCounter& paid = counter();
    um_AdsController& facade = startedFacade();
    facade.rewardFunction = payTo(paid);
    runFor(1.5);
    ASSERT_TRUE(facade.banner());
    EXPECT_TRUE(facade.banner()->isVisible()) << "the banner asked for at start is still created";

    const auto from = mark();
    facade.ShowInterstitial();
    facade.ShowVideoThenInterstitial();
    facade.ShowServiceVideo();
    facade.ShowBanner();
    facade.HideBanner();
    facade.ShowThirdNetwork();
    runFor(2);
    EXPECT_EQ(countSince(from, {"\"name\":\"ads\""}), 0);
    EXPECT_EQ(countSince(from, {"\"name\":\"videoAds\""}), 0);
    // Six calls, six skipped entries. A new show or hide operation that obeys the switch belongs
    // in the list above and raises this number.
    EXPECT_EQ(countSince(from, {"\"name\":\"adsController\"", "\"skipped\":\"isAdsPlay\""}), 6);
    // HideBanner was among the skipped calls, so the banner from the start is still up.
    EXPECT_TRUE(facade.banner()->isVisible());

    // Pressed after the zero counts above, because this call does reach a provider although the
    // switch is still 1.
    facade.ShowRewaredVideo();
    runFor(1);
    EXPECT_EQ(countSince(from, {"\"op\":\"show\",\"ad\":\"rewardedVideo\"", "\"shown\":true"}), 1);
    EXPECT_EQ(paid.paid, 1);
}

TEST_F(Facade, BannerOperationsReplaceAndRemoveTheBanner) {
    um_AdsController& facade = startedFacade();
    runFor(1.5);
    auto first = facade.banner();
    // A banner is already up, so this call removes it and creates another. The log then holds one
    // destroy and two creates, the first create being the one from the start.
    facade.ShowBanner();
    EXPECT_EQ(count({"\"op\":\"destroy\",\"ad\":\"banner\""}), 1);
    EXPECT_EQ(count({"\"op\":\"create\",\"ad\":\"banner\""}), 2);
    EXPECT_NE(facade.banner(), first);
    runFor(1.5);
    EXPECT_TRUE(facade.banner()->isVisible());
    facade.HideBanner();
    EXPECT_FALSE(facade.banner());
    EXPECT_EQ(count({"\"op\":\"destroy\",\"ad\":\"banner\""}), 2);
    facade.HideBanner();  // nothing left to hide
    EXPECT_EQ(count({"\"op\":\"destroy\",\"ad\":\"banner\""}), 2);
}

struct RewardCase {
    const char* name;
    std::vector<Dev> dev;
    // Also the expected answer of isRewaredVideo() just before the press: a video is offered
    // exactly when the press can show it.
    bool shown;
    // Used twice: as the number of payments the counter received and as the number of "rewarded"
    // entries in the log.
    int paid;
};

TEST_F(Facade, TheRewardedVideoPaysItsRewardListWhenTheViewerEarnedIt) {
    // Being shown and being paid are separate results. The second row shows the video but grants
    // no reward, so the counter stays at 0. In the last two rows no video is there at the press,
    // so nothing is shown or paid.
    const RewardCase cases[] = {
        {"ready", {}, true, 1},
        {"watched without reward (skipped)", {{"dev.ads.rewardGranted", 0}}, true, 0},
        {"late", {{"dev.ads.loadDelay", -1, 10}}, false, 0},
        {"failing", {{"dev.ads.rewardedReady", 0}}, false, 0},
    };
    for (const RewardCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        apply(store, c.dev);
        RewardCounter& paid = counter();
        um_AdsController& facade = startedFacade();
        facade.rewardFunction = payTo(paid);
        runFor(1.5);
        EXPECT_EQ(facade.isRewaredVideo(), c.shown);
        const auto from = mark();
        facade.ShowRewaredVideo();
        EXPECT_EQ(countSince(from, {"\"op\":\"show\",\"ad\":\"rewardedVideo\"", "\"shown\":true"}), c.shown ? 1 : 0);
        // The same 1 for each row: the press asks for the next video whether or not it could show
        // one. Without that, a player who once found no video would not get the offer back.
        EXPECT_EQ(countSince(from, {"\"op\":\"load\",\"ad\":\"rewardedVideo\""}), 1) << "the next video asked for";
        // The reward comes after the show, so time has to pass before the payment is counted.
        runFor(1);
        EXPECT_EQ(paid.paid, c.paid);
        EXPECT_EQ(countSince(from, {"\"op\":\"rewarded\",\"ad\":\"rewardedVideo\""}), c.paid);
    }
}

TEST_F(Facade, ARewardedVideoThatWasNotThereIsAskedForAgain) {
    // The network had nothing at start; the press finds no video.
    store.setInt("dev.ads.rewardedReady", 0);
    RewardCounter& paid = counter();
    um_AdsController& facade = startedFacade();
    facade.rewardFunction = payTo(paid);
    runFor(1.5);
    // The network recovers only now, after the request made at start has already failed. Nothing
    // becomes ready until somebody asks again, and the press below does that.
    store.setInt("dev.ads.rewardedReady", 1);
    const auto from = mark();
    facade.ShowRewaredVideo();
    EXPECT_EQ(countSince(from, {kInterstitialAsked}), 1) << "an interstitial, as before";
    EXPECT_EQ(countSince(from, {"\"op\":\"load\",\"ad\":\"rewardedVideo\""}), 1) << "and a fresh video";
    runFor(1.5);
    ASSERT_TRUE(facade.isRewaredVideo()) << "the video offer comes back without a restart";
    facade.ShowRewaredVideo();
    runFor(1);
    // One payment from two presses: the first found no video and paid nothing.
    EXPECT_EQ(paid.paid, 1);
}

}  // namespace
