#pragma once
// Private to the navigation module: the crowd tuning and small Detour helpers
// that several of its sources rely on. Only the module's own .cpp files
// include it, so it may pull in Detour's headers.
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>

#include <cmath>
#include <compare>
#include <cstdint>
#include <cstring>

#include "engine/core/Math.h"
#include "engine/nav/NavSystemImpl.h"

static_assert(sizeof(dtPolyRef) == sizeof(std::uint32_t), "the navigation module expects 32-bit polygon references");

namespace cb::nav_detail {

inline constexpr int kMinCrowd = 64;
// The polygons an agent's path holds at most (as Detour's crowd sets up its corridors).
inline constexpr int kCrowdPathMax = 256;
// Detour finds an agent's neighbours in a grid of cells three times the
// radius the crowd is set up with, and keeps the first 32 agents of the cells
// a query covers, however far away they are. Cells sized for the largest
// agent (a car) hold so many people in a crowd that an agent's nearest
// neighbours are dropped and it walks into them: a crowd chasing one hero
// packed into a heap. So the grid has cells for a person (1.2 m); a bigger
// agent lies in more cells, and the crowd is given room for those entries.
inline constexpr float kGridRadius = 0.4f;
// Agents look for others within this many of their radii. Further, a crowd
// again brings in more agents than Detour keeps, and avoidance gains little.
inline constexpr float kLookRadii = 4.0f;
// After this long (s) at rest a stopped agent stands: it sits the crowd's
// update out and no longer gets shoved into place.
inline constexpr float kRestAfter = 2.0f;

inline const float* raw(const Vec3& v) { return &v.x; }

// std::hypot(x, z) <=> limit, the very answer, mostly without hypot: the
// squares, exact in double, decide it wherever they stand clear of the limit
// by far more than hypot's rounding; hypot itself decides the rest.
inline std::partial_ordering planarLengthVs(float x, float z, float limit) {
    if (limit > 0 && limit < 1e18f) {
        const double d = static_cast<double>(x) * x + static_cast<double>(z) * z;
        const double l2 = static_cast<double>(limit) * limit;
        if (d < l2 * (1 - 1e-5)) return std::partial_ordering::less;
        if (d > l2 * (1 + 1e-5)) return std::partial_ordering::greater;
    }
    return std::hypot(x, z) <=> limit;
}

// std::remainder(d, 360), the very value: within a half turn it is d itself,
// and out to one and a half turns one turn off (an exact difference).
inline float wrapDegrees(float d) {
    const float m = std::fabs(d);
    if (m <= 180) return d;
    if (m < 540) {
        const float r = d > 0 ? d - 360 : d + 360;
        return r == 0 ? std::copysign(0.0f, d) : r;  // a zero keeps d's sign, as remainder's does
    }
    return std::remainder(d, 360.0f);
}
inline Vec3 vec(const float* f) { return {f[0], f[1], f[2]}; }
inline bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline int nextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

inline bool pending(unsigned char state) {
    return state == DT_CROWDAGENT_TARGET_REQUESTING || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

inline dtCrowdAgentParams crowdParams(const AgentTuning& t, float maxSpeed, bool avoid) {
    dtCrowdAgentParams p{};
    p.radius = t.radius;
    p.height = t.height;
    p.maxAcceleration = t.acceleration;
    p.maxSpeed = maxSpeed;
    p.collisionQueryRange = t.radius * kLookRadii;
    p.pathOptimizationRange = t.radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    if (avoid && maxSpeed > 0) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    p.userData = nullptr;
    return p;
}

// dtPointInPolygon's crossing test, with the polygon's corners read where
// the tile keeps them instead of copied out first: the same sums in the same
// order, so the same answer on every edge and corner.
inline bool insidePolygon(const float* pt, const dtMeshTile& tile, const dtPoly& poly) {
    bool c = false;
    const int n = poly.vertCount;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        const float* vi = &tile.verts[poly.verts[i] * 3];
        const float* vj = &tile.verts[poly.verts[j] * 3];
        if (((vi[2] > pt[2]) != (vj[2] > pt[2])) && (pt[0] < (vj[0] - vi[0]) * (pt[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]))
            c = !c;
    }
    return c;
}

// Detour's closestPointOnPolyBoundary. Its distances to every edge come with
// the crossing test above, and a point the test finds inside is returned as
// it is: so that point is returned at once.
inline dtStatus closestOnPolyBoundary(const dtNavMeshQuery& query, dtPolyRef ref, const float* pos, float* closest) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (pos && closest && dtVisfinite(pos) &&
        dtStatusSucceed(query.getAttachedNavMesh()->getTileAndPolyByRef(ref, &tile, &poly)) &&
        poly->getType() == DT_POLYTYPE_GROUND && insidePolygon(pos, *tile, *poly)) {
        dtVcopy(closest, pos);
        return DT_SUCCESS;
    }
    return query.closestPointOnPolyBoundary(ref, pos, closest);
}

// The height Detour's getPolyHeight gives at a point inside a polygon whose
// corners and detail points all lie at one height, bit for bit: that height.
// Each detail triangle and edge it could interpolate on then adds nothing
// (naught times anything) to the height of its first corner. A height of
// -0 is left to Detour (naught added to it gives +0). `verts` are the
// polygon's corners.
inline bool flatHeight(const dtMeshTile& tile, const dtPoly& poly, const float* verts, float& height) {
    if (poly.getType() != DT_POLYTYPE_GROUND || !tile.detailMeshes) return false;
    const float y = verts[1];
    if (y == 0.0f && std::signbit(y)) return false;
    const auto same = [y](float v) { return std::memcmp(&v, &y, sizeof y) == 0; };
    for (int i = 1; i < poly.vertCount; ++i)
        if (!same(verts[i * 3 + 1])) return false;
    const dtPolyDetail& d = tile.detailMeshes[&poly - tile.polys];
    for (unsigned k = 0; k < d.vertCount; ++k)
        if (!same(tile.detailVerts[(d.vertBase + k) * 3 + 1])) return false;
    height = y;
    return true;
}
// The same, with the corners read where the tile keeps them.
inline bool flatHeight(const dtMeshTile& tile, const dtPoly& poly, float& height) {
    if (poly.getType() != DT_POLYTYPE_GROUND || !tile.detailMeshes || poly.vertCount == 0) return false;
    const float y = tile.verts[poly.verts[0] * 3 + 1];
    if (y == 0.0f && std::signbit(y)) return false;
    const auto same = [y](float v) { return std::memcmp(&v, &y, sizeof y) == 0; };
    for (int i = 1; i < poly.vertCount; ++i)
        if (!same(tile.verts[poly.verts[i] * 3 + 1])) return false;
    const dtPolyDetail& d = tile.detailMeshes[&poly - tile.polys];
    for (unsigned k = 0; k < d.vertCount; ++k)
        if (!same(tile.detailVerts[(d.vertBase + k) * 3 + 1])) return false;
    height = y;
    return true;
}

}  // namespace cb::nav_detail
