// Crowds: many agents chasing one point, as fighters round the hero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/nav/NavTestScene.h"

using namespace cb;
using namespace navtest;

namespace {

// Fighter-sized chasers in rings round `goal`, and a few car-sized agents
// driving laps elsewhere on the map (a big agent in the crowd is what made
// the neighbour grid coarse).
struct Chase {
    Scene s;
    Vec3 goal{15, 0, 15};
    std::vector<NavMeshAgent*> chasers;
    std::vector<NavMeshAgent*> cars;

    explicit Chase(int count) {
        for (int i = 0; i < count; ++i) {
            const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
            const float r = 6.0f + 1.2f * static_cast<float>(i % 5);
            NavMeshAgent& a = s.agent("chaser", goal + Vec3{std::cos(angle) * r, 0, std::sin(angle) * r});
            a.speed = 3.5f;
            a.acceleration = 12;
            a.stoppingDistance = 1.12f;
            a.radius = 0.4f;
            chasers.push_back(&a);
        }
        for (int i = 0; i < 3; ++i) {
            NavMeshAgent& car = s.agent("car", {-20, 0, -20 + 8.0f * static_cast<float>(i)});
            car.radius = 1.2f;
            car.speed = 8;
            cars.push_back(&car);
        }
    }
    // Chasers re-aim every frame, cars go to and fro across the far side.
    void run(double seconds) {
        s.run(seconds, [&] {
            for (NavMeshAgent* a : chasers) a->setDestination(goal);
            for (NavMeshAgent* car : cars)
                if (car->remainingDistance() < 1) car->setDestination({-car->transform().position().x, 0, car->transform().position().z});
        });
    }
    // The distance between the two chasers closest together.
    float closest() const {
        float best = 1e9f;
        for (std::size_t i = 0; i < chasers.size(); ++i)
            for (std::size_t j = i + 1; j < chasers.size(); ++j)
                best = std::min(best, planar(chasers[i]->transform().position(), chasers[j]->transform().position()));
        return best;
    }
};

}  // namespace

TEST(Crowd, ChasersOfOnePointKeepOutOfOneAnother) {
    // A hundred agents closing on one point used to pass through their
    // nearest neighbours and pile up on a few spots.
    Chase c(100);
    c.run(20);
    EXPECT_GT(c.closest(), 0.4f) << "no two chasers stand within one radius of each other";
    float farthest = 0;
    for (NavMeshAgent* a : c.chasers) farthest = std::max(farthest, planar(a->transform().position(), c.goal));
    // A hundred discs of 0.4 m fill a disc of 4 m at the very least.
    EXPECT_GT(farthest, 4.5f) << "the crowd spreads round the point rather than heaping on it";
}
