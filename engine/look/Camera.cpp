/*
 * Chooses the main camera and turns its pose and lens into a CameraView that can answer visibility
 * questions without a renderer. The view method limits the lens values and works out tangents and
 * secants once; mayContain then reads only those stored numbers. A view is therefore a snapshot,
 * to be taken again after the camera moves or its lens changes.
 */
#include "engine/look/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace cb {

Camera* Camera::main(World& world) {
    Camera* best = nullptr;
    for (Component* component : world.componentsWithTag<Camera>("MainCamera")) {
        auto* c = static_cast<Camera*>(component);
        // Strictly greater, so among equal depths the first camera listed stays.
        if (c->enabled() && (!best || c->depth > best->depth)) best = c;
    }
    return best;
}

CameraView Camera::view(float aspect) const {
    CameraView v;
    const Transform& t = transform();
    const Quat r = t.rotation();
    v.eye = t.position();
    v.forward = r * Vec3::forward();
    v.right = r * Vec3::right();
    v.up = r * Vec3::up();
    const float fov = std::clamp(fieldOfView, 0.5f, 179.0f);
    v.tanY = std::tan(fov * kDeg2Rad * 0.5f);
    // A zero, negative or non-finite aspect counts as a square picture.
    v.tanX = v.tanY * (std::isfinite(aspect) && aspect > 0 ? aspect : 1.f);
    v.secX = std::sqrt(1 + v.tanX * v.tanX);
    v.secY = std::sqrt(1 + v.tanY * v.tanY);
    v.nearPlane = std::max(nearPlane, 0.001f);
    v.farPlane = std::max(farPlane, v.nearPlane * 2);
    return v;
}

bool CameraView::mayContain(Vec3 centre, float radius) const {
    const Vec3 d = centre - eye;
    const float z = dot(d, forward);
    if (z < nearPlane - radius || z > farPlane + radius) return false;
    // Each side plane passes through the eye; its outward normal in the
    // camera's (x, z) or (y, z) is (1, -tan) / sqrt(1 + tan²).
    const float x = std::fabs(dot(d, right)), y = std::fabs(dot(d, up));
    // Scaling the radius by secX saves normalising the plane: with tanX = 1, a sphere of radius 1
    // is rejected once x - z exceeds 1.414.
    if (x - tanX * z > radius * secX) return false;
    if (y - tanY * z > radius * secY) return false;
    return true;
}

REGISTER_COMPONENT(Camera, fields(&Camera::fieldOfView, "fieldOfView", &Camera::nearPlane, "nearPlane",
                                  &Camera::farPlane, "farPlane", &Camera::depth, "depth"));

}  // namespace cb
