#pragma once
// A small walled-in test map: a 60 x 60 m ground with one 10 x 10 x 10 m
// building in the middle whose roof is not walkable.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/StaticGeometry.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavSystem.h"

namespace navtest {

using namespace cb;

// Static box geometry, as a collider of the physics module would report it.
class TestBox : public Component, public StaticGeometryProvider {
public:
    Vec3 halfExtents{1, 1, 1};
    bool walkableTop = true;
    void collectStaticBoxes(std::vector<StaticBox>& out) const override {
        out.push_back({transform().position(), transform().rotation(), scale(halfExtents, transform().lossyScale()),
                       &gameObject(), walkableTop});
    }
};

constexpr double kFrame = 1.0 / 60;
constexpr float kGroundHalf = 30;
constexpr float kBuildingHalf = 5;

inline bool insideBuilding(Vec3 p) { return std::fabs(p.x) < kBuildingHalf && std::fabs(p.z) < kBuildingHalf; }

struct Scene {
    World world;
    NavSystem& nav = world.systemOrAdd<NavSystem>();

    GameObject& box(const std::string& name, Vec3 center, Vec3 half, bool walkableTop) {
        GameObject& o = world.createObject(name);
        o.transform().setPosition(center);
        auto& b = o.addComponent<TestBox>();
        b.halfExtents = half;
        b.walkableTop = walkableTop;
        return o;
    }
    void buildMap() {
        box("ground", {0, -0.5f, 0}, {kGroundHalf, 0.5f, kGroundHalf}, true);
        box("building", {0, kBuildingHalf, 0}, {kBuildingHalf, kBuildingHalf, kBuildingHalf}, false);
    }
    // The map, baked.
    Scene() {
        buildMap();
        nav.bake();
    }
    struct Empty {};
    explicit Scene(Empty) {}

    NavMeshAgent& agent(const std::string& name, Vec3 at) {
        GameObject& o = world.createObject(name);
        o.transform().setPosition(at);
        return o.addComponent<NavMeshAgent>();
    }
    // Runs frames until done() or the time is up; calls each() after every
    // frame. Returns the game seconds it took, or -1 when time ran out.
    double runUntil(double seconds, const std::function<bool()>& done,
                    const std::function<void()>& each = nullptr) {
        double start = world.time().time();
        int frames = static_cast<int>(std::ceil(seconds / kFrame));
        for (int i = 0; i < frames; ++i) {
            world.step(kFrame);
            if (each) each();
            if (done()) return world.time().time() - start;
        }
        return -1;
    }
    void run(double seconds, const std::function<void()>& each = nullptr) {
        runUntil(seconds, [] { return false; }, each);
    }
};

inline float planar(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace navtest
