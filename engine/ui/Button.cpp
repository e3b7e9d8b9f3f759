/*
 * Registers Button with the component registry, binding its fields and one callable method to
 * string names.
 */
#include "engine/ui/Button.h"

namespace cb {

REGISTER_COMPONENT(Button, fields(&Button::interactable, "interactable", &Button::onClick, "onClick", &Button::onPress,
                                  "onPress", &Button::onRelease, "onRelease"),
                   methods(&Button::setInteractable, "SetInteractable"));

}  // namespace cb
