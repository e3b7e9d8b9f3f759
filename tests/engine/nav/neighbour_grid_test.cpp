// The crowd's neighbour grid finds what Detour's proximity grid finds, in
// the same order, frame after frame.
#include <gtest/gtest.h>

#include <DetourProximityGrid.h>

#include <random>
#include <vector>

#include "engine/nav/NavNeighbourGrid.h"

namespace {

// Puts the same random items into the crowd's grid and Detour's, asks both the same queries, and
// requires the same ids in the same order. Each row of kCases shapes one crowd and gets a fresh
// pair of grids. A frame clears both, adds the same boxes to both, lays ours out and then queries.
// Counts kept over the frames show that the comparison was not merely of empty answers.
struct Case {
    const char* name;
    int items;
    float spread;     // items lie within +-spread of a centre (m)
    float drift;      // the centre moves this far a frame (m)
    float radiusMin, radiusMax;
    // An item takes an entry in each cell its box touches. A radius of 0.4 makes a box 0.8 wide,
    // narrower than the 1.2 cell, so it takes at most four, and 40 such items fit in 160.
    int pool;         // cell entries the grid holds
    // Must not pass 64, the length of the buffers the queries write to.
    int most;         // ids a query keeps
    bool fills;       // some queries find more than they keep
};

const Case kCases[] = {
    {"a packed crowd round one point", 60, 4, 0.3f, 0.3f, 0.5f, 240, 32, true},
    {"a crowd in a street, few kept", 40, 15, 0.5f, 0.4f, 0.4f, 160, 6, true},
    {"cars among people", 50, 25, 1, 0.4f, 1.5f, 400, 32, false},
    {"more entries than the pool holds", 80, 6, 0.2f, 0.4f, 1.2f, 90, 8, true},
    {"about the origin, either side", 30, 3, 0, 0.2f, 0.6f, 120, 32, false},
    {"moving across a city", 30, 20, 25, 0.4f, 1.2f, 120, 32, false},
    {"spread wider than the flat cells go", 20, 3000, 10, 0.4f, 1.2f, 80, 32, false},
    {"an empty frame now and then", 0, 1, 0, 0.4f, 0.4f, 64, 32, false},
    {"a few packed, few kept", 20, 2, 0.2f, 0.3f, 0.6f, 80, 5, true},
    {"a few cars, the pool just full", 12, 8, 0.5f, 1.5f, 2.0f, 12 * 16, 32, false},
    {"a few, too many entries for the pool", 12, 2, 0.3f, 1.0f, 1.5f, 30, 3, true},
};

TEST(NeighbourGrid, FindsWhatDetoursGridFinds) {
    constexpr float kCell = 1.2f;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        cb::nav_detail::NeighbourGrid ours;
        ASSERT_TRUE(ours.init(c.pool, kCell));
        dtProximityGrid* theirs = dtAllocProximityGrid();
        ASSERT_TRUE(theirs->init(c.pool, kCell));
        // Seeded afresh for each case, so a failing frame and query come up again whichever rows
        // stand before it.
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> unit(-1, 1), share(0, 1);
        float cx = -40, cz = 30;
        int found = 0, full = 0;
        for (int frame = 0; frame < 40; ++frame) {
            cx += c.drift * unit(rng);
            cz += c.drift * unit(rng);
            ours.clear();
            theirs->clear();
            std::vector<float> xs, zs;
            for (int i = 0; i < c.items; ++i) {
                const float x = cx + c.spread * unit(rng), z = cz + c.spread * unit(rng);
                const float r = c.radiusMin + (c.radiusMax - c.radiusMin) * share(rng);
                const auto id = static_cast<unsigned short>(i);
                ours.addItem(id, x - r, z - r, x + r, z + r);
                theirs->addItem(id, x - r, z - r, x + r, z + r);
                xs.push_back(x);
                zs.push_back(z);
            }
            // Comes after the last item and before the first query; Detour's grid links items into
            // cells as they are added.
            ours.layOut();
            for (int q = 0; q < 30; ++q) {
                // Round an item, or anywhere near or beyond the crowd.
                const bool atItem = !xs.empty() && q % 3 != 0;
                // Wraps when items are fewer than queries: with 12 items, query 13 goes to item 1.
                const std::size_t k = atItem ? static_cast<std::size_t>(q) % xs.size() : 0;
                const float x = atItem ? xs[k] : cx + 2 * c.spread * unit(rng);
                const float z = atItem ? zs[k] : cz + 2 * c.spread * unit(rng);
                const float range = 0.5f + 6 * share(rng);
                unsigned short want[64], got[64];
                const int nw = theirs->queryItems(x - range, z - range, x + range, z + range, want, c.most);
                const int ng = ours.queryItems(x - range, z - range, x + range, z + range, got, c.most);
                ASSERT_EQ(nw, ng) << "frame " << frame << ", query " << q;
                for (int i = 0; i < nw; ++i) ASSERT_EQ(want[i], got[i]) << "frame " << frame << ", query " << q;
                found += nw;
                // At the cap, which ids are kept depends on the order cells are visited.
                if (nw == c.most) ++full;
            }
        }
        dtFreeProximityGrid(theirs);
        if (c.items > 0) {
            EXPECT_GT(found, 0);
        }
        if (c.fills) {
            EXPECT_GT(full, 0) << "no query kept as many as it could";
        }
    }
}

}  // namespace
