#pragma once
// Internal to the navigation module: boxes in, tiled Detour mesh out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/StaticGeometry.h"
#include "engine/nav/NavSystem.h"

class dtNavMesh;

namespace cb {

struct NavMeshDeleter {
    void operator()(dtNavMesh* mesh) const;
};
using NavMeshPtr = std::unique_ptr<dtNavMesh, NavMeshDeleter>;

struct NavBakeResult {
    NavMeshPtr mesh;  // null when nothing walkable came out
    NavBakeStats stats;
    std::string error;  // set when the bake failed (as opposed to being empty)
};

// Raise whenever the bake gives another mesh for the same boxes and settings:
// it is part of the key of baked files (NavMeshCache.h), so older files stop
// matching instead of being loaded.
inline constexpr std::uint32_t kNavBakeRevision = 1;

// Processors this process may run on (its affinity mask), at least 1.
unsigned usableProcessors();

NavBakeResult bakeNavMesh(const std::vector<StaticBox>& boxes, const NavBakeSettings& settings);

}  // namespace cb
