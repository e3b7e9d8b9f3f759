// Crowds: many agents chasing one point, as fighters round the hero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/nav/GridCity.h"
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
    // How far the chaser farthest from the goal stands from it.
    float farthest() const {
        float most = 0;
        for (NavMeshAgent* a : chasers) most = std::max(most, planar(a->transform().position(), goal));
        return most;
    }
    float meanDistance() const {
        float sum = 0;
        for (NavMeshAgent* a : chasers) sum += planar(a->transform().position(), goal);
        return sum / static_cast<float>(chasers.size());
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
    // A hundred discs of 0.4 m fill a disc of 4 m at the very least.
    EXPECT_GT(c.farthest(), 4.5f) << "the crowd spreads round the point rather than heaping on it";
}

TEST(Crowd, ComesToRestInRingsRoundThePointAndFollowsItWhenItMoves) {
    Chase c(100);
    c.run(20);
    auto moving = [&] {
        return std::count_if(c.chasers.begin(), c.chasers.end(),
                             [](NavMeshAgent* a) { return a->velocity().length() > 0.05f; });
    };
    // A few at the back may still shuffle round looking for a way in.
    EXPECT_LE(moving(), 15) << "those who cannot get nearer stand behind those who did";
    EXPECT_GT(c.closest(), 0.6f) << "standing, not pushing into one another";

    // The point moves on: the crowd goes after it, back rows included, and
    // gathers round it much as before (one left standing at the old place
    // would be some 13 m off).
    const float spread = c.farthest(), mean = c.meanDistance();
    c.goal = c.goal + Vec3{0, 0, -8};
    c.run(8);
    EXPECT_LT(c.farthest(), spread + 2);
    EXPECT_LT(c.meanDistance(), mean * 1.25f);
}

TEST(Crowd, LatecomersWalkRoundOneOrTwoWhoArrivedFirst) {
    // Agents stopped at the goal are in the way of the ones behind them, not
    // a wall: those walk round them. (A fourth in single file gets wedged
    // behind the second and waits there.)
    for (int count : {2, 3}) {
        SCOPED_TRACE(count);
        Chase c(0);
        for (int i = 0; i < count; ++i) {
            NavMeshAgent& a = c.s.agent("chaser", c.goal + Vec3{-10.0f - 1.5f * static_cast<float>(i), 0, 0.05f * static_cast<float>(i)});
            a.speed = 3.5f;
            a.acceleration = 12;
            a.stoppingDistance = 1.12f;
            a.radius = 0.4f;
            c.chasers.push_back(&a);
        }
        c.run(10);
        for (NavMeshAgent* a : c.chasers) EXPECT_LT(planar(a->transform().position(), c.goal), 1.4f);
    }
}

TEST(Crowd, AnAgentLongAtRestIsStillInOthersWay) {
    // Agents that have stood a while sit the crowd's updates out; the others
    // must still walk round them.
    Scene s;
    NavMeshAgent& standing = s.agent("standing", {-5, 0, 15});
    standing.setDestination({0, 0, 15});
    s.run(6);
    ASSERT_LT(planar(standing.transform().position(), {0, 0, 15}), 0.05f);
    NavMeshAgent& walker = s.agent("walker", {-15, 0, 15});
    walker.setDestination({15, 0, 15});
    float nearest = 1e9f;
    s.run(12, [&] { nearest = std::min(nearest, planar(walker.transform().position(), standing.transform().position())); });
    EXPECT_GT(nearest, 0.6f) << "walks round the one at rest";
    EXPECT_LT(planar(walker.transform().position(), {15, 0, 15}), 0.05f);
    EXPECT_LT(planar(standing.transform().position(), {0, 0, 15}), 0.3f) << "and it stays about where it stood";
}

TEST(Crowd, ChasersPressedIntoACornerDoNotStackUp) {
    // Pressed into the corner of the mesh by those behind them, agents used
    // to sink into one another and stand on one spot.
    Scene s;
    const Vec3 corner{28.5f, 0, 28.5f};
    std::vector<NavMeshAgent*> chasers;
    for (int i = 0; i < 120; ++i) {
        const float angle = 3.1415927f + 1.5707964f * static_cast<float>(i) / 120.0f;  // from the open side
        const float r = 8.0f + 1.5f * static_cast<float>(i % 6);
        NavMeshAgent& a = s.agent("chaser", corner + Vec3{std::cos(angle) * r, 0, std::sin(angle) * r});
        a.speed = 3.5f;
        a.acceleration = 12;
        a.stoppingDistance = 1.12f;
        a.radius = 0.4f;
        chasers.push_back(&a);
    }
    s.run(25, [&] {
        for (NavMeshAgent* a : chasers) a->setDestination(corner);
    });
    int close = 0;
    float closest = 1e9f;
    for (std::size_t i = 0; i < chasers.size(); ++i)
        for (std::size_t j = i + 1; j < chasers.size(); ++j) {
            const float d = planar(chasers[i]->transform().position(), chasers[j]->transform().position());
            closest = std::min(closest, d);
            close += d < 0.3f;
        }
    EXPECT_GT(closest, 0.05f) << "no two on one spot";
    // Without the push apart some 170 pairs stood closer than this.
    EXPECT_LT(close, 60) << "pairs sunk halfway into each other";
}

TEST(Crowd, AnAgentAloneInTheOpenWalksStraightAtItsDestination) {
    // Nothing near to keep clear of: it keeps to the straight line.
    Scene s;
    NavMeshAgent& a = s.agent("walker", {-20, 0, 20});
    a.setDestination({20, 0, 20});
    float drift = 0;
    s.run(15, [&] { drift = std::max(drift, std::fabs(a.transform().position().z - 20)); });
    EXPECT_LT(planar(a.transform().position(), {20, 0, 20}), 0.05f);
    EXPECT_LT(drift, 0.01f) << "off the straight line on the way";
}

TEST(Crowd, ChasersFollowAPointRoundTheBuildingAndGatherWhereItStops) {
    // The point walks round two of the building's corners in steps too small
    // for a new plan: each chaser's path end slides after it, into polygons
    // its path did not hold, and the corners it steers by must follow.
    struct Case {
        const char* name;
        int chasers;
        float speed;  // of the point, m/s
    };
    const Case cases[] = {{"one", 1, 2.0f}, {"a crowd", 24, 2.0f}, {"a crowd, a fast point", 24, 4.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Chase c(0);
        for (int i = 0; i < k.chasers; ++i) {
            NavMeshAgent& a = c.s.agent("chaser", {-20.0f + 1.5f * static_cast<float>(i % 6), 0,
                                                   -20.0f + 1.5f * static_cast<float>(i / 6)});
            a.speed = 3.5f;
            a.acceleration = 12;
            a.stoppingDistance = 1.12f;
            a.radius = 0.4f;
            c.chasers.push_back(&a);
        }
        // From the west side round the north-west and north-east corners to the east side.
        const std::vector<Vec3> legs{{-8, 0, -8}, {-8, 0, 8}, {8, 0, 8}, {8, 0, -8}};
        std::size_t leg = 1;
        c.goal = legs[0];
        bool wentInside = false;
        c.s.run(30, [&] {
            if (leg < legs.size()) {
                const Vec3 to = legs[leg] - c.goal;
                const float step = k.speed * static_cast<float>(kFrame);
                if (to.length() <= step) c.goal = legs[leg++];
                else c.goal = c.goal + to * (step / to.length());
            }
            for (NavMeshAgent* a : c.chasers) {
                a->setDestination(c.goal);
                wentInside |= insideBuilding(a->transform().position());
            }
        });
        ASSERT_EQ(leg, legs.size()) << "the point got to the end of its walk";
        EXPECT_FALSE(wentInside) << "round the building, never through it";
        // 24 discs of 0.4 m round a point, by a wall, reach some 4 m out; one
        // left behind a corner would stand 10 m off or more.
        EXPECT_LT(c.farthest(), k.chasers == 1 ? 1.2f : 5.0f) << "every chaser came to the point's last place";
        EXPECT_LT(c.meanDistance(), k.chasers == 1 ? 1.2f : 2.6f);
    }
}

// A crowd far bigger than the path queue serves, spread over a city and
// chasing a quarry that runs faster than the chasers re-plan: each chaser
// still gets a path, and not long after it asked.
TEST(Crowd, ABigCrowdChasingAFastQuarryAcrossTheCityEachGetsAPath) {
    Scene s{Scene::Empty{}};
    GridCity city;
    ASSERT_TRUE(s.nav.bake(city.boxes()));
    std::vector<NavMeshAgent*> chasers;
    const int inner = city.blocks - 1;
    for (int a = 0; a < 120; ++a)
        chasers.push_back(&s.agent("chaser", city.crossing(a * 7 % inner + 1, a * 11 % inner + 1)));
    std::vector<bool> gotPath(chasers.size(), false);
    float t = 0;
    s.run(4.0, [&] {
        t += static_cast<float>(kFrame);
        const Vec3 quarry{60 * std::cos(t * 0.2f), 0, 60 * std::sin(t * 0.2f)};  // 12 m/s
        for (std::size_t i = 0; i < chasers.size(); ++i) {
            if (chasers[i]->hasPath() && !chasers[i]->pathPending()) gotPath[i] = true;
            chasers[i]->setDestination(quarry);
        }
    });
    EXPECT_EQ(std::count(gotPath.begin(), gotPath.end(), false), 0) << "chasers never given a path";
}
