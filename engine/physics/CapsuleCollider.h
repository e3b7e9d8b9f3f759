#pragma once
// A capsule standing along the object's y axis: `height` end to end (at least
// two radii), around `center`. Capsules are characters: they default to no
// friction, so the velocity their controller or root motion gives them is the
// velocity they move at, and they slide along walls instead of sticking.
#include "engine/physics/Collider.h"

namespace cb {

class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;

    CapsuleCollider() { friction = 0.0f; }
    Shape worldShape(Vec3 lossyScale, std::string* problem) const override;
};

}  // namespace cb
