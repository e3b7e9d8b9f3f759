#pragma once
// A square city of box buildings on a road grid, as static geometry: the
// shared workload of the navigation tests and benchmarks.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/StaticGeometry.h"

namespace cb {

struct GridCity {
    float size = 200;      // map edge in metres, centred on the origin
    int blocks = 16;       // buildings along each edge
    float road = 4;        // width of the roads between buildings
    float minHeight = 8;   // building heights vary between these
    float maxHeight = 40;

    float pitch() const { return size / static_cast<float>(blocks); }
    // Ground, then the buildings row by row; building roofs are not walkable.
    std::vector<StaticBox> boxes() const;
    // The middle of the road crossing at grid corner (i, j), 0..blocks each.
    Vec3 crossing(int i, int j) const;
    // The footprint of building (i, j): centre and half width.
    Vec3 buildingCenter(int i, int j) const;
    float buildingHalfWidth() const { return (pitch() - road) * 0.5f; }
};

}  // namespace cb
