#pragma once
// A horizontal slider: a pointer that goes down on it, and then drags, sets
// the value from its position (left = minValue, right = maxValue).
//
//   value, minValue, maxValue  the value is kept within the range
//   wholeNumbers               the value is rounded to whole numbers
//   interactable               false: touches do nothing (but stop here)
//   onValueChanged             actions called whenever the value changes; a
//                              binding without an argument of its own gets the
//                              new value as its (number) argument
//   color, fillColor, handleColor  the track, its filled part and the handle
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Registry.h"

namespace cb {

class Slider : public Component {
public:
    float value = 0;
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    bool interactable = true;
    ActionList onValueChanged;
    Color color{0.2f, 0.2f, 0.2f, 0.8f};
    Color fillColor{0.95f, 0.75f, 0.2f, 1};
    Color handleColor{1, 1, 1, 1};

    void onCreate() override;

    // Clamps (and rounds for whole numbers); calls onValueChanged when the
    // value changed.
    void setValue(float v);
    void setValueWithoutNotify(float v);
    // 0 at minValue, 1 at maxValue.
    float normalizedValue() const;
    void setNormalizedValue(float t);
    float clampValue(float v) const;
    bool acceptsTouches() const { return isActiveAndEnabled() && interactable; }
};

}  // namespace cb
