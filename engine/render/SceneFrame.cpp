#include "engine/render/SceneFrame.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "engine/core/World.h"
#include "engine/look/Camera.h"
#include "engine/look/Light.h"
#include "engine/look/MeshRenderer.h"
#include "engine/look/RenderSettings.h"
#include "engine/look/Sky.h"

namespace cb {

namespace {

// The engine composes transforms as position, rotation and per-axis scale
// (no shear); the walk below keeps exactly that so meshes sit where physics
// and game code think their objects are.
struct WorldXf {
    Vec3 position;
    Quat rotation;
    Vec3 scale{1, 1, 1};
};

WorldXf compose(const WorldXf* parent, const Transform& t) {
    if (!parent) return {t.localPosition(), t.localRotation(), t.localScale()};
    return {parent->position + parent->rotation * cb::scale(parent->scale, t.localPosition()),
            (parent->rotation * t.localRotation()).normalized(), cb::scale(parent->scale, t.localScale())};
}

struct Plane {
    float a, b, c, d;
};

struct Frustum {
    Plane planes[6];
    bool visible(Vec3 centre, float radius) const {
        for (const Plane& p : planes)
            if (p.a * centre.x + p.b * centre.y + p.c * centre.z + p.d < -radius) return false;
        return true;
    }
};

Frustum frustumOf(const Mat4& vp) {
    auto row = [&](int r) { return Plane{vp.m[r], vp.m[4 + r], vp.m[8 + r], vp.m[12 + r]}; };
    Plane r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    auto add = [](Plane x, Plane y, float s) { return Plane{x.a + s * y.a, x.b + s * y.b, x.c + s * y.c, x.d + s * y.d}; };
    Frustum f{{add(r3, r0, 1), add(r3, r0, -1), add(r3, r1, 1), add(r3, r1, -1), add(r3, r2, 1), add(r3, r2, -1)}};
    for (Plane& p : f.planes) {
        float l = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
        if (l > 0) p = {p.a / l, p.b / l, p.c / l, p.d / l};
    }
    return f;
}

Vec3 column(const Mat4& m, int c) { return {m.m[c * 4], m.m[c * 4 + 1], m.m[c * 4 + 2]}; }

Camera* pickCamera(World& world) {
    if (Camera* c = Camera::main(world)) return c;
    Camera* best = nullptr;
    for (Camera* c : world.findObjectsOfType<Camera>())
        if (c->enabled() && (!best || c->depth > best->depth)) best = c;
    return best;
}

// Round meshes are drawn finely when their bounding sphere is at least this
// many pixels in radius, coarsely below the second figure.
constexpr float kFineFromPixels = 40, kCoarseBelowPixels = 12;
// Round meshes, and the shadows of round casters, are drawn with fewer sides
// round their axis when that outline stays within this many pixels of the
// round one. Each triangle of a mesh a few pixels across costs a software
// rasteriser about as much as the pixels it covers.
constexpr float kFewerSidesOutlinePixels = 1;
// Parts this small (hands, shoes) add triangles to the shadow pass but
// nothing a player would see in a shadow.
constexpr float kSmallestShadowCaster = 0.12f;

// Whether a vector points along one of the world's axes.
bool alongAnAxis(Vec3 v) {
    float x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
    float most = std::max({x, y, z});
    return x + y + z - most <= 1e-5f * most;
}

inline void mul4(const Mat4& m, Vec3 p, float out[4]) {
    for (int r = 0; r < 4; ++r) out[r] = m.m[r] * p.x + m.m[4 + r] * p.y + m.m[8 + r] * p.z + m.m[12 + r];
}

}  // namespace

// What the big opaque boxes of the frame (buildings) hide, on a grid of
// kCell × kCell pixel cells: for each cell, a view depth at or beyond which
// every pixel of the cell is covered. A cell counts as covered only when one
// face of one box covers it whole, and the depth kept is the farthest of that
// face over the cell, so a mesh said to be hidden is hidden at every pixel.
// A face cut by the near plane counts for its part in front of it; where a
// face only partly covers a cell, the map knows nothing of it.
class CoverMap {
public:
    static constexpr int kCell = 8;

    void reset(const SceneFrame& f) {
        vp_ = f.viewProjection;
        near_ = f.nearPlane;
        far_ = f.farPlane;
        w_ = float(f.width);
        h_ = float(f.height);
        cols_ = (f.width + kCell - 1) / kCell;
        rows_ = (f.height + kCell - 1) / kCell;
        depth_.assign(std::size_t(cols_) * rows_, kOpen);
        any_ = false;
    }

    // A box by its centre and its three half-axes (any lengths, no shear).
    void addBox(Vec3 centre, const Vec3 half[3], Vec3 eye) {
        for (int a = 0; a < 3; ++a)
            for (float sign : {1.0f, -1.0f}) {
                Vec3 n = half[a] * sign;
                Vec3 mid = centre + n;
                // Faces turned away are behind the ones turned to the eye.
                if (dot(n, eye - mid) <= 0) continue;
                Vec3 u = half[(a + 1) % 3], v = half[(a + 2) % 3];
                Vec3 quad[4] = {mid + u + v, mid + u - v, mid - u - v, mid - u + v};
                addFace(quad);
            }
    }

    // True when every point of the hull of `points` lies behind what is
    // already covered.
    bool hides(const Vec3* points, int n) const {
        if (!any_ || n == 0) return false;
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f, nearest = 1e30f;
        for (int i = 0; i < n; ++i) {
            Projected p;
            if (!project(points[i], p)) return false;
            // Most meshes are in plain view: the cell under the first point
            // says so before the others are projected.
            if (i == 0 && p.x >= 0 && p.y >= 0 && p.x < w_ && p.y < h_ &&
                !(depth_[std::size_t(p.y / kCell) * cols_ + std::size_t(p.x / kCell)] < (p.w - 0.05f) / 1.01f))
                return false;
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            nearest = std::min(nearest, p.w);
        }
        int c0 = std::max(0, int(std::floor(x0 / kCell))), c1 = std::min(cols_ - 1, int(std::floor(x1 / kCell)));
        int r0 = std::max(0, int(std::floor(y0 / kCell))), r1 = std::min(rows_ - 1, int(std::floor(y1 / kCell)));
        if (c0 > c1 || r0 > r1) return false;
        // A margin for depth rounding and the shadow pass's polygon offset.
        float limit = (nearest - 0.05f) / 1.01f;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (!(depth_[std::size_t(r) * cols_ + c] < limit)) return false;
        return true;
    }

    // The parts of the picture no box covers, as rectangles of whole cells
    // (clipped to the picture): the sky shows nowhere else. Runs of open
    // cells in a row become one rectangle, and a rectangle grows up through
    // the rows while the run is the same.
    void openRects(std::vector<SkyRect>& out) const {
        out.clear();
        std::vector<SkyRect> growing, next;
        auto clip = [&](SkyRect r) {
            return SkyRect{r.x0, r.y0, std::min(r.x1, int(w_)), std::min(r.y1, int(h_))};
        };
        for (int r = 0; r < rows_; ++r) {
            next.clear();
            for (int c = 0; c < cols_;) {
                if (depth_[std::size_t(r) * cols_ + c] < kOpen) {
                    ++c;
                    continue;
                }
                int start = c;
                while (c < cols_ && !(depth_[std::size_t(r) * cols_ + c] < kOpen)) ++c;
                SkyRect run{start * kCell, r * kCell, c * kCell, (r + 1) * kCell};
                for (SkyRect& g : growing)
                    if (g.x0 == run.x0 && g.x1 == run.x1) {
                        run.y0 = g.y0;
                        g.x1 = g.x0;  // taken
                        break;
                    }
                next.push_back(run);
            }
            for (const SkyRect& g : growing)
                if (g.x1 > g.x0) out.push_back(clip(g));
            std::swap(growing, next);
        }
        for (const SkyRect& g : growing) out.push_back(clip(g));
    }

    static constexpr int kBands = 4;

    // The span of each band of rows where a shadow on the shadow plane may
    // show, as a rectangle of whole cells (empty where it shows nowhere):
    // the cells the boxes do not cover clearly in front of the plane. A cell
    // counts as covered when what covers it is nearer than the nearest point
    // of the plane seen anywhere within two pixels round the cell, with the
    // margin that hides() keeps: the shadow pass's polygon offset moves a
    // shadow's depth by no more than its change over one pixel and a few
    // steps. False when the plane cannot be placed on the screen so (the
    // shadows are then drawn whole).
    bool planeBands(float planeHeight, Vec3 eye, SkyRect out[kBands]) {
        if (!any_ || !(eye.y > planeHeight + near_)) return false;
        // 1 / w over the plane is linear across the screen: its plane
        // through three points of the ground in front of the eye.
        Vec3 fw{vp_.m[3], 0, vp_.m[11]};  // the way the view depth grows, flattened
        if (!(fw.length() > 1e-4f)) fw = {0, 0, 1};
        fw = fw.normalized();
        Vec3 side{fw.z, 0, -fw.x};
        float reach = std::max(10.0f, (eye.y - planeHeight) * 4);
        Vec3 base{eye.x, planeHeight, eye.z};
        Projected p[3];
        if (!project(base + fw * reach, p[0]) || !project(base + fw * (reach * 2) + side * reach, p[1]) ||
            !project(base + fw * (reach * 2) - side * reach, p[2]))
            return false;
        float ax = p[1].x - p[0].x, ay = p[1].y - p[0].y, bx = p[2].x - p[0].x, by = p[2].y - p[0].y;
        float det = ax * by - ay * bx;
        if (!(std::fabs(det) > 1e-3f)) return false;
        float aq = 1 / p[1].w - 1 / p[0].w, bq = 1 / p[2].w - 1 / p[0].w;
        float qx = (aq * by - bq * ay) / det, qy = (bq * ax - aq * bx) / det, q0 = 1 / p[0].w - qx * p[0].x - qy * p[0].y;
        // The greatest 1 / w over a cell and two pixels round it lies at one
        // of the corners, the same one in every cell.
        float cornerX = qx > 0 ? kCell + 2.0f : -2.0f, cornerY = qy > 0 ? kCell + 2.0f : -2.0f;
        int rowsPerBand = (rows_ + kBands - 1) / kBands;
        for (int b = 0; b < kBands; ++b) {
            int r0 = b * rowsPerBand, r1 = std::min(rows_, r0 + rowsPerBand);
            int c0 = cols_, c1 = -1;
            for (int r = r0; r < r1; ++r) {
                const float* row = &depth_[std::size_t(r) * cols_];
                float qRow = q0 + qx * cornerX + qy * (float(r * kCell) + cornerY), qStep = qx * kCell;
                for (int c = 0; c < cols_; ++c) {
                    float d = row[c];
                    if (!(d < kOpen)) {
                        c0 = std::min(c0, c), c1 = std::max(c1, c);
                        continue;
                    }
                    if (c >= c0 && c <= c1) continue;  // inside the span already
                    float q = qRow + qStep * float(c);
                    // Beyond the horizon the plane does not show.
                    if (q > 0 && !(d < (1 / q - 0.05f) / 1.01f)) c0 = std::min(c0, c), c1 = std::max(c1, c);
                }
            }
            out[b] = c1 < c0 ? SkyRect{}
                             : SkyRect{c0 * kCell, r0 * kCell, std::min((c1 + 1) * kCell, int(w_)),
                                       std::min(r1 * kCell, int(h_))};
        }
        return true;
    }

    // The bands (bit b for band b) whose rectangle the hull of `points`
    // reaches into, with two pixels to spare; every band when a point
    // cannot be put on the screen.
    unsigned bandsOf(const Vec3* points, int n, const SkyRect rects[kBands]) const {
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (int i = 0; i < n; ++i) {
            Projected p;
            if (!project(points[i], p)) return (1u << kBands) - 1;
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        x0 -= 2, y0 -= 2, x1 += 2, y1 += 2;
        unsigned bands = 0;
        for (int b = 0; b < kBands; ++b) {
            const SkyRect& r = rects[b];
            if (r.x1 > r.x0 && x1 >= float(r.x0) && x0 <= float(r.x1) && y1 >= float(r.y0) && y0 <= float(r.y1))
                bands |= 1u << b;
        }
        return bands;
    }

private:
    static constexpr float kOpen = 1e30f;
    struct Projected {
        float x, y, w;
    };

    bool project(Vec3 p, Projected& out) const {
        const float* m = vp_.m;
        float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        if (!(w > near_ * 0.5f)) return false;
        float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        float half = 0.5f / w;
        out = {(x * half + 0.5f) * w_, (y * half + 0.5f) * h_, w};
        return true;
    }

    void addFace(const Vec3 quad[4]) {
        // The part of the face in front of the near plane, as GL draws it:
        // clipped in clip space, where the cut is linear.
        float in[4][4], cut[8][4];
        for (int i = 0; i < 4; ++i) mul4(vp_, quad[i], in[i]);
        const float limit = near_ * 1.01f;
        int n = 0;
        for (int i = 0; i < 4; ++i) {
            const float *a = in[i], *b = in[(i + 1) % 4];
            bool aIn = a[3] >= limit, bIn = b[3] >= limit;
            if (aIn) std::copy(a, a + 4, cut[n++]);
            if (aIn != bIn) {
                float t = (limit - a[3]) / (b[3] - a[3]);
                for (int k = 0; k < 4; ++k) cut[n][k] = a[k] + (b[k] - a[k]) * t;
                ++n;
            }
        }
        if (n < 3) return;
        Projected p[8];
        for (int i = 0; i < n; ++i)
            p[i] = {(cut[i][0] / cut[i][3] * 0.5f + 0.5f) * w_, (cut[i][1] / cut[i][3] * 0.5f + 0.5f) * h_, cut[i][3]};
        // 1 / w is linear across the screen over a flat face: its plane
        // through three corners (the widest apart) gives the face's depth
        // anywhere in a cell.
        float det = 0, area = 0;
        int j = 1, k = 2;
        for (int u = 1; u + 1 < n; ++u) {
            float d = (p[u].x - p[0].x) * (p[u + 1].y - p[0].y) - (p[u].y - p[0].y) * (p[u + 1].x - p[0].x);
            area += d;
            if (std::fabs(d) > std::fabs(det)) det = d, j = u, k = u + 1;
        }
        if (std::fabs(det) < 1e-3f) return;  // seen edge on
        float ax = p[j].x - p[0].x, ay = p[j].y - p[0].y, bx = p[k].x - p[0].x, by = p[k].y - p[0].y;
        float aq = 1 / p[j].w - 1 / p[0].w, bq = 1 / p[k].w - 1 / p[0].w;
        float qx = (aq * by - bq * ay) / det, qy = (bq * ax - aq * bx) / det, q0 = 1 / p[0].w - qx * p[0].x - qy * p[0].y;
        float turn = area > 0 ? 1.0f : -1.0f;
        float ex[8], ey[8], ek[8];  // inside where ex * x + ey * y + ek >= 0
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (int i = 0; i < n; ++i) {
            const Projected &a = p[i], &b = p[(i + 1) % n];
            ex[i] = -(b.y - a.y) * turn;
            ey[i] = (b.x - a.x) * turn;
            ek[i] = -(ex[i] * a.x + ey[i] * a.y);
            x0 = std::min(x0, a.x), x1 = std::max(x1, a.x), y0 = std::min(y0, a.y), y1 = std::max(y1, a.y);
        }
        // Cells wholly inside the face's outline, row by row: each edge keeps
        // the cells whose four corners lie on its inner side.
        int r0 = std::max(0, int(std::ceil(y0 / kCell))), r1 = std::min(rows_, int(std::floor(y1 / kCell))) - 1;
        int cLow = std::max(0, int(std::ceil(x0 / kCell))), cHigh = std::min(cols_, int(std::floor(x1 / kCell))) - 1;
        for (int r = r0; r <= r1; ++r) {
            float ya = float(r * kCell), yb = ya + kCell;
            float left = float(cLow) * kCell, right = float(cHigh + 1) * kCell;  // cell edges in pixels
            for (int e = 0; e < n; ++e) {
                float rest = std::min(ey[e] * ya, ey[e] * yb) + ek[e];
                if (ex[e] > 0) left = std::max(left, -rest / ex[e]);
                else if (ex[e] < 0) right = std::min(right, -rest / ex[e]);
                else if (rest < 0) right = left - 1;
            }
            int c0 = std::max(cLow, int(std::ceil(left / kCell))), c1 = std::min(cHigh, int(std::floor(right / kCell)) - 1);
            // The farthest point of the face in a cell: the least 1 / w, at
            // one of its corners.
            float qRow = q0 + qx * (qx < 0 ? kCell : 0) + qy * (qy < 0 ? yb : ya), qStep = qx * kCell;
            float* row = &depth_[std::size_t(r) * cols_];
            for (int c = c0; c <= c1; ++c) {
                float q = qRow + qStep * float(c);
                // Nearer than what the cell has, and short of the far plane.
                if (q * row[c] > 1 && q * far_ > 1) row[c] = 1 / q, any_ = true;
            }
        }
    }

    Mat4 vp_;
    float near_ = 0.3f, far_ = 1000, w_ = 1, h_ = 1;
    int cols_ = 0, rows_ = 0;
    std::vector<float> depth_;
    bool any_ = false;
};

bool isRound(MeshKind k) { return k == MeshKind::Sphere || k == MeshKind::Capsule || k == MeshKind::Cylinder || k == MeshKind::Disc; }

// Opaque boxes at least this many pixels in radius hide what lies behind them.
constexpr float kOccluderFromPixels = 24;
// Ground slabs at least this many pixels in radius are cut round what covers them.
constexpr float kCutFromPixels = 64;

// A mesh or a shadow that is in view, kept until the boxes that might hide it
// are known.
struct CullCandidate {
    MeshBatches* batches;
    int slot;
    MeshInstance inst;
    Vec3 centre;
    Vec3 half[3];  // the mesh's bounding box, as half-axes from its centre
    bool shadow;
    int slab = -1;  // an opaque ground slab lined up with the world axes: its entry in the slab list
    bool split = false;  // a slab lined up with the axes, big on screen: its lengths behind boxes may be left out
    bool faces = false;  // an opaque box big on screen, not mirrored: its hidden faces may be left out
};

namespace {

struct Gather {
    SceneFrame& frame;
    Frustum frustum;
    std::unordered_set<std::string>& reported;
    float pixelsPerUnit;  // screen pixels per world unit at distance 1
    std::vector<CullCandidate>& candidates;
    std::vector<std::array<Vec3, 4>>& occluders;  // centre, then half-axes
    std::vector<std::array<float, 6>>& slabs;     // opaque slabs lined up with the axes, in view or not
    std::vector<float>& cutXs;
    std::vector<float>& cutZs;
    std::vector<unsigned char>& cutCells;
    std::vector<std::array<float, 4>> cutters{};  // x0, x1, z0, z1

    void visit(GameObject& o, const WorldXf* parent) {
        if (!o.activeInHierarchy()) return;
        WorldXf xf = compose(parent, o.transform());
        for (const auto& c : o.components())
            if (auto* mr = dynamic_cast<MeshRenderer*>(c.get()); mr && mr->enabled()) emit(o, *mr, xf);
        for (GameObject* child : o.children()) visit(*child, &xf);
    }

    MeshKind kindOf(GameObject& o, const MeshRenderer& mr) {
        if (auto k = meshKindByName(mr.mesh)) return *k;
        std::string what = o.path() + ": unknown mesh \"" + mr.mesh + "\" (drawn as a box)";
        if (reported.insert(what).second) {
            frame.unknownMeshes.push_back(what);
            o.world().log().warning("MeshRenderer on " + what);
        }
        return MeshKind::Box;
    }

    // The detail with the fewest sides of `detail`'s rings whose outline,
    // drawn at `pixels` per world unit, keeps close enough to the round one.
    static MeshDetail fewerSides(MeshKind kind, MeshDetail detail, const Mat4& model, float pixels) {
        auto within = [&](MeshDetail d) {
            return meshOutlineError(kind, d, column(model, 0), column(model, 1), column(model, 2)) * pixels <=
                   kFewerSidesOutlinePixels;
        };
        // A disc has no rings: its medium details are one mesh.
        if (detail == MeshDetail::Medium && kind != MeshKind::Disc)
            return within(MeshDetail::MediumFour) ? MeshDetail::MediumFour
                   : within(MeshDetail::MediumSix) ? MeshDetail::MediumSix
                                                   : detail;
        if (detail == MeshDetail::Coarse && within(MeshDetail::Tiny)) return MeshDetail::Tiny;
        return detail;
    }

    void emit(GameObject& o, const MeshRenderer& mr, const WorldXf& xf) {
        Color color = mr.color();
        if (color.a <= 0.001f) return;
        MeshKind kind = kindOf(o, mr);
        Vec3 at = xf.position + xf.rotation * cb::scale(xf.scale, mr.offset);
        Mat4 model = Mat4::trs(at, mr.billboard ? frame.cameraRotation : xf.rotation, xf.scale);

        Vec3 h = meshHalfExtents(kind);
        Vec3 cx = column(model, 0) * h.x, cy = column(model, 1) * h.y, cz = column(model, 2) * h.z;
        float radius = std::sqrt(cx.lengthSquared() + cy.lengthSquared() + cz.lengthSquared());

        MeshInstance inst;
        std::memcpy(inst.model, model.m, sizeof inst.model);
        inst.color = color;
        inst.emissive = mr.emissive ? 1.0f : 0.0f;
        float reachY = std::fabs(cx.y) + std::fabs(cy.y) + std::fabs(cz.y);
        float reachX = std::fabs(cx.x) + std::fabs(cy.x) + std::fabs(cz.x);
        float reachZ = std::fabs(cx.z) + std::fabs(cy.z) + std::fabs(cz.z);
        int slabIndex = -1;
        if (kind == MeshKind::Box && color.a >= 0.999f && !mr.billboard && reachY < 0.1f * std::max(reachX, reachZ) &&
            dot(cross(cx, cy), cz) > 0 && alongAnAxis(cx) && alongAnAxis(cy) && alongAnAxis(cz)) {
            slabIndex = int(slabs.size());
            slabs.push_back({at.x - reachX, at.x + reachX, at.y - reachY, at.y + reachY, at.z - reachZ, at.z + reachZ});
        }
        if (frustum.visible(at, radius)) {
            float away = distance(at, frame.eye);
            float pixels = radius * pixelsPerUnit / std::max(away, frame.nearPlane);
            // Solid things go near to far so hidden pixels fail the depth test
            // before shading. Ground-hugging slabs go last, as nearly
            // everything stands on them, and the highest first (markings,
            // pavements, roads, then the ground), since they cover what lies
            // under them.
            bool slab = reachY < 0.1f * std::max(reachX, reachZ);
            inst.order = slab ? 1e7f - (at.y + reachY) * 1e4f + std::min(away, 9999.0f) * 0.01f : away;
            bool blended = color.a < 0.999f;
            // Blended meshes keep one detail so that one batch holds them all
            // in their far-to-near order; flat-faced meshes have only one.
            MeshDetail detail = !isRound(kind)                 ? MeshDetail::Fine
                                : blended                      ? MeshDetail::Medium
                                : pixels >= kFineFromPixels    ? MeshDetail::Fine
                                : pixels >= kCoarseBelowPixels ? MeshDetail::Medium
                                                               : MeshDetail::Coarse;
            if (isRound(kind) && !blended)
                detail = fewerSides(kind, detail, model, pixelsPerUnit / std::max(away, frame.nearPlane));
            // Only slabs big on screen are worth cutting into pieces.
            bool big = slabIndex >= 0 && pixels >= kCutFromPixels;
            // Boxes drawn inside out (mirrored) show their far faces.
            bool bigBox = kind == MeshKind::Box && !blended && pixels >= kOccluderFromPixels && dot(cross(cx, cy), cz) > 0;
            candidates.push_back({blended ? &frame.blended : &frame.solid, meshSlot(kind, detail), inst, at, {cx, cy, cz},
                                  false, big ? slabIndex : -1, big, bigBox});
            if (bigBox && !mr.billboard) occluders.push_back({at, cx, cy, cz});
        }

        bool flat = kind == MeshKind::Plane || kind == MeshKind::Quad || kind == MeshKind::Disc;
        if (!mr.castShadows || mr.billboard || flat || color.a < 0.5f || frame.shadowStrength <= 0 ||
            radius < kSmallestShadowCaster || distance(at, frame.eye) - radius > frame.shadowDistance)
            return;
        float top = at.y + reachY;
        // Whatever lies at or under the shadow plane (the ground, the roads)
        // would only darken itself.
        if (top <= frame.shadowHeight + 0.05f) return;
        Vec3 d = frame.shadowDirection;
        Vec3 foot = at - d * ((at.y - frame.shadowHeight) / d.y);
        float stretch = (top - frame.shadowHeight) * std::sqrt(d.x * d.x + d.z * d.z) / std::fabs(d.y);
        MeshDetail detail = isRound(kind) ? MeshDetail::Coarse : MeshDetail::Fine;
        // A shadow is drawn as the caster seen along the light, laid on the
        // ground: stretched by up to 1 / |d.y| across the light's way.
        if (isRound(kind))
            detail = fewerSides(kind, detail, model, pixelsPerUnit / std::max(distance(foot, frame.eye), frame.nearPlane) / std::fabs(d.y));
        if (frustum.visible(foot, radius + stretch))
            candidates.push_back({&frame.shadows, meshSlot(kind, detail), inst, at, {cx, cy, cz}, true});
    }

    // Cuts what of a ground slab lies inside the slabs above it (a road
    // over the ground, a marking over a road) out of the slab: the slab is
    // drawn as up to four boxes round the largest rectangle that the slabs
    // above cover, which would only fail the depth test. A point inside an
    // opaque box is hidden from an eye outside it by the box's faces in
    // front. The rectangle keeps a margin from the slab's sides and from the
    // edge of what covers it, and the slabs above must reach above the cut
    // slab's top by a margin, so that the depth of what hides the rectangle
    // is always clearly nearer than the slab's own: deep enough that depth
    // rounding at the distance cannot tie them. The new inner walls of the
    // pieces face only into the hollow left under the slabs above, which is
    // closed to an eye over the slab.
    void cutSlab(std::size_t index) {
        const CullCandidate s = candidates[index];
        const std::array<float, 6>& b = slabs[std::size_t(s.slab)];
        const float sx0 = b[0], sx1 = b[1], sy0 = b[2], top = b[3], sz0 = b[4], sz1 = b[5];
        Vec3 eye = frame.eye;
        // The eye is at least this far from any point in front of the near
        // plane inside the view.
        float ty = std::tan(frame.fieldOfView * kDeg2Rad * 0.5f), tx = ty * float(frame.width) / float(frame.height);
        float corner = std::sqrt(1 + tx * tx + ty * ty);
        float nearReach = frame.nearPlane * corner * 1.01f + 0.01f;
        if (eye.y <= top + nearReach) return;
        float reach = 0;
        for (int i = 0; i < 8; ++i) {
            Vec3 p{(i & 1) ? sx1 : sx0, (i & 2) ? top : sy0, (i & 4) ? sz1 : sz0};
            reach = std::max(reach, distance(p, eye));
        }
        // World distance along a view ray worth 16 steps of a 24-bit depth
        // buffer, per metre squared of distance (rays off the view's axis
        // gain depth more slowly).
        float perStep = 16 * corner / (frame.nearPlane * float(1 << 24));
        float margin = perStep * reach * reach + 1e-3f;
        float rise = perStep * (eye.y - top) * reach + 1e-4f;  // needed above the slab's top
        float x0 = 1e30f, x1 = -1e30f, z0 = 1e30f, z1 = -1e30f;
        cutXs.clear();
        cutZs.clear();
        std::size_t first = cutters.size();
        for (std::size_t k = 0; k < slabs.size(); ++k) {
            const std::array<float, 6>& c = slabs[k];
            if (int(k) == s.slab || !(c[2] <= top && c[3] - top >= rise)) continue;
            float cx0 = std::max(c[0], sx0), cx1 = std::min(c[1], sx1), cz0 = std::max(c[4], sz0), cz1 = std::min(c[5], sz1);
            if (!(cx0 < cx1 && cz0 < cz1)) continue;
            if (eye.x > c[0] - nearReach && eye.x < c[1] + nearReach && eye.y > c[2] - nearReach &&
                eye.y < c[3] + nearReach && eye.z > c[4] - nearReach && eye.z < c[5] + nearReach)
                continue;
            cutters.push_back({cx0, cx1, cz0, cz1});
            x0 = std::min(x0, cx0), x1 = std::max(x1, cx1), z0 = std::min(z0, cz0), z1 = std::max(z1, cz1);
        }
        auto done = [&] { cutters.resize(first); };
        std::size_t count = cutters.size() - first;
        constexpr std::size_t kMostCutters = 512;
        if (count == 0 || count > kMostCutters || x1 - x0 <= 2 * margin || z1 - z0 <= 2 * margin) return done();
        // Whether the covering slabs leave no hole in their bounding
        // rectangle: on the grid of their edges, every cell is under one.
        for (std::size_t k = first; k < cutters.size(); ++k) {
            const auto& c = cutters[k];
            cutXs.insert(cutXs.end(), {c[0], c[1]});
            cutZs.insert(cutZs.end(), {c[2], c[3]});
        }
        std::sort(cutXs.begin(), cutXs.end());
        cutXs.erase(std::unique(cutXs.begin(), cutXs.end()), cutXs.end());
        std::sort(cutZs.begin(), cutZs.end());
        cutZs.erase(std::unique(cutZs.begin(), cutZs.end()), cutZs.end());
        std::size_t cols = cutXs.size() - 1, rows = cutZs.size() - 1;
        cutCells.assign(cols * rows, 0);
        auto at = [](const std::vector<float>& v, float x) {
            return std::size_t(std::lower_bound(v.begin(), v.end(), x) - v.begin());
        };
        for (std::size_t k = first; k < cutters.size(); ++k) {
            const auto& c = cutters[k];
            std::size_t i0 = at(cutXs, c[0]), i1 = at(cutXs, c[1]), j0 = at(cutZs, c[2]), j1 = at(cutZs, c[3]);
            for (std::size_t j = j0; j < j1; ++j) std::fill(&cutCells[j * cols + i0], &cutCells[j * cols + i1], 1);
        }
        if (std::find(cutCells.begin(), cutCells.end(), 0) != cutCells.end()) return done();
        done();
        float rx0 = x0 + margin, rx1 = x1 - margin, rz0 = z0 + margin, rz1 = z1 - margin;
        rx0 = std::max(rx0, sx0 + margin), rx1 = std::min(rx1, sx1 - margin);
        rz0 = std::max(rz0, sz0 + margin), rz1 = std::min(rz1, sz1 - margin);
        // Not worth four meshes for one unless it leaves out a good part.
        if (!(rx0 < rx1 && rz0 < rz1) || (rx1 - rx0) * (rz1 - rz0) < 0.25f * (sx1 - sx0) * (sz1 - sz0)) return;
        // Side pieces overlap the strips a little, so no pixel falls between
        // two pieces' edges; the overlap is drawn twice alike.
        float overlap = std::min(1e-3f, margin * 0.5f);
        const float pieces[4][4] = {{sx0, sx1, sz0, rz0},
                                    {sx0, sx1, rz1, sz1},
                                    {sx0, rx0, rz0 - overlap, rz1 + overlap},
                                    {rx1, sx1, rz0 - overlap, rz1 + overlap}};
        ++frame.slabsCut;
        bool firstPiece = true;
        for (const auto& q : pieces) {
            Vec3 size{q[1] - q[0], top - sy0, q[3] - q[2]};
            Vec3 centre{(q[0] + q[1]) * 0.5f, (sy0 + top) * 0.5f, (q[2] + q[3]) * 0.5f};
            Vec3 half[3] = {{size.x * 0.5f, 0, 0}, {0, size.y * 0.5f, 0}, {0, 0, size.z * 0.5f}};
            if (!frustum.visible(centre, (size * 0.5f).length())) continue;
            CullCandidate piece = s;
            Mat4 model = Mat4::trs(centre, Quat{}, size);
            std::memcpy(piece.inst.model, model.m, sizeof piece.inst.model);
            piece.centre = centre;
            std::copy(half, half + 3, piece.half);
            piece.slab = -1;
            piece.split = true;
            if (firstPiece) candidates[index] = piece, firstPiece = false;
            else candidates.push_back(piece);
        }
        if (firstPiece) candidates[index].batches = nullptr;  // nothing of it left in view
    }

    // Leaves out the lengths of a long slab (a road across the view) that
    // the boxes in front hide whole: the slab is tried in short lengths
    // against the cover map, and each run of lengths left in is drawn as one
    // box. A run's new end lies in a hidden length, so it is hidden too.
    // Only the long axis of the slab's matrix changes, so its long sides are
    // drawn exactly where the whole slab's were.
    void splitSlab(std::size_t index, const CoverMap& cover) {
        const CullCandidate s = candidates[index];
        candidates[index].split = false;
        int along = -1;
        float length = 0, width = 0;
        for (int a = 0; a < 3; ++a) {
            float l = s.half[a].length();
            if (std::fabs(s.half[a].y) > 0.5f * l) continue;  // the thickness
            if (l > length) width = std::max(width, length), length = l, along = a;
            else width = std::max(width, l);
        }
        if (along < 0 || length < 4 * width) return;
        constexpr int kMostLengths = 32;
        int n = int(std::min(float(kMostLengths), length / std::max(width, 1e-3f)));
        bool kept[kMostLengths];
        int keptCount = 0;
        Vec3 step = s.half[along] * (2.0f / float(n));
        int o1 = (along + 1) % 3, o2 = (along + 2) % 3;
        for (int i = 0; i < n; ++i) {
            Vec3 from = s.centre - s.half[along] + step * float(i);
            Vec3 points[8];
            for (int k = 0; k < 8; ++k)
                points[k] = from + step * ((k & 1) ? 1.0f : 0.0f) + s.half[o1] * ((k & 2) ? 1.0f : -1.0f) +
                            s.half[o2] * ((k & 4) ? 1.0f : -1.0f);
            kept[i] = !cover.hides(points, 8);
            keptCount += kept[i];
        }
        if (keptCount == n || keptCount == 0) return;
        ++frame.slabsCut;
        bool firstRun = true;
        for (int i0 = 0; i0 < n;) {
            if (!kept[i0]) {
                ++i0;
                continue;
            }
            int i1 = i0;
            while (i1 < n && kept[i1]) ++i1;
            CullCandidate run = s;
            run.split = false;
            float share = float(i1 - i0) / float(n), shift = float(i0 + i1) / float(n) - 1;
            for (int r = 0; r < 3; ++r) run.inst.model[along * 4 + r] *= share;
            Vec3 centre = s.centre + s.half[along] * shift;
            run.inst.model[12] = centre.x, run.inst.model[13] = centre.y, run.inst.model[14] = centre.z;
            run.centre = centre;
            run.half[along] = s.half[along] * share;
            if (firstRun) candidates[index] = run, firstRun = false;
            else candidates.push_back(run);
            i0 = i1;
        }
    }

    // The faces of a box turned to the eye that the boxes in front hide
    // whole, as bits by the box mesh's face order (boxFaceMask). Faces
    // turned away are left to the renderer's culling.
    unsigned hiddenFacesOf(const CullCandidate& c, const CoverMap& cover) {
        unsigned mask = 0;
        for (int a = 0; a < 3; ++a)
            for (int s = 0; s < 2; ++s) {
                Vec3 n = c.half[a] * (s ? -1.0f : 1.0f);
                Vec3 mid = c.centre + n;
                if (dot(n, frame.eye - mid) <= 0) continue;
                Vec3 u = c.half[(a + 1) % 3], v = c.half[(a + 2) % 3];
                Vec3 quad[4] = {mid + u + v, mid + u - v, mid - u - v, mid - u + v};
                if (cover.hides(quad, 4)) mask |= boxFaceMask(a, s != 0), ++frame.hiddenFaces;
            }
        return mask;
    }

    // Keeps each candidate the boxes in front of it do not hide.
    void settle(CoverMap& cover, bool leaveOutHidden) {
        cover.reset(frame);
        if (leaveOutHidden)
            for (const auto& b : occluders) cover.addBox(b[0], &b[1], frame.eye);
        if (leaveOutHidden)
            for (std::size_t i = 0, n = candidates.size(); i < n; ++i)
                if (candidates[i].slab >= 0) cutSlab(i);
        if (leaveOutHidden)
            for (std::size_t i = 0, n = candidates.size(); i < n; ++i)
                if (candidates[i].split && candidates[i].batches) splitSlab(i, cover);
        // Shadows are drawn by bands only where the boxes in front leave
        // the shadow plane in sight.
        SkyRect rects[CoverMap::kBands];
        bool banded = leaveOutHidden && frame.shadowStrength > 0 &&
                      cover.planeBands(frame.shadowHeight, frame.eye, rects);
        if (banded) {
            frame.shadowBands.resize(CoverMap::kBands);
            for (int b = 0; b < CoverMap::kBands; ++b) {
                frame.shadowBands[std::size_t(b)].rect = rects[b];
                frame.shadowBands[std::size_t(b)].shadows.clear();
            }
        }
        for (CullCandidate& c : candidates) {
            if (!c.batches) continue;
            Vec3 points[16];
            int n = 0;
            for (int i = 0; i < 8; ++i) {
                Vec3 p = c.centre + c.half[0] * ((i & 1) ? 1.0f : -1.0f) + c.half[1] * ((i & 2) ? 1.0f : -1.0f) +
                         c.half[2] * ((i & 4) ? 1.0f : -1.0f);
                if (!c.shadow) {
                    points[n++] = p;
                    continue;
                }
                // The shadow pass moves each point above the shadow plane
                // along the light onto it and each point under it straight
                // up: the flattened mesh lies within these points' hull.
                Vec3 d = frame.shadowDirection;
                points[n++] = {p.x, frame.shadowHeight, p.z};
                if (p.y > frame.shadowHeight) {
                    Vec3 q = p - d * ((p.y - frame.shadowHeight) / d.y);
                    points[n++] = {q.x, frame.shadowHeight, q.z};
                }
            }
            if (cover.hides(points, n)) {
                ++(c.shadow ? frame.hiddenShadows : frame.hidden);
                continue;
            }
            if (c.faces && leaveOutHidden) c.inst.facesLeftOut = float(hiddenFacesOf(c, cover));
            c.batches->byMesh[c.slot].push_back(c.inst);
            if (c.shadow && banded)
                for (unsigned bands = cover.bandsOf(points, n, rects); bands; bands &= bands - 1)
                    frame.shadowBands[std::size_t(std::countr_zero(bands))].shadows.byMesh[c.slot].push_back(c.inst);
        }
        if (!banded) frame.shadowBands.clear();
        cover.openRects(frame.sky);
    }
};

void sortByOrder(std::vector<MeshInstance>& list, bool descending) {
    std::sort(list.begin(), list.end(), [descending](const MeshInstance& a, const MeshInstance& b) {
        return descending ? a.order > b.order : a.order < b.order;
    });
}

}  // namespace

SceneFrameBuilder::SceneFrameBuilder() : cover_(std::make_unique<CoverMap>()) {}
SceneFrameBuilder::~SceneFrameBuilder() = default;
SceneFrameBuilder::SceneFrameBuilder(SceneFrameBuilder&&) noexcept = default;
SceneFrameBuilder& SceneFrameBuilder::operator=(SceneFrameBuilder&&) noexcept = default;

void SceneFrameBuilder::build(World& world, int width, int height, SceneFrame& out) {
    out.width = std::max(1, width);
    out.height = std::max(1, height);
    out.solid.clear();
    out.blended.clear();
    out.shadows.clear();
    out.shadowBands.clear();
    out.unknownMeshes.clear();

    Camera* cam = pickCamera(world);
    out.hasCamera = cam != nullptr;
    if (cam) {
        out.eye = cam->transform().position();
        out.cameraRotation = cam->transform().rotation();
        out.fieldOfView = std::clamp(cam->fieldOfView, 0.5f, 179.0f);
        out.nearPlane = std::max(cam->nearPlane, 0.001f);
        out.farPlane = std::max(cam->farPlane, out.nearPlane * 2);
    } else {
        out.eye = {0, 1.7f, -10};
        out.cameraRotation = {};
        out.fieldOfView = 60;
        out.nearPlane = 0.3f;
        out.farPlane = 1000;
    }
    // The world is left-handed (x right, y up, z forward); GL looks down -z.
    out.view = Mat4::trs(out.eye, out.cameraRotation, {1, 1, -1}).inverseAffine();
    out.projection = Mat4::perspective(out.fieldOfView, float(out.width) / float(out.height), out.nearPlane, out.farPlane);
    out.viewProjection = out.projection * out.view;

    if (Sky* sky = RenderSettings::of(world).sky()) {
        out.skyTop = sky->top;
        out.skyHorizon = sky->horizon;
        out.skyBottom = sky->bottom;
        out.fogDistance = std::max(0.0f, sky->fogDistance);
    } else {
        out.fogDistance = 0;
    }

    Light* light = nullptr;
    for (Component* c : world.componentsOfType<Light>())
        if (auto* l = static_cast<Light*>(c); l->enabled()) {
            light = l;
            break;
        }
    if (light) {
        Vec3 f = light->transform().forward().normalized();
        out.lightDirection = f.lengthSquared() > 0 ? f : Vec3{0, -1, 0};
        float i = std::max(0.0f, light->intensity);
        out.lightColor = {light->color.r * i, light->color.g * i, light->color.b * i, 1};
        out.ambient = std::clamp(light->ambient, 0.0f, 1.0f);
        out.shadowHeight = light->shadowHeight;
        out.shadowStrength = std::clamp(light->shadowStrength, 0.0f, 1.0f);
        out.shadowDistance = std::max(0.0f, light->shadowDistance);
    } else {
        out.lightDirection = Vec3{0.3f, -0.85f, 0.45f}.normalized();
        out.lightColor = {1, 1, 1, 1};
        out.ambient = 0.4f;
        out.shadowHeight = 0.05f;
        out.shadowStrength = 0;  // no light, no shadows
    }
    // A low sun would stretch shadows across the whole city.
    Vec3 d = out.lightDirection;
    out.shadowDirection = Vec3{d.x, std::min(d.y, -0.35f), d.z}.normalized();

    float ppu = out.height * 0.5f / std::tan(out.fieldOfView * kDeg2Rad * 0.5f);
    candidates_.clear();
    occluders_.clear();
    out.hidden = out.hiddenShadows = out.slabsCut = out.hiddenFaces = 0;
    slabs_.clear();
    Gather g{out, frustumOf(out.viewProjection), reported_, ppu, candidates_, occluders_, slabs_, cutXs_, cutZs_, cutCells_};
    for (GameObject* root : world.roots()) g.visit(*root, nullptr);
    g.settle(*cover_, leaveOutHidden_);
    for (auto& list : out.solid.byMesh) sortByOrder(list, false);
    for (auto& list : out.blended.byMesh) sortByOrder(list, true);
}

ScreenPoint worldToScreen(const SceneFrame& frame, Vec3 world) {
    float clip[4];
    mul4(frame.viewProjection, world, clip);
    ScreenPoint p;
    p.behind = clip[3] <= 1e-6f;
    float w = p.behind ? 1e-6f : clip[3];
    float nx = clip[0] / w, ny = clip[1] / w, nz = clip[2] / w;
    p.x = (nx * 0.5f + 0.5f) * frame.width;
    p.y = (1 - (ny * 0.5f + 0.5f)) * frame.height;
    p.z = nz * 0.5f + 0.5f;
    return p;
}

}  // namespace cb
