// NavSystem's public face and the mesh behind it: the system's lifetime
// across scene loads, the bake from the scene's static geometry, and the
// queries on the mesh (nearest point, path).
#include "engine/nav/NavSystem.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/nav/NavInternal.h"
#include "engine/nav/NavMeshCache.h"
#include "engine/nav/NavSystemImpl.h"

namespace cb {

using namespace nav_detail;

void NavQueryDeleter::operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
void NavCrowdDeleter::operator()(dtCrowd* c) const { dtFreeCrowd(c); }
void NavFilterDeleter::operator()(dtQueryFilter* f) const { delete f; }

namespace {
constexpr int kQueryNodes = 4096;
}  // namespace

// --- NavSystem ---------------------------------------------------------------

NavSystem::NavSystem(World& world) : world_(world), impl_(std::make_unique<Impl>(world, *this)) {}
NavSystem::~NavSystem() { impl_->forgetAgents(); }

void NavSystem::update(double dt) { impl_->update(static_cast<float>(dt)); }

void NavSystem::sceneUnloaded() { impl_->unload(); }

void NavSystem::sceneBuilt() { impl_->bakeScene(); }
void NavSystem::setBakedMeshFolder(std::string dir) { impl_->bakedFolder = std::move(dir); }
NavBakeSource NavSystem::lastSource() const { return impl_->source; }

bool NavSystem::bake() { return impl_->bake(impl_->collectBoxes()); }
bool NavSystem::bake(const std::vector<StaticBox>& boxes) { return impl_->bake(boxes); }
const NavBakeStats& NavSystem::lastBake() const { return impl_->stats; }
bool NavSystem::hasMesh() const { return impl_->mesh != nullptr; }
std::size_t NavSystem::agentCount() const { return impl_->agents.size(); }

void NavSystem::setFocus(Vec3 point, float within) {
    if (!finite(point) || !(within >= 0)) return clearFocus();
    impl_->hasFocus = true;
    impl_->focus = point;
    impl_->focusWithin = within;
}
void NavSystem::clearFocus() { impl_->hasFocus = false; }

bool NavSystem::nearestPoint(Vec3 p, Vec3& onMesh) const {
    std::uint32_t ref = 0;
    return impl_->snap(p, ref, onMesh);
}

bool NavSystem::findPath(Vec3 from, Vec3 to, std::vector<Vec3>& corners) const {
    return impl_->findPath(from, to, corners);
}

// --- the mesh ----------------------------------------------------------------

NavSystem::Impl::Impl(World& w, NavSystem& o) : world(w), owner(o), filter(new dtQueryFilter) {}

void NavSystem::Impl::forgetAgents() {
    // Agents outliving the system (the world's teardown destroys objects
    // first, but be safe) must not point at it.
    for (NavMeshAgent* a : agents) {
        a->registered_ = false;
        a->nav_ = nullptr;
        a->crowdIndex_ = -1;
    }
    agents.clear();
}

void NavSystem::Impl::unload() {
    hasFocus = false;
    snappedTargets.clear();
    slidEnds.clear();
    crowd.reset();
    loop.reset();
    portals.reset();
    query.reset();
    mesh.reset();
    capacity = 0;
    slots.clear();
    stats = {};
    source = NavBakeSource::None;
    bakeAttempted = false;
    warnedNoMesh = false;
    // Agents kept across the load wait for the next mesh.
    for (NavMeshAgent* a : agents) {
        a->crowdIndex_ = -1;
        a->held_ = false;
        if (a->hasDestination_) a->targetDirty_ = true;
    }
}

std::vector<StaticBox> NavSystem::Impl::collectBoxes() const {
    std::vector<StaticBox> boxes;
    // Objects of a scene being loaded are still dormant: what counts is that
    // they and all their parents are set active.
    std::function<void(const GameObject&)> visit = [&](const GameObject& o) {
        if (!o.activeSelf() || o.isDestroyed()) return;
        for (const auto& c : o.components()) {
            if (!c->enabled()) continue;
            if (const auto* g = dynamic_cast<const StaticGeometryProvider*>(c.get()))
                world.guarded(c.get(), "collectStaticBoxes", [&] { g->collectStaticBoxes(boxes); });
        }
        for (const GameObject* child : o.children()) visit(*child);
    };
    for (const GameObject* r : world.roots()) visit(*r);
    return boxes;
}

bool NavSystem::Impl::bake(const std::vector<StaticBox>& boxes) {
    NavBakeResult result = bakeNavMesh(boxes, owner.settings_);
    if (!result.error.empty()) world.log().error("navigation mesh: " + result.error);
    source = result.mesh ? NavBakeSource::Baked : NavBakeSource::None;
    return install(std::move(result));
}

std::string NavSystem::Impl::folder() const {
    if (!bakedFolder.empty()) return bakedFolder;
    return world.contentDir().empty() ? std::string() : world.contentDir() + "/nav";
}

bool NavSystem::Impl::bakeScene() {
    sceneBoxes = collectBoxes();
    const std::string dir = folder();
    if (sceneBoxes.empty() || dir.empty()) return bake(sceneBoxes);
    const std::uint64_t key = navBakeKey(sceneBoxes, owner.settings_);
    const std::string name = "nav/" + navBakeFileName(key);
    NavBakeResult loaded;
    const NavFileRead read = readNavMeshFile(dir + "/" + navBakeFileName(key), key, loaded);
    if (read.state == NavFileState::Loaded && loaded.stats.boxes == static_cast<int>(sceneBoxes.size())) {
        world.log().info("navigation mesh: loaded the baked " + name);
        source = NavBakeSource::File;
        return install(std::move(loaded));
    }
    if (read.state == NavFileState::Missing)
        world.log().info("navigation mesh: no baked " + name + " for this geometry; baked at load (tools/gen_content.py bakes it)");
    else
        world.log().warning("navigation mesh: the baked " + name + " was refused (" +
                            (read.why.empty() ? std::string("it was baked from other boxes") : read.why) +
                            "); baked at load");
    return bake(sceneBoxes);
}

NavBakedFile NavSystem::writeBakedFile(const std::string& dir, bool write) const {
    NavBakedFile out;
    const std::vector<StaticBox>& boxes = impl_->sceneBoxes;
    NavBakeResult fresh = boxes.empty() ? NavBakeResult{} : bakeNavMesh(boxes, settings_);
    if (!fresh.error.empty()) {
        out.message = fresh.error;
        return out;
    }
    if (!fresh.mesh) {
        out.state = NavBakedFile::State::NothingToBake;
        return out;
    }
    const std::uint64_t key = navBakeKey(boxes, settings_);
    out.file = navBakeFileName(key);
    const std::string path = dir + "/" + out.file;
    const std::vector<unsigned char> bytes = encodeNavMesh(fresh, key);
    std::vector<unsigned char> old;
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(path, ec);
    if (exists) {
        std::ifstream in(path, std::ios::binary);
        old.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (exists && old == bytes) {
        out.state = NavBakedFile::State::Current;
        return out;
    }
    if (!write) {
        out.state = exists ? NavBakedFile::State::Stale : NavBakedFile::State::Missing;
        out.message = exists ? "differs from a fresh bake of the same geometry" : "is missing";
        return out;
    }
    std::filesystem::create_directories(dir, ec);
    if (!writeFileAtomically(path, bytes, out.message)) return out;
    out.state = NavBakedFile::State::Written;
    return out;
}

bool NavSystem::Impl::install(NavBakeResult result) {
    bakeAttempted = true;
    warnedNoMesh = false;
    snappedTargets.clear();
    slidEnds.clear();
    crowd.reset();
    loop.reset();
    portals.reset();
    capacity = 0;
    slots.clear();
    query.reset();
    flatMesh = false;
    mesh = std::move(result.mesh);
    stats = result.stats;
    for (NavMeshAgent* a : agents) {
        a->crowdIndex_ = -1;
        a->held_ = false;
    }
    if (!mesh) return false;

    query.reset(dtAllocNavMeshQuery());
    if (!query || dtStatusFailed(query->init(mesh.get(), kQueryNodes))) {
        world.log().error("navigation mesh: the path query could not be set up");
        query.reset();
        mesh.reset();
        stats.hasMesh = false;
        return false;
    }
    surveyFlat();
    float radius = kGridRadius;
    for (NavMeshAgent* a : agents) radius = std::max(radius, tuning(*a).radius);
    rebuildCrowd(std::max(kMinCrowd, nextPow2(static_cast<int>(agents.size()))), radius);
    // Agents that were waiting, or on the previous mesh, in the order they
    // were enabled.
    std::vector<NavMeshAgent*> waiting = agents;
    for (NavMeshAgent* a : waiting) place(*a);
    return true;
}

bool NavSystem::Impl::snap(Vec3 p, std::uint32_t& ref, Vec3& onMesh) const {
    if (!query || !finite(p)) return false;
    auto nearest = [&](Vec3 half, dtPolyRef& r, Vec3& pt) {
        r = 0;
        dtStatus s = query->findNearestPoly(raw(p), raw(half), filter.get(), &r, &pt.x);
        return dtStatusSucceed(s) && r != 0;
    };
    // Ever wider boxes: a point beside the mesh is found cheaply, one on a
    // roof or far outside the map still finds the mesh.
    Vec3 far{std::max(std::fabs(p.x - stats.boundsMin.x), std::fabs(p.x - stats.boundsMax.x)) + 1,
             std::max(std::fabs(p.y - stats.boundsMin.y), std::fabs(p.y - stats.boundsMax.y)) + 1,
             std::max(std::fabs(p.z - stats.boundsMin.z), std::fabs(p.z - stats.boundsMax.z)) + 1};
    const Vec3 boxes[] = {{2, 4, 2}, {8, 16, 8}, {32, 64, 32}, far};
    for (const Vec3& half : boxes) {
        dtPolyRef r;
        Vec3 pt;
        if (!nearest(half, r, pt)) continue;
        // What the box held may not be the nearest of all: look again in a
        // cube that holds every point as close as the one found.
        float d = distance(p, pt) + 0.01f;
        if (d > std::min({half.x, half.y, half.z})) {
            dtPolyRef r2;
            Vec3 pt2;
            if (nearest({d, d, d}, r2, pt2)) {
                r = r2;
                pt = pt2;
            }
        }
        ref = r;
        onMesh = pt;
        return true;
    }
    return false;
}

namespace {
// A polygon's outline on the ground plane.
struct Outline {
    float xz[2 * DT_VERTS_PER_POLYGON];
    int n;
    float lo[2], hi[2];
};

// Along one axis the two overlap by at most `slack`, and each outline ends
// at an end of that overlap: whatever they share lies within `slack` of
// both outlines. (A thin outline held inside the other's span does not count.)
bool thinStrip(float amin, float amax, float bmin, float bmax, float slack) {
    if (std::min(amax, bmax) - std::max(amin, bmin) > slack) return false;
    return !(amin > bmin && amax < bmax) && !(bmin > amin && bmax < amax);
}

// The two outlines are not parted by a thin strip along any edge normal of
// either (both are convex).
bool overlapDeeper(const Outline& a, const Outline& b, float slack) {
    auto separated = [&](const Outline& e) {
        for (int i = 0; i < e.n; ++i) {
            const int j = (i + 1) % e.n;
            const float nx = -(e.xz[2 * j + 1] - e.xz[2 * i + 1]), nz = e.xz[2 * j] - e.xz[2 * i];
            const float len = std::sqrt(nx * nx + nz * nz);
            if (len <= 0) continue;
            float amin = INFINITY, amax = -INFINITY, bmin = INFINITY, bmax = -INFINITY;
            for (int k = 0; k < a.n; ++k) {
                const float d = (a.xz[2 * k] * nx + a.xz[2 * k + 1] * nz) / len;
                amin = std::min(amin, d);
                amax = std::max(amax, d);
            }
            for (int k = 0; k < b.n; ++k) {
                const float d = (b.xz[2 * k] * nx + b.xz[2 * k + 1] * nz) / len;
                bmin = std::min(bmin, d);
                bmax = std::max(bmax, d);
            }
            if (thinStrip(amin, amax, bmin, bmax, slack)) return true;
        }
        return false;
    };
    return !separated(a) && !separated(b);
}

constexpr float kWellInside = 0.01f;  // from every edge
}  // namespace

void NavSystem::Impl::surveyFlat() {
    flatMesh = false;
    const dtNavMesh* nm = mesh.get();
    std::vector<Outline> outlines;
    for (int t = 0; t < nm->getMaxTiles(); ++t) {
        const dtMeshTile* tile = nm->getTile(t);
        if (!tile || !tile->header) continue;
        for (int i = 0; i < tile->header->polyCount; ++i) {
            const dtPoly& poly = tile->polys[i];
            if (poly.getType() != DT_POLYTYPE_GROUND) return;
            Outline o;
            o.n = poly.vertCount;
            o.lo[0] = o.lo[1] = INFINITY;
            o.hi[0] = o.hi[1] = -INFINITY;
            for (int k = 0; k < o.n; ++k) {
                const float* v = &tile->verts[poly.verts[k] * 3];
                o.xz[2 * k] = v[0];
                o.xz[2 * k + 1] = v[2];
                for (int c = 0; c < 2; ++c) {
                    o.lo[c] = std::min(o.lo[c], o.xz[2 * k + c]);
                    o.hi[c] = std::max(o.hi[c], o.xz[2 * k + c]);
                }
            }
            outlines.push_back(o);
        }
    }
    std::sort(outlines.begin(), outlines.end(), [](const Outline& a, const Outline& b) { return a.lo[0] < b.lo[0]; });
    const float slack = kWellInside / 2;
    for (std::size_t i = 0; i < outlines.size(); ++i)
        for (std::size_t j = i + 1; j < outlines.size() && outlines[j].lo[0] < outlines[i].hi[0] - slack; ++j) {
            const Outline &a = outlines[i], &b = outlines[j];
            if (thinStrip(a.lo[1], a.hi[1], b.lo[1], b.hi[1], slack)) continue;
            if (overlapDeeper(a, b, slack)) return;
        }
    flatMesh = true;
}

bool NavSystem::Impl::wellInside(std::uint32_t ref, const float* p, const dtMeshTile** tileOut,
                                 const dtPoly** polyOut) const {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (!mesh || dtStatusFailed(mesh->getTileAndPolyByRef(ref, &tile, &poly))) return false;
    if (!wellInside(*tile, *poly, p)) return false;
    if (tileOut) *tileOut = tile;
    if (polyOut) *polyOut = poly;
    return true;
}

bool NavSystem::Impl::wellInside(const dtMeshTile& tile, const dtPoly& poly, const float* p) {
    if (poly.getType() != DT_POLYTYPE_GROUND) return false;
    const int n = poly.vertCount;
    if (n < 3) return false;
    int side = 0;
    const float* a = &tile.verts[poly.verts[n - 1] * 3];
    for (int i = 0; i < n; ++i) {
        const float* b = &tile.verts[poly.verts[i] * 3];
        const float ex = b[0] - a[0], ez = b[2] - a[2];
        // The point's distance from the edge's line, by its sign, against
        // kWellInside, all squared.
        const float cross = ex * (p[2] - a[2]) - ez * (p[0] - a[0]);
        const float reach = kWellInside * kWellInside * (ex * ex + ez * ez);
        if (!(reach > 0) || cross * cross < reach) return false;
        const int s = cross > 0 ? 1 : -1;
        if (side != 0 && s != side) return false;
        side = s;
        a = b;
    }
    return true;
}

bool NavSystem::Impl::snapWithin(std::uint32_t ref, Vec3 p, std::uint32_t& outRef, Vec3& onMesh) const {
    // On a flat mesh a point at least kWellInside inside `ref` is over no
    // other polygon and at least half that from each (see surveyFlat), so
    // Detour's nearest-polygon search scores every other one above zero.
    // Within climb of `ref` it scores `ref` zero: `ref` is the answer, with
    // the point closestPointOnPoly gives, whatever the order of the search.
    if (!flatMesh || !query || ref == 0) return false;
    // One look-up serves both: a polygon of the query's mesh the filter lets
    // through (what isValidPolyRef asks), and the point well inside it.
    const dtNavMesh* nm = query->getAttachedNavMesh();
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (!nm || dtStatusFailed(nm->getTileAndPolyByRef(ref, &tile, &poly))) return false;
    if ((poly->flags & filter->getIncludeFlags()) == 0 || (poly->flags & filter->getExcludeFlags()) != 0) return false;
    if (nm != mesh.get() || !wellInside(*tile, *poly, raw(p))) return false;
    float pt[3];
    bool over = false;
    // closestPointOnPoly over a level polygon: the point at its height.
    float verts[DT_VERTS_PER_POLYGON * 3];
    for (int i = 0; i < poly->vertCount; ++i) dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
    float h = 0;
    // Detour's polygons are convex: a point at least kWellInside on the
    // inner side of every edge is one its crossing test finds inside
    // (dtPointInPolygon), far past the rounding of either test.
    if (finite(p) && flatHeight(*tile, *poly, verts, h)) {
        dtVset(pt, p.x, h, p.z);
        over = true;
    } else if (dtStatusFailed(query->closestPointOnPoly(ref, raw(p), pt, &over)) || !over) {
        return false;
    }
    // Detour's score for a polygon under the point, and the query box
    // (snap's first) must hold it with room.
    const float dy = std::fabs(p.y - pt[1]);
    if (dy - tile->header->walkableClimb > 0 || dy > 2) return false;
    const Vec3 at{pt[0], pt[1], pt[2]};
    if (distance(p, at) + 0.01f > 2) return false;  // snap would look again
    outRef = ref;
    onMesh = at;
    return true;
}

bool NavSystem::Impl::findPath(Vec3 from, Vec3 to, std::vector<Vec3>& corners) const {
    corners.clear();
    std::uint32_t startRef = 0, endRef = 0;
    Vec3 start, end;
    if (!snap(from, startRef, start) || !snap(to, endRef, end)) return false;
    std::vector<dtPolyRef> path(kQueryNodes);
    int n = 0;
    query->findPath(startRef, endRef, raw(start), raw(end), filter.get(), path.data(), &n, kQueryNodes);
    if (n == 0) return false;
    if (path[static_cast<std::size_t>(n - 1)] != endRef)
        query->closestPointOnPoly(path[static_cast<std::size_t>(n - 1)], raw(end), &end.x, nullptr);
    std::vector<float> straight(static_cast<std::size_t>(n + 2) * 3);
    int count = 0;
    query->findStraightPath(raw(start), raw(end), path.data(), n, straight.data(), nullptr, nullptr, &count, n + 2);
    for (int i = 0; i < count; ++i) corners.push_back(vec(&straight[static_cast<std::size_t>(i) * 3]));
    return count > 0;
}

}  // namespace cb
