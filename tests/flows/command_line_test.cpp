// The command line is checked as a whole before anything is stored: a bad
// argument is named with what is wrong, the run exits 2, and the settings
// store is not touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Options.h"
#include "engine/store/SettingsStore.h"
#include "tests/flows/AppProcess.h"
#include "tests/support/TempDir.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

// Checks option parsing in-process by calling parseOptions on tables of arguments, then checks the
// built binary through flows::runApp. The two table tests share one shape: each row gets fresh
// Options and a fresh error string, and the first two arguments label a failing row, so a row
// needs at least two. The process test fills a settings store on disk, runs the game against it
// and opens the store again to see what was kept. Messages are matched by this substring search,
// so a row may quote just the part it cares about.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(CommandLine, ValuesOutOfRangeAreRefusedWithTheArgumentNamed) {
    struct Case {
        std::vector<std::string> args;
        const char* message;  // a part of the error
    };
    // The float rows sit on both sides of the 32-bit range: 3.4028236e38 is just past the largest
    // float, while 1e-40 is below the smallest normal one, about 1.18e-38. In the pair 900000 s at
    // 0.001 s a frame, the seconds alone are within the limit of 1000000; it is the quotient,
    // 900,000,000 frames, that exceeds 100,000,000.
    const Case cases[] = {
        {{"--pref-float", "Speed=1e39"}, "--pref-float Speed: \"1e39\" is out of range for a 32-bit float"},
        {{"--pref-float", "Speed=-1e39"}, "--pref-float Speed: \"-1e39\" is out of range"},
        {{"--pref-float", "Speed=3.4028236e38"}, "is out of range"},
        {{"--pref-float", "Speed=1e-50"}, "--pref-float Speed: \"1e-50\" is out of range"},
        {{"--pref-float", "Speed=1e-40"}, "is out of range"},  // would keep no precision
        {{"--pref-float", "Speed=1e-400"}, "is out of range"},
        {{"--pref-float", "Speed=nan"}, "--pref-float Speed: \"nan\" is not a finite number"},
        {{"--pref-float", "Speed=-inf"}, "is not a finite number"},
        {{"--pref-int", "Coins=2147483648"}, "--pref-int Coins: \"2147483648\" is not a 32-bit integer"},
        {{"--pref-int", "Coins=-2147483649"}, "is not a 32-bit integer"},
        {{"--pref-int", "Coins=99999999999999999999999"}, "is not a 32-bit integer"},
        {{"--seconds", "1e300"}, "--seconds \"1e300\" is not a number of seconds above 0"},
        {{"--seconds", "1000001"}, "at most 1000000"},
        {{"--seconds", "nan"}, "--seconds \"nan\""},
        {{"--seconds", "inf"}, "--seconds \"inf\""},
        {{"--seconds", "-1"}, "--seconds \"-1\""},
        {{"--seconds", "0"}, "--seconds \"0\""},
        {{"--seconds", "0.001"}, "--seconds 0.001 is shorter than one frame"},
        {{"--seconds", "900000", "--frame-time", "0.001"}, "is more than 100000000 frames"},
        {{"--frames", "0"}, "--frames \"0\" is not a whole number from 1"},
        {{"--frames", "100000001"}, "--frames \"100000001\""},
        {{"--frames", "99999999999999999999999"}, "--frames \"99999999999999999999999\""},
        {{"--screenshot", "x.png", "--at", "1e300"}, "--at \"1e300\""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args[0] + " " + k.args[1]);
        app::Options o;
        std::string error;
        EXPECT_FALSE(app::parseOptions(k.args, o, error));
        // The error text is streamed on failure because the row quotes just a part of it.
        EXPECT_TRUE(contains(error, k.message)) << error;
    }
}

TEST(CommandLine, ValuesAtTheEdgesOfTheirRangesAreTaken) {
    struct Case {
        std::vector<std::string> args;
        long long frames;
    };
    // 1800 is the frame count when a row sets neither --seconds nor --frames. The other counts
    // follow from 60 frames a second unless --frame-time says otherwise: 0.01 s is 0.6 of a frame
    // and rounds to 1, and 2 s at 0.5 s a frame is 4. "-0" is taken although tiny nonzero values
    // are refused.
    const Case cases[] = {
        {{"--pref-float", "Speed=3.4028235e38"}, 1800},
        {{"--pref-float", "Speed=-1.1754944e-38"}, 1800},
        {{"--pref-float", "Speed=-0"}, 1800},
        {{"--pref-int", "Coins=-2147483648"}, 1800},
        {{"--pref-int", "Coins=2147483647"}, 1800},
        {{"--seconds", "0.01"}, 1},  // rounds to one frame
        {{"--seconds", "1000000"}, 60'000'000},
        {{"--seconds", "2", "--frame-time", "0.5"}, 4},
        {{"--frames", "1"}, 1},
        {{"--frames", "100000000"}, 100'000'000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args[0] + " " + k.args[1]);
        app::Options o;
        std::string error;
        // Fatal, since the frame count of options that failed to parse would mean nothing; a
        // refused row therefore ends the test before the later rows.
        ASSERT_TRUE(app::parseOptions(k.args, o, error)) << error;
        EXPECT_EQ(app::runFrames(o), k.frames);
    }
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::parseOptions({"--pref-float", "a=3.4028235e38", "--pref-int", "b=-2147483648"}, o, error));
    // Compared exactly, without a tolerance: the largest float must survive parsing bit for bit.
    // The entries of prefs stand in command-line order, whatever their type.
    EXPECT_EQ(o.prefs[0].floatValue, 3.4028235e38f);
    // Written as a subtraction because 2147483648 does not fit an int, so the plain negative
    // literal would have a wider type.
    EXPECT_EQ(o.prefs[1].intValue, -2147483647 - 1);
}

// The game itself, started with good prefs before the bad argument: it exits
// 2 with the argument named, and the store keeps what it held.
TEST(CommandLine, ARefusedRunExitsTwoAndStoresNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    test::TempDir tmp("cb-command-line");
    const fs::path scriptFolder = tmp / "a-folder";
    fs::create_directory(scriptFolder);
    // 4294967296 is 2 to the 32nd, which would become 0 if it were cut to 32 bits instead of
    // refused. The script row names a path that exists but is a folder, so a test for mere
    // existence would let it through.
    const Case cases[] = {
        {{"--pref-float", "Speed=1e39"}, "--pref-float Speed"},
        {{"--pref-float", "Speed=1e-50"}, "--pref-float Speed"},
        {{"--pref-int", "Coins=4294967296"}, "--pref-int Coins"},
        {{"--seconds", "1e300"}, "--seconds"},
        {{"--frames", "0"}, "--frames"},
        {{"--script", scriptFolder.string()}, "--script \"" + scriptFolder.string() + "\" is a folder"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.args[0] + " " + k.args[1]);
        const fs::path data = tmp / "data";
        {
            // The block ends this store object's life before the child process opens the same
            // file.
            auto opened = SettingsStore::open(data / kSettingsFileName);
            opened.store.setInt("TotalReward", 450);
        }
        // The good prefs come before the bad argument, so a parser that stored as it went would
        // already have put 0 over 450 and added Name.
        std::vector<std::string> args = {"--headless", "--content", CITYBRAWL_SOURCE_DIR "/content", "--data-dir", data.string(),
                                         "--pref-int", "TotalReward=0", "--pref-string", "Name=new"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        flows::AppRun r = flows::runApp(args, tmp.path());
        // runApp gives 127 when the binary cannot be started and 128 + N for a signal, so 2 cannot
        // be mistaken for either.
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_TRUE(contains(r.err, k.message)) << r.err;
        auto opened = SettingsStore::open(data / kSettingsFileName);
        // The fallback is 0, so a lost key fails here just as an overwritten one does.
        EXPECT_EQ(opened.store.getInt("TotalReward", 0), 450);
        EXPECT_FALSE(opened.store.hasKey("Name"));
        // Every row uses the same data path, so it is cleared for the next one to start from a
        // store that holds nothing but its own 450.
        fs::remove_all(data);
    }
}
