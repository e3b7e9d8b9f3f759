// A real headless level frame, as `citybrawl --headless --scene GamePlay`
// runs it: the shipped level with its own opponents and traffic, the hero
// left standing, every system the app installs. Each iteration is one frame
// of 1/60 s; every run times the same minute of game time (3600 frames) after
// two seconds of settling, so a faster frame does not carry the run into a
// different part of the level. "x_realtime" is game time per second of CPU
// time.
// Args: mode (1 free, 2 mission), level.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Game.h"
#include "app/Options.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFrame = 1.0 / 60;

struct HeadlessLevel {
    fs::path dir = fs::temp_directory_path() / ("cb-mission-bench-" + std::to_string(::getpid()));
    std::unique_ptr<cb::app::Game> game;

    HeadlessLevel(int mode, int level) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        cb::app::Options o;
        std::string error;
        if (!cb::app::parseOptions({"--headless", "--scene", "GamePlay", "--content", CITYBRAWL_SOURCE_DIR "/content",
                                    "--data-dir", dir.string(), "--pref-int", "Mode=" + std::to_string(mode),
                                    "--session", "selectedLevel=" + std::to_string(level), "--seed", "1"},
                                   o, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        game = std::make_unique<cb::app::Game>(o);
        if (game->setUp("") != 0) std::abort();
        for (int i = 0; i < 120; ++i) game->frame(kFrame);
    }
    ~HeadlessLevel() {
        game.reset();
        fs::remove_all(dir);
    }
};

void BM_HeadlessLevelFrame(benchmark::State& state) {
    HeadlessLevel level(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) level.game->frame(kFrame);
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrame,
                                                      benchmark::Counter::kIsRate);
    state.counters["objects"] = static_cast<double>(level.game->world().objectCount());
}
BENCHMARK(BM_HeadlessLevelFrame)
    ->ArgNames({"mode", "level"})
    ->Args({2, 1})->Args({2, 3})->Args({1, 1})
    ->Iterations(3600)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
