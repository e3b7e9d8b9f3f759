/*
 * Registers Light with the component registry, pairing each of its tunable members with the text
 * name it goes by.
 */
#include "engine/look/Light.h"

#include "engine/core/Registry.h"

namespace cb {

REGISTER_COMPONENT(Light, fields(&Light::color, "color", &Light::intensity, "intensity", &Light::ambient, "ambient",
                                 &Light::shadowHeight, "shadowHeight", &Light::shadowStrength, "shadowStrength",
                                 &Light::shadowDistance, "shadowDistance"));

}  // namespace cb
