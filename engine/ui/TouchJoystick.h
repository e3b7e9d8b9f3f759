#pragma once
// The touch-controls kit's joystick. A pointer that goes down on it holds the
// knob; dragging moves the knob from the joystick's centre, and the knob's
// offset over `range` is written to the two axes of the input layer (touch
// source). Each axis is clamped to −1..1 on its own, so a full diagonal drag
// reads (1, 1); whoever moves by it normalises the pair (the hero's input
// glue does). Released, hidden or disabled: both axes read 0.
//
//   horizontalAxis, verticalAxis  the axes it writes ("Horizontal", "Vertical")
//   range      knob travel for a full axis, reference pixels; 0: half the
//              joystick rectangle's shorter side
//   knobSize   reference pixels; (0, 0): half the joystick rectangle
//   knobColor  the knob (the base is an Image on the same object, if any)
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace cb {

class UiSystem;

class TouchJoystick : public Component {
public:
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    float range = 0;
    Vec2 knobSize{};
    Color knobColor{1, 1, 1, 0.85f};

    void onDisable() override;

    // Current axes (x right, y up), each within −1..1.
    Vec2 axes() const { return axes_; }
    bool held() const { return held_; }

private:
    friend class UiSystem;
    Vec2 axes_{};
    bool held_ = false;
};

}  // namespace cb
