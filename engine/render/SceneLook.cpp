// GCC 12 at -O2 warns falsely (-Wrestrict) inside std::string concatenation
// when it inlines the colour list field's show(); the code is fine.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
#include "engine/render/SceneLook.h"

#include "engine/core/Registry.h"

namespace cb {

// Edits a renderer's material colours, picks the camera and sky a world uses, and registers the
// look components with their named fields. The camera is searched for afresh on each call, while a
// chosen sky is held in a Ref that setSky writes and sky() reads first. Setting a colour on an
// empty material list adds the first slot.
void MeshRenderer::setColor(Color c) {
    if (materials.empty()) materials.push_back(c);
    else materials.front() = c;
}

// Recolours existing slots only, so an empty list stays empty, unlike with setColor.
void MeshRenderer::setAllColors(Color c) {
    for (Color& m : materials) m = c;
}

Camera* Camera::main(World& world) {
    Camera* best = nullptr;
    for (GameObject* o : world.findAllWithTag("MainCamera"))
        for (Camera* c : o->getComponents<Camera>())
            if (c->enabled() && (!best || c->depth > best->depth)) best = c;
    // The strict comparison keeps the first camera found on a tie: depths 0, 2, 2 give the second.
    // Testing best for null first lets a negative depth win.
    return best;
}

Sky* RenderSettings::sky() const {
    if (Sky* s = sky_.get()) return s;
    // Reached when no sky was set, or the reference no longer yields one.
    for (Sky* s : world_.findObjectsOfType<Sky>())
        if (s->isDefault) return s;
    return nullptr;
}

void RenderSettings::setSky(Sky* sky) {
    // Null clears the choice, so sky() goes back to looking for a default one.
    sky_ = sky ? sky->selfRef<Sky>() : Ref<Sky>();
    if (world_.events().enabled())
        world_.events().write(world_.events().begin("sky").add("path", sky ? sky->gameObject().path() : std::string("none")));
}

REGISTER_COMPONENT(MeshRenderer,
                   fields(&MeshRenderer::mesh, "mesh", &MeshRenderer::materials, "materials", &MeshRenderer::offset,
                          "offset", &MeshRenderer::castShadows, "castShadows", &MeshRenderer::billboard, "billboard",
                          &MeshRenderer::emissive, "emissive"));
REGISTER_COMPONENT(Camera, fields(&Camera::fieldOfView, "fieldOfView", &Camera::nearPlane, "nearPlane",
                                  &Camera::farPlane, "farPlane", &Camera::depth, "depth"));
REGISTER_COMPONENT(Light, fields(&Light::color, "color", &Light::intensity, "intensity", &Light::ambient, "ambient",
                                 &Light::shadowHeight, "shadowHeight", &Light::shadowStrength, "shadowStrength",
                                 &Light::shadowDistance, "shadowDistance"));
REGISTER_COMPONENT(Sky, fields(&Sky::top, "top", &Sky::horizon, "horizon", &Sky::bottom, "bottom", &Sky::isDefault,
                               "isDefault", &Sky::fogDistance, "fogDistance"));

}  // namespace cb
