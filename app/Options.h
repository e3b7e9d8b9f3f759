#pragma once
// The command line of citybrawl.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cb::app {

struct PrefArg {
    enum class Kind { Int, Float, String } kind;
    std::string key, value;
    // The value as parsed and checked: the one for `kind` is set.
    int intValue = 0;
    float floatValue = 0;
};

struct Options {
    enum class Mode { Play, Prefs, CheckContent, BakeNav, AutoplayReport, Help } mode = Mode::Play;
    bool headless = false;
    std::string scene = "StartLoading";
    unsigned long long seed = 1;
    std::optional<double> seconds;
    std::optional<long long> frames;
    double frameTime = 1.0 / 60;
    bool frameTimeGiven = false;
    std::optional<std::string> dataDir;
    std::string contentDir;
    std::vector<PrefArg> prefs;
    std::vector<std::pair<std::string, std::string>> session;
    std::string scriptFile;
    std::string eventsFile;
    std::string screenshotFile;
    std::optional<double> screenshotAt;
    int windowWidth = 1280, windowHeight = 720;  // --window WxH
    bool verbose = false;
    std::optional<std::string> autoplay;  // the bot's style, when the bot plays
    std::string recordFile;               // the run's inputs written as a script
    std::vector<std::uint64_t> reportSeeds{1, 2, 3};  // autoplay-report
    std::vector<std::string> reportLevels;                 // autoplay-report: mission:N / story:N; empty: all
    int reportJobs = 0;                                    // autoplay-report: 0 picks from the machine
    bool reportJson = false;                               // autoplay-report: JSON lines instead of a table
    bool bakeCheck = false;                                // bake-nav --check: compare, write nothing
    std::vector<std::string> toolArgs;  // prefs: the words after "prefs"
};

// The longest headless run the command line takes, in game seconds and in
// frames: longer asks look like a typing mistake, and would overflow the
// frame count.
inline constexpr double kMaxRunSeconds = 1e6;
inline constexpr long long kMaxRunFrames = 100'000'000;

// Parses argv (without the program name). False with a message naming the
// argument on error. Every argument is checked here, so that a refused
// command line stores nothing.
bool parseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string usage();

// How many frames a headless run lasts: --frames, or --seconds (default 30)
// at the frame time. parseOptions makes sure this is at least 1.
long long runFrames(const Options& options);

}  // namespace cb::app
