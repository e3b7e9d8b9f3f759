// The stand-in leaderboard: sign-in, the answer in a later frame and the
// best score kept per board.
#include "PlatformTestSupport.h"

using namespace cb;
using cb::test::PlatformFixture;

namespace {

// Pairs each answer with the frame it arrived in, so that a test can check both at once; the
// defaulted comparison lets whole vectors be compared.
struct Post {
    bool success;
    std::uint64_t frame;
    bool operator==(const Post&) const = default;
};

}  // namespace

TEST(Leaderboard, AnswersAfterItsDelayAndKeepsTheBestScorePerBoard) {
    PlatformFixture f;
    Leaderboard& board = f.platform().leaderboard();
    EXPECT_TRUE(board.isSignedIn()) << "signed in unless a setting says otherwise";
    std::vector<Post> posts;
    auto note = [&](bool ok) { posts.push_back({ok, f.frame()}); };

    board.reportScore("citybrawl.coins", 300, note);
    // The callback must not run inside reportScore itself, whatever the outcome.
    EXPECT_TRUE(posts.empty());
    f.frames(30);
    EXPECT_EQ(posts, (std::vector<Post>{{true, 30}})) << "the default answer takes half a second";
    EXPECT_EQ(board.bestScore("citybrawl.coins"), 300);

    const std::int64_t big = 5'000'000'000;  // beyond 32 bits: kept exactly
    // Each pair is the score posted and the best expected afterwards: 120 leaves 300 in place, an
    // equal 300 changes nothing, 450 replaces it.
    const std::pair<std::int64_t, std::int64_t> steps[] = {{120, 300}, {300, 300}, {450, 450}, {big, big}};
    for (auto [score, best] : steps) {
        board.reportScore("citybrawl.coins", score, note);
        f.frames(30);
        EXPECT_EQ(board.bestScore("citybrawl.coins"), best) << score;
    }
    EXPECT_EQ(board.bestScore("other.board"), std::nullopt);
    // The best is stored as decimal text, so reading it back means parsing it.
    EXPECT_EQ(f.store.getString("platform.leaderboard.citybrawl.coins.best", ""), "5000000000");
    // Every post gets its answer, including the two that did not beat the best.
    EXPECT_EQ(posts.size(), 5u);
}

TEST(Leaderboard, FailedPostsAnswerFalseAndKeepNothing) {
    struct Case {
        const char* name;
        const char* key;
        int intValue;
        const char* textValue;
    };
    const Case cases[] = {
        {"signed out", "dev.leaderboard.signedIn", 0, nullptr},
        {"service refuses", "dev.leaderboard.result", 0, "failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformFixture f;
        // A null text value marks a setting that is stored as an int.
        if (c.textValue)
            f.store.setString(c.key, c.textValue);
        else
            f.store.setInt(c.key, c.intValue);
        // Even with no delay the answer waits for the next frame, hence the single frame below.
        f.store.setFloat("dev.leaderboard.delay", 0);
        std::vector<bool> answers;
        f.platform().leaderboard().reportScore("b", 10, [&](bool ok) { answers.push_back(ok); });
        f.frames(1);
        EXPECT_EQ(answers, std::vector<bool>{false});
        EXPECT_EQ(f.platform().leaderboard().bestScore("b"), std::nullopt);
        EXPECT_EQ(f.service({"\"op\":\"reportResult\"", "\"success\":false"}).size(), 1u);
    }
}

TEST(Leaderboard, ADamagedBestScoreCountsAsNoneAndIsReplaced) {
    PlatformFixture f;
    // The text starts with a valid number, but it is refused as a whole. Were it read as 12, the 7
    // posted below would not become the best.
    f.store.setString("platform.leaderboard.b.best", "12x");
    Leaderboard& board = f.platform().leaderboard();
    EXPECT_EQ(board.bestScore("b"), std::nullopt);
    ASSERT_FALSE(f.warnings().empty());
    EXPECT_NE(f.warnings()[0].find("platform.leaderboard.b.best"), std::string::npos) << f.warnings()[0];
    // A null callback is allowed: the score is recorded without telling anyone.
    board.reportScore("b", 7, nullptr);
    f.frames(30);
    EXPECT_EQ(board.bestScore("b"), 7);
}

TEST(Leaderboard, TheAnswerToAGoneOwnerIsDroppedButTheScoreCounts) {
    PlatformFixture f;
    GameObject& hud = f.world->createObject("HUD");
    int called = 0;
    // The last argument names the owner of the callback. Once the HUD is destroyed the answer is
    // dropped, which matters when a callback refers to its owner, but the score is still saved.
    f.platform().leaderboard().reportScore("b", 9, [&](bool) { ++called; }, hud.ref());
    f.world->destroy(hud);
    f.frames(30);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(f.platform().leaderboard().bestScore("b"), 9);
}
