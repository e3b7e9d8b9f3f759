#pragma once
// Private to the navigation module: the straight path through a corridor of
// polygons (the string pull Detour's query and corridor do), with the portal
// between two neighbouring polygons looked up once and kept. A crowd asks
// for its agents' corners every few frames along paths that share their
// polygons, and finding each portal again (two polygon look-ups and a walk
// along the links) was most of the cost. The funnel itself is Detour's, step
// for step, so the points, flags and polygons come out the same to the bit.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourPathCorridor.h>

#include <cstdint>
#include <vector>

namespace cb::nav_detail {

class PortalCache {
public:
    struct Portal {
        std::uint64_t key;  // from << 32 | to; 0 for an empty slot
        float left[3], right[3];
        unsigned char toType;
        bool ok;  // false: `to` is no neighbour of `from` (or not a polygon)
    };
    // The portal from `from` into `to` on `mesh`, as Detour's query finds it;
    // null for a pair this does not keep (an off-mesh link at either end).
    // The cache empties itself for another mesh.
    const Portal* find(const dtNavMesh& mesh, dtPolyRef from, dtPolyRef to) {
        if (&mesh == mesh_ && !slots_.empty()) {
            const std::uint64_t key = static_cast<std::uint64_t>(from) << 32 | to;
            for (std::size_t s = slotOf(key, slots_.size()); slots_[s].key != 0; s = (s + 1) & (slots_.size() - 1))
                if (slots_[s].key == key) return &slots_[s];
        }
        return findOrAdd(mesh, from, to);
    }
    void clear();
    std::size_t size() const { return used_; }
    // The query's closestPointOnPolyBoundary for a path's end, kept for the
    // last few asked: a crowd chasing one quarry asks for the same end.
    dtStatus closestOnBoundary(const dtNavMeshQuery& query, dtPolyRef ref, const float* pos, float* closest);

private:
    static std::size_t slotOf(std::uint64_t key, std::size_t slots) {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
    }
    const Portal* findOrAdd(const dtNavMesh& mesh, dtPolyRef from, dtPolyRef to);
    void grow();
    const dtNavMesh* mesh_ = nullptr;
    struct End {
        dtPolyRef ref;  // 0: none
        float pos[3], closest[3];
        dtStatus status;
    };
    static constexpr std::size_t kEnds = 8;
    End ends_[kEnds]{};
    std::size_t nextEnd_ = 0;
    std::vector<Portal> slots_;
    std::size_t used_ = 0;
};

// As dtNavMeshQuery::findStraightPath with no options, portals from `portals`.
// The flags and polygon buffers may be null.
dtStatus straightPath(const dtNavMeshQuery& query, PortalCache& portals, const float* startPos, const float* endPos,
                      const dtPolyRef* path, int pathSize, float* straightPath, unsigned char* straightPathFlags,
                      dtPolyRef* straightPathRefs, int* straightPathCount, int maxStraightPath);

// As dtPathCorridor::findCorners.
int findCorners(const dtPathCorridor& corridor, const dtNavMeshQuery& query, PortalCache& portals, float* cornerVerts,
                unsigned char* cornerFlags, dtPolyRef* cornerPolys, int maxCorners);

}  // namespace cb::nav_detail
