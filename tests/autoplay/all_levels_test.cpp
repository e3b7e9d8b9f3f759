// Every mission and story level, seeds 1 to 3: the careful bot wins each one
// within its time. One test per level, so the levels run in parallel.
//
// A level the bot cannot win yet is listed in kNotYetWinnable with the
// reason; it is played all the same, and the test fails once it is won by
// every seed, so that the list is shortened as soon as the cause is mended.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "app/autoplay/AutoplayReport.h"

using namespace cb::app;

namespace {

struct LevelName {
    std::string mode;
    int level;
};

void PrintTo(const LevelName& l, std::ostream* os) { *os << l.mode << ":" << l.level; }

// None at present: every level is won by every seed.
const std::map<std::string, std::string> kNotYetWinnable = {};

std::vector<LevelName> allLevels() {
    std::vector<LevelName> all;
    for (int n = 1; n <= 20; ++n) all.push_back({"mission", n});
    for (int n = 1; n <= 5; ++n) all.push_back({"story", n});
    return all;
}

class AllLevels : public ::testing::TestWithParam<LevelName> {};

}  // namespace

TEST_P(AllLevels, TheCarefulBotWinsWithEverySeed) {
    const LevelName& l = GetParam();
    const std::string key = l.mode + ":" + std::to_string(l.level);
    std::ostringstream table;
    int won = 0;
    std::vector<LevelRunResult> results;
    for (std::uint64_t seed : {1, 2, 3}) {
        results.push_back(playLevel({l.mode, l.level, seed, BotStyle::Careful}, CITYBRAWL_SOURCE_DIR "/content"));
        won += results.back().won();
    }
    printTable(table, results);
    auto known = kNotYetWinnable.find(key);
    if (known != kNotYetWinnable.end()) {
        EXPECT_LT(won, 3) << key << " is won by every seed now: take it off kNotYetWinnable\n" << table.str();
        if (won < 3) GTEST_SKIP() << key << " not yet winnable: " << known->second << "\n" << table.str();
        return;
    }
    EXPECT_EQ(won, 3) << table.str();
    for (const LevelRunResult& r : results) {
        if (!r.won()) continue;
        EXPECT_LE(r.secondsUsed, r.timeLimit) << "won after the time ran out, seed " << r.plan.seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, AllLevels, ::testing::ValuesIn(allLevels()),
                         [](const auto& info) { return info.param.mode + std::to_string(info.param.level); });
