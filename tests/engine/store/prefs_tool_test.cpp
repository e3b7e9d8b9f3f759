/*
 * Drives the preferences command line through test::runPrefs and checks exit code, output and
 * error text, while SettingsStore opens the same settings.db to play the game's side. Arguments go
 * through prefs, which puts the temporary folder in front, or through prefsRaw when a test needs
 * the command line exactly as given. Exit code 0 means success, 1 means the data could not be
 * read, found or saved, and 2 means the command line itself was refused. Where the file passes
 * from game to tool, an inner scope or a temporary closes the store first, unless a running game
 * is the point.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "engine/store/PrefsTool.h"
#include "engine/store/SettingsStore.h"
#include "tests/engine/store/StoreTestSupport.h"

namespace cb {
namespace {

namespace fs = std::filesystem;

using test::readFile;
using test::TempDir;
using test::writeFile;

using test::ToolRun;

class PrefsTool : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in declaration
    // order.
    fs::path file = dir / "settings.db";

    // Takes the arguments by value because it inserts the folder option ahead of the command,
    // where the tool expects its options.
    ToolRun prefs(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data-dir", dir.path().string()});
        return prefsRaw(args);
    }
    static ToolRun prefsRaw(const std::vector<std::string>& args) { return test::runPrefs(args); }
};

TEST_F(PrefsTool, SetThenGetEachKind) {
    struct Case {
        std::vector<std::string> set;
        std::string printed;
    };
    // Covers both ends of int, the smallest normal and the largest float, and an empty string,
    // which prints as a bare newline. Floats come back in shortest form, so 1e-3 prints as 0.001.
    // The last row shows that dashes after the command belong to the key and value and are not
    // parsed as options.
    const Case cases[] = {
        {{"TotalReward", "int", "250"}, "250\n"},
        {{"debt", "int", "-2147483648"}, "-2147483648\n"},
        {{"speedcurrentcharchter2", "float", "0.3"}, "0.3\n"},
        {{"powercurrentcharchter1", "float", "1e-3"}, "0.001\n"},
        {{"smallest", "float", "-1.1754944e-38"}, "-1.1754944e-38\n"},
        {{"largest", "float", "3.4028235e38"}, "3.4028235e+38\n"},
        {{"lastClaim", "string", "2024-03-01 09:30"}, "2024-03-01 09:30\n"},
        {{"blank", "string", ""}, "\n"},
        {{"--odd-key", "string", "--odd value"}, "--odd value\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set[0]);
        std::vector<std::string> args = {"set"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        ToolRun set = prefs(args);
        EXPECT_EQ(set.code, 0) << set.err;
        // A separate run does the reading, so the value has to come from the file and not from
        // anything the first run held.
        ToolRun get = prefs({"get", c.set[0]});
        EXPECT_EQ(get.code, 0) << get.err;
        EXPECT_EQ(get.out, c.printed);
    }
}

TEST_F(PrefsTool, ToolAndGameSeeTheSameStore) {
    {
        auto game = SettingsStore::open(file);
        game.store.setInt("Mode", 2);
        game.store.setFloat("speedcurrentcharchter1", 0.6f);
    }
    EXPECT_EQ(prefs({"set", "TotalReward", "int", "5000"}).code, 0);
    EXPECT_EQ(prefs({"set", "Mode", "string", "two"}).code, 0);  // another kind replaces
    auto game = SettingsStore::open(file);
    EXPECT_EQ(game.store.getInt("TotalReward", 100), 5000);
    // The key now holds a string, so the int getter returns its default, 0, and not the earlier 2.
    EXPECT_EQ(game.store.getInt("Mode", 0), 0);
    EXPECT_EQ(game.store.getString("Mode", ""), "two");
    EXPECT_EQ(game.store.getFloat("speedcurrentcharchter1", 0.0f), 0.6f);
}

TEST_F(PrefsTool, ListPrintsSortedLinesWithKindAndValue) {
    {
        auto game = SettingsStore::open(file);
        game.store.setInt("TotalReward", 300);
        game.store.setFloat("speedcurrentcharchter1", 0.6f);
        game.store.setInt("P1", 1);
        game.store.setString("note", "two\tparts\nand a \\ slash");
    }
    ToolRun r = prefs({"list"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Order is by byte, which puts the capitals P and T ahead of n and s. Tabs, newlines and
    // backslashes inside a value are escaped, so an entry stays one line of three tab-separated
    // fields.
    EXPECT_EQ(r.out,
              "P1\tint\t1\n"
              "TotalReward\tint\t300\n"
              "note\tstring\ttwo\\tparts\\nand a \\\\ slash\n"
              "speedcurrentcharchter1\tfloat\t0.6\n");
}

TEST_F(PrefsTool, ReadingNeverCreatesOrMovesAnything) {
    fs::path missing = dir / "nowhere";
    ToolRun list = prefsRaw({"--data-dir", missing.string(), "list"});
    // A folder that does not exist counts as an empty store: list succeeds with no output, while
    // get fails below because its key is absent.
    EXPECT_EQ(list.code, 0);
    EXPECT_EQ(list.out, "");
    ToolRun get = prefsRaw({"--data-dir=" + missing.string(), "get", "TotalReward"});
    EXPECT_EQ(get.code, 1);
    EXPECT_NE(get.err.find("\"TotalReward\""), std::string::npos) << get.err;
    EXPECT_FALSE(fs::exists(missing));

    writeFile(file, "not a settings file at all, just some text");
    for (const char* cmd : {"list", "get"}) {
        SCOPED_TRACE(cmd);
        ToolRun r = std::string(cmd) == "list" ? prefs({"list"}) : prefs({"get", "TotalReward"});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(file.string()), std::string::npos) << r.err;
        // Reading must neither rewrite the damaged file nor rename it; only set may move it aside.
        EXPECT_EQ(readFile(file), "not a settings file at all, just some text");
        EXPECT_FALSE(fs::exists(dir / "settings.db.damaged-1"));
    }
}

TEST_F(PrefsTool, ReadingAGoodStoreLeavesNoFilesBehind) {
    { SettingsStore::open(file).store.setInt("TotalReward", 300); }
    EXPECT_EQ(prefs({"list"}).code, 0);
    EXPECT_EQ(prefs({"get", "TotalReward"}).out, "300\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    // Comparing the whole listing catches a leftover -wal or -shm file as well as any other stray.
    EXPECT_EQ(names, std::vector<std::string>{"settings.db"});
}

TEST_F(PrefsTool, SeesTheWritesOfAGameThatIsStillRunning) {
    auto game = SettingsStore::open(file);
    game.store.setInt("TotalReward", 300);
    game.store.setInt("TotalReward", 340);  // still in the game's log, not yet in the main file
    // Without a log on disk the next read would prove nothing about unmerged writes, so the test
    // stops here if it is absent.
    ASSERT_TRUE(fs::exists(dir / "settings.db-wal"));
    EXPECT_EQ(prefs({"get", "TotalReward"}).out, "340\n");
    EXPECT_EQ(prefs({"set", "Mode", "int", "3"}).code, 0);
    // The reverse direction: the store opened before the tool ran still picks up the tool's write.
    EXPECT_EQ(game.store.getInt("Mode", 0), 3);
}

TEST_F(PrefsTool, SetOnADamagedFileMovesItAsideLikeTheGame) {
    writeFile(file, "not a settings file at all, just some text");
    ToolRun r = prefs({"set", "TotalReward", "int", "10"});
    // Damage does not make set fail. It reports the new name on the error stream, then saves into
    // a fresh file.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find((dir / "settings.db.damaged-1").string()), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir / "settings.db.damaged-1"), "not a settings file at all, just some text");
    EXPECT_EQ(prefs({"get", "TotalReward"}).out, "10\n");
}

TEST_F(PrefsTool, SetFailsWhenNothingCanBeSaved) {
    // A regular file in the path blocks folder creation even for root, which a permission change
    // would not.
    writeFile(dir / "blocker", "");
    ToolRun r = prefsRaw({"--data-dir", (dir / "blocker/sub").string(), "set", "TotalReward", "int", "10"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find((dir / "blocker/sub").string()), std::string::npos) << r.err;
}

TEST_F(PrefsTool, BadCommandLinesAreRefusedAndTouchNothing) {
    { SettingsStore::open(file).store.setInt("TotalReward", 300); }
    const std::string before = readFile(file);
    struct Case {
        std::vector<std::string> args;
        std::string inMessage;
    };
    // The numeric rows sit just outside what is accepted: 2147483648 is one above the int maximum,
    // 1e39 overflows a float, 1e-50 would round to zero, and -1e-40 is nearer zero than the
    // smallest normal float, about 1.18e-38. Spaces, a plus sign, trailing text and hex are
    // refused too, so a value must be entirely a plain decimal number.
    const Case cases[] = {
        {{}, "no command"},
        {{"frobnicate"}, "\"frobnicate\""},
        {{"get"}, "\"get\" takes KEY"},
        {{"get", "a", "b"}, "\"get\" takes KEY"},
        {{"list", "extra"}, "\"list\" takes nothing"},
        {{"set", "TotalReward", "int"}, "\"set\" takes KEY KIND VALUE"},
        {{"set", "TotalReward", "integer", "5"}, "KIND \"integer\""},
        {{"set", "TotalReward", "int", "12abc"}, "VALUE \"12abc\" is not an int"},
        {{"set", "TotalReward", "int", "1.5"}, "VALUE \"1.5\" is not an int"},
        {{"set", "TotalReward", "int", " 12"}, "VALUE \" 12\" is not an int"},
        {{"set", "TotalReward", "int", "+12"}, "VALUE \"+12\" is not an int"},
        {{"set", "TotalReward", "int", ""}, "VALUE \"\" is not an int"},
        {{"set", "TotalReward", "int", "2147483648"}, "VALUE \"2147483648\" is not an int"},
        {{"set", "TotalReward", "float", "0.5x"}, "VALUE \"0.5x\" is not a float"},
        {{"set", "TotalReward", "float", "nan"}, "VALUE \"nan\" is not a float"},
        {{"set", "TotalReward", "float", "inf"}, "VALUE \"inf\" is not a float"},
        {{"set", "TotalReward", "float", "1e39"}, "VALUE \"1e39\" is not a float"},
        {{"set", "TotalReward", "float", "1e-50"}, "VALUE \"1e-50\" is not a float"},
        {{"set", "TotalReward", "float", "-1e-40"}, "VALUE \"-1e-40\" is not a float"},
        {{"set", "TotalReward", "float", "0x1p3"}, "VALUE \"0x1p3\" is not a float"},
        {{"--data-dir"}, "--data-dir needs a folder"},
        {{"--data-dir=", "list"}, "--data-dir needs a folder"},
        {{"--verbose", "list"}, "unknown option \"--verbose\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The folder goes first unless the case is about the options.
        if (args.empty() || !args[0].starts_with("-")) args.insert(args.begin(), {"--data-dir", dir.path().string()});
        SCOPED_TRACE(::testing::PrintToString(args));
        ToolRun r = prefsRaw(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.inMessage), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // Comparing raw bytes shows that no refused command rewrote the file, even with equal content.
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(prefs({"get", "TotalReward"}).out, "300\n");
}

TEST_F(PrefsTool, HelpPrintsUsage) {
    // Help needs neither a folder nor a command, and its text goes to normal output, unlike the
    // usage shown after a mistake.
    ToolRun r = prefsRaw({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("usage: citybrawl prefs"), std::string::npos);
}

}  // namespace
}  // namespace cb
