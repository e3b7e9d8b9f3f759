// Start-up and load: whole runs of the game, process start to exit, on the
// shipped content.
//   GamePlay/baked      a level loaded headless with content/nav in place
//   GamePlay/bakeAtLoad the same level when its baked mesh is missing
//   Menu/headless       the menu's first frame with no window
//   Menu/drawn          the menu's first frame drawn (SDL_VIDEODRIVER=offscreen)
//   Menu/firstRun       the headless menu with no settings file yet
//   GamePlay/drawn      the free-mode level's first frame drawn
// Every benchmark but the first run keeps one settings folder across its
// runs (a returning player); the first of its runs makes it and is not timed. Pin it to the cores you measure, as
// the game would be: taskset -c 3,4 build/bench/startup/bench_startup
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Scratch {
    fs::path root = fs::temp_directory_path() / ("cb-startup-bench-" + std::to_string(::getpid()));
    fs::path noBake = root / "content";
    Scratch() {
        fs::remove_all(root);
        fs::create_directories(root);
        // The shipped content without its baked meshes.
        fs::copy(CITYBRAWL_SOURCE_DIR "/content", noBake, fs::copy_options::recursive);
        fs::remove_all(noBake / "nav");
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};
Scratch& scratch() {
    static Scratch s;
    return s;
}

// Runs the game once with these arguments (and SDL_VIDEODRIVER when drawn);
// false when it did not exit with 0.
bool runGame(std::vector<std::string> args, bool drawn, const fs::path& data) {
    args.push_back("--data-dir");
    args.push_back(data.string());
    std::vector<char*> argv{const_cast<char*>(CITYBRAWL_GAME)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("SDL_VIDEODRIVER=", 0) != 0) env.push_back(v);
    }
    env.push_back(drawn ? "SDL_VIDEODRIVER=offscreen" : "SDL_VIDEODRIVER=dummy");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, CITYBRAWL_GAME, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void timeRuns(benchmark::State& state, const std::vector<std::string>& args, bool drawn, bool firstRun = false) {
    static int folders = 0;
    const fs::path data = scratch().root / ("data-" + std::to_string(folders++));
    std::error_code ec;
    if (!firstRun && !runGame(args, drawn, data)) state.SkipWithError("the game did not exit cleanly");
    for (auto _ : state) {
        if (firstRun) {
            state.PauseTiming();
            fs::remove_all(data, ec);
            state.ResumeTiming();
        }
        if (!runGame(args, drawn, data)) {
            state.SkipWithError("the game did not exit cleanly");
            break;
        }
    }
    fs::remove_all(data, ec);
}

void BM_GamePlayBaked(benchmark::State& state) {
    timeRuns(state, {"--headless", "--content", CITYBRAWL_SOURCE_DIR "/content", "--scene", "GamePlay", "--pref-int",
                     "Mode=1", "--frames", "1"},
             false);
}
void BM_GamePlayBakeAtLoad(benchmark::State& state) {
    timeRuns(state, {"--headless", "--content", scratch().noBake.string(), "--scene", "GamePlay", "--pref-int",
                     "Mode=1", "--frames", "1"},
             false);
}
void BM_MenuHeadless(benchmark::State& state) {
    timeRuns(state, {"--headless", "--content", CITYBRAWL_SOURCE_DIR "/content", "--scene", "MenuScene", "--frames", "1"},
             false);
}
void BM_MenuDrawn(benchmark::State& state) {
    timeRuns(state, {"--content", CITYBRAWL_SOURCE_DIR "/content", "--scene", "MenuScene", "--frames", "1"}, true);
}
void BM_MenuFirstRun(benchmark::State& state) {
    timeRuns(state, {"--headless", "--content", CITYBRAWL_SOURCE_DIR "/content", "--scene", "MenuScene", "--frames", "1"},
             false, true);
}

void BM_GamePlayDrawn(benchmark::State& state) {
    timeRuns(state, {"--content", CITYBRAWL_SOURCE_DIR "/content", "--scene", "GamePlay", "--pref-int", "Mode=1",
                     "--frames", "1"},
             true);
}

BENCHMARK(BM_GamePlayBaked)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_GamePlayBakeAtLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_MenuHeadless)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_MenuDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_MenuFirstRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly();
BENCHMARK(BM_GamePlayDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
