#include "engine/look/Camera.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace cb {

Camera* Camera::main(World& world) {
    Camera* best = nullptr;
    for (Component* component : world.componentsWithTag<Camera>("MainCamera")) {
        auto* c = static_cast<Camera*>(component);
        if (c->enabled() && (!best || c->depth > best->depth)) best = c;
    }
    return best;
}

REGISTER_COMPONENT(Camera, fields(&Camera::fieldOfView, "fieldOfView", &Camera::nearPlane, "nearPlane",
                                  &Camera::farPlane, "farPlane", &Camera::depth, "depth"));

}  // namespace cb
