/*
 * Resolves which sky shows: one given to setSky wins while its reference still resolves, otherwise
 * the first default sky found.
 */
#include "engine/look/RenderSettings.h"

namespace cb {

Sky* RenderSettings::sky() const {
    if (Sky* s = sky_.get()) return s;
    for (Component* c : world_.componentsOfType<Sky>())
        if (auto* s = static_cast<Sky*>(c); s->isDefault) return s;
    return nullptr;
}

void RenderSettings::setSky(Sky* sky) {
    // Null drops the choice, so sky() goes back to looking for a default.
    sky_ = sky ? sky->selfRef<Sky>() : Ref<Sky>();
    if (world_.events().enabled())
        world_.events().write(world_.events().begin("sky").add("path", sky ? sky->gameObject().path() : std::string("none")));
}

}  // namespace cb
