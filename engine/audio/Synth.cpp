/*
 * Computes sound one sample at a time, then turns a finished mix into 16-bit audio. Osc and Filter
 * carry state between calls, so each voice needs its own instance, called in time order. finish
 * runs last, since it scales by the loudest sample of the whole mix.
 */
#include "engine/audio/Synth.h"

#include <algorithm>

namespace cb::synth {

double adsr(double t, double attack, double decayTime, double sustain, double release, double gate) {
    auto held = [&](double u) {
        if (u < 0) return 0.0;
        if (u < attack) return u / attack;
        if (u < attack + decayTime) return 1.0 - (1.0 - sustain) * (u - attack) / decayTime;
        return sustain;
    };
    if (t < gate) return held(t);
    const double r = t - gate;
    // Release starts from the level at the gate, even mid-attack: attack 0.1, gate 0.05, release
    // 0.2 gives 0.5 at the gate and 0.25 at t = 0.15. A zero release never reaches the division.
    return r >= release ? 0.0 : held(gate) * (1.0 - r / release);
}

namespace {
// Rounds off a unit-phase jump within one step dt on either side. At phase 0 it returns -1, which
// puts the saw at 0, midway through its jump.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}
}  // namespace

double Osc::next(Wave wave, double hz, double duty) {
    // At most half a cycle per sample, so a single subtraction wraps the phase.
    const double dt = std::clamp(hz / kRate, 0.0, 0.5);
    const double p = phase_;
    double v = 0;
    switch (wave) {
        case Wave::Sine: v = std::sin(2.0 * kPi * p); break;
        case Wave::Saw: v = 2.0 * p - 1.0 - polyBlep(p, dt); break;
        case Wave::Square: {
            v = p < duty ? 1.0 : -1.0;
            v += polyBlep(p, dt);
            v -= polyBlep(std::fmod(p + 1.0 - duty, 1.0), dt);
            break;
        }
        case Wave::Triangle: v = 4.0 * std::abs(p - 0.5) - 1.0; break;
    }
    phase_ += dt;
    if (phase_ >= 1.0) phase_ -= 1.0;
    return v;
}

Filter::Out Filter::process(double x, double cutoffHz, double q) {
    // The ceiling keeps the tangent below its pole at half the sample rate.
    const double fc = std::clamp(cutoffHz, 10.0, 0.45 * kRate);
    if (std::abs(fc - cutoff_) > 0.002 * fc || q != q_) {
        cutoff_ = fc;
        q_ = q;
        const double g = std::tan(kPi * fc / kRate);
        k_ = 1.0 / std::max(q, 0.05);
        a1_ = 1.0 / (1.0 + g * (g + k_));
        a2_ = g * a1_;
        a3_ = g * a2_;
    }
    const double v3 = x - ic2_;
    const double v1 = a1_ * ic1_ + a2_ * v3;
    const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    return {v2, v1, x - k_ * v1 - v2};
}

AudioClip finish(std::string name, Mix& mix, double peak) {
    auto& s = mix.samples();
    if (!mix.loop()) {
        const std::size_t fade = std::min<std::size_t>(s.size() / 4, kRate / 200);  // 5 ms
        // The last sample becomes exactly 0. This alters the mix itself.
        for (std::size_t i = 0; i < fade; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / fade;
    }
    float top = 0;
    for (float v : s) top = std::max(top, std::abs(v));
    // A silent mix stays silent instead of dividing by zero.
    const double gain = top > 0 ? peak / top : 0.0;

    AudioClip clip;
    clip.name = std::move(name);
    clip.sampleRate = kRate;
    clip.seamlessLoop = mix.loop();
    clip.samples.reserve(s.size());
    for (float v : s) {
        const long q = std::lround(v * gain * 32767.0);
        clip.samples.push_back(static_cast<std::int16_t>(std::clamp(q, -32767L, 32767L)));
    }
    return clip;
}

}  // namespace cb::synth
