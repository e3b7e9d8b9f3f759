/*
 * Keeps a slider's value inside its range and runs the bound actions when it changes. The methods
 * here store a value only after clampValue; setNormalizedValue feeds setValue, which runs the
 * bindings, while onCreate and setValueWithoutNotify store silently.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "engine/core/World.h"

namespace cb {

REGISTER_COMPONENT(Slider, fields(&Slider::value, "value", &Slider::minValue, "minValue", &Slider::maxValue, "maxValue",
                                  &Slider::wholeNumbers, "wholeNumbers", &Slider::interactable, "interactable",
                                  &Slider::onValueChanged, "onValueChanged", &Slider::color, "color",
                                  &Slider::fillColor, "fillColor", &Slider::handleColor, "handleColor"),
                   methods(&Slider::setValue, "SetValue"));

float Slider::clampValue(float v) const {
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    // NaN is the one value unequal to itself; it becomes the low end, since std::clamp would not
    // bring it into range.
    if (!(v == v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) {
        // Rounding can leave the range, so step back to a whole number inside it: with 0.4 to 2.6,
        // 0.4 rounds to 0 and becomes 1, 2.6 rounds to 3 and becomes 2. With 0.2 to 0.8 none fits
        // and v stays fractional.
        float r = std::round(v);
        if (r < lo && std::ceil(lo) <= hi) r = std::ceil(lo);
        if (r > hi && std::floor(hi) >= lo) r = std::floor(hi);
        if (r >= lo && r <= hi) v = r;  // else the range holds no whole number
    }
    return v;
}

void Slider::onCreate() {
    if (minValue > maxValue)
        log().error("Slider on \"" + gameObject().path() + "\": minValue is above maxValue; the range is taken between them");
    value = clampValue(value);
}

void Slider::setValueWithoutNotify(float v) { value = clampValue(v); }

void Slider::setValue(float v) {
    float next = clampValue(v);
    if (next == value) return;
    value = next;
    // A binding may destroy or change this slider: call from a copy, with the
    // value as it was set.
    ActionList actions = onValueChanged;
    // Taken before the first call, as the loop must not touch this slider once a binding has
    // destroyed it.
    World& w = world();
    const std::string where = "Slider on \"" + gameObject().path() + "\": ";
    for (const MethodCall& c : actions) {
        GameObject* target = c.object.get();
        if (!target) {
            w.log().error(where + "a binding to " + c.component + "." + c.method + " names a missing object");
            continue;
        }
        CallArg arg = std::holds_alternative<std::monostate>(c.arg) ? CallArg{static_cast<double>(next)} : c.arg;
        std::string error;
        if (!w.call(*target, c.component, c.method, arg, &error)) w.log().error(error);
    }
}

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    return std::clamp((value - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

// A reversed range works too: from 10 to 0, t = 0.25 asks for 7.5.
void Slider::setNormalizedValue(float t) { setValue(minValue + (maxValue - minValue) * std::clamp(t, 0.0f, 1.0f)); }

}  // namespace cb
