#pragma once
// A looping scale pulse, as menu buttons and titles use: the chosen axes of
// the object's scale go from `from` to `to` over `duration` seconds with an
// ease, then back (pingPong) or jump back and go again, forever.
//
// The pulse starts when the component is enabled and stands still while it
// is disabled; enabling it again starts over from `from`. With
// useCurrentScale, `from` is the object's scale when the pulse first starts.
// It runs on scaled game time.
//
//   ScaleTween::pulse(*title, "x", 1.2f, 0.5f);   // two separate pulses,
//   ScaleTween::pulse(*title, "y", 1.2f, 0.5f);   // as the menu asks
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace cb {

class ScaleTween : public Component {
public:
    Vec3 from{1, 1, 1};
    Vec3 to{1.2f, 1.2f, 1.2f};
    bool useCurrentScale = true;
    std::string axes = "xyz";    // which scale components it drives
    float duration = 0.5f;       // seconds one way
    std::string ease = "linear"; // linear, inQuad, outQuad, inOutQuad, inSine, outSine, inOutSine
    bool pingPong = true;

    // Adds a running pulse of the named axes to `scale` on the object.
    static ScaleTween& pulse(GameObject& object, std::string_view axes, float scale, float duration,
                             std::string_view ease = "linear");

    // Progress 0..1 of the ease named, or null if no ease has that name.
    using EaseFn = float (*)(float);
    static EaseFn findEase(std::string_view name);

    void onEnable() override;
    void onUpdate() override;

private:
    void begin();
    void apply(float t);
    bool pending_ = false;  // starts at the next update, after fields are set
    bool fromTaken_ = false;
    double elapsed_ = 0;
    EaseFn easeFn_ = nullptr;
};

}  // namespace cb
