// The string pull with kept portals gives what Detour's query and corridor
// give, to the bit, on many random corridors of a small tiled city.
#include <gtest/gtest.h>

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/nav/GridCity.h"
#include "engine/nav/NavStraightPath.h"
#include "engine/nav/NavSystemImpl.h"
#include "engine/nav/NavTestScene.h"

using namespace cb;
using namespace navtest;

namespace {

constexpr int kPathMax = 256;

// Small tiles, so that many portals lie on tile borders (narrowed to their link).
struct City {
    Scene s{Scene::Empty{}};
    GridCity city;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    City() {
        city.size = 60;
        city.blocks = 5;
        city.road = 5;
        s.nav.settings().tileCells = 24;
        s.nav.bake(city.boxes());
        query = s.nav.impl().query.get();
    }
    dtPolyRef nearest(const float* p, float* on) const {
        const float ext[3] = {2, 4, 2};
        dtPolyRef ref = 0;
        query->findNearestPoly(p, ext, &filter, &ref, on);
        return ref;
    }
    // A path between two points picked at random on the map, snapped into
    // start and end; its length, 0 when there is none.
    int randomPath(std::mt19937& rng, std::uniform_real_distribution<float>& onMap, float* start, float* end,
                   dtPolyRef* path) const {
        float a[3] = {onMap(rng), 0, onMap(rng)}, b[3] = {onMap(rng), 0, onMap(rng)};
        const dtPolyRef from = nearest(a, start), to = nearest(b, end);
        if (!from || !to) return 0;
        int n = 0;
        query->findPath(from, to, start, end, &filter, path, &n, kPathMax);
        return n;
    }
};

struct Pull {
    dtStatus status;
    int count;
    float verts[kPathMax * 3 + 6];
    unsigned char flags[kPathMax + 2];
    dtPolyRef refs[kPathMax + 2];
};

void expectSame(const Pull& want, const Pull& got, const char* what, int trial) {
    ASSERT_EQ(want.status, got.status) << what << ", trial " << trial;
    ASSERT_EQ(want.count, got.count) << what << ", trial " << trial;
    const auto n = static_cast<std::size_t>(want.count);
    EXPECT_EQ(0, std::memcmp(want.verts, got.verts, sizeof(float) * 3 * n)) << what << ", trial " << trial;
    EXPECT_EQ(0, std::memcmp(want.flags, got.flags, n)) << what << ", trial " << trial;
    EXPECT_EQ(0, std::memcmp(want.refs, got.refs, sizeof(dtPolyRef) * n)) << what << ", trial " << trial;
}

TEST(StraightPath, KeptPortalsPullAsDetourDoes) {
    City c;
    ASSERT_NE(c.query, nullptr);
    ASSERT_GT(c.s.nav.lastBake().tiles, 4);
    // The bake's polygons meet edge to edge at tile borders; a link across a
    // border may also cover part of its edge (where they do not), which the
    // portal then is narrowed to. Some links are made so.
    int narrowed = 0;
    const dtNavMesh& mesh = *c.query->getAttachedNavMesh();
    for (int t = 0; t < mesh.getMaxTiles(); ++t) {
        const dtMeshTile* tile = mesh.getTile(t);
        if (!tile || !tile->header) continue;
        for (int l = 0; l < tile->header->maxLinkCount; ++l) {
            dtLink& link = const_cast<dtLink&>(tile->links[l]);
            if (link.ref && link.side != 0xff && (++narrowed % 2)) {
                link.bmin = static_cast<unsigned char>(20 + narrowed % 60);
                link.bmax = static_cast<unsigned char>(255 - narrowed % 70);
            }
        }
    }
    ASSERT_GT(narrowed, 10);
    nav_detail::PortalCache portals;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> onMap(-29, 29), nudge(-1.5f, 1.5f);
    std::uniform_int_distribution<int> pick(0, 1 << 20);
    const int most[] = {1, 2, 3, 4, 5, 8, kPathMax + 2};
    int compared = 0, bent = 0, partial = 0;
    for (int trial = 0; trial < 3000; ++trial) {
        float start[3], end[3];
        dtPolyRef path[kPathMax];
        const int n = c.randomPath(rng, onMap, start, end, path);
        if (n == 0) continue;
        // Where an agent stands and aims need not be on its polygons: off
        // them, on their edges, beyond a short path's end.
        const int kind = trial % 6;
        if (kind == 1) {
            start[0] += nudge(rng);
            start[2] += nudge(rng);
            end[0] += nudge(rng);
            end[2] += nudge(rng);
        }
        int first = 0, count = n;
        if (kind == 2 && n > 2) {  // the corridor's middle only
            first = pick(rng) % (n - 1);
            count = 1 + pick(rng) % (n - first);
        }
        if (kind == 3 && n > 2) path[1 + pick(rng) % (n - 2)] = path[0];  // a polygon that is no neighbour
        if (kind == 4 && n > 1) path[n - 1] = 0;                          // no polygon at all
        if (kind == 5 && n > 0) dtVcopy(start, end);                      // starting at the end
        for (int m : most) {
            Pull want{}, got{};
            std::memset(&want, 0xab, sizeof want);
            std::memset(&got, 0xab, sizeof got);
            want.status = c.query->findStraightPath(start, end, path + first, count, want.verts, want.flags,
                                                    want.refs, &want.count, m);
            got.status = nav_detail::straightPath(*c.query, portals, start, end, path + first, count, got.verts,
                                                  got.flags, got.refs, &got.count, m);
            expectSame(want, got, "straight path", trial);
            if (::testing::Test::HasFailure()) return;
            ++compared;
            if (want.count > 2) ++bent;
            if (want.status & DT_PARTIAL_RESULT) ++partial;
        }
        // Without the optional buffers, as the remaining distance asks.
        Pull want{}, got{};
        want.status = c.query->findStraightPath(start, end, path + first, count, want.verts, nullptr, nullptr,
                                                &want.count, kPathMax);
        got.status = nav_detail::straightPath(*c.query, portals, start, end, path + first, count, got.verts, nullptr,
                                              nullptr, &got.count, kPathMax);
        ASSERT_EQ(want.status, got.status) << trial;
        ASSERT_EQ(want.count, got.count) << trial;
        EXPECT_EQ(0, std::memcmp(want.verts, got.verts, sizeof(float) * 3 * static_cast<std::size_t>(want.count)));
    }
    // The trials reached what they are meant to.
    EXPECT_GT(compared, 5000);
    EXPECT_GT(bent, 1000);
    EXPECT_GT(partial, 100);
    EXPECT_GT(portals.size(), 100u);
}

TEST(StraightPath, CornersAsTheCorridorFindsThem) {
    City c;
    nav_detail::PortalCache portals;
    dtPathCorridor corridor;
    ASSERT_TRUE(corridor.init(kPathMax));
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> onMap(-29, 29), step(-0.02f, 0.02f);
    int pruned = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        float start[3], end[3];
        dtPolyRef path[kPathMax];
        const int n = c.randomPath(rng, onMap, start, end, path);
        if (n == 0) continue;
        corridor.reset(path[0], start);
        corridor.setCorridor(end, path, n);
        // Standing on or right by a corner, which the corridor drops.
        if (trial % 3 == 0) {
            float v[12];
            unsigned char f[4];
            dtPolyRef p[4];
            const int k = corridor.findCorners(v, f, p, 4, c.query, &c.filter);
            if (k > 1) {
                float near[3] = {v[0] + step(rng), v[1], v[2] + step(rng)};
                corridor.movePosition(near, c.query, &c.filter);
            }
        }
        for (int m : {1, 2, 4, 8}) {
            Pull want{}, got{};
            want.count = corridor.findCorners(want.verts, want.flags, want.refs, m, c.query, &c.filter);
            got.count = nav_detail::findCorners(corridor, *c.query, portals, got.verts, got.flags, got.refs, m);
            want.status = got.status = 0;
            expectSame(want, got, "corners", trial);
            if (::testing::Test::HasFailure()) return;
            if (m == 4 && want.count > 0 && !(want.flags[0] & DT_STRAIGHTPATH_START)) ++pruned;
        }
    }
    EXPECT_GT(pruned, 100);
}

// A portal kept for one mesh is not served for another.
TEST(StraightPath, AnotherMeshEmptiesTheKeptPortals) {
    City c;
    nav_detail::PortalCache portals;
    const Vec3 ca = c.city.crossing(1, 1), cb = c.city.crossing(4, 3);
    float a[3] = {ca.x, ca.y, ca.z}, b[3] = {cb.x, cb.y, cb.z}, start[3], end[3];
    const dtPolyRef from = c.nearest(a, start), to = c.nearest(b, end);
    dtPolyRef path[kPathMax];
    int n = 0;
    c.query->findPath(from, to, start, end, &c.filter, path, &n, kPathMax);
    ASSERT_GT(n, 3);
    Pull got{};
    nav_detail::straightPath(*c.query, portals, start, end, path, n, got.verts, got.flags, got.refs, &got.count,
                             kPathMax);
    ASSERT_GT(portals.size(), 0u);
    // The same ground moved aside: the same polygon references, other places.
    std::vector<StaticBox> moved = c.city.boxes();
    for (StaticBox& box : moved) box.center.x += 3.0f;
    ASSERT_TRUE(c.s.nav.bake(moved));
    dtNavMeshQuery* q = c.s.nav.impl().query.get();
    Pull want{};
    want.status =
        q->findStraightPath(start, end, path, n, want.verts, want.flags, want.refs, &want.count, kPathMax);
    got.status = nav_detail::straightPath(*q, portals, start, end, path, n, got.verts, got.flags, got.refs,
                                          &got.count, kPathMax);
    expectSame(want, got, "after a new bake", 0);
}

}  // namespace
