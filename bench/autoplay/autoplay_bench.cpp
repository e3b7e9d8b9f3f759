// The autoplay report as people run it: every mission and story level with
// seeds 1, 2 and 3, as many runs at a time as the machine has cores (pin it
// with taskset to measure a smaller machine). Also one level alone, to show
// what a single run costs.
#include <benchmark/benchmark.h>

#include "app/autoplay/AutoplayReport.h"

using namespace cb::app;

namespace {

void BM_FullReport(benchmark::State& state) {
    auto plans = reportPlans({}, {1, 2, 3}, BotStyle::Careful);
    int won = 0;
    for (auto _ : state) {
        auto results = playLevels(plans, CITYBRAWL_SOURCE_DIR "/content", 0);
        won = 0;
        for (auto& r : results) won += r.won();
    }
    state.counters["runs"] = static_cast<double>(plans.size());
    state.counters["won"] = won;
    state.counters["jobs"] = usableCores();
}
BENCHMARK(BM_FullReport)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_OneLevel(benchmark::State& state) {
    LevelRunPlan plan{"mission", static_cast<int>(state.range(0)), 1, BotStyle::Careful};
    double gameSeconds = 0;
    for (auto _ : state) {
        auto r = playLevel(plan, CITYBRAWL_SOURCE_DIR "/content");
        gameSeconds = r.secondsUsed;
    }
    state.counters["level_seconds"] = gameSeconds;
}
BENCHMARK(BM_OneLevel)->Arg(1)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
