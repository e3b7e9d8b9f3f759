// The "watch a video" button: which provider it picks, what it pays and what
// it logs for each result of the video-ads service.
#include "ServicesWorld.h"

#include "engine/ui/Button.h"
#include "engine/ui/UiSystem.h"
#include "game/services/um_WatchVideo.h"

using servicestest::RewardCounter;
using servicestest::ServicesWorld;

namespace {

// The three pointers lead into the current world and are null until build() runs. After a
// restart() call build() again before using them or press().
class WatchVideo : public ServicesWorld {
protected:
    RewardCounter* paid = nullptr;
    um_WatchVideo* watch = nullptr;
    cb::GameObject* buttonObject = nullptr;

    // The facade from the first scene on; a button with the watcher on it.
    void build() {
        startedFacade();
        paid = &counter();
        buttonObject = &world().createObject("WatchBtn");
        cb::Button& button = buttonObject->addComponent<cb::Button>();
        watch = &buttonObject->addComponent<um_WatchVideo>();
        watch->WatchVideoButton = button.selfRef<cb::Button>();
        watch->RewadFunction = payTo(*paid);
        // One frame lets the new components start before a test looks at them.
        frame();
    }
    // Clicks through the UI system instead of calling the watcher, so the link between button and
    // watcher is tested as well.
    void press() { world().systemOrAdd<cb::UiSystem>().click(*buttonObject); }
};

struct PickCase {
    const char* name;
    int serviceReady;
    int sdkReady;
    bool ready;
    // True when the offer comes from the ads SDK, which happens only if the video service has
    // nothing.
    bool sdk;
    const char* shown;  // the provider whose show the press starts, or null
};

TEST_F(WatchVideo, PicksTheServiceFirstThenTheSdkAndPaysOnce) {
    const PickCase cases[] = {
        {"both ready", 1, 1, true, false, "\"name\":\"videoAds\",\"op\":\"show\""},
        {"only the sdk", 0, 1, true, true, "\"op\":\"show\",\"ad\":\"rewardedVideo\""},
        {"only the service", 1, 0, true, false, "\"name\":\"videoAds\",\"op\":\"show\""},
        {"neither", 0, 0, false, false, nullptr},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // Both providers are set after the restart and before build(), so the first requests
        // already see them.
        store.setInt("dev.videoAds.ready", c.serviceReady);
        store.setInt("dev.ads.rewardedReady", c.sdkReady);
        build();
        runFor(1.5);
        EXPECT_EQ(watch->ready(), c.ready);
        EXPECT_EQ(watch->sdkVideo(), c.sdk);
        const auto from = mark();
        press();
        EXPECT_FALSE(watch->ready()) << "a press clears the offer";
        // Counts successful shows of any provider, so starting both videos on one press would be
        // caught. The check after it then makes sure it was the right one.
        EXPECT_EQ(countSince(from, {"\"op\":\"show\"", "\"shown\":true"}), c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_EQ(countSince(from, {c.shown}), 1);
        }
        runFor(1);
        EXPECT_EQ(paid->paid, c.ready ? 1 : 0);
        if (c.sdk) {
            // The SDK video is paid out by the facade, not by the watcher, so the watcher has to
            // hand over its reward list before the show. One entry means that the list was put in
            // place once.
            EXPECT_EQ(um_AdsController::Instance(world()).rewardFunction.size(), 1u)
                << "the facade now pays this button's list";
        }
    }
}

struct ResultCase {
    const char* result;
    int paid;
    cb::LogLevel level;
    // The log line expected for this result, or null if none is checked.
    const char* line;
};

TEST_F(WatchVideo, OnlyAFinishedServiceVideoPays) {
    const ResultCase cases[] = {
        {"finished", 1, cb::LogLevel::Info, nullptr},
        {"skipped", 0, cb::LogLevel::Info, "The ad was skipped before reaching the end."},
        {"failed", 0, cb::LogLevel::Error, "The ad failed to be shown."},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.result);
        restart();
        // Nothing is set for readiness, so the service is available and gets the press. Its result
        // alone then decides: "finished" pays, while "skipped" and "failed" pay nothing and log
        // their own line, the failure as an error.
        store.setString("dev.videoAds.result", c.result);
        build();
        runFor(1.5);
        press();
        runFor(1);
        EXPECT_EQ(paid->paid, c.paid);
        EXPECT_EQ(count({"\"op\":\"result\"", std::string("\"result\":\"") + c.result + "\""}), 1);
        if (c.line) {
            EXPECT_EQ(logged(c.level, c.line), 1);
        }
    }
}

TEST_F(WatchVideo, AnOfferSeenOnceStaysUntilThePress) {
    // Without an SDK video the offer can only come from the service, which is then taken away
    // while the offer stands.
    store.setInt("dev.ads.rewardedReady", 0);
    build();
    runFor(1.5);
    ASSERT_TRUE(watch->ready());
    ASSERT_FALSE(watch->sdkVideo());
    store.setInt("dev.videoAds.ready", 0);
    runFor(0.5);
    EXPECT_TRUE(watch->ready()) << "no longer available, still offered";
    press();  // the service has nothing: it answers failed, nothing is paid
    runFor(1);
    EXPECT_FALSE(watch->ready());
    EXPECT_EQ(paid->paid, 0);
    EXPECT_EQ(logged(cb::LogLevel::Error, "The ad failed to be shown."), 1);
    press();  // nothing offered: nothing happens
    runFor(1);
    // One entry for two presses. The first press tried the service although nothing was left to
    // show; the second had no offer and did not try.
    EXPECT_EQ(count({"\"name\":\"videoAds\",\"op\":\"show\""}), 1);
}

}  // namespace
