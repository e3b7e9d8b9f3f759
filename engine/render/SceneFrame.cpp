#include "engine/render/SceneFrame.h"

#include <algorithm>
#include <cstring>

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
// Parts this small (hands, shoes) add triangles to the shadow pass but
// nothing a player would see in a shadow.
constexpr float kSmallestShadowCaster = 0.12f;

bool isRound(MeshKind k) { return k == MeshKind::Sphere || k == MeshKind::Capsule || k == MeshKind::Cylinder || k == MeshKind::Disc; }

struct Gather {
    SceneFrame& frame;
    Frustum frustum;
    std::unordered_set<std::string>& reported;
    float pixelsPerUnit;  // screen pixels per world unit at distance 1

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
        if (frustum.visible(at, radius)) {
            float away = distance(at, frame.eye);
            float pixels = radius * pixelsPerUnit / std::max(away, frame.nearPlane);
            // Solid things go near to far so hidden pixels fail the depth test
            // before shading. Ground-hugging slabs go last, as nearly
            // everything stands on them, and the highest first (markings,
            // pavements, roads, then the ground), since they cover what lies
            // under them.
            float reachXZ = std::max(std::fabs(cx.x) + std::fabs(cy.x) + std::fabs(cz.x),
                                     std::fabs(cx.z) + std::fabs(cy.z) + std::fabs(cz.z));
            bool slab = reachY < 0.1f * reachXZ;
            inst.order = slab ? 1e7f - (at.y + reachY) * 1e4f + std::min(away, 9999.0f) * 0.01f : away;
            bool blended = color.a < 0.999f;
            // Blended meshes keep one detail so that one batch holds them all
            // in their far-to-near order; flat-faced meshes have only one.
            MeshDetail detail = !isRound(kind)                 ? MeshDetail::Fine
                                : blended                      ? MeshDetail::Medium
                                : pixels >= kFineFromPixels    ? MeshDetail::Fine
                                : pixels >= kCoarseBelowPixels ? MeshDetail::Medium
                                                               : MeshDetail::Coarse;
            (blended ? frame.blended : frame.solid).byMesh[meshSlot(kind, detail)].push_back(inst);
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
        if (frustum.visible(foot, radius + stretch)) frame.shadows.byMesh[meshSlot(kind, detail)].push_back(inst);
    }
};

void sortByOrder(std::vector<MeshInstance>& list, bool descending) {
    std::sort(list.begin(), list.end(), [descending](const MeshInstance& a, const MeshInstance& b) {
        return descending ? a.order > b.order : a.order < b.order;
    });
}

void mul4(const Mat4& m, Vec3 p, float out[4]) {
    for (int r = 0; r < 4; ++r) out[r] = m.m[r] * p.x + m.m[4 + r] * p.y + m.m[8 + r] * p.z + m.m[12 + r];
}

}  // namespace

void SceneFrameBuilder::build(World& world, int width, int height, SceneFrame& out) {
    out.width = std::max(1, width);
    out.height = std::max(1, height);
    out.solid.clear();
    out.blended.clear();
    out.shadows.clear();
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
    for (Light* l : world.findObjectsOfType<Light>())
        if (l->enabled()) {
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
    Gather g{out, frustumOf(out.viewProjection), reported_, ppu};
    for (GameObject* root : world.roots()) g.visit(*root, nullptr);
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
