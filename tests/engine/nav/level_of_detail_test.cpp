// Agents far from the navigation's focus are steered more cheaply: they
// still drive the same loop the same way, and crossing between near and far
// neither stalls nor jumps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/nav/NavTestScene.h"

using namespace cb;
using namespace navtest;

namespace {

// A car-sized agent driving laps round the building, on to the next corner
// of the loop when within a few metres of the one it heads for.
struct Lap {
    Scene s;
    NavMeshAgent& car = s.agent("car", {-15, 0, -8});
    const std::vector<Vec3> corners{{-15, 0, -15}, {15, 0, -15}, {15, 0, 15}, {-15, 0, 15}};
    std::size_t next = 0;
    std::vector<std::size_t> reached;
    std::vector<Vec3> track;  // a place a frame

    explicit Lap(bool levelOfDetail) {
        car.radius = 1.2f;
        car.speed = 8;
        car.levelOfDetail = levelOfDetail;
    }
    // `focus(frame)` is called before each frame.
    void drive(int frames, const std::function<void(int)>& focus) {
        for (int f = 0; f < frames; ++f) {
            if (planar(car.transform().position(), corners[next]) < 3) {
                reached.push_back(next);
                next = (next + 1) % corners.size();
            }
            car.setDestination(corners[next]);
            focus(f);
            s.world.step(kFrame);
            track.push_back(car.transform().position());
        }
    }
};

float distanceToTrack(Vec3 p, const std::vector<Vec3>& track) {
    float best = 1e9f;
    for (std::size_t i = 1; i < track.size(); ++i) {
        const Vec3 a = track[i - 1], ab = track[i] - a;
        const float len2 = ab.x * ab.x + ab.z * ab.z;
        float t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.z - a.z) * ab.z) / len2 : 0;
        t = std::clamp(t, 0.0f, 1.0f);
        best = std::min(best, planar(p, a + ab * t));
    }
    return best;
}

constexpr int kLaps = 60 * 40;  // frames: some three laps

}  // namespace

TEST(LevelOfDetail, AFarCarDrivesTheSameLoopTheSameWay) {
    struct Case {
        const char* name;
        int switchEvery;  // frames between near and far; 0: far throughout
    };
    const Case cases[] = {{"far throughout", 0}, {"near and far by turns", 7}, {"near and far, seldom", 90}};
    Lap near(true);
    near.drive(kLaps, [&](int) { near.s.nav.clearFocus(); });
    ASSERT_GE(near.reached.size(), 10u) << "the full car drove its laps";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lap far(true);
        far.drive(kLaps, [&](int f) {
            const bool isFar = c.switchEvery == 0 || (f / c.switchEvery) % 2 == 0;
            far.s.nav.setFocus({0, 0, 0}, isFar ? 1.0f : 100.0f);
        });
        // The same corners in the same order, and as many of them, give or take the last.
        const std::size_t both = std::min(near.reached.size(), far.reached.size());
        EXPECT_LE(std::max(near.reached.size(), far.reached.size()) - both, 1u);
        EXPECT_TRUE(std::equal(far.reached.begin(), far.reached.begin() + static_cast<std::ptrdiff_t>(both),
                               near.reached.begin()));
        float off = 0, step = 0, slowest = 1e9f;
        for (std::size_t i = 0; i < far.track.size(); ++i) {
            off = std::max(off, distanceToTrack(far.track[i], near.track));
            if (i == 0) continue;
            const float moved = planar(far.track[i], far.track[i - 1]);
            step = std::max(step, moved);
            if (i > 60) slowest = std::min(slowest, moved);
        }
        EXPECT_LT(off, 0.3f) << "off the full car's way";
        EXPECT_LE(step, far.car.speed * static_cast<float>(kFrame) * 1.02f) << "a jump";
        EXPECT_GT(slowest, 0.3f * far.car.speed * static_cast<float>(kFrame)) << "a stall";
    }
}

TEST(LevelOfDetail, OnlyAFarAgentThatAllowsItIsSteeredDifferently) {
    struct Case {
        const char* name;
        bool allows;
        bool focus;
        float within;
        bool same;  // frame for frame as a car with no level of detail
    };
    const Case cases[] = {
        {"allows it, no focus", true, false, 0, true},
        {"does not allow it, far", false, true, 1, true},
        {"allows it, near", true, true, 100, true},
        {"allows it, far", true, true, 1, false},
    };
    Lap full(false);
    full.drive(600, [&](int) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lap lap(c.allows);
        lap.drive(600, [&](int) {
            if (c.focus) lap.s.nav.setFocus({0, 0, 0}, c.within);
        });
        bool same = true;
        for (std::size_t i = 0; i < full.track.size(); ++i)
            same &= full.track[i].x == lap.track[i].x && full.track[i].z == lap.track[i].z;
        EXPECT_EQ(same, c.same);
    }
}

// Traffic gives a far car its moving destination only on the steps it looks
// about it: an agent tells which steps those are, and only a far one that
// allows it ever coasts.
TEST(LevelOfDetail, AnAgentTellsTheStepsItCoastsOn) {
    struct Case {
        const char* name;
        bool allows;
        bool focus;
        float within;
        bool coasts;  // on every second step, else never
    };
    const Case cases[] = {
        {"allows it, no focus", true, false, 0, false},
        {"does not allow it, far", false, true, 1, false},
        {"allows it, near", true, true, 100, false},
        {"allows it, far", true, true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lap lap(c.allows);
        int told = 0, twice = 0;
        bool last = false;
        lap.drive(600, [&](int) {
            if (c.focus) lap.s.nav.setFocus({0, 0, 0}, c.within);
            const bool now = lap.car.coastsNextStep();
            told += now;
            twice += now && last;
            last = now;
        });
        EXPECT_EQ(told, c.coasts ? 299 : 0);
        EXPECT_EQ(twice, 0) << "two steps running without a look";
    }
}
