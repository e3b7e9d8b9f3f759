/*
 * Lays the city out as boxes: a ground slab whose top is at height 0, then one building standing
 * on it per grid cell. With the default sizes the pitch is 12.5, so crossing(0, 0) has x = -100,
 * while building (0, 0) is centred at x = -93.75 with half width 4.25.
 */
#include "engine/nav/GridCity.h"

namespace cb {

std::vector<StaticBox> GridCity::boxes() const {
    std::vector<StaticBox> out;
    out.push_back({{0, -0.5f, 0}, Quat::identity(), {size * 0.5f, 0.5f, size * 0.5f}, nullptr, true});
    // Heights from a fixed sequence so every run bakes the same city.
    unsigned seed = 12345;
    for (int j = 0; j < blocks; ++j)
        for (int i = 0; i < blocks; ++i) {
            // Unsigned overflow wraps by definition, so the sequence repeats on any platform with
            // 32-bit unsigned; the masked bits give t in 0..1.
            seed = seed * 1103515245u + 12345u;
            float t = static_cast<float>((seed >> 16) & 0x7fff) / 32767.0f;
            float h = minHeight + (maxHeight - minHeight) * t;
            Vec3 c = buildingCenter(i, j);
            float w = buildingHalfWidth();
            out.push_back({{c.x, h * 0.5f, c.z}, Quat::identity(), {w, h * 0.5f, w}, nullptr, false});
        }
    return out;
}

Vec3 GridCity::crossing(int i, int j) const {
    return {-size * 0.5f + static_cast<float>(i) * pitch(), 0, -size * 0.5f + static_cast<float>(j) * pitch()};
}

Vec3 GridCity::buildingCenter(int i, int j) const {
    return {-size * 0.5f + (static_cast<float>(i) + 0.5f) * pitch(), 0,
            -size * 0.5f + (static_cast<float>(j) + 0.5f) * pitch()};
}

}  // namespace cb
