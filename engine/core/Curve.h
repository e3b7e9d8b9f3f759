#pragma once
// A value curve edited as keyframes (time, value, in/out slopes) and evaluated
// with cubic Hermite segments, clamped at both ends.
#include <vector>

namespace cb {

struct CurveKey {
    float time = 0, value = 0, inSlope = 0, outSlope = 0;
};

class Curve {
public:
    Curve() = default;
    explicit Curve(std::vector<CurveKey> keys) : keys_(std::move(keys)) {}
    float evaluate(float t) const;
    const std::vector<CurveKey>& keys() const { return keys_; }
    bool empty() const { return keys_.empty(); }
    float duration() const { return keys_.empty() ? 0.0f : keys_.back().time; }

private:
    std::vector<CurveKey> keys_;
};

}  // namespace cb
