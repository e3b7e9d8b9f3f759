// Physics: one fixed step of a 200 x 200 m city of 256 box buildings with
// 10, 100 or 1000 capsule characters walking its roads, and the ground probe
// a hero casts every step.
#include <benchmark/benchmark.h>

#include <array>

#include "engine/core/World.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Rigidbody.h"

using namespace cb;

namespace {

constexpr double kStep = 0.02;  // one world step = one physics step
constexpr int kGrid = 16;
constexpr float kCity = 200;
constexpr float kCell = kCity / kGrid;   // 12.5 m: a 9 m block and a 3.5 m road
constexpr float kBlock = 9;

// Walks along the roads at its own pace, turning at random now and then, as a
// controller driving a body by velocity does.
class Walker : public Component {
public:
    Vec3 heading{1, 0, 0};
    float speed = 2;
    int stepsToTurn = 0;
    void onPhysicsStep() override {
        if (--stepsToTurn <= 0) {
            static const std::array<Vec3, 4> ways{Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}};
            heading = ways[static_cast<std::size_t>(random().range(0, 4))];
            stepsToTurn = random().range(50, 250);
        }
        auto* rb = getComponent<Rigidbody>();
        Vec3 v = rb->velocity();
        rb->setVelocity({heading.x * speed, v.y, heading.z * speed});
    }
};

GameObject& addBox(World& w, const char* name, Vec3 center, Vec3 size) {
    GameObject& o = w.createObject(name);
    o.transform().setPosition(center);
    o.addComponent<BoxCollider>().setSize(size);
    return o;
}

// The city and its walkers; every walker starts on a road line.
struct City {
    World world;
    PhysicsSystem& physics = world.systemOrAdd<PhysicsSystem>();

    explicit City(int walkers) {
        world.random().setSeed(7);
        addBox(world, "ground", {0, -0.5f, 0}, {kCity, 1, kCity});
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j) {
                float height = 6.0f + static_cast<float>(world.random().range(0, 35));
                Vec3 c{-kCity / 2 + kCell * (i + 0.5f), height / 2, -kCity / 2 + kCell * (j + 0.5f)};
                addBox(world, "building", c, {kBlock, height, kBlock});
            }
        for (int n = 0; n < walkers; ++n) {
            GameObject& o = world.createObject("walker");
            // Road centre lines lie on the cell borders.
            float along = world.random().rangeFloat(-kCity / 2 + 2, kCity / 2 - 2);
            float line = -kCity / 2 + kCell * static_cast<float>(world.random().range(1, kGrid));
            bool eastWest = n % 2 == 0;
            o.transform().setPosition(eastWest ? Vec3{along, 0.05f, line} : Vec3{line, 0.05f, along});
            auto& rb = o.addComponent<Rigidbody>();
            rb.mass = 70;
            rb.freezeRotation = true;
            auto& cap = o.addComponent<CapsuleCollider>();
            cap.setRadius(0.35f);
            cap.setHeight(1.8f);
            cap.setCenter({0, 0.9f, 0});
            auto& walker = o.addComponent<Walker>();
            walker.speed = world.random().rangeFloat(1.0f, 4.0f);
        }
        for (int i = 0; i < 50; ++i) world.step(kStep);  // settle and get walking
    }
};

void BM_CityStep(benchmark::State& state) {
    City city(static_cast<int>(state.range(0)));
    for (auto _ : state) city.world.step(kStep);
    state.counters["shapes"] = static_cast<double>(city.physics.shapeCount());
    state.counters["touching"] = static_cast<double>(city.physics.touchingPairCount());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CityStep)->ArgName("walkers")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_GroundProbe(benchmark::State& state) {
    City city(100);
    float x = 0;
    for (auto _ : state) {
        // From inside a walker-sized capsule's foot, as the hero's probe does.
        x = x > 90 ? -90 : x + 0.37f;
        benchmark::DoNotOptimize(city.physics.raycast({x, 0.1f, 0}, {0, -1, 0}, 0.2f));
    }
}
BENCHMARK(BM_GroundProbe)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
