// A bare world for the effects: fixed 1/60 s frames, a seeded random, and a
// record of the log's errors (a failed callback lands there).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Services.h"
#include "engine/core/World.h"

namespace effects {

constexpr double kFrame = 1.0 / 60;

class EffectsWorld : public ::testing::Test {
protected:
    cb::World world;
    std::vector<std::string> errors;

    EffectsWorld() {
        world.random().setSeed(7);
        world.log().addListener([this](cb::LogLevel level, const std::string& text) {
            if (level == cb::LogLevel::Error) errors.push_back(text);
        });
    }

    void frame() { world.step(kFrame); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    template <class T>
    T& add(cb::GameObject& o) {
        return o.addComponent<T>();
    }
};

inline bool near(cb::Vec3 a, cb::Vec3 b, float tol = 1e-4f) { return cb::distance(a, b) <= tol; }

// Same rotation, whichever sign the quaternion carries.
inline bool sameRotation(cb::Quat a, cb::Quat b, float tol = 1e-4f) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::abs(std::abs(d) - 1) <= tol;
}

}  // namespace effects
