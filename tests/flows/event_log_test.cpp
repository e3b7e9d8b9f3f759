// The event log on disk: each frame's lines reach the file at the end of the
// frame, so the log keeps up with the settings store even when the run is
// killed, and every line is valid JSON whatever the input held.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Options.h"
#include "engine/store/SettingsStore.h"
#include "tests/flows/AppProcess.h"
#include "tests/support/TempDir.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    if (start < text.size()) out.push_back(text.substr(start));  // a cut-off last line
    return out;
}

// The last value of the "ticks" setting the log shows, -1 when none.
int lastLoggedTicks(const std::string& log) {
    int ticks = -1;
    for (const std::string& line : splitLines(log)) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        if (!j.is_discarded() && j.value("type", "") == "store" && j.value("key", "") == "ticks")
            ticks = j["value"].get<int>();
    }
    return ticks;
}

// The fixture's ticker writes "ticks" to the store and logs a few lines
// every few frames at this frame time.
std::vector<std::string> tickerArgs(const test::TempDir& tmp, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--headless", "--content", CITYBRAWL_SOURCE_DIR "/tests/flows/fixtures",
                                     "--scene", "Ticker", "--frame-time", "0.1", "--seed", "5",
                                     "--data-dir", (tmp / "data").string(), "--events", (tmp / "events.jsonl").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace

TEST(EventLogFile, EachFramesLinesAreInTheFileWhenTheFrameEnds) {
    test::TempDir tmp("cb-event-log");
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::parseOptions(tickerArgs(tmp), o, error)) << error;
    struct Seen {
        std::uint64_t frame;
        std::string log;
        int storedTicks;
    };
    std::vector<Seen> seen;
    {
        app::Game game(o);
        ASSERT_EQ(game.setUp(""), 0);
        for (int i = 0; i < 100; ++i) {
            game.frame(0.1);
            seen.push_back({game.world().time().frameCount(), readAll(tmp / "events.jsonl"),
                            SettingsStore::current().getInt("ticks", -1)});
        }
    }
    const std::string final = readAll(tmp / "events.jsonl");
    ASSERT_GT(lastLoggedTicks(final), 5) << "the ticker ran";
    for (const Seen& s : seen) {
        SCOPED_TRACE("after frame " + std::to_string(s.frame));
        ASSERT_EQ(final.compare(0, s.log.size(), s.log), 0) << "the file grows by whole frames";
        ASSERT_TRUE(s.log.empty() || s.log.back() == '\n') << "it ends in a whole line";
        // Every line of this frame and before is there, none of a later one.
        for (const std::string& line : splitLines(s.log))
            EXPECT_LE(nlohmann::json::parse(line)["frame"].get<std::uint64_t>(), s.frame) << line;
        for (const std::string& line : splitLines(final.substr(s.log.size())))
            EXPECT_GT(nlohmann::json::parse(line)["frame"].get<std::uint64_t>(), s.frame) << line;
        EXPECT_EQ(lastLoggedTicks(s.log), s.storedTicks) << "the log keeps up with the store";
    }
}

TEST(EventLogFile, AKilledRunLeavesWholeLinesThatKeepUpWithTheStore) {
    test::TempDir tmp("cb-event-log");
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::parseOptions(tickerArgs(tmp, {"--frames", "100000000"}), o, error)) << error;
    pid_t pid = ::fork();
    if (pid == 0) {
        app::Game game(o);
        if (game.setUp("") == 0) game.runHeadless();
        ::_exit(0);
    }
    // Waits for a few store writes, then kills the run without warning,
    // whenever in its frame it happens to be.
    const fs::path store = tmp / "data" / kSettingsFileName;
    auto storedTicks = [&] {
        auto snap = SettingsStore::snapshot(store);
        return snap.store ? snap.store->getInt("ticks", -1) : -1;
    };
    int status = 0;
    bool ended = false;
    while (storedTicks() < 30 && !ended) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        ::usleep(1000);
    }
    ASSERT_FALSE(ended) << "the run stopped by itself";
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    const std::string log = readAll(tmp / "events.jsonl");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n') << "no half line at the end";
    for (const std::string& line : splitLines(log)) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
    const int stored = storedTicks();
    // The kill may come between a store write and the end of its frame.
    EXPECT_GE(lastLoggedTicks(log), stored - 1) << "stored " << stored;
    EXPECT_LE(lastLoggedTicks(log), stored);

}

TEST(EventLogFile, EveryLineIsJsonWhateverBytesThePrefsHold) {
    struct Case {
        const char* name;
        std::string arg;
        const char* key;
        std::string value;  // as a JSON reader gives it back
    };
    const Case cases[] = {
        {"latin-1 value", "Name=caf\xe9", "Name", "caf\xef\xbf\xbd"},
        {"stray bytes in the key", "K\xff\xfe=v", "K\xef\xbf\xbd\xef\xbf\xbd", "v"},
        {"cut-off character", "Name=\xe2\x82", "Name", "\xef\xbf\xbd"},
        {"control characters", "Name=a\x01\x1b[31mred", "Name", "a\x01\x1b[31mred"},
        {"good UTF-8 kept", "Name=\xc3\xa9\xf0\x9f\x98\x80", "Name", "\xc3\xa9\xf0\x9f\x98\x80"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        test::TempDir tmp("cb-event-log");
        app::Options o;
        std::string error;
        ASSERT_TRUE(app::parseOptions(tickerArgs(tmp, {"--pref-string", k.arg, "--frames", "5"}), o, error)) << error;
        {
            app::Game game(o);
            ASSERT_EQ(game.setUp(""), 0);
            EXPECT_EQ(game.runHeadless(), 0);
        }
        bool found = false;
        for (const std::string& line : splitLines(readAll(tmp / "events.jsonl"))) {
            auto j = nlohmann::json::parse(line, nullptr, false);
            ASSERT_FALSE(j.is_discarded()) << line;
            if (j.value("type", "") == "store" && j.value("key", "") == k.key) {
                EXPECT_EQ(j["value"].get<std::string>(), k.value);
                found = true;
            }
        }
        EXPECT_TRUE(found);
    }
}

// A windowed run ends its process without the libraries' clean-up once the
// game is gone: by then the store must hold what was stored and the event log
// every line up to the last frame's.
TEST(EventLogFile, AWindowedRunEndsWithTheStoreAndTheLogComplete) {
    test::TempDir tmp("cb-event-log");
    const int frames = 20;
    {
        std::ofstream script(tmp / "walk.jsonl");
        // Inputs in the first and the last of the 0.05 s frames (the log
        // counts frames from 0).
        script << "{\"rt\": 0.0, \"axis\": {\"Horizontal\": 0.5, \"Vertical\": 1}}\n"
               << "{\"rt\": 0.96, \"axis\": {\"Horizontal\": 0, \"Vertical\": 0}}\n";
    }
    std::vector<std::string> args = {"--content", CITYBRAWL_SOURCE_DIR "/content", "--scene", "GamePlay",
                                     "--pref-int", "Mode=1", "--pref-string", "Name=Kit", "--frame-time", "0.05",
                                     "--frames", std::to_string(frames), "--script", (tmp / "walk.jsonl").string(),
                                     "--data-dir", (tmp / "data").string(), "--events", (tmp / "events.jsonl").string()};
    const char* before = std::getenv("SDL_VIDEODRIVER");
    const std::string saved = before ? before : "";
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    flows::AppRun run = flows::runApp(args, tmp.path());
    if (before) ::setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else ::unsetenv("SDL_VIDEODRIVER");
    if (run.err.find("cannot open a window") != std::string::npos || run.err.find("cannot draw") != std::string::npos)
        GTEST_SKIP() << "no offscreen GL context on this machine: " << run.err;
    ASSERT_EQ(run.code, 0) << run.err;

    const std::string log = readAll(tmp / "events.jsonl");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n') << "no half line at the end";
    int inputs = 0;
    std::uint64_t lastInputFrame = 0;
    bool storedName = false;
    for (const std::string& line : splitLines(log)) {
        auto j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << line;
        if (j.value("type", "") == "input") {
            ++inputs;
            lastInputFrame = j.value("frame", std::uint64_t{0});
        }
        if (j.value("type", "") == "store" && j.value("key", "") == "Name") storedName = true;
    }
    EXPECT_EQ(inputs, 2) << log;
    EXPECT_EQ(lastInputFrame, std::uint64_t(frames - 1)) << "the last frame's input is in the log";
    EXPECT_TRUE(storedName);

    auto snap = SettingsStore::snapshot(tmp / "data" / kSettingsFileName);
    ASSERT_TRUE(snap.store) << "the store opens after the run";
    EXPECT_EQ(snap.store->getInt("Mode", 0), 1);
    EXPECT_EQ(snap.store->getString("Name", ""), "Kit");
    EXPECT_FALSE(fs::exists(tmp / "data" / (std::string(kSettingsFileName) + "-wal"))) << "the store was closed";
}
