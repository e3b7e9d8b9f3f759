// Navigation: baking the 200 x 200 m grid city, and one crowd update with
// many agents chasing moving targets across it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/World.h"
#include "engine/nav/GridCity.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavSystem.h"

using namespace cb;

namespace {

constexpr double kFrame = 1.0 / 60;

// Args: cell size in tenths of a metre, bake threads (0: all the machine has).
void BM_BakeCity(benchmark::State& state) {
    GridCity city;  // 16 x 16 buildings, 4 m roads
    const std::vector<StaticBox> boxes = city.boxes();
    World world;
    NavSystem& nav = world.systemOrAdd<NavSystem>();
    nav.settings().cellSize = static_cast<float>(state.range(0)) / 10.0f;
    nav.settings().threads = static_cast<int>(state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(nav.bake(boxes));
    state.counters["tiles"] = nav.lastBake().tiles;
    state.counters["polygons"] = nav.lastBake().polygons;
    state.counters["boxes"] = nav.lastBake().boxes;
}
BENCHMARK(BM_BakeCity)->ArgNames({"cell_dm", "threads"})
    ->Args({3, 1})->Args({3, 0})->Args({5, 1})->Args({5, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A few quarries run round the city; every agent chases one, re-targeting
// every frame as a fighter does.
struct Chase {
    GridCity city;
    World world;
    NavSystem& nav = world.systemOrAdd<NavSystem>();
    std::vector<NavMeshAgent*> agents;
    std::vector<Vec3> quarries = std::vector<Vec3>(10);
    float t = 0;

    explicit Chase(int count) {
        nav.bake(city.boxes());
        const int inner = city.blocks - 1;  // crossings off the map's edge
        for (int a = 0; a < count; ++a) {
            Vec3 at = city.crossing(a * 7 % inner + 1, a * 11 % inner + 1);
            at.x += static_cast<float>((a / (inner * inner)) % 7 - 3) * 1.4f;  // along the road
            GameObject& o = world.createObject("agent");
            o.transform().setPosition(at);
            auto& agent = o.addComponent<NavMeshAgent>();
            agent.stoppingDistance = 1.2f;
            agents.push_back(&agent);
        }
    }
    void frame() {
        t += static_cast<float>(kFrame);
        for (std::size_t q = 0; q < quarries.size(); ++q) {
            float r = 20.0f + 7.0f * static_cast<float>(q), w = 0.05f + 0.01f * static_cast<float>(q);
            quarries[q] = {r * std::cos(t * w + static_cast<float>(q)), 0, r * std::sin(t * w + static_cast<float>(q))};
        }
        for (std::size_t i = 0; i < agents.size(); ++i) agents[i]->setDestination(quarries[i % quarries.size()]);
        nav.update(kFrame);
    }
};

void BM_CrowdChase(benchmark::State& state) {
    Chase chase(static_cast<int>(state.range(0)));
    for (int i = 0; i < 180; ++i) chase.frame();  // paths planned, crowds formed
    for (auto _ : state) chase.frame();
    state.counters["agents"] = static_cast<double>(chase.nav.agentCount());
    int planning = 0;
    for (const NavMeshAgent* a : chase.agents) planning += a->pathPending() ? 1 : 0;
    state.counters["planning"] = planning;  // still waiting for a path at the end
}
BENCHMARK(BM_CrowdChase)->ArgName("agents")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
