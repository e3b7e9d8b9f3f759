#pragma once
// Turning a figure toward a target a fixed fraction at a time.
#include <cmath>

#include "engine/core/Math.h"

// Spherical interpolation from a to b by t (0..1) along the shorter arc.
inline cb::Quat slerpRotation(cb::Quat a, cb::Quat b, float t) {
    float cosAngle = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (cosAngle < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        cosAngle = -cosAngle;
    }
    float wa = 1 - t, wb = t;
    if (cosAngle < 0.9995f) {  // otherwise the two are so close that a straight blend is exact enough
        float angle = std::acos(cosAngle);
        float s = std::sin(angle);
        wa = std::sin(wa * angle) / s;
        wb = std::sin(wb * angle) / s;
    }
    return cb::Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}.normalized();
}

// One frame's turn of `rotation` toward looking along the flat (horizontal)
// offset; with no horizontal offset there is no way to face, so it stays.
inline cb::Quat turnToward(cb::Quat rotation, cb::Vec3 flatOffset, float fraction) {
    if (flatOffset.lengthSquared() < 1e-10f) return rotation;
    return slerpRotation(rotation, cb::Quat::lookRotation(flatOffset, cb::Vec3::up()), fraction);
}
