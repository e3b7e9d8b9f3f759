// The stand-in ad providers: answers in later frames after real-time delays,
// readiness and results from the dev settings, and their event-log lines.
#include "PlatformTestSupport.h"

using namespace cb;
using cb::test::PlatformFixture;

namespace {

// Drives the ad providers through PlatformFixture: a test writes dev settings to the store, makes
// requests, runs frames and checks events, state and event-log lines. Interstitials, banners and
// the rewarded video are loaded and get their answer in a later frame; videoAds is initialised
// once, becomes ready after a delay and hands the result of a show to a callback. A frame lasts
// 1/60 s unless a test says otherwise, so delays turn into frame counts, such as 30 for half a
// second. LoadCase is one row of the first test's table.
struct LoadCase {
    const char* name;
    int ready;        // dev.ads.interstitialReady (-1: not set)
    float delay;      // dev.ads.loadDelay (-1: not set)
    std::string unitId;
    int answerFrame;  // frame of the answer, requested in frame 0
    bool loaded;
    std::string error;
};

}  // namespace

TEST(MobileAds, InterstitialLoadAnswersAfterItsDelayInALaterFrame) {
    const LoadCase cases[] = {
        {"default: loaded after a second", -1, -1, "inter-1", 60, true, ""},
        {"late", 1, 2.5f, "inter-1", 150, true, ""},
        {"no delay still waits a frame", 1, 0, "inter-1", 1, true, ""},
        {"no fill", 0, 0.5f, "inter-1", 30, false, "no fill"},
        {"no ad unit id", 1, 0.5f, "", 30, false, "empty ad unit id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformFixture f;
        // With -1 the key stays absent and the provider's default applies, while 0 is a real
        // value: not ready here, and no delay below.
        if (c.ready >= 0) f.store.setInt("dev.ads.interstitialReady", c.ready);
        if (c.delay >= 0) f.store.setFloat("dev.ads.loadDelay", c.delay);
        auto ad = f.platform().ads().createInterstitial(c.unitId);
        // Frame 0 stands for no answer yet, which works because the earliest answer expected is in
        // frame 1. The sum checked below is therefore 0 only while neither event has come.
        std::uint64_t loadedAt = 0, failedAt = 0;
        bool loadedWhenTold = false;
        std::string error;
        ad->loaded.subscribe([&] {
            loadedAt = f.frame();
            loadedWhenTold = ad->isLoaded();
        });
        ad->failedToLoad.subscribe([&](const std::string& e) {
            failedAt = f.frame();
            error = e;
        });
        ad->load(AdRequest{});
        // Stops one frame short of the answer, for example after 149 frames for a delay of 2.5 s.
        // With answerFrame 1 no frame runs at all, which shows that load does not answer from
        // within the call.
        f.frames(c.answerFrame - 1);
        EXPECT_EQ(loadedAt + failedAt, 0u) << "answered early";
        EXPECT_FALSE(ad->isLoaded());
        f.frames(1);
        EXPECT_EQ(c.loaded ? loadedAt : failedAt, static_cast<std::uint64_t>(c.answerFrame));
        EXPECT_EQ(ad->isLoaded(), c.loaded);
        EXPECT_EQ(loadedWhenTold, c.loaded) << "isLoaded flips with the loaded event";
        EXPECT_EQ(error, c.error);
    }
}

TEST(MobileAds, AnswersArriveInRealTimeWhileTheGameIsPaused) {
    PlatformFixture f;
    f.world->setTimeScale(0);
    auto ad = f.platform().ads().createInterstitial("inter-1");
    ad->load(AdRequest{});
    // Sixty frames make up the default delay of one second in real time, while game time, scaled
    // by 0, stays at 0.
    f.frames(60);
    EXPECT_TRUE(ad->isLoaded());
    EXPECT_EQ(f.world->time().time(), 0.0);
}

TEST(MobileAds, AShownInterstitialClosesAndMustBeLoadedAgain) {
    PlatformFixture f;
    f.store.setFloat("dev.ads.loadDelay", 0);
    // A quarter of a second is 15 frames, so below the ad is still open after 14 and closes in the
    // next one.
    f.store.setFloat("dev.ads.showDuration", 0.25f);
    auto ad = f.platform().ads().createInterstitial("inter-1");
    int closed = 0;
    ad->closed.subscribe([&] { ++closed; });

    ad->show();  // not loaded: nothing happens
    f.frames(30);
    EXPECT_EQ(closed, 0);

    ad->load(AdRequest{});
    f.frames(1);
    ad->show();
    // The ad is used up as soon as show is called, not when it closes.
    EXPECT_FALSE(ad->isLoaded());
    f.frames(14);
    EXPECT_EQ(closed, 0);
    f.frames(1);
    EXPECT_EQ(closed, 1);
    ad->show();
    f.frames(30);
    EXPECT_EQ(closed, 1) << "a shown ad does not show twice";
    // The two refusals are the show before any load and the one after closing; the successful show
    // is not among them.
    EXPECT_EQ(f.service({"\"op\":\"show\"", "\"shown\":false"}).size(), 2u);
}

TEST(MobileAds, ADestroyedOrReloadedAdDropsItsPendingAnswer) {
    PlatformFixture f;
    f.store.setFloat("dev.ads.loadDelay", 0.5f);
    auto gone = f.platform().ads().createInterstitial("a");
    auto again = f.platform().ads().createInterstitial("b");
    int goneEvents = 0, againLoaded = 0;
    gone->loaded.subscribe([&] { ++goneEvents; });
    gone->failedToLoad.subscribe([&](const std::string&) { ++goneEvents; });
    again->loaded.subscribe([&] { ++againLoaded; });
    gone->load(AdRequest{});
    again->load(AdRequest{});
    // The delay is 30 frames, so both first answers are due in frame 30. The reload at frame 20
    // moves the second ad's answer to frame 50, hence nothing at frame 40 and one event by frame
    // 60.
    f.frames(20);
    gone->destroy();
    again->load(AdRequest{});  // the second request replaces the first
    f.frames(20);
    EXPECT_EQ(againLoaded, 0) << "the first load's answer was superseded";
    f.frames(20);
    EXPECT_EQ(againLoaded, 1);
    EXPECT_EQ(goneEvents, 0);
    EXPECT_FALSE(gone->isLoaded());
    gone->load(AdRequest{});
    // Twice the load delay, so an answer to the request made after destroy would have had time to
    // arrive.
    f.frames(60);
    EXPECT_EQ(goneEvents, 0) << "a destroyed ad stays silent";
}

TEST(MobileAds, BannerShowsOnceLoadedUnlessHidden) {
    PlatformFixture f;
    f.store.setFloat("dev.ads.loadDelay", 0);
    auto banner = f.platform().ads().createBanner("banner-1", AdSize::Banner, AdPosition::TopLeft);
    EXPECT_EQ(banner->position(), AdPosition::TopLeft);
    // No show call is needed for the first display: the banner appears when its load succeeds.
    // After that, hide and show switch it without another load.
    banner->load(AdRequest{});
    EXPECT_FALSE(banner->isVisible());
    f.frames(1);
    EXPECT_TRUE(banner->isVisible());
    banner->hide();
    EXPECT_FALSE(banner->isVisible());
    banner->show();
    EXPECT_TRUE(banner->isVisible());
    banner->destroy();
    EXPECT_FALSE(banner->isVisible());

    // The ad service is already running here, so the new value must be picked up by a later banner
    // and not be fixed at start-up.
    f.store.setInt("dev.ads.bannerReady", 0);
    auto unfilled = f.platform().ads().createBanner("banner-1", AdSize::Banner, AdPosition::TopLeft);
    std::string error;
    unfilled->failedToLoad.subscribe([&](const std::string& e) { error = e; });
    unfilled->load(AdRequest{});
    f.frames(1);
    EXPECT_EQ(error, "no fill");
    EXPECT_FALSE(unfilled->isVisible());
}

TEST(MobileAds, RewardedVideoGrantsItsRewardBeforeClosing) {
    struct Case {
        const char* name;
        // Unset and 0 differ: without the key the reward is paid, with 0 the video closes without
        // one.
        int granted;  // dev.ads.rewardGranted, -1 unset
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"pays by default", -1, {"rewarded 5 gems", "closed"}},
        {"closed early", 0, {"closed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformFixture f;
        f.store.setFloat("dev.ads.loadDelay", 0);
        f.store.setFloat("dev.ads.rewardAmount", 5);
        f.store.setString("dev.ads.rewardType", "gems");
        if (c.granted >= 0) f.store.setInt("dev.ads.rewardGranted", c.granted);
        RewardedVideoAd& video = f.platform().ads().rewardedVideo();
        EXPECT_EQ(&video, &f.platform().ads().rewardedVideo()) << "the SDK has one rewarded video";
        // Both listeners write to one list, so the comparison checks the order of reward and
        // closing as well as their presence.
        std::vector<std::string> seen;
        video.rewarded.subscribe([&](const Reward& r) {
            // The cast drops the decimals that to_string would print for a floating-point amount,
            // giving "5".
            seen.push_back("rewarded " + std::to_string(static_cast<int>(r.amount)) + " " + r.type);
        });
        video.closed.subscribe([&] { seen.push_back("closed"); });
        video.show();  // nothing loaded yet
        // Longer than a whole show, so a video wrongly started without a load would have closed by
        // now.
        f.frames(60);
        EXPECT_TRUE(seen.empty());
        video.load(AdRequest{}, "rewarded-1");
        f.frames(1);
        ASSERT_TRUE(video.isLoaded());
        video.show();
        EXPECT_FALSE(video.isLoaded());
        // No show duration is set, so the default half second applies: nothing after 29 frames,
        // then reward and closing together in the 30th.
        f.frames(29);
        EXPECT_TRUE(seen.empty());
        f.frames(1);
        EXPECT_EQ(seen, c.expected);
    }
}

TEST(MobileAds, AListenerWhoseOwnerIsGoneIsNotCalled) {
    PlatformFixture f;
    f.store.setFloat("dev.ads.loadDelay", 0);
    GameObject& facade = f.world->createObject("facade");
    auto ad = f.platform().ads().createInterstitial("inter-1");
    int heard = 0, unowned = 0;
    // Passing the owner's ref ties this listener to the facade; the one below has no owner and
    // must go on hearing events.
    ad->loaded.subscribe([&] { ++heard; }, facade.ref());
    ad->loaded.subscribe([&] { ++unowned; });
    f.world->destroy(facade);
    f.frames(1);  // gone at the end of this frame
    ad->load(AdRequest{});
    f.frames(1);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(unowned, 1);
    // The dead owner's listener is removed from the list, not just skipped when the event is sent.
    EXPECT_EQ(ad->loaded.size(), 1u);
}

// --- the video-ads service ------------------------------------------------------

TEST(VideoAds, ResultComesFromTheSettingAfterTheShow) {
    struct Case {
        const char* setting;  // dev.videoAds.result, null: unset
        ShowResult expected;
    };
    const Case cases[] = {
        {nullptr, ShowResult::Finished},
        {"finished", ShowResult::Finished},
        {"skipped", ShowResult::Skipped},
        {"failed", ShowResult::Failed},
    };
    for (const auto& c : cases) {
        // A null setting cannot be passed on as text, so the unset case gets a label of its own.
        SCOPED_TRACE(c.setting ? c.setting : "unset");
        PlatformFixture f;
        if (c.setting) f.store.setString("dev.videoAds.result", c.setting);
        VideoAds& v = f.platform().videoAds();
        v.initialize("game-1", true);
        ASSERT_TRUE(v.isInitialized());
        f.frames(59);
        EXPECT_FALSE(v.isReady()) << "ready a second after initialize";
        f.frames(1);
        ASSERT_TRUE(v.isReady());
        // The frame is stored with the result, so the check covers when the callback ran and not
        // just what it was told.
        std::vector<std::pair<ShowResult, std::uint64_t>> results;
        v.show("", [&](ShowResult r) { results.emplace_back(r, f.frame()); });
        EXPECT_FALSE(v.isReady()) << "not ready while a video plays";
        // The show starts in frame 60 and ends in frame 90, and the one-second wait for the next
        // video counts from that end. At frame 120 it is still running; 30 frames later, at 150,
        // it is over.
        f.frames(60);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].first, c.expected);
        EXPECT_EQ(results[0].second, 60u + 30u) << "after the default half-second show";
        EXPECT_FALSE(v.isReady()) << "the next video takes readyDelay";
        f.frames(30);
        EXPECT_TRUE(v.isReady());
    }
}

TEST(VideoAds, NoVideoReadyMeansFailedInTheNextFrame) {
    struct Case {
        const char* name;
        bool initialize;
        int ready;  // dev.videoAds.ready
    };
    const Case cases[] = {{"not initialised", false, 1}, {"no videos", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformFixture f;
        f.store.setInt("dev.videoAds.ready", c.ready);
        // Without a delay, the lack of a ready video can only come from the case itself, not from
        // a wait still running.
        f.store.setFloat("dev.videoAds.readyDelay", 0);
        VideoAds& v = f.platform().videoAds();
        if (c.initialize) v.initialize("game-1", false);
        EXPECT_FALSE(v.isReady());
        std::vector<ShowResult> results;
        v.show("rewardedVideo", [&](ShowResult r) { results.push_back(r); });
        v.show("rewardedVideo");  // no callback: nothing to answer
        // Even an immediate failure is not reported from within show, so callers need not expect
        // their callback before the call returns.
        EXPECT_TRUE(results.empty());
        f.frames(1);
        EXPECT_EQ(results, std::vector<ShowResult>{ShowResult::Failed});
        // Two shows were asked for but one result is written: the one without a callback leaves no
        // result line.
        EXPECT_EQ(f.service({"\"op\":\"result\""}).size(), 1u);
    }
}

TEST(VideoAds, InitializeNeedsAGameIdAndHappensOnce) {
    PlatformFixture f;
    VideoAds& v = f.platform().videoAds();
    // A refused id leaves the service uninitialised, so the valid call that follows still counts
    // as the first.
    v.initialize("", false);
    EXPECT_FALSE(v.isInitialized());
    ASSERT_EQ(f.warnings().size(), 1u);
    EXPECT_NE(f.warnings()[0].find("empty game id"), std::string::npos);
    v.initialize("game-1", false);
    f.frames(30);
    v.initialize("game-2", false);  // does not restart the readiness wait
    // That makes 60 frames since the first valid call. Had the second one restarted the wait, the
    // video would not be ready until frame 90.
    f.frames(30);
    EXPECT_TRUE(v.isReady());
}

TEST(VideoAds, AResultForAGoneOwnerIsDropped) {
    PlatformFixture f;
    f.store.setFloat("dev.videoAds.readyDelay", 0);
    VideoAds& v = f.platform().videoAds();
    v.initialize("game-1", false);
    GameObject& menu = f.world->createObject("Menu");
    int called = 0;
    v.show("", [&](ShowResult) { ++called; }, menu.ref());
    // The owner goes while the video is playing, well before the result is due in frame 30.
    f.world->destroy(menu);
    f.frames(60);
    EXPECT_EQ(called, 0);
    EXPECT_TRUE(v.isReady()) << "the service itself still finished the video";
}

TEST(VideoAds, ABadResultSettingWarnsAndFinishes) {
    PlatformFixture f;
    f.store.setString("dev.videoAds.result", "finishd");
    f.store.setFloat("dev.videoAds.readyDelay", 0);
    VideoAds& v = f.platform().videoAds();
    v.initialize("game-1", false);
    // Starts as something other than the expected result, so Finished can only come from the
    // callback.
    ShowResult got = ShowResult::Failed;
    v.show("", [&](ShowResult r) { got = r; });
    f.frames(30);
    EXPECT_EQ(got, ShowResult::Finished);
    ASSERT_EQ(f.warnings().size(), 1u);
    EXPECT_EQ(f.warnings()[0],
              "setting \"dev.videoAds.result\" holds \"finishd\", \"finished\" or \"skipped\" or \"failed\" is "
              "expected; \"finished\" is used");
}

TEST(Ads, ProvidersNeitherReadNorWriteTheGamesAdSwitch) {
    // "isAdsPlay" belongs to the game's facade: a stored 1 must not silence
    // the providers, and they never create the key.
    for (bool stored : {false, true}) {
        // Each round has a fresh store, so the key is there only if this round put it there.
        SCOPED_TRACE(stored ? "isAdsPlay 1" : "no isAdsPlay");
        PlatformFixture f;
        if (stored) f.store.setInt("isAdsPlay", 1);
        f.store.setFloat("dev.ads.loadDelay", 0);
        f.store.setFloat("dev.videoAds.readyDelay", 0);
        auto& p = f.platform();
        auto inter = p.ads().createInterstitial("inter-1");
        auto banner = p.ads().createBanner("banner-1", AdSize::Banner, AdPosition::TopLeft);
        inter->load(AdRequest{});
        banner->load(AdRequest{});
        p.ads().rewardedVideo().load(AdRequest{}, "rewarded-1");
        p.videoAds().initialize("game-1", false);
        // Both delays are 0, so a single frame is enough for the three loads and the video service
        // to become ready.
        f.frames(1);
        EXPECT_TRUE(inter->isLoaded());
        EXPECT_TRUE(banner->isVisible());
        EXPECT_TRUE(p.ads().rewardedVideo().isLoaded());
        EXPECT_TRUE(p.videoAds().isReady());
        inter->show();
        p.videoAds().show();
        // Covers the default half-second show of both the interstitial and the video, so each has
        // written its closing line by then.
        f.frames(60);
        EXPECT_EQ(f.service({"\"op\":\"closed\"", "interstitial"}).size(), 1u);
        EXPECT_EQ(f.service({"\"op\":\"result\"", "finished"}).size(), 1u);
        // Fails if the key was created in the first round or removed in the second.
        EXPECT_EQ(f.store.hasKey("isAdsPlay"), stored);
        // Everything else in the store must be a dev setting, so a provider that saved a key of
        // its own would fail here.
        for (const auto& e : f.store.keys()) EXPECT_TRUE(e.key == "isAdsPlay" || e.key.starts_with("dev.")) << e.key;
    }
}

TEST(Ads, EventLogLines) {
    PlatformFixture f;
    f.store.setFloat("dev.ads.loadDelay", 0.5f);
    auto ad = f.platform().ads().createInterstitial("inter-1");
    ad->load(AdRequest{});
    ad->isLoaded();  // queries are not written
    // Two frames of 0.25 s reach the 0.5 s delay exactly. Quarters have no rounding error in
    // binary, so the times are written as a plain 0.5.
    f.frames(2, 0.25);
    // The quotes inside the id check that text is escaped in the written line.
    f.platform().videoAds().initialize("game \"1\"", true);
    const std::vector<std::string> expected = {
        R"({"frame":0,"t":0,"rt":0,"type":"service","name":"ads","op":"create","ad":"interstitial","adUnitId":"inter-1"})",
        R"({"frame":0,"t":0,"rt":0,"type":"service","name":"ads","op":"load","ad":"interstitial","adUnitId":"inter-1"})",
        R"({"frame":2,"t":0.5,"rt":0.5,"type":"service","name":"ads","op":"loaded","ad":"interstitial","adUnitId":"inter-1"})",
        R"({"frame":2,"t":0.5,"rt":0.5,"type":"service","name":"videoAds","op":"initialize","gameId":"game \"1\"","testMode":true})",
    };
    // With no fragments, service returns all lines of its type, so an extra, missing or reordered
    // one fails the comparison.
    EXPECT_EQ(f.service({}), expected);
}
