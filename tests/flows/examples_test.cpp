// Every script in docs/examples does what its header says: run with its own
// options, its event log shows each `expect:` text and none of its `never:`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Game.h"
#include "app/Options.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Turns the `//` header of each .jsonl script into an Example, plays the script in a headless game
// and searches the event log for the header's texts. The script's own options are appended to a
// fixed set that points the store and the log into a temporary directory made for that script, so
// no run sees another's files. The log is read only after the game has been destroyed.
struct Example {
    fs::path file;
    std::vector<std::string> args, expect, never;
};

// Gives an empty string both when the prefix is missing and when nothing follows it, so
// readExample drops a header line that has no text.
std::string afterPrefix(const std::string& line, const std::string& prefix) {
    return line.rfind(prefix, 0) == 0 ? line.substr(prefix.size()) : std::string();
}

Example readExample(const fs::path& file) {
    Example e{file, {}, {}, {}};
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("//", 0) != 0) continue;
        if (auto run = afterPrefix(line, "// run: "); !run.empty()) {
            // Words split at whitespace with no quoting: `--pref-string Name=A B` would give three
            // arguments, so an option value here cannot hold a space.
            std::istringstream words(run);
            for (std::string w; words >> w;) e.args.push_back(w);
        }
        if (auto text = afterPrefix(line, "// expect: "); !text.empty()) e.expect.push_back(text);
        if (auto text = afterPrefix(line, "// never: "); !text.empty()) e.never.push_back(text);
    }
    return e;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(Examples, EachDoesWhatItsHeaderSays) {
    std::vector<Example> examples;
    for (const auto& entry : fs::directory_iterator(CITYBRAWL_SOURCE_DIR "/docs/examples"))
        if (entry.path().extension() == ".jsonl") examples.push_back(readExample(entry.path()));
    ASSERT_FALSE(examples.empty());
    for (const Example& e : examples) {
        SCOPED_TRACE(e.file.filename().string());
        // A fatal failure ends the whole test, so the examples after this one are not run; the
        // EXPECT checks below let the loop go on.
        ASSERT_FALSE(e.args.empty()) << "no `// run:` line";
        ASSERT_FALSE(e.expect.empty()) << "no `// expect:` line";
        cb::test::TempDir dirTmp("cb-example");
        const fs::path& dir = dirTmp.path();
        std::vector<std::string> args = {"--headless", "--scene", "GamePlay", "--content",
                                         CITYBRAWL_SOURCE_DIR "/content", "--data-dir", (dir / "data").string(),
                                         "--events", (dir / "events.jsonl").string(), "--script", e.file.string()};
        args.insert(args.end(), e.args.begin(), e.args.end());
        cb::app::Options o;
        std::string error;
        ASSERT_TRUE(cb::app::parseOptions(args, o, error)) << error;
        {
            cb::app::Game game(o);
            ASSERT_EQ(game.setUp(""), 0);
            EXPECT_EQ(game.runHeadless(), 0);
        }
        const std::string events = readAll(dir / "events.jsonl");
        // A plain substring search over the whole log: the header text must match the log's JSON
        // character for character, and neither order nor number of matches counts.
        for (const std::string& text : e.expect) EXPECT_NE(events.find(text), std::string::npos) << "expected " << text;
        for (const std::string& text : e.never) EXPECT_EQ(events.find(text), std::string::npos) << "never " << text;
    }
}
