#pragma once
// Internal to the navigation module: boxes in, tiled Detour mesh out.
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

NavBakeResult bakeNavMesh(const std::vector<StaticBox>& boxes, const NavBakeSettings& settings);

}  // namespace cb
