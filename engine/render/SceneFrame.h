#pragma once
// What one frame of the 3D scene draws, gathered from a World without any GL:
// the camera's matrices, the sky, the light, and every visible MeshRenderer
// as an instance of its primitive, grouped by mesh so the renderer draws each
// group with one instanced call. Headless tests use it to check where things
// land on screen; the renderer turns it into pixels.
#include <array>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Meshes.h"

namespace cb {

class World;

struct MeshInstance {
    float model[16];  // column-major, as GL reads it
    Color color;
    float emissive = 0;  // 1: drawn in its own colour, unlit
    float order = 0;     // draw order within its batch (not read by shaders)
    // A box's faces left out, as bits by the box mesh's face order (see
    // boxFaceMask): faces turned to the eye that what lies in front hides
    // whole. Not read by shaders; the renderer draws the others.
    float facesLeftOut = 0;
    float pad = 0;
};
static_assert(sizeof(MeshInstance) == 24 * sizeof(float), "the renderer streams instances as 24 floats");

// Instances by mesh slot (meshSlot(kind, detail)).
struct MeshBatches {
    std::array<std::vector<MeshInstance>, kMeshSlotCount> byMesh;
    const std::vector<MeshInstance>& of(MeshKind k, MeshDetail d = MeshDetail::Fine) const { return byMesh[meshSlot(k, d)]; }
    // Every level of detail.
    std::size_t count(MeshKind k) const {
        std::size_t n = 0;
        for (int d = 0; d < kMeshDetailCount; ++d) n += of(k, static_cast<MeshDetail>(d)).size();
        return n;
    }
    void clear() {
        for (auto& b : byMesh) b.clear();
    }
    std::size_t size() const {
        std::size_t n = 0;
        for (auto& b : byMesh) n += b.size();
        return n;
    }
};

// A rectangle of the picture in pixels, from the bottom left as GL counts
// them: x0 <= x < x1, y0 <= y < y1.
struct SkyRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct SceneFrame {
    int width = 0, height = 0;

    bool hasCamera = false;
    Vec3 eye{};
    Quat cameraRotation{};
    float fieldOfView = 60, nearPlane = 0.3f, farPlane = 1000;
    Mat4 view, projection, viewProjection;

    Color skyTop{0.25f, 0.45f, 0.85f, 1}, skyHorizon{0.75f, 0.85f, 0.95f, 1}, skyBottom{0.45f, 0.45f, 0.45f, 1};
    float fogDistance = 0;

    Vec3 lightDirection{0.3f, -0.85f, 0.45f};  // the way the light travels, unit length
    Color lightColor{1, 1, 1, 1};
    float ambient = 0.4f;
    float shadowHeight = 0.05f, shadowStrength = 0.45f, shadowDistance = 90;
    Vec3 shadowDirection{0.3f, -0.85f, 0.45f};  // the light direction, kept from grazing the ground

    MeshBatches solid;
    MeshBatches blended;  // alpha below 1, drawn far to near within each mesh
    MeshBatches shadows;  // casters (coarse meshes), flattened onto the ground by the shadow pass

    // Objects naming a mesh that does not exist; each is drawn as a box and
    // reported once.
    std::vector<std::string> unknownMeshes;

    // In view but wholly behind the big opaque boxes (buildings) in front of
    // them, so left out: meshes, and shadows.
    std::size_t hidden = 0, hiddenShadows = 0;
    // Faces of boxes in view left out the same way, the rest of each box drawn.
    std::size_t hiddenFaces = 0;
    // Ground slabs drawn in pieces round the part the slabs above them hide.
    std::size_t slabsCut = 0;
    // Where the sky may show: the picture but for what the opaque boxes in
    // view cover whole, as the builder finds it. The sky is drawn over these
    // rectangles only, so a frame filled by other means that leaves this
    // empty has no sky.
    std::vector<SkyRect> sky;
    // The shadows again, by bands of rows of the picture: each band holds
    // the casters whose flattened outline reaches into the part of the band
    // where the shadow plane may show (its rectangle), and the shadow pass
    // draws each band's casters inside its rectangle only. Empty when the
    // shadows are drawn whole, as `shadows`.
    struct ShadowBand {
        SkyRect rect;
        MeshBatches shadows;
    };
    std::vector<ShadowBand> shadowBands;

    std::size_t instanceCount() const { return solid.size() + blended.size(); }
};

struct CullCandidate;
class CoverMap;

class SceneFrameBuilder {
public:
    // Fills `out` (reusing its storage) for a picture of width × height pixels.
    void build(World& world, int width, int height, SceneFrame& out);
    // Whether meshes and shadows wholly behind big boxes are left out, and
    // the parts of ground slabs that lie inside the slabs above them (on by
    // default; the picture is the same either way).
    void setLeaveOutHidden(bool on) { leaveOutHidden_ = on; }

    SceneFrameBuilder();
    ~SceneFrameBuilder();
    SceneFrameBuilder(SceneFrameBuilder&&) noexcept;
    SceneFrameBuilder& operator=(SceneFrameBuilder&&) noexcept;

private:
    std::unordered_set<std::string> reported_;
    // Working storage kept from frame to frame.
    std::vector<CullCandidate> candidates_;
    std::vector<std::array<Vec3, 4>> occluders_;
    std::vector<std::array<float, 6>> slabs_;  // x0, x1, y0, y1, z0, z1
    std::vector<float> cutXs_, cutZs_;
    std::vector<unsigned char> cutCells_;
    std::unique_ptr<CoverMap> cover_;
    bool leaveOutHidden_ = true;
};

// Where a world point lands in a picture of the frame: x from the left, y from
// the top, in pixels; z is the depth (0 near .. 1 far). behind is set for points
// behind the camera.
struct ScreenPoint {
    float x = 0, y = 0, z = 0;
    bool behind = false;
};
ScreenPoint worldToScreen(const SceneFrame& frame, Vec3 world);

}  // namespace cb
