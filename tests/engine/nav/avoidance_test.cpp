// The crowd's avoidance sampling chooses what Detour's obstacle avoidance
// query chooses, to the bit, for crowds of neighbours and walls of every kind.
#include <gtest/gtest.h>

#include <DetourObstacleAvoidance.h>

#include <cstring>
#include <random>

#include "engine/nav/NavAvoidance.h"

namespace {

// One scenario. Its numbers steer the random draws of the test below, which runs 3000 trials for
// each scenario.
struct Case {
    const char* name;
    int circles, segments;  // added, some past the room
    float spread;           // obstacles lie within this of the agent (m)
    float overlap;          // share of circles set on top of the agent
    bool crowdParams;       // the crowd's sampling (else random sampling)
    bool still;             // the agent and its neighbours stand still
    bool onWalls;           // the agent stands on a wall
};

const Case kCases[] = {
    {"a few neighbours in the open", 3, 0, 3, 0, true, false, false},
    {"a thick crowd, more than the room", 10, 0, 1.5f, 0.3f, true, false, false},
    {"walls only", 0, 6, 3, 0, true, false, false},
    {"walls and neighbours, more than the room", 8, 12, 2, 0.1f, true, false, false},
    {"standing on walls", 2, 6, 1, 0, true, false, true},
    {"neighbours on top of each other", 6, 2, 0.3f, 0.8f, true, false, false},
    {"everyone still", 5, 4, 2, 0.2f, true, true, false},
    {"random sampling patterns", 6, 6, 2.5f, 0.1f, false, false, false},
    {"random patterns, walls touched", 3, 8, 1, 0, false, false, true},
};

// Compares the bits, not the values, so a result of -0 against 0 counts as a difference and a NaN
// matches only the same NaN. The fatal assertion returns from this helper alone; the trial loop
// goes on to the next trial.
void expectSame(const float* a, const float* b, const char* what, int trial) {
    ASSERT_EQ(0, std::memcmp(a, b, sizeof(float) * 3))
        << what << " differs, trial " << trial << ": (" << a[0] << ", " << a[1] << ", " << a[2] << ") vs (" << b[0]
        << ", " << b[1] << ", " << b[2] << ")";
}

TEST(Avoidance, ChoosesWhatDetoursQueryChooses) {
    // Both sides get the same room. A case that adds 10 circles runs past the 6, so it also checks
    // that the surplus is dropped alike.
    constexpr int kRoomCircles = 6, kRoomSegments = 8;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        dtObstacleAvoidanceQuery* theirs = dtAllocObstacleAvoidanceQuery();
        ASSERT_TRUE(theirs->init(kRoomCircles, kRoomSegments));
        cb::nav_detail::AvoidSampler ours(kRoomCircles, kRoomSegments);
        // Seeded afresh for each case, so a case draws the same numbers whichever cases stand
        // before it in the table.
        std::mt19937 rng(29);
        std::uniform_real_distribution<float> unit(-1, 1), share(0, 1);
        int steered = 0;
        for (int trial = 0; trial < 3000; ++trial) {
            dtObstacleAvoidanceParams params{};
            params.velBias = 0.5f;
            params.weightDesVel = 2.0f;
            params.weightCurVel = 0.75f;
            params.weightSide = 0.75f;
            params.weightToi = 2.5f;
            params.horizTime = 2.5f;
            params.gridSize = 33;
            params.adaptiveDivs = 5;
            params.adaptiveRings = 2;
            params.adaptiveDepth = 2;
            if (!c.crowdParams) {
                params.velBias = share(rng);
                params.weightToi = 0.5f + 3 * share(rng);
                params.horizTime = 0.5f + 3 * share(rng);
                // Odd: with an even count Detour's pattern holds a point it never wrote.
                params.adaptiveDivs = static_cast<unsigned char>(1 + 2 * (rng() % 8));
                // Rings and depth each run from 1 to 5; the divisions above are odd numbers from 1
                // to 15.
                params.adaptiveRings = static_cast<unsigned char>(1 + rng() % 5);
                params.adaptiveDepth = static_cast<unsigned char>(1 + rng() % 5);
            }
            const float pos[3] = {20 * unit(rng), 0.1f * unit(rng), 20 * unit(rng)};
            const float rad = 0.3f + 0.3f * share(rng);
            // Every 17th trial, the first included, allows no speed at all, which also makes both
            // velocities below zero.
            const float vmax = trial % 17 == 0 ? 0 : 1 + 4 * share(rng);
            // A factor of zero stills the velocities while the draws still happen, so the random
            // sequence goes on as it would for moving neighbours.
            const float move = c.still ? 0 : 1;
            float vel[3] = {move * vmax * unit(rng), 0, move * vmax * unit(rng)};
            float dvel[3] = {vmax * unit(rng), 0, vmax * unit(rng)};
            // An agent that wants to stand still may yet have a current velocity, and may have to
            // give way.
            if (trial % 23 == 0) dvel[0] = dvel[2] = 0;
            theirs->reset();
            ours.reset();
            for (int i = 0; i < c.circles; ++i) {
                // The share drawn is below 1 and at least 0, so an overlap of 0 puts no circle on
                // top. One on top lies at most 0.2 m off on each axis, about 0.28 m in the plane,
                // while the two radii add up to at least 0.6 m: the discs then overlap.
                const bool onTop = share(rng) < c.overlap;
                const float p[3] = {pos[0] + (onTop ? 0.2f : c.spread) * unit(rng), pos[1] + 0.2f * unit(rng),
                                    pos[2] + (onTop ? 0.2f : c.spread) * unit(rng)};
                const float r = 0.3f + 0.3f * share(rng);
                const float v[3] = {move * 3 * unit(rng), 0, move * 3 * unit(rng)};
                const float dv[3] = {move * 3 * unit(rng), 0, move * 3 * unit(rng)};
                theirs->addCircle(p, r, v, dv);
                ours.addCircle(p, r, v, dv);
            }
            for (int i = 0; i < c.segments; ++i) {
                float p[3] = {pos[0] + c.spread * unit(rng), 0, pos[2] + c.spread * unit(rng)};
                float q[3] = {p[0] + 3 * unit(rng), 0, p[2] + 3 * unit(rng)};
                if (c.onWalls && i % 2 == 0) {
                    // Through the agent's place, or within a hair of it.
                    const float t = share(rng);
                    // Puts p on the far side of the agent from q. With the agent at 0, q at 2 and
                    // t = 0.5, p lands at -1 and the wall runs through the agent. Only x gets the
                    // few millimetres of jitter.
                    p[0] = pos[0] - t * (q[0] - pos[0]) + 0.004f * unit(rng);
                    p[2] = pos[2] - t * (q[2] - pos[2]);
                }
                theirs->addSegment(p, q);
                ours.addSegment(p, q);
            }
            // Checked before sampling: had one side kept another number of obstacles, a different
            // velocity would say nothing about the sampling itself.
            ASSERT_EQ(theirs->getObstacleCircleCount(), ours.circleCount());
            ASSERT_EQ(theirs->getObstacleSegmentCount(), ours.segmentCount());
            float want[3], got[3];
            // Detour returns how many velocities it tried, so equal counts show that both searches
            // did the same amount of work, not just that they ended at one answer.
            const int nw = theirs->sampleVelocityAdaptive(pos, rad, vmax, vel, dvel, want, &params);
            const int ng = ours.sampleAdaptive(pos, rad, vmax, vel, dvel, got, params);
            ASSERT_EQ(nw, ng) << "trial " << trial;
            expectSame(want, got, "the chosen velocity", trial);
            // Counts the trials whose answer is not simply the desired velocity. Without the
            // minimum checked after the loop, two samplers that both handed back their input would
            // pass.
            if (std::memcmp(want, dvel, sizeof want) != 0) ++steered;
        }
        dtFreeObstacleAvoidanceQuery(theirs);
        EXPECT_GT(steered, 100) << "the cases hardly steer";
    }
}

}  // namespace
