/*
 * Drives the chosen axes of an object's scale in an endless loop. Enabling only marks the pulse as
 * pending; the next update looks up the ease and takes the starting scale, then each update turns
 * the elapsed time into a progress from 0 to 1 and writes the eased scale.
 */
#include "engine/platform/ScaleTween.h"

#include <cmath>
#include <utility>

#include "engine/core/Registry.h"
#include "engine/core/World.h"

namespace cb {

REGISTER_COMPONENT(ScaleTween,
    fields(&ScaleTween::from, "from",
           &ScaleTween::to, "to",
           &ScaleTween::useCurrentScale, "useCurrentScale",
           &ScaleTween::axes, "axes",
           &ScaleTween::duration, "duration",
           &ScaleTween::ease, "ease",
           &ScaleTween::pingPong, "pingPong"));

namespace {

float linear(float t) { return t; }
float inQuad(float t) { return t * t; }
float outQuad(float t) { return t * (2 - t); }
// Two parabolas that meet at 0.5: 0.25 gives 0.125 and 0.75 gives 0.875.
float inOutQuad(float t) { return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t); }
float inSine(float t) { return 1 - std::cos(t * kPi / 2); }
float outSine(float t) { return std::sin(t * kPi / 2); }
float inOutSine(float t) { return (1 - std::cos(t * kPi)) / 2; }

constexpr std::pair<std::string_view, ScaleTween::EaseFn> kEases[] = {
    {"linear", linear},   {"inQuad", inQuad}, {"outQuad", outQuad},     {"inOutQuad", inOutQuad},
    {"inSine", inSine},   {"outSine", outSine}, {"inOutSine", inOutSine},
};

}  // namespace

ScaleTween::EaseFn ScaleTween::findEase(std::string_view name) {
    for (auto& [n, fn] : kEases)
        if (n == name) return fn;
    return nullptr;
}

ScaleTween& ScaleTween::pulse(GameObject& object, std::string_view axes, float scale, float duration,
                              std::string_view ease) {
    // useCurrentScale keeps its default, so the pulse starts from the object's own scale. Each
    // call adds another component.
    ScaleTween& t = object.addComponent<ScaleTween>();
    t.axes = axes;
    t.to = {scale, scale, scale};
    t.duration = duration;
    t.ease = ease;
    return t;
}

void ScaleTween::onEnable() {
    pending_ = true;
    elapsed_ = 0;
}

void ScaleTween::begin() {
    pending_ = false;
    easeFn_ = findEase(ease);
    if (!easeFn_) {
        std::string known;
        for (auto& [n, fn] : kEases) known += (known.empty() ? "" : ", ") + std::string(n);
        log().warning("ScaleTween on \"" + gameObject().path() + "\": no ease is called \"" + ease +
                      "\" (known: " + known + "); linear is used");
        easeFn_ = linear;
    }
    // Taken once only: after a disable in mid-pulse the object is still partly scaled, and taking
    // that as the start would make the pulse drift.
    if (useCurrentScale && !fromTaken_) from = transform().localScale();
    fromTaken_ = true;
}

void ScaleTween::apply(float t) {
    const Vec3 v = lerp(from, to, easeFn_(t));
    // Starts from the current scale and replaces only the driven axes, so separate pulses on x and
    // y do not undo each other.
    Vec3 s = transform().localScale();
    if (axes.find('x') != std::string::npos) s.x = v.x;
    if (axes.find('y') != std::string::npos) s.y = v.y;
    if (axes.find('z') != std::string::npos) s.z = v.z;
    transform().setLocalScale(s);
}

void ScaleTween::onUpdate() {
    if (pending_) begin();
    // Written as a negation so that NaN is caught too; the object then rests at from, and the
    // divisions below never see a zero duration.
    if (!(duration > 0)) {
        apply(0);
        return;
    }
    elapsed_ += time().deltaTimeExact();
    const double leg = duration;
    double t;
    if (pingPong) {
        // With a duration of 0.5 and 0.8 seconds elapsed, phase is 1.6 and t is 0.4, on the way
        // back. Without pingPong the same time gives 0.6.
        const double phase = std::fmod(elapsed_, 2 * leg) / leg;  // 0..2
        t = phase <= 1 ? phase : 2 - phase;
    } else {
        t = std::fmod(elapsed_, leg) / leg;
    }
    apply(static_cast<float>(t));
}

}  // namespace cb
