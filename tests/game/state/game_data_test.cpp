/*
 * Checks the saved coins and progress, which static functions read from and write to whichever
 * settings store is current. The fixture makes an empty in-memory store the current one. Tests
 * that need another store, one per table row or one in a file, put it in place themselves and must
 * set another current store, or none, before theirs is destroyed. The last test covers the coin
 * sum, which works on its arguments and needs no store.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "engine/store/SettingsStore.h"
#include "game/state/GameData.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace {

// Each test gets a fresh store as the current one: a fresh install.
class GameDataTest : public ::testing::Test {
protected:
    // Only its address is handed over, so it has to live as long as it is the current store.
    // TearDown takes it out before the member is destroyed.
    cb::SettingsStore store = cb::SettingsStore::inMemory();
    void SetUp() override { cb::SettingsStore::setCurrent(&store); }
    void TearDown() override { cb::SettingsStore::setCurrent(nullptr); }
};

TEST_F(GameDataTest, FreshInstallDefaults) {
    EXPECT_EQ(GameData::GetRewardCoin(), 100);
    EXPECT_EQ(GameData::GetCurrentLevel(), 1);
    EXPECT_EQ(GameData::GetCurrentMission(), 1);
    // A stored default could no longer be told from a saved value, and StoreFirstCoins depends on
    // that difference.
    EXPECT_TRUE(store.keys().empty()) << "reading must not store the defaults";
}

TEST_F(GameDataTest, FirstCoinsAreStoredSoEveryWriterStartsFrom100) {
    struct Case {
        const char* what;
        std::optional<int> before;
        int after;  // a rewarded video read directly (+200) after the first coins
    };
    // Only an absent total is filled in. On a fresh install 100 is stored and the video makes it
    // 300; without that step the direct read below would start from its own default of 0 and end
    // at 200, losing the coins the player was shown. A stored 0 or -50 is kept as it is.
    const Case cases[] = {
        {"fresh install: the 100 the wallet shows is stored", std::nullopt, 300},
        {"a stored total stays", 40, 240},
        {"a stored 0 is a balance, not a fresh install", 0, 200},
        {"a negative balance stays", -50, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cb::SettingsStore s = cb::SettingsStore::inMemory();
        cb::SettingsStore::setCurrent(&s);
        if (c.before) s.setInt(GameData::TotalReward, *c.before);
        GameData::StoreFirstCoins();
        EXPECT_EQ(GameData::GetRewardCoin(), c.before.value_or(100));
        // Does what a writer outside GameData does: it reads the key itself with a default of 0,
        // not with the 100 that GetRewardCoin falls back to.
        s.setInt(GameData::TotalReward, s.getInt("TotalReward", 0) + 200);
        EXPECT_EQ(GameData::GetRewardCoin(), c.after);
        // Puts the fixture's store back before s goes out of scope at the end of the row, so the
        // current store is not left pointing at a destroyed one.
        cb::SettingsStore::setCurrent(&store);
    }
}

TEST_F(GameDataTest, CoinsAreUncheckedAndMayGoNegative) {
    GameData::SetRewardCoin(100);
    GameData::SetRewardCoin(GameData::GetRewardCoin() - 300);
    EXPECT_EQ(GameData::GetRewardCoin(), -200);
}

TEST_F(GameDataTest, ProgressSettersIgnoreValuesPastTheLast) {
    struct Case {
        const char* what;
        void (*set)(int);
        int (*get)();
        const char* key;
        std::optional<int> before;
        int written;
        int reads;
    };
    // The upper limits are level 20 and mission 4. A larger value is dropped, not cut down to the
    // limit: writing 1000 over level 7 leaves 7. This lets the end of the last level write 21
    // without harm. There is no lower limit, so 0 and -1 are stored.
    const Case cases[] = {
        {"finishing level 20", GameData::SetCurrentLevel, GameData::GetCurrentLevel, "currentLevel", 20, 21, 20},
        {"level 20 itself", GameData::SetCurrentLevel, GameData::GetCurrentLevel, "currentLevel", 19, 20, 20},
        {"far past the last level", GameData::SetCurrentLevel, GameData::GetCurrentLevel, "currentLevel", 7, 1000, 7},
        {"past the last level, never saved", GameData::SetCurrentLevel, GameData::GetCurrentLevel, "currentLevel",
         std::nullopt, 21, 1},
        {"low values are not checked", GameData::SetCurrentLevel, GameData::GetCurrentLevel, "currentLevel", 5, 0, 0},
        {"finishing mission 4", GameData::SetCurrentMission, GameData::GetCurrentMission, "currentMission", 4, 5, 4},
        {"mission 4 itself", GameData::SetCurrentMission, GameData::GetCurrentMission, "currentMission", 3, 4, 4},
        {"past the last mission, never saved", GameData::SetCurrentMission, GameData::GetCurrentMission,
         "currentMission", std::nullopt, 5, 1},
        {"negative mission is not checked", GameData::SetCurrentMission, GameData::GetCurrentMission,
         "currentMission", 2, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cb::SettingsStore s = cb::SettingsStore::inMemory();
        cb::SettingsStore::setCurrent(&s);
        if (c.before) s.setInt(c.key, *c.before);
        c.set(c.written);
        EXPECT_EQ(c.get(), c.reads);
        // The key may exist only if it was there before or the write was accepted, which shows as
        // reading back what was written. For 21 on a fresh store the getter answers 1, its
        // default, so no key may have been created.
        EXPECT_EQ(s.hasKey(c.key), c.before.has_value() || c.written == c.reads);
        cb::SettingsStore::setCurrent(&store);
    }
}

TEST_F(GameDataTest, ProgressSurvivesARestart) {
    cb::test::TempDir dir;
    {
        auto opened = cb::SettingsStore::open(dir / "settings.db");
        cb::SettingsStore::setCurrent(&opened.store);
        GameData::SetRewardCoin(350);
        GameData::SetCurrentLevel(6);
        GameData::SetCurrentMission(2);
        // The store goes away at the end of this block, so it is taken out first. Closing it
        // before the file is opened again is what makes this a restart: the values below must come
        // from the file.
        cb::SettingsStore::setCurrent(nullptr);
    }
    auto opened = cb::SettingsStore::open(dir / "settings.db");
    cb::SettingsStore::setCurrent(&opened.store);
    EXPECT_EQ(GameData::GetRewardCoin(), 350);
    EXPECT_EQ(GameData::GetCurrentLevel(), 6);
    EXPECT_EQ(GameData::GetCurrentMission(), 2);
    // The second store ends with this test too, before TearDown runs, so the fixture's store
    // becomes the current one again.
    cb::SettingsStore::setCurrent(&store);
}

TEST_F(GameDataTest, WritesReachTheEventLogObserver) {
    std::vector<std::string> seen;
    // The observer is told of each write as it happens. Two entries for three calls show that a
    // refused level does not reach the store at all, not even as a repeat of the old value.
    store.setWriteObserver([&](const std::string& k, const std::string& v) { seen.push_back(k + "=" + v); });
    GameData::SetRewardCoin(300);
    GameData::SetCurrentLevel(21);  // ignored: no write, nothing logged
    GameData::SetCurrentLevel(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"TotalReward=300", "currentLevel=3"}));
}

TEST_F(GameDataTest, UpgradeFloatsAreSinglePrecision) {
    // The hero screen adds 0.1 per step in float arithmetic; the stored value
    // must be exactly that float, not a nearby double, or a bar compared
    // against its maximum would be off by one step after a restart.
    cb::test::TempDir dir;
    float expected = 0.3f;
    {
        auto opened = cb::SettingsStore::open(dir / "settings.db");
        opened.store.setFloat("speedcurrentcharchter2", 0.3f);
        // Five steps of 0.1 from 0.3, each one read back from the store and written again, while
        // expected does the same sum in memory. Rounding adds up from step to step, so one detour
        // through another precision would make the two drift apart.
        for (int step = 0; step < 5; ++step) {
            float next = opened.store.getFloat("speedcurrentcharchter2", 0.0f) + 0.1f;
            opened.store.setFloat("speedcurrentcharchter2", next);
            expected += 0.1f;
        }
    }
    auto opened = cb::SettingsStore::open(dir / "settings.db");
    float stored = opened.store.getFloat("speedcurrentcharchter2", 0.0f);
    // An exact comparison on purpose: a tolerance would hide the difference this test is looking
    // for.
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(cb::valueText(stored), cb::valueText(expected));
    // Hero 0 (carousel never opened) has no entry: no speed bonus.
    EXPECT_EQ(opened.store.getFloat("speedcurrentcharchter0", 0.0f), 0.0f);
}

}  // namespace

TEST(CoinSums, HoldAtTheEndsOfIntInsteadOfWrapping) {
    struct Case {
        int total, change, expected;
    };
    // INT_MAX - 20 plus 10 still fits and is added normally. INT_MAX - 10 plus 24 would pass the
    // end by 14, so the sum stops at INT_MAX. The lower end works the same way: INT_MIN + 5 minus
    // 10 stops at INT_MIN. A negative total is a valid balance and is added to as usual.
    const Case cases[] = {
        {100, 25, 125},
        {INT_MAX - 20, 10, INT_MAX - 10},
        {INT_MAX - 10, 24, INT_MAX},  // wrapped, this was -2147483634
        {INT_MAX, INT_MAX, INT_MAX},
        {INT_MIN + 5, -10, INT_MIN},
        {-50, 20, -30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " + " + std::to_string(c.change));
        EXPECT_EQ(GameData::AddCoins(c.total, c.change), c.expected);
    }
}
