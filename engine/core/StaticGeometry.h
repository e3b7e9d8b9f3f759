#pragma once
// Static level geometry described as boxes, so that modules which need the
// shape of the city (the navigation-mesh bake, drawing, the content check)
// can read it without depending on the module that owns the colliders.
#include <vector>

#include "engine/core/Math.h"

namespace cb {

class GameObject;

struct StaticBox {
    Vec3 center;          // world space
    Quat rotation;        // world space
    Vec3 halfExtents;     // world space (scale applied)
    const GameObject* object = nullptr;
    bool walkableTop = true;  // false for roofs: nothing should walk there
};

// Implemented by components that stand for unmoving geometry (a static box
// collider, for instance).
class StaticGeometryProvider {
public:
    virtual ~StaticGeometryProvider() = default;
    virtual void collectStaticBoxes(std::vector<StaticBox>& out) const = 0;
};

}  // namespace cb
