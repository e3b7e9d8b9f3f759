// Date-time texts and the reward timer: the stored claim, time passing while
// the game is closed, damaged values and the can-claim notification.
#include "PlatformTestSupport.h"

#include "engine/platform/RewardTimer.h"

using namespace cb;
using cb::test::PlatformFixture;

namespace {

// A text that cannot be read fails the test but still returns a default value, since a fatal
// assertion cannot be used in a function that returns something.
DateTime at(const char* text) {
    auto t = parseDateTime(text);
    EXPECT_TRUE(t) << text;
    return t.value_or(DateTime{});
}

constexpr const char* kKey = "platform.rewardTimer.lastClaim";

// A world whose platform clock is `clock`, with a timer of `period` seconds.
struct TimerWorld : PlatformFixture {
    DateTime clock = at("2026-12-23T10:00:00Z");
    RewardTimer* timer = nullptr;
    int notified = 0;

    // The clock is set before the timer exists, so its first reading already uses the test's time.
    // The lambda reads the field on each call, so moving clock moves the platform's time.
    void open(double period) {
        platform().setClock([this] { return clock; });
        GameObject& o = world->createObject("DailyRewards");
        timer = &o.addComponent<RewardTimer>();
        timer->period = period;
        timer->canClaimNotification.subscribe([this] { ++notified; });
    }
    // Plays closing the game and starting it again later. open() has to come after restart(), as
    // it sets the clock, adds a new timer and subscribes again; the count is cleared so that it
    // covers the new run only.
    void reopen(double period, double secondsLater) {
        restart();
        clock = addSeconds(clock, secondsLater);
        notified = 0;
        open(period);
    }
};

}  // namespace

TEST(DateTime, TextsReadBackToTheSameInstant) {
    // An offset is taken off to reach UTC: 12:30 at +02:30 is 10:00, and 23:00 at -01:00 is
    // midnight of the next day, here also the next year. The last case lies one tick before 1970,
    // where rounding towards zero would yield a wrong second or a negative fraction.
    const std::pair<const char*, const char*> cases[] = {
        {"2026-12-23T10:00:00.0000000Z", "2026-12-23T10:00:00.0000000Z"},
        {"2026-12-23T10:00:00Z", "2026-12-23T10:00:00.0000000Z"},
        {"2026-12-23T10:00:00.5Z", "2026-12-23T10:00:00.5000000Z"},
        {"2026-12-23T10:00:00.1234567Z", "2026-12-23T10:00:00.1234567Z"},
        {"2026-12-23T12:30:00+02:30", "2026-12-23T10:00:00.0000000Z"},
        {"2026-12-31T23:00:00-01:00", "2027-01-01T00:00:00.0000000Z"},
        {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00.0000000Z"},
        {"1969-12-31T23:59:59.9999999Z", "1969-12-31T23:59:59.9999999Z"},
    };
    for (auto [in, out] : cases) {
        std::string error;
        auto t = parseDateTime(in, &error);
        ASSERT_TRUE(t) << in << ": " << error;
        EXPECT_EQ(formatDateTime(*t), out) << in;
        EXPECT_EQ(parseDateTime(formatDateTime(*t)), t) << in;
    }
    // The system clock's own time survives the trip to the tick.
    const DateTime now = systemNow();
    // Seven fraction digits are steps of 100 ns. The comparison is exact, so a DateTime must not
    // hold anything finer than the text can carry.
    EXPECT_EQ(parseDateTime(formatDateTime(now)), now);
}

TEST(DateTime, DamagedTextsAreRefusedWithAReason) {
    // A text without a zone is refused because it does not name one instant. An eighth fraction
    // digit is refused instead of being rounded away, and text after the zone makes the whole
    // value invalid.
    const std::pair<const char*, const char*> cases[] = {
        {"", "expected 4 digits of the year"},
        {"yesterday", "expected 4 digits of the year"},
        {"2026-12-23T10:00:00", "no time zone"},
        {"2026-12-23 10:00:00Z", "expected 'T'"},
        {"2026-02-30T10:00:00Z", "no day 30"},
        {"2026-13-01T10:00:00Z", "month 13"},
        {"2026-12-23T24:00:00Z", "hour 24"},
        {"2026-12-23T10:60:00Z", "minute 60"},
        {"2026-12-23T10:00:00.Z", "expected fraction digits"},
        {"2026-12-23T10:00:00.12345678Z", "more than seven fraction digits"},
        {"2026-12-23T10:00:00Zjunk", "unexpected text"},
        {"2026-12-23T10:00:00+0200", "expected ':'"},
    };
    for (auto [in, why] : cases) {
        std::string error;
        EXPECT_EQ(parseDateTime(in, &error), std::nullopt) << in;
        EXPECT_NE(error.find(why), std::string::npos) << in << ": " << error;
    }
}

TEST(RewardTimer, RemainingTimeCountsOnWhileTheGameIsClosed) {
    struct Case {
        const char* name;
        double closedFor;   // seconds between claim and the next start
        double remaining;   // right after that start
        bool claimableAfterOneFrame;
    };
    // Ten minutes of an hour leave 3000 s. The 0.01 s of the second case is shorter than one frame
    // (about 0.017 s), so the first frame uses it up. With the clock set back, 3600 + 3600 would
    // make 7200 s to wait, which is cut to the period.
    const Case cases[] = {
        {"ten minutes later", 600, 3000, false},
        {"just before", 3599.99, 0.01, true},
        {"a day later", 86400, 0, true},
        {"clock set back an hour", -3600, 3600, false},  // at most one period
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimerWorld w;
        w.open(3600);
        w.timer->claim();
        EXPECT_EQ(w.store.getString(kKey, ""), "2026-12-23T10:00:00.0000000Z");

        w.reopen(3600, c.closedFor);
        EXPECT_EQ(w.timer->lastClaim(), at("2026-12-23T10:00:00Z"));
        EXPECT_NEAR(w.timer->remainingSeconds(), std::max(0.0, c.remaining), 1e-6);
        // Even with nothing left to wait, the claim opens only when a frame runs, so code that
        // subscribes right after the start does not miss the notification.
        EXPECT_FALSE(w.timer->canClaim());
        w.frames(1);
        EXPECT_EQ(w.timer->canClaim(), c.claimableAfterOneFrame);
        EXPECT_EQ(w.notified, c.claimableAfterOneFrame ? 1 : 0);
        EXPECT_TRUE(w.warnings().empty());
    }
}

// The test's clock stands still and the time scale is 0, so the two seconds can come only from the
// real length of the 120 frames: 10 - 2 = 8.
TEST(RewardTimer, CountsDownByRealFrameTimeEvenWhilePaused) {
    TimerWorld w;
    w.open(10);
    w.world->setTimeScale(0);
    w.frames(120);
    EXPECT_NEAR(w.timer->remainingSeconds(), 8, 1e-6);
}

TEST(RewardTimer, NotifiesOnceEachTimeTheCountdownRunsOut) {
    TimerWorld w;
    w.open(1);  // nothing stored: a full period to wait
    EXPECT_DOUBLE_EQ(w.timer->remainingSeconds(), 1);
    // 59 frames leave 1/60 s of the one-second period, and the next frame ends it.
    w.frames(59);
    EXPECT_EQ(w.notified, 0);
    w.frames(1);
    EXPECT_EQ(w.notified, 1);
    EXPECT_TRUE(w.timer->canClaim());
    EXPECT_EQ(w.timer->remainingSeconds(), 0);
    w.frames(120);
    EXPECT_EQ(w.notified, 1) << "raised once, not every frame";

    // Claiming closes the claim and starts a full period, after which the same subscriber is told
    // again.
    w.timer->claim();
    EXPECT_FALSE(w.timer->canClaim());
    EXPECT_DOUBLE_EQ(w.timer->remainingSeconds(), 1);
    w.frames(60);
    EXPECT_EQ(w.notified, 2);
    // One service line is written for each notification, not for each claimable frame.
    EXPECT_EQ(w.service({"\"op\":\"canClaim\""}).size(), 2u);
}

TEST(RewardTimer, OpeningTheClaimEarlySilencesTheNotification) {
    // The first bonus is free: the panel opens the claim before any frame.
    TimerWorld w;
    w.open(1);
    w.timer->setCanClaim(true);
    // These are twice the frames the period needs, so a countdown still running would have raised
    // the notification by now.
    w.frames(120);
    EXPECT_EQ(w.notified, 0);
    EXPECT_TRUE(w.timer->canClaim());
    EXPECT_DOUBLE_EQ(w.timer->remainingSeconds(), 1) << "no countdown while claimable";
}

TEST(RewardTimer, ADamagedStoredClaimReadsAsNeverClaimed) {
    struct Case {
        const char* name;
        // A function, because the cases store values of different types under the same key.
        std::function<void(SettingsStore&)> store;
        const char* warning;
    };
    const Case cases[] = {
        {"not a date", [](SettingsStore& s) { s.setString(kKey, "yesterday"); }, "\"yesterday\" is not a date-time"},
        {"no zone", [](SettingsStore& s) { s.setString(kKey, "2026-12-23T09:00:00"); }, "no time zone"},
        {"an int", [](SettingsStore& s) { s.setInt(kKey, 1766480400); }, "holds the int 1766480400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimerWorld w;
        c.store(w.store);
        const auto before = w.store.get(kKey);
        w.open(3600);
        EXPECT_DOUBLE_EQ(w.timer->remainingSeconds(), 3600);
        EXPECT_EQ(w.timer->lastClaim(), std::nullopt);
        // Both the remaining time and the last claim have been asked for by now, so one warning
        // shows that the damaged value is reported once and not at every question.
        ASSERT_EQ(w.warnings().size(), 1u);
        EXPECT_NE(w.warnings()[0].find(kKey), std::string::npos) << w.warnings()[0];
        EXPECT_NE(w.warnings()[0].find(c.warning), std::string::npos) << w.warnings()[0];
        EXPECT_EQ(w.store.get(kKey), before) << "left for the next claim to replace";
        // The new claim overwrites the damaged entry, whatever type it had.
        w.timer->claim();
        EXPECT_EQ(w.store.getString(kKey, ""), "2026-12-23T10:00:00.0000000Z");
    }
}

TEST(RewardTimer, ResetForgetsTheClaimWithoutAWarningNextTime) {
    TimerWorld w;
    w.open(3600);
    w.timer->claim();
    w.frames(60);
    // Opens the claim first, so that reset() has to undo all three: the open claim, the partly run
    // countdown and the stored time.
    w.timer->setCanClaim(true);
    w.timer->reset();
    EXPECT_FALSE(w.timer->canClaim());
    EXPECT_DOUBLE_EQ(w.timer->remainingSeconds(), 3600);
    EXPECT_EQ(w.timer->lastClaim(), std::nullopt);

    // Two hours is longer than the period, so a claim that had survived would leave 0 s and not
    // the full 3600. The empty warning list shows that reset leaves nothing behind that reads as
    // damaged.
    w.reopen(3600, 7200);
    EXPECT_EQ(w.timer->lastClaim(), std::nullopt);
    EXPECT_DOUBLE_EQ(w.timer->remainingSeconds(), 3600);
    EXPECT_TRUE(w.warnings().empty());
}

TEST(RewardTimer, FieldsSetAfterAddingTheComponentCount) {
    // Game code and tests add the component to a live object and set its
    // fields afterwards; the store is read only when first needed.
    TimerWorld w;
    w.store.setString("daily.claim", "2026-12-23T09:59:00Z");
    w.platform().setClock([&] { return w.clock; });
    GameObject& o = w.world->createObject("DailyRewards");
    auto& timer = o.addComponent<RewardTimer>();
    timer.period = 120;
    timer.storeKey = "daily.claim";
    // The claim is a minute old by the test's clock, so 120 - 60 = 60 s remain. Reading the store
    // when the component was added would have used the default key, found nothing and given a full
    // period.
    EXPECT_NEAR(timer.remainingSeconds(), 60, 1e-6);
}

TEST(RewardTimer, InstanceIsTheNewestLiveTimer) {
    PlatformFixture f;
    EXPECT_EQ(RewardTimer::instance(*f.world), nullptr);
    GameObject& a = f.world->createObject("a");
    GameObject& b = f.world->createObject("b");
    auto& first = a.addComponent<RewardTimer>();
    auto& second = b.addComponent<RewardTimer>();
    EXPECT_EQ(RewardTimer::instance(*f.world), &second);
    f.world->destroy(b);
    f.frames(1);
    // The older timer takes over again when the newest is destroyed, so remembering only the last
    // one added would not be enough.
    EXPECT_EQ(RewardTimer::instance(*f.world), &first);
}

TEST(RewardTimer, HeadlessClockIsRepeatable) {
    // Headless runs must write the same claim text every time.
    struct Case {
        const char* start;  // dev.clock.start, null: unset
        const char* claim;  // after two seconds
        bool warns;
    };
    // No clock is set here, so the platform's own headless clock is used. It starts at a fixed
    // time and moves with the frames: 8 * 0.25 s puts each claim two seconds after the start. A
    // start that cannot be read gives one warning and falls back to the default.
    const Case cases[] = {
        {nullptr, "2026-01-01T00:00:02.0000000Z", false},
        {"2030-06-01T08:00:00Z", "2030-06-01T08:00:02.0000000Z", false},
        {"soon", "2026-01-01T00:00:02.0000000Z", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start ? c.start : "unset");
        PlatformFixture f;
        if (c.start) f.store.setString("dev.clock.start", c.start);
        GameObject& o = f.world->createObject("DailyRewards");
        auto& timer = o.addComponent<RewardTimer>();
        f.frames(8, 0.25);
        timer.claim();
        EXPECT_EQ(f.store.getString(kKey, ""), c.claim);
        EXPECT_EQ(f.warnings().size(), c.warns ? 1u : 0u);
    }
}
