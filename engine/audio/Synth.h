#pragma once
// The small synthesiser behind the game's sounds: oscillators that keep their
// phase through pitch sweeps, a noise source, envelopes, filters, and a mix
// buffer into which notes are rendered. All of it is deterministic: the same
// recipe gives the same samples on every machine.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace cb::synth {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
inline double noteHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// An exponential glide from a to b over `duration`, held at b afterwards.
inline double sweep(double a, double b, double t, double duration) {
    if (t <= 0) return a;
    if (t >= duration) return b;
    return a * std::pow(b / a, t / duration);
}
inline double decay(double t, double tau) { return t < 0 ? 0.0 : std::exp(-t / tau); }
// Attack, decay to a sustain level, release after the gate closes.
double adsr(double t, double attack, double decayTime, double sustain, double release, double gate);
// 0 → 1 → 0 over `duration`, a raised-sine bump.
inline double bump(double t, double duration) {
    if (t <= 0 || t >= duration) return 0.0;
    return std::sin(kPi * t / duration);
}
inline float softClip(double x) { return static_cast<float>(std::tanh(x)); }

class Noise {
public:
    explicit Noise(std::uint32_t seed = 0x9E3779B9u) : s_(seed ? seed : 1) {}
    // Uniform in [-1, 1].
    double white() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return static_cast<double>(s_) / 2147483647.5 - 1.0;
    }
    // Uniform in [0, 1).
    double uniform() { return (white() + 1.0) * 0.5 * 0.9999999; }

private:
    std::uint32_t s_;
};

enum class Wave { Sine, Square, Saw, Triangle };

// Phase-accumulating oscillator; square and saw are band-limited (polyBLEP)
// so high notes do not alias into noise at 22 kHz.
class Osc {
public:
    explicit Osc(double phase = 0) : phase_(phase) {}
    double next(Wave wave, double hz, double duty = 0.5);

private:
    double phase_ = 0;
};

// Zero-delay-feedback state-variable filter: stays stable while its cutoff
// moves every sample, which the sweeps rely on.
class Filter {
public:
    struct Out {
        double low, band, high;
    };
    Out process(double x, double cutoffHz, double q = 0.707);
    double low(double x, double hz, double q = 0.707) { return process(x, hz, q).low; }
    double band(double x, double hz, double q = 0.707) { return process(x, hz, q).band; }
    double high(double x, double hz, double q = 0.707) { return process(x, hz, q).high; }

private:
    double ic1_ = 0, ic2_ = 0;
    // Coefficients are recomputed only when the cutoff or resonance moves by
    // more than a fraction of a percent: sweeps stay smooth at a fraction of
    // the cost of a tangent per sample.
    double cutoff_ = -1, q_ = -1;
    double k_ = 0, a1_ = 0, a2_ = 0, a3_ = 0;
};

// A mono float buffer that notes are added into. A looping mix wraps what
// runs past its end round to the start, so the loop has no seam.
class Mix {
public:
    Mix(double seconds, bool loop) : loop_(loop), buf_(static_cast<std::size_t>(std::lround(seconds * kRate)), 0.f) {}

    // Adds fn(t) for t in [0, duration) seconds from `start`; fn keeps its
    // own state (oscillators, filters), so it is called in time order.
    template <class F>
    void render(double start, double duration, F&& fn) {
        const long first = std::lround(start * kRate);
        const long count = std::lround(duration * kRate);
        const long n = static_cast<long>(buf_.size());
        for (long i = 0; i < count; ++i) {
            long at = first + i;
            const float v = static_cast<float>(fn(static_cast<double>(i) / kRate));
            if (loop_ && n > 0) at = ((at % n) + n) % n;
            if (at >= 0 && at < n) buf_[static_cast<std::size_t>(at)] += v;
        }
    }
    double seconds() const { return static_cast<double>(buf_.size()) / kRate; }
    bool loop() const { return loop_; }
    std::vector<float>& samples() { return buf_; }

private:
    bool loop_;
    std::vector<float> buf_;
};

// Normalises the mix to `peak` of full scale and quantises it. One-shots get
// a few milliseconds of fade at the end so they never stop on a click.
AudioClip finish(std::string name, Mix& mix, double peak = 0.89);

}  // namespace cb::synth
