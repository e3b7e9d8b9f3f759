/*
 * Evaluates a keyframe curve by scanning for the first key at or after t and blending it with the
 * key before it; the scan needs the keys in rising time order, and an empty curve gives 0.
 */
#include "engine/core/Curve.h"

namespace cb {

float Curve::evaluate(float t) const {
    if (keys_.empty()) return 0;
    if (t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    for (std::size_t i = 1; i < keys_.size(); ++i) {
        const CurveKey& a = keys_[i - 1];
        const CurveKey& b = keys_[i];
        if (t > b.time) continue;
        float dt = b.time - a.time;
        if (dt <= 0) return b.value;
        float s = (t - a.time) / dt;
        float s2 = s * s, s3 = s2 * s;
        float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
        float h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
        // Slopes are per unit of time, so dt scales them to the segment's 0 to 1 range.
        return h00 * a.value + h10 * dt * a.outSlope + h01 * b.value + h11 * dt * b.inSlope;
    }
    return keys_.back().value;
}

}  // namespace cb
