// A polygon that lies level gives its height without Detour's search of its
// detail triangles, and the very height Detour's getPolyHeight gives.
#include <gtest/gtest.h>

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstring>
#include <random>

#include "engine/nav/GridCity.h"
#include "engine/nav/NavInternal.h"
#include "engine/nav/NavSystemImpl.h"
#include "engine/nav/NavTestScene.h"

using namespace cb;
using namespace navtest;

namespace {

TEST(PolyHeight, LevelPolygonsGiveDetoursHeight) {
    // Ground, a raised deck, and ramps, tilted and turned, whose polygons do not lie level.
    Scene s{Scene::Empty{}};
    s.box("ground", {0, -0.5f, 0}, {20, 0.5f, 20}, true);
    s.box("deck", {-10, 0.45f, -10}, {4, 0.75f, 4}, true);
    for (int i = 0; i < 3; ++i) {
        GameObject& ramp = s.box("ramp", {6.0f * static_cast<float>(i) - 4, 0.2f, 8}, {2, 0.5f, 4}, true);
        ramp.transform().setRotation(Quat::angleAxis(20.0f * static_cast<float>(i), Vec3::up()) *
                                     Quat::angleAxis(8.0f + 4.0f * static_cast<float>(i), Vec3::right()));
    }
    // Low steps, within climb, inside polygons whose corners lie on the ground.
    for (int i = 0; i < 4; ++i)
        s.box("step", {10.0f + 2.5f * static_cast<float>(i), 0.1f, -8.0f + 3.0f * static_cast<float>(i)},
              {0.6f, 0.1f + 0.05f * static_cast<float>(i), 0.6f}, true);
    ASSERT_TRUE(s.nav.bake());
    const dtNavMeshQuery& q = *s.nav.impl().query;
    const dtNavMesh& mesh = *q.getAttachedNavMesh();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> share(0, 1);
    int level = 0, tilted = 0, points = 0;
    for (int t = 0; t < mesh.getMaxTiles(); ++t) {
        const dtMeshTile* tile = mesh.getTile(t);
        if (!tile || !tile->header) continue;
        const dtPolyRef base = mesh.getPolyRefBase(tile);
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            float verts[DT_VERTS_PER_POLYGON * 3];
            for (int i = 0; i < poly.vertCount; ++i) dtVcopy(&verts[i * 3], &tile->verts[poly.verts[i] * 3]);
            float flat = 0;
            if (!nav_detail::flatHeight(*tile, poly, verts, flat)) {
                ++tilted;
                continue;
            }
            ++level;
            // Points inside: corners, edge midpoints, and blends of the corners.
            for (int k = 0; k < 40; ++k) {
                float pt[3] = {0, 0, 0}, sum = 0;
                for (int i = 0; i < poly.vertCount; ++i) {
                    const float w = k < poly.vertCount ? (i == k ? 1.0f : 0.0f) : share(rng);
                    dtVmad(pt, pt, &verts[i * 3], w);
                    sum += w;
                }
                dtVscale(pt, pt, 1.0f / sum);
                pt[1] += share(rng) - 0.5f;
                if (!dtPointInPolygon(pt, verts, poly.vertCount)) continue;
                float h = -1000;
                ASSERT_TRUE(dtStatusSucceed(q.getPolyHeight(base | static_cast<dtPolyRef>(p), pt, &h)));
                EXPECT_EQ(0, std::memcmp(&h, &flat, sizeof h)) << "polygon " << p << ": " << h << " vs " << flat;
                // The nearest point of the polygon is the point at that height.
                float closest[3];
                bool over = false;
                ASSERT_TRUE(dtStatusSucceed(q.closestPointOnPoly(base | static_cast<dtPolyRef>(p), pt, closest, &over)));
                const float want[3] = {pt[0], flat, pt[2]};
                EXPECT_TRUE(over);
                EXPECT_EQ(0, std::memcmp(closest, want, sizeof want)) << "polygon " << p;
                ++points;
            }
        }
    }
    EXPECT_GT(level, 5);
    EXPECT_GT(tilted, 5);
    EXPECT_GT(points, 200);
}

// Reading a polygon's corners where its tile keeps them gives the answers of
// the copy Detour's functions take: inside or not (on edges and corners
// too), level or not with the same height, and the same nearest point on
// the boundary.
TEST(PolyHeight, CornersReadInPlaceGiveWhatACopyGives) {
    Scene s{Scene::Empty{}};
    s.box("ground", {0, -0.5f, 0}, {20, 0.5f, 20}, true);
    s.box("deck", {-10, 0.45f, -10}, {4, 0.75f, 4}, true);
    GameObject& ramp = s.box("ramp", {4, 0.2f, 8}, {2, 0.5f, 4}, true);
    ramp.transform().setRotation(Quat::angleAxis(25, Vec3::up()) * Quat::angleAxis(10, Vec3::right()));
    for (int i = 0; i < 5; ++i) s.box("block", {-12.0f + 6 * static_cast<float>(i), 1, 4}, {1.3f, 1, 0.7f}, true);
    ASSERT_TRUE(s.nav.bake());
    const dtNavMeshQuery& q = *s.nav.impl().query;
    const dtNavMesh& mesh = *q.getAttachedNavMesh();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> share(0, 1);
    int inside = 0, outside = 0, level = 0, polys = 0;
    for (int t = 0; t < mesh.getMaxTiles(); ++t) {
        const dtMeshTile* tile = mesh.getTile(t);
        if (!tile || !tile->header) continue;
        const dtPolyRef base = mesh.getPolyRefBase(tile);
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            float verts[DT_VERTS_PER_POLYGON * 3];
            for (int i = 0; i < poly.vertCount; ++i) dtVcopy(&verts[i * 3], &tile->verts[poly.verts[i] * 3]);
            float copied = -1, inPlace = -1;
            const bool flat = nav_detail::flatHeight(*tile, poly, verts, copied);
            ASSERT_EQ(flat, nav_detail::flatHeight(*tile, poly, inPlace)) << "polygon " << p;
            EXPECT_EQ(0, std::memcmp(&copied, &inPlace, sizeof copied)) << "polygon " << p;
            level += flat;
            ++polys;
            // Corners, points along the edges, and points in and round the polygon.
            for (int k = 0; k < 60; ++k) {
                const int i = k % poly.vertCount, j = (i + 1) % poly.vertCount;
                const float* a = &verts[i * 3];
                const float* b = &verts[j * 3];
                float pt[3];
                if (k < poly.vertCount) {
                    dtVcopy(pt, a);
                } else if (k < 3 * poly.vertCount) {
                    dtVlerp(pt, a, b, share(rng));
                } else {
                    float c[3] = {0, 0, 0};
                    for (int v = 0; v < poly.vertCount; ++v) dtVmad(c, c, &verts[v * 3], 1.0f / poly.vertCount);
                    dtVlerp(pt, c, a, 1.4f * share(rng));
                    pt[0] += 0.3f * (share(rng) - 0.5f);
                    pt[2] += 0.3f * (share(rng) - 0.5f);
                }
                const bool want = dtPointInPolygon(pt, verts, poly.vertCount);
                ASSERT_EQ(want, nav_detail::insidePolygon(pt, *tile, poly)) << "polygon " << p << ", point " << k;
                (want ? inside : outside) += 1;
                // The nearest point on its boundary, or the point itself inside.
                float theirs[3] = {-1, -1, -1}, ours[3] = {-2, -2, -2};
                const dtPolyRef ref = base | static_cast<dtPolyRef>(p);
                ASSERT_EQ(q.closestPointOnPolyBoundary(ref, pt, theirs), nav_detail::closestOnPolyBoundary(q, ref, pt, ours));
                EXPECT_EQ(0, std::memcmp(theirs, ours, sizeof ours)) << "polygon " << p << ", point " << k;
            }
        }
    }
    EXPECT_GT(level, 3);
    EXPECT_GT(polys - level, 3);
    EXPECT_GT(inside, 200);
    EXPECT_GT(outside, 200);
}

// A destination well inside the polygon it was last found in snaps there,
// to the point the full search finds.
TEST(PolyHeight, ASnapWithinItsPolygonIsTheFullSearchsSnap) {
    Scene s{Scene::Empty{}};
    GridCity city;
    city.size = 60;
    city.blocks = 5;
    city.road = 5;
    ASSERT_TRUE(s.nav.bake(city.boxes()));
    NavSystem::Impl& nav = s.nav.impl();
    ASSERT_TRUE(nav.flatMesh);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> onMap(-30, 30), lift(-0.3f, 0.3f);
    int within = 0;
    for (int k = 0; k < 4000; ++k) {
        const Vec3 p{onMap(rng), lift(rng), onMap(rng)};
        std::uint32_t ref = 0, withinRef = 0;
        Vec3 full, near;
        if (!nav.snap(p, ref, full)) continue;
        if (!nav.snapWithin(ref, p, withinRef, near)) continue;
        ++within;
        EXPECT_EQ(ref, withinRef) << k;
        EXPECT_EQ(0, std::memcmp(&full, &near, sizeof full)) << k;
    }
    EXPECT_GT(within, 1000);
}

// The shortcut keeps to the polygons the query's filter lets through: one the
// filter leaves out is not taken.
TEST(PolyHeight, ASnapWithinKeepsToThePolygonsTheFilterPasses) {
    Scene s{Scene::Empty{}};
    s.box("ground", {0, -0.5f, 0}, {20, 0.5f, 20}, true);
    ASSERT_TRUE(s.nav.bake());
    NavSystem::Impl& nav = s.nav.impl();
    ASSERT_TRUE(nav.flatMesh);
    const Vec3 p{0.3f, 0, 0.2f};
    std::uint32_t ref = 0, got = 0;
    Vec3 on, near;
    ASSERT_TRUE(nav.snap(p, ref, on));
    ASSERT_TRUE(nav.snapWithin(ref, p, got, near));
    const unsigned short include = nav.filter->getIncludeFlags(), exclude = nav.filter->getExcludeFlags();
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    ASSERT_TRUE(dtStatusSucceed(nav.mesh->getTileAndPolyByRef(ref, &tile, &poly)));
    struct Case {
        const char* what;
        unsigned short include, exclude;
    };
    const Case cases[] = {
        {"its flags excluded", include, static_cast<unsigned short>(exclude | poly->flags) },
        {"none of its flags included", static_cast<unsigned short>(include & ~poly->flags), exclude},
    };
    for (const Case& c : cases) {
        nav.filter->setIncludeFlags(c.include);
        nav.filter->setExcludeFlags(c.exclude);
        EXPECT_FALSE(nav.snapWithin(ref, p, got, near)) << c.what;
    }
    nav.filter->setIncludeFlags(include);
    nav.filter->setExcludeFlags(exclude);
}

}  // namespace
