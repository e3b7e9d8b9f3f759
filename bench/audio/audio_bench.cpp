// What sound costs: synthesising the clips at start-up, and the audio
// system's share of a frame in a busy fight.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/SoundBank.h"

using namespace cb;

namespace {

void BM_SynthesiseClip(benchmark::State& state) {
    const std::string& name = standardClipNames()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(name);
    for (auto _ : state) benchmark::DoNotOptimize(synthesizeClip(name));
}
BENCHMARK(BM_SynthesiseClip)->DenseRange(0, 14)->Unit(benchmark::kMillisecond);

void BM_SynthesiseAll(benchmark::State& state) {
    for (auto _ : state)
        for (const std::string& name : standardClipNames()) benchmark::DoNotOptimize(synthesizeClip(name));
}
BENCHMARK(BM_SynthesiseAll)->Unit(benchmark::kMillisecond);

// A frame in which `range(0)` sources each replay a short hit sound: play,
// the system's update, and the clips running out.
void BM_FrameOfHits(benchmark::State& state, bool device) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    World world;
    AudioOptions options;
    options.silent = !device;
    world.addSystem<AudioSystem>(world, options);
    std::vector<AudioSource*> sources;
    for (int i = 0; i < state.range(0); ++i) {
        std::string name = "fighter";
        name += std::to_string(i);
        auto& s = world.createObject(name).addComponent<AudioSource>();
        s.setClip(i % 2 ? "punch" : "hit");
        sources.push_back(&s);
    }
    std::size_t frame = 0;
    for (auto _ : state) {
        // Each source plays every sixth frame, so some are always running out.
        for (std::size_t i = frame % 6; i < sources.size(); i += 6) sources[i]->play();
        world.step(1.0 / 60);
        ++frame;
    }
    state.SetItemsProcessed(static_cast<long>(frame * sources.size() / 6));
}
BENCHMARK_CAPTURE(BM_FrameOfHits, silent, false)->Arg(12)->Arg(60)->Arg(240);
BENCHMARK_CAPTURE(BM_FrameOfHits, device, true)->Arg(12)->Arg(60)->Arg(240);

}  // namespace

BENCHMARK_MAIN();
