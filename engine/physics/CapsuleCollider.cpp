#include "engine/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Registry.h"

namespace cb {

REGISTER_COMPONENT(CapsuleCollider,
                   fields(&CapsuleCollider::center, "center", &CapsuleCollider::radius, "radius",
                          &CapsuleCollider::height, "height", &CapsuleCollider::isTrigger, "isTrigger",
                          &CapsuleCollider::friction, "friction"));

Collider::Shape CapsuleCollider::worldShape(Vec3 lossyScale, std::string* problem) const {
    Shape s;
    s.kind = Shape::Kind::Capsule;
    float r = radius * std::max(std::fabs(lossyScale.x), std::fabs(lossyScale.z));
    float h = height * std::fabs(lossyScale.y);
    if (!(radius > 0) || !(r >= kMinShapeSize)) {
        if (problem)
            *problem = "radius must be positive (got " + showNumber(radius) + "); using " + showNumber(kMinShapeSize);
        r = kMinShapeSize;
    }
    if (!(height >= 0)) {
        if (problem && problem->empty()) *problem = "height must not be negative (got " + showNumber(height) + ")";
        h = 0;
    }
    s.radius = r;
    s.height = std::max(h, 2 * r);  // shorter than its two ends: a ball
    return s;
}

}  // namespace cb
