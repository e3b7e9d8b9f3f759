// The string pull through a corridor, as Detour's query does it, with the
// portals kept. See NavStraightPath.h.
#include "engine/nav/NavStraightPath.h"

#include "engine/nav/NavInternal.h"
#include "engine/nav/NavSystemImpl.h"

#include <DetourCommon.h>

#include <cstring>

namespace cb::nav_detail {

namespace {

// Turns a corridor of polygons into its corner points with a funnel, taking the edge between two
// neighbours from a hash table keyed by the ordered pair. straightPath runs pull, which asks
// PortalCache::find for one portal per step; a miss goes on to findOrAdd and portalOf, and the
// result stays for later paths. When pull gives up at an off-mesh connection, straightPath has
// Detour's own query do the whole path again. findCorners then trims the points for a crowd agent.
// Portals and remembered path ends belong to one mesh, known by its address, and are dropped
// together when another comes.
constexpr std::size_t kFirstSlots = 1024;  // a power of two

// The portal as the query's getPortalPoints finds it for two ground polygons:
// the edge of `from` whose link leads into `to` (the first such link),
// narrowed to the link's share of the edge on a tile border.
void portalOf(const dtNavMesh& mesh, dtPolyRef from, dtPolyRef to, PortalCache::Portal& p, bool& offMesh) {
    // Cleared before the look-ups, so an early return for a bad reference or a missing link leaves
    // a plain "no way through", which findOrAdd stores like any other answer.
    offMesh = false;
    p.ok = false;
    const dtMeshTile* fromTile = nullptr;
    const dtPoly* fromPoly = nullptr;
    const dtMeshTile* toTile = nullptr;
    const dtPoly* toPoly = nullptr;
    if (dtStatusFailed(mesh.getTileAndPolyByRef(from, &fromTile, &fromPoly))) return;
    if (dtStatusFailed(mesh.getTileAndPolyByRef(to, &toTile, &toPoly))) return;
    p.toType = toPoly->getType();
    if (fromPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION || toPoly->getType() == DT_POLYTYPE_OFFMESH_CONNECTION) {
        offMesh = true;
        return;
    }
    const dtLink* link = nullptr;
    for (unsigned int i = fromPoly->firstLink; i != DT_NULL_LINK; i = fromTile->links[i].next)
        if (fromTile->links[i].ref == to) {
            link = &fromTile->links[i];
            break;
        }
    if (!link) return;
    // The modulo closes the outline: in a polygon of 5 vertices, edge 4 runs from vertex 4 to
    // vertex 0.
    const float* v0 = &fromTile->verts[fromPoly->verts[link->edge] * 3];
    const float* v1 = &fromTile->verts[fromPoly->verts[(link->edge + 1) % static_cast<int>(fromPoly->vertCount)] * 3];
    dtVcopy(p.left, v0);
    dtVcopy(p.right, v1);
    // A side of 0xff marks a link inside the tile, which spans the full edge. Otherwise bmin and
    // bmax count in 255ths of the edge: 51 and 204 keep the part from 0.2 to 0.8.
    if (link->side != 0xff && (link->bmin != 0 || link->bmax != 255)) {
        const float s = 1.0f / 255.0f;
        dtVlerp(p.left, v0, v1, link->bmin * s);
        dtVlerp(p.right, v0, v1, link->bmax * s);
    }
    p.ok = true;
}

// The query's appendVertex.
dtStatus appendVertex(const float* pos, unsigned char flags, dtPolyRef ref, float* verts, unsigned char* vflags,
                      dtPolyRef* refs, int* count, int most) {
    // A point equal to the last one takes over its slot: the newer flags and polygon win, the
    // count stays, and the pull goes on even if the flag is the end's.
    if (*count > 0 && dtVequal(&verts[(*count - 1) * 3], pos)) {
        if (vflags) vflags[*count - 1] = flags;
        if (refs) refs[*count - 1] = ref;
        return DT_IN_PROGRESS;
    }
    dtVcopy(&verts[*count * 3], pos);
    if (vflags) vflags[*count] = flags;
    if (refs) refs[*count] = ref;
    ++*count;
    // Tested before the end flag, so an end point that takes the last slot still reports the
    // buffer as too small.
    if (*count >= most) return DT_SUCCESS | DT_BUFFER_TOO_SMALL;
    if (flags == DT_STRAIGHTPATH_END) return DT_SUCCESS;
    return DT_IN_PROGRESS;
}

// The pull itself; false when a portal is one the cache does not keep.
bool pull(const dtNavMeshQuery& query, PortalCache& portals, const float* startPos, const float* endPos,
          const dtPolyRef* path, int pathSize, float* verts, unsigned char* vflags, dtPolyRef* refs, int* count,
          int most, dtStatus& status) {
    const dtNavMesh& mesh = *query.getAttachedNavMesh();
    *count = 0;
    if (!startPos || !dtVisfinite(startPos) || !endPos || !dtVisfinite(endPos) || !path || pathSize <= 0 ||
        !path[0] || most <= 0) {
        status = DT_FAILURE | DT_INVALID_PARAM;
        return true;
    }
    float closestStart[3], closestEnd[3];
    if (dtStatusFailed(closestOnPolyBoundary(query, path[0], startPos, closestStart)) ||
        dtStatusFailed(portals.closestOnBoundary(query, path[pathSize - 1], endPos, closestEnd))) {
        status = DT_FAILURE | DT_INVALID_PARAM;
        return true;
    }
    status = appendVertex(closestStart, DT_STRAIGHTPATH_START, path[0], verts, vflags, refs, count, most);
    if (status != DT_IN_PROGRESS) return true;
    if (pathSize > 1) {
        float apex[3], portalLeft[3], portalRight[3];
        dtVcopy(apex, closestStart);
        // With both sides on the apex, the dtVequal tests below let the first portal on each side
        // in without comparing it to the opposite side.
        dtVcopy(portalLeft, apex);
        dtVcopy(portalRight, apex);
        int apexIndex = 0, leftIndex = 0, rightIndex = 0;
        unsigned char leftType = 0, rightType = 0;
        dtPolyRef leftRef = path[0], rightRef = path[0];
        // The funnel closed over one side's corner: the corner is the new
        // apex, written out, and the funnel starts again from it. False when
        // the written corner ends the pull.
        auto turnAt = [&](const float* corner, int cornerIndex, dtPolyRef cornerRef, unsigned char cornerType) {
            dtVcopy(apex, corner);
            apexIndex = cornerIndex;
            unsigned char flags = 0;
            // A zero reference is what the last step stores for its side, as no polygon follows
            // it, so a corner carrying one is the path's end.
            if (!cornerRef) flags = DT_STRAIGHTPATH_END;
            else if (cornerType == DT_POLYTYPE_OFFMESH_CONNECTION) flags = DT_STRAIGHTPATH_OFFMESH_CONNECTION;
            status = appendVertex(apex, flags, cornerRef, verts, vflags, refs, count, most);
            if (status != DT_IN_PROGRESS) return false;
            dtVcopy(portalLeft, apex);
            dtVcopy(portalRight, apex);
            leftIndex = apexIndex;
            rightIndex = apexIndex;
            return true;
        };
        for (int i = 0; i < pathSize; ++i) {
            const float* left;
            const float* right;
            unsigned char toType;
            if (i + 1 < pathSize) {
                const PortalCache::Portal* p = portals.find(mesh, path[i], path[i + 1]);
                // Points may already have been written here; the caller's fallback starts over and
                // overwrites them.
                if (!p) return false;
                if (!p->ok) {
                    // path[i + 1] is no way on: the end is clamped to path[i]
                    // and the path so far returned.
                    if (dtStatusFailed(closestOnPolyBoundary(query, path[i], endPos, closestEnd))) {
                        status = DT_FAILURE | DT_INVALID_PARAM;
                        return true;
                    }
                    // The return value can be dropped because the next line builds the status from
                    // the count.
                    appendVertex(closestEnd, 0, path[i], verts, vflags, refs, count, most);
                    status = DT_SUCCESS | DT_PARTIAL_RESULT | (*count >= most ? DT_BUFFER_TOO_SMALL : 0);
                    return true;
                }
                // These point into the cache's table, which the next find may reallocate, so they
                // hold for this step alone; sides that are kept are copied out.
                left = p->left;
                right = p->right;
                toType = p->toType;
                // Starting right on the first portal: on to the next.
                if (i == 0) {
                    float t;
                    // A start within 0.001 of the first portal would make triangles with almost no
                    // area, whose sign says nothing about the side.
                    if (dtDistancePtSegSqr2D(apex, left, right, t) < dtSqr(0.001f)) continue;
                }
            } else {
                // The end point serves as a portal of no width, so the last step runs through the
                // same two side tests.
                left = closestEnd;
                right = closestEnd;
                toType = DT_POLYTYPE_GROUND;
            }
            // Example in x,z with the apex at 0,0, right side at 1,2 and left side at -1,2. A new
            // right of 0,2 gives -2 here and +2 against the left side, so the funnel narrows. A
            // new right of -2,2 gives -6 and -2: it has crossed the left side, and the path turns
            // at that corner.
            if (dtTriArea2D(apex, portalRight, right) <= 0.0f) {
                if (dtVequal(apex, portalRight) || dtTriArea2D(apex, portalLeft, right) > 0.0f) {
                    dtVcopy(portalRight, right);
                    rightRef = i + 1 < pathSize ? path[i + 1] : 0;
                    rightType = toType;
                    rightIndex = i;
                } else {
                    if (!turnAt(portalLeft, leftIndex, leftRef, leftType)) return true;
                    // The loop's increment follows, so scanning resumes just past the corner's
                    // portal: a corner from portal 2 found at step 6 goes on with portal 3.
                    // Portals in between are tested again from the new apex.
                    i = apexIndex;
                    continue;
                }
            }
            // The mirror of the right side, with the signs turned round; reached when the right
            // side has not forced a turn.
            if (dtTriArea2D(apex, portalLeft, left) >= 0.0f) {
                if (dtVequal(apex, portalLeft) || dtTriArea2D(apex, portalRight, left) < 0.0f) {
                    dtVcopy(portalLeft, left);
                    leftRef = i + 1 < pathSize ? path[i + 1] : 0;
                    leftType = toType;
                    leftIndex = i;
                } else {
                    if (!turnAt(portalRight, rightIndex, rightRef, rightType)) return true;
                    i = apexIndex;
                    continue;
                }
            }
        }
    }
    // If a corner already lies on the end point, this marks that corner as the end instead of
    // adding a second point.
    appendVertex(closestEnd, DT_STRAIGHTPATH_END, 0, verts, vflags, refs, count, most);
    status = DT_SUCCESS | (*count >= most ? DT_BUFFER_TOO_SMALL : 0);
    return true;
}

}  // namespace

const PortalCache::Portal* PortalCache::findOrAdd(const dtNavMesh& mesh, dtPolyRef from, dtPolyRef to) {
    if (&mesh != mesh_) {
        clear();
        mesh_ = &mesh;
    }
    // The pair is ordered, so the way back has its own entry. From 5 into 7 gives
    // 0x0000000500000007; each reference must fit 32 bits or the halves would mix.
    const std::uint64_t key = static_cast<std::uint64_t>(from) << 32 | to;
    // Zero marks an empty slot, so such a pair cannot be stored; null sends the caller to the
    // query.
    if (key == 0) return nullptr;
    if (slots_.empty()) slots_.assign(kFirstSlots, Portal{});
    std::size_t s = slotOf(key, slots_.size());
    // Linear probing, ended by an empty slot. One is sure to exist because the table is kept at
    // most half full, and the mask wraps the index because the size is a power of two.
    while (slots_[s].key != 0) {
        if (slots_[s].key == key) return &slots_[s];
        s = (s + 1) & (slots_.size() - 1);
    }
    Portal p{};
    bool offMesh = false;
    portalOf(mesh, from, to, p, offMesh);
    // Nothing is stored for an off-mesh pair, so it is worked out anew each time it is asked for.
    if (offMesh) return nullptr;
    p.key = key;
    // Of 1024 slots 512 may fill; the 513th entry doubles the table. The slot found above is then
    // void, since the mask has changed, and is looked for again.
    if ((used_ + 1) * 2 > slots_.size()) {
        grow();
        s = slotOf(key, slots_.size());
        while (slots_[s].key != 0) s = (s + 1) & (slots_.size() - 1);
    }
    slots_[s] = p;
    ++used_;
    return &slots_[s];
}

// Moves every entry to a table twice the size. Keys are unique already, so the first free slot
// will do, and used_ stays as it is. Pointers handed out earlier become invalid.
void PortalCache::grow() {
    std::vector<Portal> old(slots_.size() * 2, Portal{});
    old.swap(slots_);
    for (const Portal& p : old) {
        if (p.key == 0) continue;
        std::size_t s = slotOf(p.key, slots_.size());
        while (slots_[s].key != 0) s = (s + 1) & (slots_.size() - 1);
        slots_[s] = p;
    }
}

void PortalCache::clear() {
    slots_.clear();
    used_ = 0;
    mesh_ = nullptr;
    for (End& e : ends_) e.ref = 0;
}

dtStatus PortalCache::closestOnBoundary(const dtNavMeshQuery& query, dtPolyRef ref, const float* pos, float* closest) {
    const dtNavMesh* mesh = query.getAttachedNavMesh();
    // The same check as in findOrAdd, since either call may be the first to meet a new mesh.
    if (mesh != mesh_) {
        clear();
        mesh_ = mesh;
    }
    // The position must match bit for bit, so a hit returns exactly what the query gave for that
    // input; a target that moved at all is a miss.
    for (const End& e : ends_)
        if (e.ref == ref && ref != 0 && std::memcmp(e.pos, pos, sizeof e.pos) == 0) {
            dtVcopy(closest, e.closest);
            return e.status;
        }
    // The slots are overwritten in turn, whether or not they were hit lately. A failed answer is
    // stored with reference 0, which matches nothing, so it is asked again next time.
    End& e = ends_[nextEnd_];
    nextEnd_ = (nextEnd_ + 1) % kEnds;
    e.status = closestOnPolyBoundary(query, ref, pos, e.closest);
    e.ref = dtStatusFailed(e.status) ? 0 : ref;
    dtVcopy(e.pos, pos);
    dtVcopy(closest, e.closest);
    return e.status;
}

dtStatus straightPath(const dtNavMeshQuery& query, PortalCache& portals, const float* startPos, const float* endPos,
                      const dtPolyRef* path, int pathSize, float* verts, unsigned char* flags, dtPolyRef* refs,
                      int* count, int most) {
    // Checked here because pull writes through count before it tests its other arguments.
    if (!count) return DT_FAILURE | DT_INVALID_PARAM;
    dtStatus status = 0;
    if (pull(query, portals, startPos, endPos, path, pathSize, verts, flags, refs, count, most, status)) return status;
    return query.findStraightPath(startPos, endPos, path, pathSize, verts, flags, refs, count, most);
}

int findCorners(const dtPathCorridor& corridor, const dtNavMeshQuery& query, PortalCache& portals, float* verts,
                unsigned char* flags, dtPolyRef* polys, int most) {
    constexpr float kMinTargetDist = 0.01f;
    const float* pos = corridor.getPos();
    int n = 0;
    // The status is not needed: n starts at zero and holds the points written. Unlike in
    // straightPath, flags and polys must not be null, as they are read below.
    straightPath(query, portals, pos, corridor.getTarget(), corridor.getPath(), corridor.getPathCount(), verts, flags,
                 polys, &n, most);
    // Points right at the start are dropped...
    while (n) {
        if ((flags[0] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) || dtVdist2DSqr(&verts[0], pos) > dtSqr(kMinTargetDist))
            break;
        // Lowered first, so n is the number of points left to shift. With 3 points, 2 flags, 2
        // references and 6 floats move down, in ranges that overlap, hence memmove.
        --n;
        if (n) {
            std::memmove(flags, flags + 1, sizeof(unsigned char) * static_cast<std::size_t>(n));
            std::memmove(polys, polys + 1, sizeof(dtPolyRef) * static_cast<std::size_t>(n));
            std::memmove(verts, verts + 3, sizeof(float) * 3 * static_cast<std::size_t>(n));
        }
    }
    // ...and those after an off-mesh link.
    for (int i = 0; i < n; ++i)
        if (flags[i] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) {
            // The off-mesh point itself stays, as the last corner.
            n = i + 1;
            break;
        }
    return n;
}

}  // namespace cb::nav_detail

namespace cb {

void PortalCacheDeleter::operator()(nav_detail::PortalCache* c) const { delete c; }

nav_detail::PortalCache& NavSystem::Impl::portalCache() const {
    // Made on first use. Unloading and installing a mesh both reset it, so the reference should
    // not be held across either; this also covers a new mesh that lands at the old one's address.
    if (!portals) portals.reset(new nav_detail::PortalCache);
    return *portals;
}

}  // namespace cb
