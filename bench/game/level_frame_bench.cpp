// One headless frame of the free-mode map with N fighters chasing the hero
// and the level's traffic, everything running: physics, navigation,
// animation, behaviour.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "engine/audio/AudioSystem.h"
#include "engine/core/World.h"
#include "engine/data/SceneFiles.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/store/SettingsStore.h"
#include "game/combat/HealthController.h"
#include "game/level/LevelSpawner.h"
#include "game/opponents/EnemyAI.h"
#include "game/state/Constants.h"

namespace {

struct Level {
    cb::SettingsStore store = cb::SettingsStore::inMemory();
    std::unique_ptr<cb::World> world = std::make_unique<cb::World>();

    explicit Level(int fighters) {
        cb::SettingsStore::setCurrent(&store);
        store.setInt("Mode", 1);
        Constants::reset();
        world->addSystem<cb::AudioSystem>(*world, cb::AudioOptions{true, ""});
        world->setContentDir(CITYBRAWL_SOURCE_DIR "/content");
        world->setSceneSource(std::make_shared<cb::JsonSceneSource>(CITYBRAWL_SOURCE_DIR "/content"));
        std::string error;
        if (!world->loadSceneNow("GamePlay", error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        auto* spawner = world->findObjectOfType<LevelSpawner>();
        cb::GameObject* hero = world->findWithTag("Player");
        cb::Vec3 at = hero->transform().position();
        // The level's own opponents plus extra fighters in a ring round the hero.
        for (int i = 0; i < fighters; ++i) {
            float a = 6.2831853f * i / fighters;
            float r = 15.0f + 10.0f * static_cast<float>(i % 5);
            cb::Vec3 p = at + cb::Vec3{std::cos(a) * r, 0, std::sin(a) * r};
            world->instantiate(spawner->Enemy, p, cb::Quat{});
        }
        for (EnemyAI* e : world->findObjectsOfType<EnemyAI>()) {
            e->setEnabled(true);
            e->isAlert = true;
            if (auto* agent = e->gameObject().getComponent<cb::NavMeshAgent>()) agent->setEnabled(true);
        }
        for (int i = 0; i < 120; ++i) world->step(1.0 / 60);  // let everyone get going
    }
    ~Level() {
        world.reset();
        cb::SettingsStore::setCurrent(nullptr);
    }
};

void BM_LevelFrame(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)));
    for (auto _ : state) level.world->step(1.0 / 60);
    state.counters["objects"] = static_cast<double>(level.world->objectCount());
}
BENCHMARK(BM_LevelFrame)->Arg(10)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The fight changes as it goes: the fighters close in, crowd round the hero
// and strike, and a frame costs ever more. BM_LevelFrame runs as many frames
// as fit in its time, so a faster frame carries it into a later, busier part
// of the fight. This one always times the same 300 frames (5 s of game time),
// from a given second on. The hero does not die here, so a late stretch is
// the crowd at its thickest, striking round him.
// Args: fighters, the second the stretch starts.
void BM_LevelStretch(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)));
    level.world->findWithTag("Player")->getComponent<HealthController>()->power = 1e9f;
    while (level.world->time().time() < static_cast<double>(state.range(1))) level.world->step(1.0 / 60);
    for (auto _ : state) level.world->step(1.0 / 60);
    state.counters["objects"] = static_cast<double>(level.world->objectCount());
}
BENCHMARK(BM_LevelStretch)
    ->ArgNames({"fighters", "from_s"})
    ->Args({10, 3})->Args({50, 3})->Args({50, 20})->Args({200, 3})->Args({200, 20})->Args({1000, 3})->Args({1000, 20})
    ->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
