// The bake: every box is voxelised into a tiled heightfield, Recast turns the
// walkable voxels into polygons tile by tile, and Detour links the tiles.
//
// Tiles are independent, so they are built on several threads; they are
// added to the mesh in grid order afterwards, which keeps polygon references
// (and so every later path) the same whatever thread built which tile.
#include "engine/nav/NavMeshBake.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#include <sched.h>

namespace cb {

unsigned usableProcessors() {
    // The processors this process may be scheduled on (taskset, a container's
    // cpuset), not the machine's: more threads than those only take turns.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void NavMeshDeleter::operator()(dtNavMesh* mesh) const { dtFreeNavMesh(mesh); }

namespace {

struct Aabb {
    Vec3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    Vec3 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    void grow(Vec3 p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
};

// A box ready for rasterising: corners, triangles with their area, and its
// world axes for the solid fill.
struct PreparedBox {
    float verts[8 * 3];
    int tris[12 * 3];
    unsigned char areas[12];
    Vec3 center, axis[3];
    float half[3];
    Aabb bounds;
};

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

PreparedBox prepare(const StaticBox& b, float walkableCos) {
    PreparedBox p{};
    p.center = b.center;
    Quat r = b.rotation.normalized();
    p.axis[0] = r * Vec3::right();
    p.axis[1] = r * Vec3::up();
    p.axis[2] = r * Vec3::forward();
    p.half[0] = std::fabs(b.halfExtents.x);
    p.half[1] = std::fabs(b.halfExtents.y);
    p.half[2] = std::fabs(b.halfExtents.z);
    Vec3 corner[8];
    for (int i = 0; i < 8; ++i) {
        float sx = (i & 1) ? 1.f : -1.f, sy = (i & 2) ? 1.f : -1.f, sz = (i & 4) ? 1.f : -1.f;
        corner[i] = b.center + p.axis[0] * (sx * p.half[0]) + p.axis[1] * (sy * p.half[1]) + p.axis[2] * (sz * p.half[2]);
        p.verts[i * 3 + 0] = corner[i].x;
        p.verts[i * 3 + 1] = corner[i].y;
        p.verts[i * 3 + 2] = corner[i].z;
        p.bounds.grow(corner[i]);
    }
    // Each face: the corner bit that is fixed, its value, and its outward axis.
    struct Face {
        int bit, value;
    };
    const Face faces[6] = {{1, 0}, {1, 1}, {2, 0}, {2, 1}, {4, 0}, {4, 1}};
    int t = 0;
    for (const Face& f : faces) {
        int quad[4], n = 0;
        for (int i = 0; i < 8; ++i)
            if (((i & f.bit) != 0) == (f.value != 0)) quad[n++] = i;
        // quad holds the face's corners in bit order: 0-1-3-2 goes round it.
        int ring[4] = {quad[0], quad[1], quad[3], quad[2]};
        int axisIndex = f.bit == 1 ? 0 : (f.bit == 2 ? 1 : 2);
        Vec3 outward = p.axis[axisIndex] * (f.value ? 1.f : -1.f);
        const int split[2][3] = {{ring[0], ring[1], ring[2]}, {ring[0], ring[2], ring[3]}};
        for (const auto& tri : split) {
            int a = tri[0], bIdx = tri[1], c = tri[2];
            Vec3 normal = cross(corner[bIdx] - corner[a], corner[c] - corner[a]);
            if (dot(normal, outward) < 0) {
                std::swap(bIdx, c);
                normal = -normal;
            }
            Vec3 unit = normal.normalized();
            p.tris[t * 3 + 0] = a;
            p.tris[t * 3 + 1] = bIdx;
            p.tris[t * 3 + 2] = c;
            p.areas[t] = (b.walkableTop && unit.y > walkableCos) ? RC_WALKABLE_AREA : RC_NULL_AREA;
            ++t;
        }
    }
    return p;
}

// The vertical extent of the box along the line x = cx, z = cz; false when
// the line misses it.
bool verticalExtent(const PreparedBox& b, float cx, float cz, float& yMin, float& yMax) {
    Vec3 o{cx - b.center.x, -b.center.y, cz - b.center.z};
    float tMin = -std::numeric_limits<float>::max(), tMax = std::numeric_limits<float>::max();
    for (int i = 0; i < 3; ++i) {
        float origin = dot(o, b.axis[i]);
        float dir = b.axis[i].y;
        if (std::fabs(dir) < 1e-6f) {
            if (std::fabs(origin) > b.half[i]) return false;
            continue;
        }
        float t1 = (-b.half[i] - origin) / dir, t2 = (b.half[i] - origin) / dir;
        if (t1 > t2) std::swap(t1, t2);
        tMin = std::max(tMin, t1);
        tMax = std::min(tMax, t2);
        if (tMin > tMax) return false;
    }
    yMin = tMin;
    yMax = tMax;
    return true;
}

// The walkable box top with the largest area, if any lies flat.
const PreparedBox* widestWalkableTop(const std::vector<PreparedBox>& boxes) {
    const PreparedBox* best = nullptr;
    float bestArea = 0;
    for (const PreparedBox& b : boxes) {
        if (b.axis[1].y < 0.999f) continue;
        bool walkable = false;
        for (int i = 0; i < 12; ++i) walkable |= b.areas[i] == RC_WALKABLE_AREA;
        float area = b.half[0] * b.half[2];
        if (walkable && area > bestArea) {
            best = &b;
            bestArea = area;
        }
    }
    return best;
}

struct TileOutput {
    unsigned char* data = nullptr;
    int size = 0;
    int polygons = 0;
    bool failed = false;
    const char* stage = "";
};

struct Bakery {
    const NavBakeSettings& s;
    const std::vector<PreparedBox>& boxes;
    Aabb bounds;
    rcConfig base{};
    int tilesX = 0, tilesZ = 0;

    void buildTile(int tx, int tz, TileOutput& out) const;
};

template <class T, void (*Free)(T*)>
struct RcPtr {
    T* p;
    explicit RcPtr(T* ptr) : p(ptr) {}
    ~RcPtr() { Free(p); }
    RcPtr(const RcPtr&) = delete;
    RcPtr& operator=(const RcPtr&) = delete;
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    explicit operator bool() const { return p != nullptr; }
};

void Bakery::buildTile(int tx, int tz, TileOutput& out) const {
    rcContext ctx(false);
    rcConfig cfg = base;
    const float tileWorld = static_cast<float>(cfg.tileSize) * cfg.cs;
    cfg.bmin[0] = bounds.min.x + static_cast<float>(tx) * tileWorld;
    cfg.bmin[1] = bounds.min.y;
    cfg.bmin[2] = bounds.min.z + static_cast<float>(tz) * tileWorld;
    cfg.bmax[0] = cfg.bmin[0] + tileWorld;
    cfg.bmax[1] = bounds.max.y;
    cfg.bmax[2] = cfg.bmin[2] + tileWorld;
    const float pad = static_cast<float>(cfg.borderSize) * cfg.cs;
    cfg.bmin[0] -= pad;
    cfg.bmin[2] -= pad;
    cfg.bmax[0] += pad;
    cfg.bmax[2] += pad;

    auto fail = [&](const char* stage) {
        out.failed = true;
        out.stage = stage;
    };

    RcPtr<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
        return fail("heightfield");

    bool any = false;
    for (const PreparedBox& b : boxes) {
        if (b.bounds.max.x < cfg.bmin[0] || b.bounds.min.x > cfg.bmax[0] || b.bounds.max.z < cfg.bmin[2] ||
            b.bounds.min.z > cfg.bmax[2])
            continue;
        any = true;
        if (!rcRasterizeTriangles(&ctx, b.verts, 8, b.tris, b.areas, 12, *solid, cfg.walkableClimb))
            return fail("rasterise");
        // Triangles only give a box's surface; fill its inside so the ground
        // under a building is covered, not a walkable room nobody can enter.
        // The fill merges with the top surface and keeps that surface's area.
        int x0 = std::max(0, static_cast<int>(std::floor((b.bounds.min.x - cfg.bmin[0]) / cfg.cs)));
        int x1 = std::min(cfg.width - 1, static_cast<int>(std::floor((b.bounds.max.x - cfg.bmin[0]) / cfg.cs)));
        int z0 = std::max(0, static_cast<int>(std::floor((b.bounds.min.z - cfg.bmin[2]) / cfg.cs)));
        int z1 = std::min(cfg.height - 1, static_cast<int>(std::floor((b.bounds.max.z - cfg.bmin[2]) / cfg.cs)));
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                float cx = cfg.bmin[0] + (static_cast<float>(x) + 0.5f) * cfg.cs;
                float cz = cfg.bmin[2] + (static_cast<float>(z) + 0.5f) * cfg.cs;
                float y0, y1;
                if (!verticalExtent(b, cx, cz, y0, y1)) continue;
                int smin = static_cast<int>(std::floor((y0 - cfg.bmin[1]) / cfg.ch));
                int smax = static_cast<int>(std::ceil((y1 - cfg.bmin[1]) / cfg.ch));
                smin = std::clamp(smin, 0, RC_SPAN_MAX_HEIGHT - 1);
                smax = std::clamp(smax, smin + 1, RC_SPAN_MAX_HEIGHT);
                if (!rcAddSpan(&ctx, *solid, x, z, static_cast<unsigned short>(smin),
                               static_cast<unsigned short>(smax), RC_NULL_AREA, cfg.walkableClimb))
                    return fail("fill");
            }
    }
    if (!any) return;

    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    RcPtr<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return fail("compact heightfield");
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return fail("erode");
    if (!rcBuildDistanceField(&ctx, *chf)) return fail("distance field");
    if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return fail("regions");

    RcPtr<rcContourSet, rcFreeContourSet> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return fail("contours");
    if (cset->nconts == 0) return;
    RcPtr<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return fail("polygons");
    if (pmesh->npolys == 0) return;
    RcPtr<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
        return fail("detail mesh");

    // The default query filter passes polygons with any flag set.
    for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? 1 : 0;

    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof(params));
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentClimb;
    params.tileX = tx;
    params.tileY = tz;
    params.tileLayer = 0;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    if (!dtCreateNavMeshData(&params, &out.data, &out.size)) return fail("tile data");
    out.polygons = pmesh->npolys;
}

// Each worker thread allocated its scratch (heightfields, contours, polygon
// meshes) in a malloc arena of its own and freed it before it ended, but
// glibc keeps a thread arena's freed pages resident unless a large free
// happens to land at its top. A bake uses up to one worker per core, each
// next bake's workers take those arenas over in no fixed order, and levels
// differ in size: the memory kept grew in steps over a long run of level
// loads until every arena held the most it ever had (some 4 MB each). The
// workers are done here, so what their arenas hold free goes back.
void releaseWorkerScratch() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

unsigned nextPow2(unsigned v) {
    unsigned p = 1;
    while (p < v) p <<= 1;
    return p;
}
int log2Floor(unsigned v) {
    int r = 0;
    while (v >>= 1) ++r;
    return r;
}

}  // namespace

NavBakeResult bakeNavMesh(const std::vector<StaticBox>& input, const NavBakeSettings& s) {
    NavBakeResult result;
    const float walkableCos = std::cos(s.maxSlopeDegrees * kDeg2Rad);
    std::vector<PreparedBox> boxes;
    boxes.reserve(input.size());
    Aabb bounds;
    for (const StaticBox& b : input) {
        if (!finite(b.center) || !finite(b.halfExtents) || !std::isfinite(b.rotation.w)) continue;
        boxes.push_back(prepare(b, walkableCos));
        bounds.grow(boxes.back().bounds.min);
        bounds.grow(boxes.back().bounds.max);
    }
    result.stats.boxes = static_cast<int>(boxes.size());
    if (boxes.empty()) return result;
    // Room above the highest surface for an agent to stand on it.
    bounds.max.y += s.agentHeight;
    // Recast puts a flat surface at the first voxel boundary above it. Start
    // the voxel column so that the ground (the widest walkable top) lies just
    // under a boundary: agents then stand on it, not up to a voxel above it.
    const float ch = std::max(0.05f, s.cellHeight);
    if (const PreparedBox* ground = widestWalkableTop(boxes)) {
        const float top = ground->center.y + ground->half[1] * std::fabs(ground->axis[1].y);
        const float cells = std::floor((top - bounds.min.y) / ch) + 2;
        bounds.min.y = top - (cells - 0.01f) * ch;
    }
    result.stats.boundsMin = bounds.min;
    result.stats.boundsMax = bounds.max;

    Bakery bakery{s, boxes, bounds, {}, 0, 0};
    rcConfig& cfg = bakery.base;
    cfg.cs = std::max(0.05f, s.cellSize);
    cfg.ch = ch;
    cfg.walkableSlopeAngle = s.maxSlopeDegrees;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = 6;
    cfg.tileSize = std::max(16, s.tileCells);
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;

    int gw = 0, gh = 0;
    float bmin[3] = {bounds.min.x, bounds.min.y, bounds.min.z}, bmax[3] = {bounds.max.x, bounds.max.y, bounds.max.z};
    rcCalcGridSize(bmin, bmax, cfg.cs, &gw, &gh);
    bakery.tilesX = (gw + cfg.tileSize - 1) / cfg.tileSize;
    bakery.tilesZ = (gh + cfg.tileSize - 1) / cfg.tileSize;
    const int tileCount = bakery.tilesX * bakery.tilesZ;
    // 32-bit polygon references: tile and polygon bits share 22 bits with at
    // least 10 left for the salt.
    const int tileBits = log2Floor(nextPow2(static_cast<unsigned>(tileCount)));
    if (tileBits > 14) {
        result.error = "the level is too large for the navigation mesh (" + std::to_string(tileCount) +
                       " tiles); raise the tile size";
        return result;
    }

    std::vector<TileOutput> tiles(static_cast<std::size_t>(tileCount));
    std::atomic<int> next{0};
    auto worker = [&] {
        for (int i = next++; i < tileCount; i = next++)
            bakery.buildTile(i % bakery.tilesX, i / bakery.tilesX, tiles[static_cast<std::size_t>(i)]);
    };
    unsigned threads = s.threads > 0 ? static_cast<unsigned>(s.threads) : usableProcessors();
    threads = std::min<unsigned>({threads, 16u, static_cast<unsigned>(tileCount)});
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
    if (!pool.empty()) releaseWorkerScratch();

    int maxPolys = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i].failed && result.error.empty())
            result.error = std::string("navigation tile ") + std::to_string(i) + " failed at " + tiles[i].stage;
        maxPolys = std::max(maxPolys, tiles[i].polygons);
    }
    auto freeAll = [&] {
        for (auto& t : tiles)
            if (t.data) dtFree(t.data);
    };
    if (!result.error.empty() || maxPolys == 0) {
        freeAll();
        return result;
    }
    const int polyBits = log2Floor(nextPow2(static_cast<unsigned>(maxPolys)));
    if (tileBits + polyBits > 22) {
        freeAll();
        result.error = "too many navigation polygons per tile (" + std::to_string(maxPolys) + "); lower the tile size";
        return result;
    }

    NavMeshPtr mesh(dtAllocNavMesh());
    dtNavMeshParams params{};
    params.orig[0] = bounds.min.x;
    params.orig[1] = bounds.min.y;
    params.orig[2] = bounds.min.z;
    params.tileWidth = static_cast<float>(cfg.tileSize) * cfg.cs;
    params.tileHeight = params.tileWidth;
    params.maxTiles = tileCount;
    params.maxPolys = maxPolys;
    if (!mesh || dtStatusFailed(mesh->init(&params))) {
        freeAll();
        result.error = "navigation mesh could not be set up";
        return result;
    }
    for (auto& t : tiles) {
        if (!t.data) continue;
        unsigned char* data = std::exchange(t.data, nullptr);
        if (dtStatusFailed(mesh->addTile(data, t.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(data);
            continue;
        }
        result.stats.tiles += 1;
        result.stats.polygons += t.polygons;
    }
    freeAll();
    result.stats.hasMesh = result.stats.tiles > 0;
    if (result.stats.hasMesh) result.mesh = std::move(mesh);
    return result;
}

}  // namespace cb
