#include "engine/look/Camera.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace cb {

Camera* Camera::main(World& world) {
    Camera* best = nullptr;
    world.forEachWithTag("MainCamera", [&best](GameObject& o) {
        for (const auto& component : o.components())
            if (auto* c = dynamic_cast<Camera*>(component.get()))
                if (c->enabled() && (!best || c->depth > best->depth)) best = c;
    });
    return best;
}

REGISTER_COMPONENT(Camera, fields(&Camera::fieldOfView, "fieldOfView", &Camera::nearPlane, "nearPlane",
                                  &Camera::farPlane, "farPlane", &Camera::depth, "depth"));

}  // namespace cb
