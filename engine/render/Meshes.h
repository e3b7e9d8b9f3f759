#pragma once
// The primitive meshes a MeshRenderer names, as plain vertex data. Every shape
// is built around the origin at the size MeshRenderer documents, with outward
// normals and triangles wound counter-clockwise seen from outside (in the
// coordinate sense: cross(b - a, c - a) points out of the shape).
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace cb {

enum class MeshKind : std::uint8_t { Box, Sphere, Capsule, Cylinder, Plane, Quad, Disc };
constexpr int kMeshKindCount = 7;

std::optional<MeshKind> meshKindByName(std::string_view name);
std::string_view meshKindName(MeshKind kind);

struct MeshVertex {
    Vec3 position;
    Vec3 normal;
};

struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;  // triangles
};

// Round shapes come in levels of detail, from what is near to what covers a
// few pixels (and shadows). Medium comes with eight, six or four sides round
// the axis, and coarse with six or four (tiny): fewer sides serve shapes
// thin enough on screen that the outline keeps within a pixel of the round
// one all the same.
enum class MeshDetail : std::uint8_t { Fine, Medium, MediumSix, MediumFour, Coarse, Tiny };
constexpr int kMeshDetailCount = 6;
MeshData buildMesh(MeshKind kind, MeshDetail detail = MeshDetail::Fine);

// How far the outline of a round shape at a level of detail may fall inside
// the true round outline, in world units, for an instance whose model matrix
// has columns c0, c1 and c2 (no shear): the widest gap between an edge and
// the arc it cuts across, along the rings round the axis and the meridians
// over the caps, on the shape scaled as the instance is. 0 for shapes with
// flat faces only.
float meshOutlineError(MeshKind kind, MeshDetail detail, Vec3 c0, Vec3 c1, Vec3 c2);

// One slot per mesh and detail, as the renderer batches them.
constexpr int kMeshSlotCount = kMeshKindCount * kMeshDetailCount;
constexpr int meshSlot(MeshKind kind, MeshDetail detail) { return int(kind) * kMeshDetailCount + int(detail); }
constexpr MeshKind slotKind(int slot) { return static_cast<MeshKind>(slot / kMeshDetailCount); }
constexpr MeshDetail slotDetail(int slot) { return static_cast<MeshDetail>(slot % kMeshDetailCount); }

// The box mesh is laid out face by face, six indices each, the faces
// across +x, -x, +y, -y, +z and -z in turn: a face's bit in a mask of faces
// is 1 << its place.
constexpr unsigned boxFaceMask(int axis, bool negative) { return 1u << (axis * 2 + (negative ? 1 : 0)); }
constexpr int kBoxFaceIndices = 6;

// Half the extent of the unit shape along its local x, y and z.
Vec3 meshHalfExtents(MeshKind kind);

// Flat shapes are seen from both sides.
inline bool meshIsTwoSided(MeshKind kind) { return kind == MeshKind::Quad; }

// Shapes made only of flat faces: the three corners of each triangle share
// one normal, so they are lit alike.
inline bool meshHasFlatFaces(MeshKind kind) {
    return kind == MeshKind::Box || kind == MeshKind::Plane || kind == MeshKind::Quad || kind == MeshKind::Disc;
}

}  // namespace cb
