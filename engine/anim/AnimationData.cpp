#include "engine/anim/AnimationData.h"

#include <algorithm>

namespace cb {

Vec3 AnimTrack::sample(double time) const {
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    auto next = std::upper_bound(keys.begin(), keys.end(), time,
                                 [](double t, const AnimKey& k) { return t < k.time; });
    const AnimKey& b = *next;
    const AnimKey& a = *(next - 1);
    float u = static_cast<float>((time - a.time) / (b.time - a.time));
    if (interpolation == Interpolation::Smooth) u = u * u * (3 - 2 * u);
    return lerp(a.value, b.value, u);
}

int AnimControllerDef::findParam(std::string_view name) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == name) return static_cast<int>(i);
    return -1;
}

int AnimControllerDef::findState(std::string_view name) const {
    for (std::size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

int AnimationFile::findClip(std::string_view name) const {
    for (std::size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace cb
