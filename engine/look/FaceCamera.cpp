#include "engine/look/FaceCamera.h"

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/look/Camera.h"

namespace cb {

namespace {

// The camera the renderer draws from: the main camera, or else the enabled
// camera of highest depth.
Camera* drawingCamera(World& world) {
    if (Camera* c = Camera::main(world)) return c;
    Camera* best = nullptr;
    for (Camera* c : world.findObjectsOfType<Camera>())
        if (c->enabled() && (!best || c->depth > best->depth)) best = c;
    return best;
}

}  // namespace

void FaceCamera::onLateUpdate() {
    if (Camera* camera = drawingCamera(world())) transform().setRotation(camera->transform().rotation());
}

REGISTER_COMPONENT(FaceCamera);

}  // namespace cb
