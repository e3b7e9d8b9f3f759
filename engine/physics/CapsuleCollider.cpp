/*
 * Turns the capsule's fields and the object's scale into a world-size shape, replacing a bad
 * radius or height with a usable value and describing the problem if the caller passed a string.
 */
#include "engine/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Registry.h"

namespace cb {

FieldList CapsuleCollider::sceneFields() {
    return fields(notifying(&CapsuleCollider::center_, &CapsuleCollider::changed), "center",
                  notifying(&CapsuleCollider::radius_, &CapsuleCollider::changed), "radius",
                  notifying(&CapsuleCollider::height_, &CapsuleCollider::changed), "height",
                  notifying(&CapsuleCollider::isTrigger_, &CapsuleCollider::changed), "isTrigger",
                  notifying(&CapsuleCollider::friction_, &CapsuleCollider::changed), "friction");
}

REGISTER_COMPONENT(CapsuleCollider, CapsuleCollider::sceneFields());

Collider::Shape CapsuleCollider::worldShape(Vec3 lossyScale, std::string* problem) const {
    Shape s;
    s.kind = Shape::Kind::Capsule;
    // A capsule has one radius, so the larger of the x and z scales wins: radius 0.5 at scale (2,
    // 1, 3) gives 1.5.
    float r = radius_ * std::max(std::fabs(lossyScale.x), std::fabs(lossyScale.z));
    float h = height_ * std::fabs(lossyScale.y);
    // The negated comparisons also catch NaN, which fails any ordering test.
    if (!(radius_ > 0) || !(r >= kMinShapeSize)) {
        if (problem)
            *problem = "radius must be positive (got " + showNumber(radius_) + "); using " + showNumber(kMinShapeSize);
        r = kMinShapeSize;
    }
    if (!(height_ >= 0)) {
        // A radius message already written is kept.
        if (problem && problem->empty()) *problem = "height must not be negative (got " + showNumber(height_) + ")";
        h = 0;
    }
    s.radius = r;
    // Height 2 with radius 1.5 becomes 3, and a height zeroed above also ends up here.
    s.height = std::max(h, 2 * r);  // shorter than its two ends: a ball
    return s;
}

}  // namespace cb
