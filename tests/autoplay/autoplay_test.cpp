// The bot's command line, its inputs in the event log, and a recorded run
// replayed as a script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Game.h"
#include "app/Options.h"
#include "app/autoplay/AutoPlayer.h"
#include "tests/support/TempDir.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

// Read as binary so the bytes compare exactly. A file that cannot be opened gives an empty string
// and no error, so callers have to check for content themselves.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    // The search goes on one character after the start of the last match, so overlapping matches
    // count as well: "aa" is found twice in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs mission level 1 headless with the given extra arguments; the event
// log's text.
std::string runLevel(const fs::path& dir, const std::string& tag, std::vector<std::string> extra, double seconds = 40) {
    // Scene, level and seed are fixed, so two runs differ only by `extra` and the length. The tag
    // gives each run its own data directory and log, which keeps one run's saved settings out of
    // the other.
    std::vector<std::string> args = {"--headless", "--scene", "GamePlay", "--content", CITYBRAWL_SOURCE_DIR "/content",
                                     "--data-dir", (dir / ("data-" + tag)).string(),
                                     "--events", (dir / (tag + ".jsonl")).string(), "--pref-int", "Mode=2",
                                     "--session", "selectedLevel=1", "--seed", "2",
                                     "--seconds", std::to_string(seconds)};
    args.insert(args.end(), extra.begin(), extra.end());
    app::Options o;
    std::string error;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a string.
    EXPECT_TRUE(app::parseOptions(args, o, error)) << error;
    {
        // The inner block ends the game before the log is read, so anything written or flushed on
        // its way out is in the text.
        app::Game game(o);
        EXPECT_EQ(game.setUp(""), 0);
        game.runHeadless();
    }
    return readAll(dir / (tag + ".jsonl"));
}

}  // namespace

TEST(AutoplayOptions, StylesSeedsAndLevelsAreReadOrRefusedWithTheArgumentNamed) {
    // `autoplay` is compared only for lines that are accepted and `errorPart` only for those
    // refused. The cases cover the edges: an option after --autoplay is not taken for its style,
    // and "4," leaves an empty second seed, which is refused.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        std::string autoplay, errorPart;
    } cases[] = {
        {{"--autoplay"}, true, "careful", ""},
        {{"--autoplay", "weak"}, true, "weak", ""},
        {{"--autoplay", "--headless"}, true, "careful", ""},
        {{"--autoplay", "reckless"}, false, "", "\"reckless\" is not a style"},
        {{"--record"}, false, "", "--record needs a value"},
        {{"autoplay-report", "--seeds", "1,x"}, false, "", "\"x\" is not a whole number"},
        {{"autoplay-report", "--seeds", "4,"}, false, "", "\"\" is not a whole number"},
        {{"autoplay-report", "--levels", "mission:21"}, false, "", "\"mission:21\" is not mission:1..20"},
        {{"autoplay-report", "--levels", "free:1"}, false, "", "\"free:1\""},
        {{"autoplay-report", "--jobs", "0"}, false, "", "--jobs \"0\""},
        {{"autoplay-report"}, true, "careful", ""},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, so nothing set by one line can make the next one pass.
        app::Options o;
        std::string error;
        EXPECT_EQ(app::parseOptions(c.args, o, error), c.ok) << c.args.back() << ": " << error;
        // An absent style turns into an empty string, which fails the comparison and lets the
        // remaining cases run.
        if (c.ok) EXPECT_EQ(o.autoplay.value_or(""), c.autoplay) << c.args.back();
        else EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::parseOptions({"autoplay-report", "--seeds", "7,0,12", "--levels", "story:5,mission:2"}, o, error));
    // The lists keep the order given, unsorted, and 0 is accepted as a seed.
    EXPECT_EQ(o.reportSeeds, (std::vector<std::uint64_t>{7, 0, 12}));
    EXPECT_EQ(o.reportLevels, (std::vector<std::string>{"story:5", "mission:2"}));
}

TEST(Autoplay, EveryHudObjectTheBotReadsOrTapsIsInTheShippedLevel) {
    cb::test::TempDir dirTmp("cb-autoplay-paths");
    const fs::path& dir = dirTmp.path();
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::parseOptions({"--headless", "--scene", "GamePlay", "--content", CITYBRAWL_SOURCE_DIR "/content",
                                   "--data-dir", (dir / "data").string(), "--pref-int", "Mode=2"},
                                  o, error))
        << error;
    {
        app::Game game(o);
        ASSERT_EQ(game.setUp(""), 0);
        // One frame is run first, so the paths are looked up in a level that has begun to run, not
        // one only just loaded.
        game.frame(1.0 / 60);
        // A missing path does not stop the loop, so one run names all that are gone. The set-up
        // above uses ASSERT because without it there is no level to search.
        for (const std::string& path : app::botHudPaths())
            EXPECT_NE(game.world().findByPath(path), nullptr) << path << " names nothing in the level";
    }
}

TEST(Autoplay, ARecordedRunReplaysAsAScriptToTheSameEventLogByteForByte) {
    cb::test::TempDir dirTmp("cb-autoplay-replay");
    const fs::path& dir = dirTmp.path();
    // Both runs must last the same 60 seconds, or one log would go on longer than the other. The
    // bot plays only this one; the second run gets its inputs from the recording alone.
    std::string played = runLevel(dir, "played", {"--autoplay", "--record", (dir / "rec.jsonl").string()}, 60);
    std::string script = readAll(dir / "rec.jsonl");
    // Stops here when nothing was recorded, since a missing file also reads as empty and a replay
    // of it would tell nothing.
    ASSERT_FALSE(script.empty());
    EXPECT_GT(countOf(played, "\"type\":\"input\""), 20) << "the bot's inputs are in the log";
    EXPECT_TRUE(played.find("\"click\":\"Canvas/gameplayUI/punchBtn\"") != std::string::npos ||
                played.find("\"click\":\"Canvas/gameplayUI/attackbtn\"") != std::string::npos)
        << "the bot strikes through the HUD's buttons";
    EXPECT_NE(played.find("\"text\":\"levelcomplete\""), std::string::npos) << "the bot won the level";
    EXPECT_NE(played.find("\"click\":\"Canvas/levelCompleteScreen/Box/NextBtn\""), std::string::npos)
        << "and went on through the panel";
    std::string replayed = runLevel(dir, "replayed", {"--script", (dir / "rec.jsonl").string()}, 60);
    // The recording holds one line for each input, so its line count has to equal the input events
    // of the played log.
    EXPECT_EQ(countOf(script, "\n"), countOf(played, "\"type\":\"input\""));
    // Compared as a plain truth value, so a failure prints the message and not two whole logs.
    EXPECT_TRUE(played == replayed) << "the replay differs from the recorded run";
}

TEST(Autoplay, TheWeakStyleOnlyWalksAndPunchesWhileTheCarefulOneUsesMore) {
    cb::test::TempDir dirTmp("cb-autoplay-styles");
    const fs::path& dir = dirTmp.path();
    // Story level 3 crowds the hero, so the careful bot has reason to use
    // everything it has.
    auto run = [&](const std::string& style) {
        // runLevel is tied to mission level 1, so the arguments are built here: Mode=3 with
        // selectedLevel=3 gives the story level. The style names the data directory and the log,
        // which keeps the two runs apart.
        std::vector<std::string> args = {"--headless", "--scene", "GamePlay", "--content", CITYBRAWL_SOURCE_DIR "/content",
                                         "--data-dir", (dir / ("data-" + style)).string(),
                                         "--events", (dir / (style + ".jsonl")).string(), "--pref-int", "Mode=3",
                                         "--session", "selectedLevel=3", "--seed", "1", "--seconds", "60",
                                         "--autoplay", style};
        app::Options o;
        std::string error;
        EXPECT_TRUE(app::parseOptions(args, o, error)) << error;
        {
            app::Game game(o);
            EXPECT_EQ(game.setUp(""), 0);
            game.runHeadless();
        }
        return readAll(dir / (style + ".jsonl"));
    };
    // Both runs have the same level, seed and length, so a difference in their inputs comes from
    // the style.
    std::string weak = run("weak"), careful = run("careful");
    // Its inputs, not the HUD's own activity (the cover of the special attack
    // comes and goes in the log whoever plays).
    for (const char* other : {"\"click\":\"Canvas/gameplayUI/kickBtn\"", "\"click\":\"Canvas/gameplayUI/attackbtn\"",
                              "\"click\":\"Canvas/gameplayUI/LiftBtn\"", "\"click\":\"Canvas/gameplayUI/ThrowBtn\"",
                              "\"button\":\"Jump\""})
        EXPECT_EQ(weak.find(other), std::string::npos) << "the weak bot used " << other;
    // Backs up the absence checks above, which an empty log or an idle bot would pass as well.
    EXPECT_NE(weak.find("\"click\":\"Canvas/gameplayUI/punchBtn\""), std::string::npos);
    EXPECT_NE(careful.find("\"click\":\"Canvas/gameplayUI/kickBtn\""), std::string::npos);
    EXPECT_NE(careful.find("\"click\":\"Canvas/gameplayUI/attackbtn\""), std::string::npos);
}

// The hero leaves the ground only from his feet: a jump tapped while a blow is
// still playing, or with another queued behind it, is lost. In the crowd of
// the last mission level every jump the careful bot taps must take and end in
// a slam (the slam's sound), not be tapped again and again with the fists
// resting meanwhile.
TEST(Autoplay, EveryJumpTheCarefulBotTapsInACrowdEndsInASlam) {
    // Declared before the game so that it outlives it, as the game writes its data and log in
    // there.
    cb::test::TempDir dirTmp("cb-autoplay-slam");
    const fs::path& dir = dirTmp.path();
    std::vector<std::string> args = {"--headless", "--scene", "GamePlay", "--content", CITYBRAWL_SOURCE_DIR "/content",
                                     "--data-dir", (dir / "data").string(), "--events", (dir / "run.jsonl").string(),
                                     "--pref-int", "Mode=2", "--session", "selectedLevel=20", "--seed", "1",
                                     "--seconds", "50", "--autoplay"};
    app::Options o;
    std::string error;
    // Without valid options the rest means nothing, so the test stops here.
    ASSERT_TRUE(app::parseOptions(args, o, error)) << error;
    {
        app::Game game(o);
        ASSERT_EQ(game.setUp(""), 0);
        game.runHeadless();
    }
    const std::string log = readAll(dir / "run.jsonl");
    // Counts only the press: with the release included, one jump would count as two taps.
    const int taps = countOf(log, "\"button\":\"Jump\",\"down\":true");
    // Tied to the sound under Hero1. A run whose slams sound from another hero's object would
    // count none.
    const int slams = countOf(log, "\"path\":\"Heroes/Hero1/JumpSound\",\"action\":\"play\"");
    // Keeps the next check from passing emptily: a bot that never jumps has 0 taps for 0 slams.
    EXPECT_GE(slams, 3) << "a full jump meter comes every ten seconds";
    // One tap more than the slams is allowed, as the run may end at 50 seconds with a jump still
    // in the air. With 3 slams, 4 taps pass and 5 fail.
    EXPECT_LE(taps, slams + 1) << taps << " jump taps for " << slams << " slams";
}
