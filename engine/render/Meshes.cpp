#include "engine/render/Meshes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace cb {

namespace {

constexpr std::array<std::string_view, kMeshKindCount> kNames{"box", "sphere", "capsule", "cylinder",
                                                              "plane", "quad", "disc"};

// A rectangle centred on c, spanning ±u and ±v, facing cross(u, v).
void addRect(MeshData& m, Vec3 c, Vec3 u, Vec3 v) {
    Vec3 n = cross(u, v).normalized();
    auto base = static_cast<std::uint32_t>(m.vertices.size());
    m.vertices.push_back({c - u - v, n});
    m.vertices.push_back({c + u - v, n});
    m.vertices.push_back({c + u + v, n});
    m.vertices.push_back({c - u + v, n});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Joins consecutive rings of equal size into a band of quads.
void joinRings(MeshData& m, std::uint32_t firstRing, int rings, int perRing) {
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < perRing; ++s) {
            std::uint32_t a = firstRing + r * perRing + s;
            std::uint32_t b = firstRing + r * perRing + (s + 1) % perRing;
            std::uint32_t c = a + perRing, d = b + perRing;
            m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
        }
}

// Rings of a round shape, from the top down: each ring is (height, radius,
// normal's y and radial share).
struct Ring {
    float y, radius, ny, nr;
};

void addRings(MeshData& m, const std::vector<Ring>& rings, int slices) {
    auto first = static_cast<std::uint32_t>(m.vertices.size());
    for (const Ring& r : rings)
        for (int s = 0; s < slices; ++s) {
            float a = 2 * kPi * s / slices;
            float cx = std::cos(a), sz = std::sin(a);
            m.vertices.push_back({{cx * r.radius, r.y, sz * r.radius}, Vec3{cx * r.nr, r.ny, sz * r.nr}.normalized()});
        }
    joinRings(m, first, static_cast<int>(rings.size()), slices);
}

// A flat round face as its outline alone, split in halves again and again
// rather than fanned from the centre: a software rasteriser pays for every
// triangle crossing a block of pixels, and a fan's slivers all cross the
// blocks at the centre.
void addDisc(MeshData& m, float y, float radius, Vec3 normal, int slices) {
    auto first = static_cast<std::uint32_t>(m.vertices.size());
    for (int s = 0; s < slices; ++s) {
        float a = 2 * kPi * s / slices;
        m.vertices.push_back({{std::cos(a) * radius, y, std::sin(a) * radius}, normal});
    }
    auto at = [&](int i) { return first + std::uint32_t(i % slices); };
    // The triangle between rim vertices a and b (a < b) and the one halfway
    // between them, then the arcs either side of that one.
    auto fill = [&](auto& self, int a, int b) -> void {
        if (b - a < 2) return;
        int mid = (a + b) / 2;
        m.indices.insert(m.indices.end(), {at(a), at(mid), at(b)});
        self(self, a, mid);
        self(self, mid, b);
    };
    int third = slices / 3, twoThirds = 2 * slices / 3;
    m.indices.insert(m.indices.end(), {at(0), at(third), at(twoThirds)});
    fill(fill, 0, third);
    fill(fill, third, twoThirds);
    fill(fill, twoThirds, slices);
}

std::vector<Ring> hemisphere(float centreY, bool top, int steps) {
    std::vector<Ring> out;
    for (int i = 0; i <= steps; ++i) {
        float t = (top ? i : steps + i) * (kPi * 0.5f) / steps;  // 0 at the top pole, pi at the bottom
        float ny = std::cos(t), nr = std::sin(t);
        out.push_back({centreY + 0.5f * ny, 0.5f * nr, ny, nr});
    }
    return out;
}

// Winds every triangle so it faces the way its vertices' normals say: the
// shapes above are built without caring about the direction of each band.
void orient(MeshData& m) {
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        const MeshVertex& a = m.vertices[m.indices[i]];
        const MeshVertex& b = m.vertices[m.indices[i + 1]];
        const MeshVertex& c = m.vertices[m.indices[i + 2]];
        Vec3 face = cross(b.position - a.position, c.position - a.position);
        if (dot(face, a.normal + b.normal + c.normal) < 0) std::swap(m.indices[i + 1], m.indices[i + 2]);
    }
}

struct Tessellation {
    int slices, quarterRings, discSlices;
};
Tessellation tessellation(MeshDetail d) {
    switch (d) {
        case MeshDetail::Fine: return {14, 3, 24};
        case MeshDetail::Medium: return {8, 2, 12};
        case MeshDetail::MediumSix: return {6, 2, 12};
        case MeshDetail::MediumFour: return {4, 2, 12};
        case MeshDetail::Coarse: return {6, 1, 8};
        case MeshDetail::Tiny: break;
    }
    return {4, 1, 6};
}

// Bands that meet at a pole leave triangles with no area; they cost as much
// to draw as real ones.
void dropDegenerate(MeshData& m) {
    std::vector<std::uint32_t> kept;
    kept.reserve(m.indices.size());
    for (std::size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
             c = m.vertices[m.indices[i + 2]].position;
        if (cross(b - a, c - a).lengthSquared() > 1e-12f) kept.insert(kept.end(), {m.indices[i], m.indices[i + 1], m.indices[i + 2]});
    }
    m.indices = std::move(kept);
}

}  // namespace

std::optional<MeshKind> meshKindByName(std::string_view name) {
    for (int i = 0; i < kMeshKindCount; ++i)
        if (kNames[i] == name) return static_cast<MeshKind>(i);
    return std::nullopt;
}

std::string_view meshKindName(MeshKind kind) { return kNames[static_cast<int>(kind)]; }

MeshData buildMesh(MeshKind kind, MeshDetail detail) {
    MeshData m;
    const Tessellation t = tessellation(detail);
    switch (kind) {
        case MeshKind::Box: {
            const Vec3 axes[3] = {Vec3::right(), Vec3::up(), Vec3::forward()};
            for (int a = 0; a < 3; ++a)
                for (float sign : {1.0f, -1.0f}) {
                    Vec3 n = axes[a] * sign;
                    Vec3 u = axes[(a + 1) % 3] * 0.5f;
                    addRect(m, n * 0.5f, u, cross(n, u));
                }
            break;
        }
        case MeshKind::Sphere: {
            auto rings = hemisphere(0, true, t.quarterRings);
            auto lower = hemisphere(0, false, t.quarterRings);
            rings.insert(rings.end(), lower.begin() + 1, lower.end());
            addRings(m, rings, t.slices);
            break;
        }
        case MeshKind::Capsule: {
            auto rings = hemisphere(0.5f, true, t.quarterRings);
            auto lower = hemisphere(-0.5f, false, t.quarterRings);
            rings.insert(rings.end(), lower.begin(), lower.end());
            addRings(m, rings, t.slices);
            break;
        }
        case MeshKind::Cylinder:
            addRings(m, {{1, 0.5f, 0, 1}, {-1, 0.5f, 0, 1}}, t.slices);
            addDisc(m, 1, 0.5f, Vec3::up(), t.slices);
            addDisc(m, -1, 0.5f, -Vec3::up(), t.slices);
            break;
        case MeshKind::Plane: addRect(m, {}, {0, 0, 5}, {5, 0, 0}); break;
        case MeshKind::Quad: addRect(m, {}, {0, 0.5f, 0}, {0.5f, 0, 0}); break;  // faces -z
        case MeshKind::Disc: addDisc(m, 0, 0.5f, Vec3::up(), t.discSlices); break;
    }
    dropDegenerate(m);
    orient(m);
    return m;
}

namespace {

// The widest gap between an arc and the chords of a polygon with `sides`
// equal steps round an ellipse of semi-axes a and b, the first vertex on
// a's axis; `of` of those steps are taken, from there (a quarter of the way
// round for a cap's rings). On the unit circle a chord falls short of its
// arc by s = 1 - cos(step / 2) along the normal n at the step's middle;
// scaling by (a, b) puts the chord's line and the arc's tangent parallel
// to it s / |(n.x / a, n.y / b)| apart.
float chordGap(float a, float b, int sides, int of) {
    float step = 2 * kPi / float(sides), s = 1 - std::cos(step * 0.5f), most = 0;
    for (int k = 0; k < of; ++k) {
        float t = (float(k) + 0.5f) * step, nx = std::cos(t) / std::max(a, 1e-9f), ny = std::sin(t) / std::max(b, 1e-9f);
        most = std::max(most, s / std::sqrt(nx * nx + ny * ny));
    }
    return most;
}

}  // namespace

float meshOutlineError(MeshKind kind, MeshDetail detail, Vec3 c0, Vec3 c1, Vec3 c2) {
    const Tessellation t = tessellation(detail);
    // The unit shapes are 0.5 in radius; a capsule's caps are 0.5 high.
    float x = 0.5f * c0.length(), y = 0.5f * c1.length(), z = 0.5f * c2.length();
    switch (kind) {
        case MeshKind::Sphere:
        case MeshKind::Capsule:
            return std::max(chordGap(x, z, t.slices, t.slices), chordGap(std::max(x, z), y, 4 * t.quarterRings, t.quarterRings));
        case MeshKind::Cylinder: return chordGap(x, z, t.slices, t.slices);
        case MeshKind::Disc: return chordGap(x, z, t.discSlices, t.discSlices);
        case MeshKind::Box:
        case MeshKind::Plane:
        case MeshKind::Quad: break;
    }
    return 0;
}

Vec3 meshHalfExtents(MeshKind kind) {
    switch (kind) {
        case MeshKind::Box:
        case MeshKind::Sphere: return {0.5f, 0.5f, 0.5f};
        case MeshKind::Capsule:
        case MeshKind::Cylinder: return {0.5f, 1, 0.5f};
        case MeshKind::Plane: return {5, 0, 5};
        case MeshKind::Quad: return {0.5f, 0.5f, 0};
        case MeshKind::Disc: return {0.5f, 0, 0.5f};
    }
    return {0.5f, 0.5f, 0.5f};
}

}  // namespace cb
