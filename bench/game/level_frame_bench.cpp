// One headless frame of the free-mode map with N fighters chasing the hero
// and the level's traffic, everything running: physics, navigation,
// animation, behaviour.
#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define CB_FRAME_COUNTS CALLGRIND_DUMP_STATS
#else
#define CB_FRAME_COUNTS ((void)0)
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/core/World.h"
#include "engine/data/SceneFiles.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavSystem.h"
#include "engine/physics/Rigidbody.h"
#include "engine/store/SettingsStore.h"
#include "game/combat/HealthController.h"
#include "game/combat/ThirdPersonUserControl.h"
#include "game/level/LevelSpawner.h"
#include "game/opponents/EnemyAI.h"
#include "game/state/Constants.h"

namespace {

// Where the extra fighters start.
enum class Start {
    Ring,      // in rings 15 to 55 m round the hero
    Anywhere,  // anywhere on the map, from a fixed seed
};

struct Level {
    cb::SettingsStore store = cb::SettingsStore::inMemory();
    std::unique_ptr<cb::World> world = std::make_unique<cb::World>();

    Level(int fighters, Start start) {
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
        auto* nav = world->system<cb::NavSystem>();
        std::mt19937 rng(20261224);
        std::uniform_real_distribution<float> across(-100.0f, 100.0f);
        // The level's own opponents plus the extra fighters.
        for (int i = 0; i < fighters; ++i) {
            cb::Vec3 p;
            if (start == Start::Ring) {
                float a = 6.2831853f * i / fighters;
                float r = 15.0f + 10.0f * static_cast<float>(i % 5);
                p = at + cb::Vec3{std::cos(a) * r, 0, std::sin(a) * r};
            } else {
                cb::Vec3 want{across(rng), 0, across(rng)};
                if (!nav->nearestPoint(want, p)) std::abort();
            }
            world->instantiate(spawner->Enemy, p, cb::Quat{});
        }
        for (EnemyAI* e : world->findObjectsOfType<EnemyAI>()) {
            e->setEnabled(true);
            e->isAlert = true;
            if (auto* agent = e->gameObject().getComponent<cb::NavMeshAgent>()) agent->setEnabled(true);
        }
    }
    ~Level() {
        world.reset();
        cb::SettingsStore::setCurrent(nullptr);
    }
    void settle() {
        for (int i = 0; i < 120; ++i) world->step(1.0 / 60);  // let everyone get going
    }
};

// The hero walks a fixed loop of roads at a steady 3 m/s: his controls are
// off and his body is carried along the loop, so every run sees the same
// walk whatever the fight around him does.
class Walk {
public:
    explicit Walk(cb::World& world) : hero_(world.findWithTag("Player")) {
        if (auto* control = hero_->getComponent<ThirdPersonUserControl>()) control->setEnabled(false);
        body_ = hero_->getComponent<cb::Rigidbody>();
        if (body_) body_->setKinematic(true);
        // Two blocks by two of the road grid, from the crossing the hero
        // starts nearest to (roads every 40 m).
        cb::Vec3 p = hero_->transform().position();
        const float x = std::round(p.x / 40) * 40, z = std::round(p.z / 40) * 40;
        const float side = x + 80 > 80 ? -80.0f : 80.0f;
        const float down = z + 80 > 80 ? -80.0f : 80.0f;
        corners_ = {{x, p.y, z}, {x + side, p.y, z}, {x + side, p.y, z + down}, {x, p.y, z + down}};
        auto* nav = world.system<cb::NavSystem>();
        // The loop must lie on the walkable ground all the way.
        for (std::size_t i = 0; i < corners_.size(); ++i) {
            const cb::Vec3 a = corners_[i], b = corners_[(i + 1) % corners_.size()];
            for (float t = 0; t <= 1; t += 0.01f) {
                cb::Vec3 q = a + (b - a) * t, on;
                if (!nav->nearestPoint(q, on) || std::hypot(on.x - q.x, on.z - q.z) > 0.3f) {
                    std::fprintf(stderr, "the hero's walk leaves the roads near (%g, %g)\n", q.x, q.z);
                    std::abort();
                }
            }
        }
        place(corners_[0]);
    }
    void step(float dt) {
        float left = kSpeed * dt;
        cb::Vec3 p = hero_->transform().position();
        while (left > 0) {
            const cb::Vec3 to = corners_[next_];
            const cb::Vec3 d{to.x - p.x, 0, to.z - p.z};
            const float len = d.length();
            if (len <= left) {
                p = {to.x, p.y, to.z};
                left -= len;
                next_ = (next_ + 1) % corners_.size();
            } else {
                p = p + d * (left / len);
                left = 0;
            }
        }
        place(p);
    }

private:
    static constexpr float kSpeed = 3;  // m/s
    void place(cb::Vec3 p) {
        if (body_) body_->movePosition(p);
        else hero_->transform().setPosition(p);
    }
    cb::GameObject* hero_;
    cb::Rigidbody* body_ = nullptr;
    std::vector<cb::Vec3> corners_;
    std::size_t next_ = 1;
};

// Stopwatch round the navigation system's update (order 20): the crowd's
// part of each frame, besides what agents ask of it from behaviour.
struct NavClock {
    std::chrono::steady_clock::time_point started;
    double seconds = 0;
};
class NavClockStart : public cb::System {
public:
    explicit NavClockStart(NavClock& c) : clock_(c) {}
    int order() const override { return 19; }
    void update(double) override { clock_.started = std::chrono::steady_clock::now(); }

private:
    NavClock& clock_;
};
class NavClockStop : public cb::System {
public:
    explicit NavClockStop(NavClock& c) : clock_(c) {}
    int order() const override { return 21; }
    void update(double) override {
        clock_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clock_.started).count();
    }

private:
    NavClock& clock_;
};

// Timed one by one, so callgrind can count just these (--toggle-collect).
[[gnu::noinline]] void timedFrame(cb::World& world, Walk* walk) {
    if (walk) walk->step(1.0f / 60);
    world.step(1.0 / 60);
}

// Runs the benchmark's iterations as frames, each timed on its own, and
// reports the median and 99th percentile frame besides the mean. For a look
// at single frames: CITYBRAWL_FRAME_TIMES=FILE writes each frame's ms and the
// crowd's, one frame a line; CITYBRAWL_FRAME_COUNTS=1 under callgrind dumps
// the counts after each timed frame (one file each; the first also holds the
// frames before the timing).
void timeFrames(benchmark::State& state, cb::World& world, Walk* walk) {
    NavClock nav;
    if (!world.system<NavClockStart>()) {
        world.addSystem<NavClockStart>(nav);
        world.addSystem<NavClockStop>(nav);
    }
    std::vector<double> ms, navMs;
    ms.reserve(static_cast<std::size_t>(state.max_iterations));
    navMs.reserve(static_cast<std::size_t>(state.max_iterations));
    const bool counts = std::getenv("CITYBRAWL_FRAME_COUNTS") != nullptr;
    for (auto _ : state) {
        nav.seconds = 0;
        auto t0 = std::chrono::steady_clock::now();
        timedFrame(world, walk);
        auto t1 = std::chrono::steady_clock::now();
        if (counts) CB_FRAME_COUNTS;
        const double s = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(s);
        ms.push_back(s * 1e3);
        navMs.push_back(nav.seconds * 1e3);
    }
    if (const char* out = std::getenv("CITYBRAWL_FRAME_TIMES")) {
        if (FILE* f = std::fopen(out, "w")) {
            for (std::size_t i = 0; i < ms.size(); ++i) std::fprintf(f, "%zu %.4f %.4f\n", i, ms[i], navMs[i]);
            std::fclose(f);
        }
    }
    auto quantiles = [&](std::vector<double>& v, const char* median, const char* p99) {
        std::sort(v.begin(), v.end());
        auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))]; };
        state.counters[median] = at(0.5);
        state.counters[p99] = at(0.99);
    };
    quantiles(ms, "median_ms", "p99_ms");
    quantiles(navMs, "crowd_median_ms", "crowd_p99_ms");
    state.counters["objects"] = static_cast<double>(world.objectCount());
}

void BM_LevelFrame(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)), Start::Ring);
    level.settle();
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
    Level level(static_cast<int>(state.range(0)), Start::Ring);
    level.settle();
    level.world->findWithTag("Player")->getComponent<HealthController>()->power = 1e9f;
    while (level.world->time().time() < static_cast<double>(state.range(1))) level.world->step(1.0 / 60);
    timeFrames(state, *level.world, nullptr);
}
BENCHMARK(BM_LevelStretch)
    ->ArgNames({"fighters", "from_s"})
    ->Args({10, 3})->Args({50, 3})->Args({50, 20})->Args({200, 3})->Args({200, 20})->Args({1000, 3})->Args({1000, 20})
    ->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

// The chase across the city: fighters start anywhere on the map and head
// for the hero every frame while he walks the roads at 3 m/s (walks = 1) or
// stands where he spawned (walks = 0), with the level's cars on their loops.
// Each frame is the whole game: behaviour, navigation, animation, physics
// with every fighter's fists. The same 600 frames (10 s of game time) are
// timed from the given second on; the hero does not die.
// Args: fighters, whether the hero walks, the second the timing starts.
void BM_LevelChase(benchmark::State& state) {
    Level level(static_cast<int>(state.range(0)), Start::Anywhere);
    level.world->findWithTag("Player")->getComponent<HealthController>()->power = 1e9f;
    std::unique_ptr<Walk> walk;
    if (state.range(1)) walk = std::make_unique<Walk>(*level.world);
    while (level.world->time().time() < static_cast<double>(state.range(2))) timedFrame(*level.world, walk.get());
    timeFrames(state, *level.world, walk.get());
}
BENCHMARK(BM_LevelChase)
    ->ArgNames({"fighters", "walks", "from_s"})
    ->Args({50, 1, 2})->Args({50, 0, 2})->Args({1000, 1, 2})->Args({1000, 0, 2})
    ->Iterations(600)->UseManualTime()->Unit(benchmark::kMillisecond);
// A second of the big chase, short enough for an instruction count under
// callgrind (--toggle-collect='*timedFrame*' counts the frames from the start).
BENCHMARK(BM_LevelChase)
    ->Name("BM_LevelChaseBrief")
    ->ArgNames({"fighters", "walks", "from_s"})
    ->Args({1000, 1, 1})->Args({1000, 0, 1})
    ->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
