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

Vec3 AnimTrack::sample(double time, std::uint32_t& hint) const {
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    // The first key after time, as the search above finds it: from the hint
    // when the key before it is not after time (a clip plays forward), else
    // from the start (it looped, or jumped back).
    const std::size_t last = keys.size() - 1;
    std::size_t i = hint;
    if (i < 1 || i > last || keys[i - 1].time > time) i = 1;
    while (i < last && !(time < keys[i].time)) ++i;
    hint = static_cast<std::uint32_t>(i);
    const AnimKey& b = keys[i];
    const AnimKey& a = keys[i - 1];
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
