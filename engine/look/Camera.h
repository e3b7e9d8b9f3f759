#pragma once
// A camera's lens: the view the renderer draws from, and the facing the
// hero's controls take their directions from. Plain data, no drawing.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace cb {

class World;

// What a camera takes in, from its pose, its lens and the picture's shape
// (width / height): for telling without a renderer what the player can see.
// The lens is read the way the renderer reads it (field of view within 0.5°
// and 179°, near plane at least 0.001, far plane at least twice the near).
struct CameraView {
    Vec3 eye{};
    Vec3 forward{0, 0, 1}, right{1, 0, 0}, up{0, 1, 0};
    float tanX = 1, tanY = 1;  // tangents of half the field of view, across and up
    float secX = 1.41421356f, secY = 1.41421356f;  // sqrt(1 + tan²) of each
    float nearPlane = 0.3f, farPlane = 1000;

    // Whether some of the sphere may lie inside the view. A sphere just
    // outside a corner of the view counts as inside: a sphere that shows is
    // never said to be hidden.
    bool mayContain(Vec3 centre, float radius) const;
};

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearPlane = 0.3f;
    float farPlane = 1000;
    int depth = 0;           // the highest enabled camera draws

    // The enabled camera on an object tagged "MainCamera", if any.
    static Camera* main(World& world);
    // Its view as it stands now, for a picture of the given shape.
    CameraView view(float aspect) const;
};

}  // namespace cb
