/*
 * Registers Sky with its gradient colours, default flag and fog distance as named fields.
 */
#include "engine/look/Sky.h"

#include "engine/core/Registry.h"

namespace cb {

REGISTER_COMPONENT(Sky, fields(&Sky::top, "top", &Sky::horizon, "horizon", &Sky::bottom, "bottom", &Sky::isDefault,
                               "isDefault", &Sky::fogDistance, "fogDistance"));

}  // namespace cb
