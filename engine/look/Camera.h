#pragma once
// A camera's lens: the view the renderer draws from, and the facing the
// hero's controls take their directions from. Plain data, no drawing.
#include "engine/core/Component.h"

namespace cb {

class World;

class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearPlane = 0.3f;
    float farPlane = 1000;
    int depth = 0;           // the highest enabled camera draws

    // The enabled camera on an object tagged "MainCamera", if any.
    static Camera* main(World& world);
};

}  // namespace cb
