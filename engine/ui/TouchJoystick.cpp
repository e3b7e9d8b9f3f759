/*
 * Registers the joystick's fields and, when it is disabled, zeroes its axes and has UiSystem
 * rewrite the touch inputs.
 */
#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/ui/TouchJoystick.h"
#include "engine/ui/UiSystem.h"

namespace cb {

REGISTER_COMPONENT(TouchJoystick, fields(&TouchJoystick::horizontalAxis, "horizontalAxis", &TouchJoystick::verticalAxis,
                                         "verticalAxis", &TouchJoystick::range, "range", &TouchJoystick::knobSize,
                                         "knobSize", &TouchJoystick::knobColor, "knobColor"));

// Its pointer handling lives in UiSystem.
void TouchJoystick::onDisable() {
    // Zeroed before refreshTouch, which writes the axes of any capture it still accepts.
    axes_ = {};
    held_ = false;
    if (UiSystem* ui = world().system<UiSystem>()) ui->refreshTouch();
}

}  // namespace cb
