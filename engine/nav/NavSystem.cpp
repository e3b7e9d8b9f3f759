#include "engine/nav/NavSystem.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/nav/NavSystemImpl.h"

static_assert(sizeof(dtPolyRef) == sizeof(std::uint32_t), "the navigation module expects 32-bit polygon references");

namespace cb {

void NavQueryDeleter::operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
void NavCrowdDeleter::operator()(dtCrowd* c) const { dtFreeCrowd(c); }
void NavFilterDeleter::operator()(dtQueryFilter* f) const { delete f; }

namespace {

constexpr int kQueryNodes = 4096;
constexpr int kMinCrowd = 64;
// Detour finds an agent's neighbours in a grid of cells three times the
// radius the crowd is set up with, and keeps the first 32 agents of the cells
// a query covers, however far away they are. Cells sized for the largest
// agent (a car) hold so many people in a crowd that an agent's nearest
// neighbours are dropped and it walks into them: a crowd chasing one hero
// packed into a heap. So the grid has cells for a person (1.2 m); a bigger
// agent lies in more cells, and the crowd is given room for those entries.
constexpr float kGridRadius = 0.4f;
// Agents look for others within this many of their radii. Further, a crowd
// again brings in more agents than Detour keeps, and avoidance gains little.
constexpr float kLookRadii = 4.0f;

// A crowd round one destination: an agent held to a crawl (below this share
// of its speed) for this long while it touches, within the gap, an agent
// that has stopped at the same destination and stands nearer to it, stops
// too. The crowd then stands in rings instead of pushing into a heap (and
// sampling avoidance all the while); given the half second, an agent still
// walks round one or two that are merely in its way.
constexpr float kQueueCrawl = 0.4f;
constexpr float kQueueAfter = 0.5f;  // s
constexpr float kQueueGap = 0.1f;    // m
constexpr float kSameDestination = 0.5f;
// A stopped agent only looks for the agents it touches, and after this long
// (s) at rest it no longer gets shoved into place: it stands.
constexpr float kRestAfter = 2.0f;
// A stopped agent only looks for the agents it touches.
constexpr float kHeldLookRadii = 2.5f;

// Agents overlapping after an update are pushed apart by this share of the
// overlap; they are looked for in cells of this size (m).
constexpr float kPushShare = 0.5f;
constexpr float kDeepOverlap = 0.7f;
constexpr float kPushCell = 1.0f;
std::int64_t cellOf(float v) { return static_cast<std::int64_t>(std::floor(v / kPushCell)); }
// Ordered by column, then row.
std::int64_t cellKey(std::int64_t x, std::int64_t z) { return x * (std::int64_t(1) << 32) + z; }

// Detour's grid holds four cell entries per agent it has room for.
int crowdRoom(int agents, float largestRadius) {
    const int across = static_cast<int>(std::ceil(2 * largestRadius / (3 * kGridRadius))) + 1;
    return agents * std::max(1, (across * across + 3) / 4);
}
// Closer than this to the destination counts as there (stoppingDistance 0).
constexpr float kArrive = 0.02f;
// A destination that moves less than this from the last one slides the end
// of the current path instead of planning a new one (chasing a moving hero).
constexpr float kSlideTarget = 2.0f;
// Below this the final approach never drops, so an agent cannot hang just
// short of its halt.
constexpr float kCreepSpeed = 0.1f;
// Slower than this (m/s) the agent does not turn.
constexpr float kTurnSpeed = 0.05f;
// A transform further than this from where the agent put it was moved by code.
constexpr float kMovedByCode = 1e-3f;

const float* raw(const Vec3& v) { return &v.x; }
Vec3 vec(const float* f) { return {f[0], f[1], f[2]}; }
bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float planarDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
std::string shown(float v) { return std::isfinite(v) ? showNumber(v) : (std::isnan(v) ? "nan" : std::to_string(v)); }
int nextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

bool pending(unsigned char state) {
    return state == DT_CROWDAGENT_TARGET_REQUESTING || state == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           state == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

}  // namespace

// --- NavSystem ---------------------------------------------------------------

NavSystem::NavSystem(World& world) : world_(world), impl_(std::make_unique<Impl>(world, *this)) {}
NavSystem::~NavSystem() { impl_->forgetAgents(); }

void NavSystem::update(double dt) { impl_->update(static_cast<float>(dt)); }

void NavSystem::sceneUnloaded() { impl_->unload(); }

void NavSystem::sceneBuilt() { bake(); }

bool NavSystem::bake() { return impl_->bake(impl_->collectBoxes()); }
bool NavSystem::bake(const std::vector<StaticBox>& boxes) { return impl_->bake(boxes); }
const NavBakeStats& NavSystem::lastBake() const { return impl_->stats; }
bool NavSystem::hasMesh() const { return impl_->mesh != nullptr; }
std::size_t NavSystem::agentCount() const { return impl_->agents.size(); }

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
        a->crowdIndex_ = -1;
    }
    agents.clear();
}

void NavSystem::Impl::unload() {
    crowd.reset();
    query.reset();
    mesh.reset();
    capacity = 0;
    slots.clear();
    stats = {};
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
    bakeAttempted = true;
    warnedNoMesh = false;
    NavBakeResult result = bakeNavMesh(boxes, owner.settings_);
    if (!result.error.empty()) world.log().error("navigation mesh: " + result.error);

    crowd.reset();
    capacity = 0;
    slots.clear();
    query.reset();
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

// --- the crowd ---------------------------------------------------------------

AgentTuning NavSystem::Impl::tuning(NavMeshAgent& a) const {
    AgentTuning t{a.speed, a.angularSpeed, a.acceleration, a.stoppingDistance, a.radius, a.height};
    struct Check {
        float* value;
        const char* name;
        float least;
        bool positive;
    };
    const Check checks[] = {{&t.speed, "speed", 0, false},
                            {&t.angularSpeed, "angularSpeed", 0, false},
                            {&t.acceleration, "acceleration", 0, false},
                            {&t.stoppingDistance, "stoppingDistance", 0, false},
                            {&t.radius, "radius", 0.05f, true},
                            {&t.height, "height", 0.1f, true}};
    for (unsigned i = 0; i < std::size(checks); ++i) {
        const Check& c = checks[i];
        bool bad = !std::isfinite(*c.value) || (c.positive ? *c.value <= 0 : *c.value < 0);
        float fixed = *c.value;
        if (bad) fixed = c.least;
        else if (*c.value < c.least) fixed = c.least;
        if (bad && !(a.warned_ & (1u << i))) {
            a.warned_ |= 1u << i;
            world.log().warning("NavMeshAgent on '" + a.gameObject().path() + "': " + c.name + " " +
                                shown(*c.value) + " is not " +
                                (c.positive ? "a positive number" : "a number of zero or more") + "; using " +
                                shown(fixed));
        }
        *c.value = fixed;
    }
    return t;
}

namespace {
dtCrowdAgentParams crowdParams(const AgentTuning& t, float maxSpeed, bool avoid) {
    dtCrowdAgentParams p{};
    p.radius = t.radius;
    p.height = t.height;
    p.maxAcceleration = t.acceleration;
    p.maxSpeed = maxSpeed;
    p.collisionQueryRange = t.radius * kLookRadii;
    p.pathOptimizationRange = t.radius * 30.0f;
    p.separationWeight = 2.0f;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    if (avoid && maxSpeed > 0) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    p.userData = nullptr;
    return p;
}
bool sameParams(const dtCrowdAgentParams& a, const dtCrowdAgentParams& b) {
    return a.radius == b.radius && a.height == b.height && a.maxAcceleration == b.maxAcceleration &&
           a.maxSpeed == b.maxSpeed && a.updateFlags == b.updateFlags && a.collisionQueryRange == b.collisionQueryRange;
}
}  // namespace

dtCrowdAgent* NavSystem::Impl::agentOf(const NavMeshAgent& a) const {
    if (!crowd || a.crowdIndex_ < 0) return nullptr;
    return crowd->getEditableAgent(a.crowdIndex_);
}

void NavSystem::Impl::stillVelocity(dtCrowdAgent& ag) {
    dtVset(ag.vel, 0, 0, 0);
    dtVset(ag.nvel, 0, 0, 0);
    dtVset(ag.dvel, 0, 0, 0);
    ag.desiredSpeed = 0;
}

void NavSystem::Impl::rebuildCrowd(int newCapacity, float radius) {
    // The crowd cannot grow in place: a new one takes the agents back in
    // their present order, with their velocities, and they re-plan.
    std::vector<std::pair<NavMeshAgent*, Vec3>> moving;
    for (NavMeshAgent* a : agents)
        if (dtCrowdAgent* ag = agentOf(*a)) moving.emplace_back(a, vec(ag->vel));
    crowd.reset(dtAllocCrowd());
    const int room = crowdRoom(newCapacity, radius);
    slots.assign(static_cast<std::size_t>(room), nullptr);
    capacity = newCapacity;
    crowdRadius = radius;
    if (!crowd || !crowd->init(room, kGridRadius, mesh.get())) {
        world.log().error("navigation: the crowd could not be set up");
        crowd.reset();
        capacity = 0;
        slots.clear();
        for (auto& [a, v] : moving) a->crowdIndex_ = -1;
        return;
    }
    dtObstacleAvoidanceParams avoid = *crowd->getObstacleAvoidanceParams(0);
    avoid.velBias = 0.5f;
    avoid.adaptiveDivs = 5;
    avoid.adaptiveRings = 2;
    avoid.adaptiveDepth = 2;
    crowd->setObstacleAvoidanceParams(0, &avoid);
    for (auto& [a, v] : moving) {
        a->crowdIndex_ = -1;
        dtCrowdAgentParams p = crowdParams(tuning(*a), 0, false);
        int idx = crowd->addAgent(raw(a->written_), &p);
        if (idx < 0) continue;
        a->crowdIndex_ = idx;
        slots[static_cast<std::size_t>(idx)] = a;
        dtVcopy(crowd->getEditableAgent(idx)->vel, raw(v));
        if (a->hasDestination_) a->targetDirty_ = true;
        a->held_ = false;
    }
}

bool NavSystem::Impl::place(NavMeshAgent& a) {
    if (!crowd) return false;
    Vec3 on;
    std::uint32_t ref = 0;
    Vec3 at = a.transform().position();
    if (!snap(at, ref, on)) {
        world.log().warning("NavMeshAgent on '" + a.gameObject().path() + "': no navigation mesh near " +
                            showVec3(at));
        return false;
    }
    AgentTuning t = tuning(a);
    int attached = 0;
    for (NavMeshAgent* o : agents) attached += o->crowdIndex_ >= 0 ? 1 : 0;
    if (attached + 1 > capacity || t.radius > crowdRadius)
        rebuildCrowd(std::max({kMinCrowd, nextPow2(attached + 1), capacity}), std::max(crowdRadius, t.radius));
    if (!crowd) return false;
    dtCrowdAgentParams p = crowdParams(t, t.speed, true);
    int idx = crowd->addAgent(raw(on), &p);
    if (idx < 0) {
        world.log().error("NavMeshAgent on '" + a.gameObject().path() + "': the crowd refused the agent");
        return false;
    }
    a.crowdIndex_ = idx;
    slots[static_cast<std::size_t>(idx)] = &a;
    a.transform().setPosition(on);
    a.written_ = a.transform().position();
    a.held_ = false;
    a.crawling_ = 0;
    // Polygon references belong to one mesh: plan a kept request afresh.
    if (a.hasDestination_) {
        if (snap(a.requested_, a.targetRef_, a.target_)) a.targetDirty_ = true;
        else a.hasDestination_ = a.targetDirty_ = false;
    }
    return true;
}

bool NavSystem::Impl::relocate(NavMeshAgent& a, Vec3 position, bool keepDestination) {
    dtCrowdAgent* ag = agentOf(a);
    if (!ag) return false;
    std::uint32_t ref = 0;
    Vec3 on;
    if (!snap(position, ref, on)) return false;
    crowd->resetMoveTarget(a.crowdIndex_);
    ag->corridor.reset(ref, raw(on));
    ag->boundary.reset();
    ag->partial = false;
    ag->topologyOptTime = 0;
    ag->targetReplanTime = 0;
    ag->nneis = 0;
    ag->ncorners = 0;
    dtVcopy(ag->npos, raw(on));
    dtVset(ag->disp, 0, 0, 0);
    stillVelocity(*ag);
    ag->state = DT_CROWDAGENT_STATE_WALKING;
    a.transform().setPosition(on);
    a.written_ = a.transform().position();
    a.held_ = false;
    a.crawling_ = 0;
    if (keepDestination && a.hasDestination_) a.targetDirty_ = true;
    else a.hasDestination_ = a.targetDirty_ = false;
    return true;
}

void NavSystem::Impl::applyTarget(NavMeshAgent& a, dtCrowdAgent& ag) {
    const unsigned char state = ag.targetState;
    const float shift = distance(vec(ag.targetPos), a.target_);
    if (state == DT_CROWDAGENT_TARGET_VALID) {
        if (shift < 1e-4f) {
            a.targetDirty_ = false;
            return;
        }
        if (shift < kSlideTarget && !ag.partial &&
            ag.corridor.moveTargetPosition(raw(a.target_), query.get(), filter.get())) {
            Vec3 reached = vec(ag.corridor.getTarget());
            if (planarDistance(reached, a.target_) < 0.01f && std::fabs(reached.y - a.target_.y) < 0.5f) {
                dtVcopy(ag.targetPos, ag.corridor.getTarget());
                ag.targetRef = ag.corridor.getLastPoly();
                a.targetDirty_ = false;
                return;
            }
        }
    } else if (pending(state) && shift < kSlideTarget) {
        return;  // let the plan underway finish, then slide its end
    }
    crowd->requestMoveTarget(a.crowdIndex_, a.targetRef_, raw(a.target_));
    a.targetDirty_ = false;
}

float NavSystem::Impl::approachSpeed(const NavMeshAgent& a, const dtCrowdAgent& ag, const AgentTuning& t, float dt,
                                     float& detourSpeed) const {
    detourSpeed = t.speed;
    if (ag.ncorners == 0 || !(ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)) return t.speed;
    // The end of the path is in sight: the speed we want here...
    float alongPath = 0;
    Vec3 from = vec(ag.npos);
    for (int i = 0; i < ag.ncorners; ++i) {
        Vec3 c = vec(&ag.cornerVerts[i * 3]);
        alongPath += distance(from, c);
        from = c;
    }
    const float beyondHalt = std::max(alongPath - t.stoppingDistance, 0.0f);
    float wanted = t.speed;
    if (a.autoBraking) wanted = std::min(wanted, std::max(std::sqrt(2 * t.acceleration * beyondHalt), kCreepSpeed));
    wanted = std::min(wanted, beyondHalt / std::max(dt, 1e-4f));
    // ...and the top speed that makes the crowd steer at it: the crowd slows
    // agents by itself within two radii of the last corner.
    const float slowRadius = t.radius * 2;
    const float toLast = planarDistance(vec(ag.npos), vec(&ag.cornerVerts[(ag.ncorners - 1) * 3]));
    detourSpeed = toLast < slowRadius ? wanted * slowRadius / std::max(toLast, 1e-3f) : wanted;
    return wanted;
}

float NavSystem::Impl::pathRemaining(const dtCrowdAgent& ag) const {
    const int n = ag.corridor.getPathCount();
    if (n == 0) return 0;
    constexpr int kMax = 260;
    float straight[kMax * 3];
    int count = 0;
    query->findStraightPath(ag.npos, ag.corridor.getTarget(), ag.corridor.getPath(), n, straight, nullptr, nullptr,
                            &count, kMax);
    float sum = 0;
    Vec3 from = vec(ag.npos);
    for (int i = 0; i < count; ++i) {
        Vec3 c = vec(&straight[i * 3]);
        sum += distance(from, c);
        from = c;
    }
    // A path longer than the buffer: the rest as the crow flies.
    return sum + distance(from, vec(ag.corridor.getTarget()));
}

void NavSystem::Impl::syncBefore(NavMeshAgent& a, const AgentTuning& t, float dt) {
    if (distance(a.transform().position(), a.written_) > kMovedByCode) relocate(a, a.transform().position(), true);
    dtCrowdAgent* ag = agentOf(a);
    if (!ag) return;
    if (a.hasDestination_ && a.targetDirty_) applyTarget(a, *ag);

    float maxSpeed = t.speed;
    bool avoid = true;
    if (a.stopped_ || a.held_) {
        maxSpeed = 0;
    } else if (a.hasDestination_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
        float wanted = approachSpeed(a, *ag, t, dt, maxSpeed);
        // Avoidance samples velocities up to the top speed: keep it honest.
        avoid = maxSpeed <= wanted * 1.01f;
    }
    dtCrowdAgentParams p = crowdParams(t, maxSpeed, avoid);
    if (maxSpeed == 0) p.collisionQueryRange = t.radius * kHeldLookRadii;
    if (!sameParams(p, ag->params)) crowd->updateAgentParameters(a.crowdIndex_, &p);
    if (maxSpeed == 0) stillVelocity(*ag);
}

bool NavSystem::Impl::queuedBehind(const NavMeshAgent& a, const dtCrowdAgent& ag, const AgentTuning& t) const {
    if (a.crawling_ < kQueueAfter) return false;
    const float mine = planarDistance(vec(ag.npos), a.target_);
    for (int j = 0; j < ag.nneis; ++j) {
        const NavMeshAgent* n = slots[static_cast<std::size_t>(ag.neis[j].idx)];
        const dtCrowdAgent* other = n ? agentOf(*n) : nullptr;
        if (!other || !n->held_ || distance(n->target_, a.target_) > kSameDestination) continue;
        // Its neighbours are as the crowd last found them; the gap is now.
        if (planarDistance(vec(ag.npos), vec(other->npos)) - t.radius - other->params.radius > kQueueGap) continue;
        if (planarDistance(vec(other->npos), a.target_) < mine) return true;
    }
    return false;
}

void NavSystem::Impl::syncAfter(NavMeshAgent& a, const AgentTuning& t, float dt) {
    dtCrowdAgent* ag = agentOf(a);
    if (!ag) return;

    if (a.hasDestination_ && !a.targetDirty_ && pending(ag->targetState)) {
        a.held_ = false;  // a new plan is underway: move as soon as it gives a way
    } else if (a.hasDestination_ && !a.targetDirty_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID) {
        const float halt = t.stoppingDistance + kArrive;
        const Vec3 end = vec(ag->corridor.getTarget());
        const bool within = distance(vec(ag->npos), end) <= halt && pathRemaining(*ag) <= halt;
        a.crawling_ = std::hypot(ag->vel[0], ag->vel[2]) <= kQueueCrawl * t.speed ? a.crawling_ + dt : 0;
        const bool queued = !within && queuedBehind(a, *ag, t);
        if (within && !a.held_) {
            stillVelocity(*ag);
            // Land exactly on a destination the agent was meant to reach.
            if (t.stoppingDistance < kArrive && ag->corridor.movePosition(raw(end), query.get(), filter.get()))
                dtVcopy(ag->npos, ag->corridor.getPos());
        }
        a.held_ = within || queued;
    }
    a.heldFor_ = a.held_ ? a.heldFor_ + dt : 0;

    a.transform().setPosition(vec(ag->npos));
    a.written_ = a.transform().position();

    if (!a.updateRotation) return;
    const float vx = ag->vel[0], vz = ag->vel[2];
    if (std::hypot(vx, vz) < kTurnSpeed) return;
    Vec3 f = a.transform().forward();
    const float want = std::atan2(vx, vz) * kRad2Deg;
    const float current = std::hypot(f.x, f.z) > 1e-4f ? std::atan2(f.x, f.z) * kRad2Deg : want;
    const float turn = std::remainder(want - current, 360.0f);
    const float limit = t.angularSpeed * dt;
    a.transform().setRotation(Quat::angleAxis(current + std::clamp(turn, -limit, limit), Vec3::up()));
}

void NavSystem::Impl::update(float dt) {
    // Time scale 0 stands the crowd still: even the push between touching
    // agents waits for time to run again.
    if (!crowd || dt <= 0) return;
    float radius = crowdRadius;
    tuned.resize(agents.size());
    for (std::size_t i = 0; i < agents.size(); ++i)
        if (agents[i]->crowdIndex_ >= 0) {
            tuned[i] = tuning(*agents[i]);
            radius = std::max(radius, tuned[i].radius);
        }
    if (radius > crowdRadius) rebuildCrowd(capacity, radius);
    if (!crowd) return;
    for (std::size_t i = 0; i < agents.size(); ++i)
        if (agents[i]->crowdIndex_ >= 0) syncBefore(*agents[i], tuned[i], dt);
    // Agents standing where they stopped sit this update out: the crowd
    // leaves an agent that is not walking where it is, and the others still
    // see it and keep out of it. It saves them the neighbour search and path
    // upkeep of a crowd at rest.
    resting.clear();
    for (NavMeshAgent* a : agents)
        if (dtCrowdAgent* ag = agentOf(*a); ag && a->heldFor_ >= kRestAfter && ag->state == DT_CROWDAGENT_STATE_WALKING) {
            ag->state = DT_CROWDAGENT_STATE_INVALID;
            resting.push_back(ag);
        }
    crowd->update(dt, nullptr);
    for (dtCrowdAgent* ag : resting) ag->state = DT_CROWDAGENT_STATE_WALKING;
    separate();
    for (std::size_t i = 0; i < agents.size(); ++i)
        if (agents[i]->crowdIndex_ >= 0) syncAfter(*agents[i], tuned[i], dt);
}

// Detour parts agents by the six nearest it found, and in a thick crowd it
// does not find the nearest (see kGridRadius): agents there sink into one
// another, and pressed into a wall they come to stand on one spot. So after
// each update every pair of agents overlapping is pushed apart by a share of
// the overlap, a pair on one spot in a direction of their own; one at rest
// stays put and the other takes the whole push. The crowd's next update
// brings a pushed agent back onto the mesh.
void NavSystem::Impl::separate() {
    cells.clear();
    float widestResting = 0;
    for (NavMeshAgent* a : agents)
        if (dtCrowdAgent* ag = agentOf(*a)) {
            const bool resting = a->heldFor_ >= kRestAfter;
            if (resting) widestResting = std::max(widestResting, ag->params.radius);
            cells.push_back({cellKey(cellOf(ag->npos[0]), cellOf(ag->npos[2])), ag, resting, {0, 0}});
        }
    // By cell, and so by column of cells, then row: a column's run of rows
    // lies together.
    std::sort(cells.begin(), cells.end(), [](const Placed& x, const Placed& y) {
        return x.key != y.key ? x.key < y.key : x.agent < y.agent;
    });
    auto lower = [&](std::int64_t key) {
        return std::lower_bound(cells.begin(), cells.end(), key, [](const Placed& c, std::int64_t k) { return c.key < k; });
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
        Placed& mine = cells[i];
        if (mine.resting) continue;  // those at rest are found by the others
        const float* p = mine.agent->npos;
        // Two on the move are found by the wider (the one earlier in the list
        // if both are as wide), which looks as far as two of its radii; one at
        // rest by the one on the move.
        const float radius = mine.agent->params.radius;
        const int reach = static_cast<int>(std::ceil((radius + std::max(radius, widestResting)) / kPushCell));
        const std::int64_t cx = cellOf(p[0]), cz = cellOf(p[2]);
        for (std::int64_t x = cx - reach; x <= cx + reach; ++x) {
            const std::int64_t last = cellKey(x, cz + reach);
            for (auto at = lower(cellKey(x, cz - reach)); at != cells.end() && at->key <= last; ++at) {
                Placed& other = *at;
                const float theirs = other.agent->params.radius;
                if (&other == &mine) continue;
                if (!other.resting && (theirs > radius || (theirs == radius && &other < &mine))) continue;
                const float* q = other.agent->npos;
                const float apart = kDeepOverlap * (radius + theirs);
                float dx = p[0] - q[0], dz = p[2] - q[2];
                const float d2 = dx * dx + dz * dz;
                if (d2 >= apart * apart) continue;
                if (std::fabs(p[1] - q[1]) >= (mine.agent->params.height + other.agent->params.height) / 2) continue;
                float d = std::sqrt(d2);
                if (d < 1e-4f) {
                    const float angle = 2.3999632f * static_cast<float>(i + 1);  // the golden angle
                    dx = std::cos(angle);
                    dz = std::sin(angle);
                    d = 0;
                } else {
                    dx /= d;
                    dz /= d;
                }
                const float push = (apart - d) * kPushShare;
                const float mineShare = other.resting ? 1.0f : 0.5f;
                mine.push[0] += dx * push * mineShare;
                mine.push[1] += dz * push * mineShare;
                other.push[0] -= dx * push * (1 - mineShare);
                other.push[1] -= dz * push * (1 - mineShare);
            }
        }
    }
    for (const Placed& c : cells) {
        if (c.push[0] == 0 && c.push[1] == 0) continue;
        const float most = c.agent->params.radius * 0.5f;
        const float len = std::hypot(c.push[0], c.push[1]);
        const float scale = len > most ? most / len : 1.0f;
        c.agent->npos[0] += c.push[0] * scale;
        c.agent->npos[2] += c.push[1] * scale;
    }
}

// --- what agents ask for -----------------------------------------------------

void NavSystem::Impl::attach(NavMeshAgent& a) {
    if (a.registered_) return;
    a.registered_ = true;
    agents.push_back(&a);
    if (!bakeAttempted) {
        bake(collectBoxes());  // places every waiting agent, this one included
    } else if (crowd) {
        place(a);
    }
    if (!mesh && !warnedNoMesh) {
        warnedNoMesh = true;
        world.log().warning("NavMeshAgent on '" + a.gameObject().path() +
                            "': there is no navigation mesh yet; agents wait for one");
    }
}

void NavSystem::Impl::detach(NavMeshAgent& a) {
    if (!a.registered_) return;
    if (crowd && a.crowdIndex_ >= 0) {
        crowd->removeAgent(a.crowdIndex_);
        slots[static_cast<std::size_t>(a.crowdIndex_)] = nullptr;
    }
    a.crowdIndex_ = -1;
    a.registered_ = false;
    a.hasDestination_ = a.targetDirty_ = a.held_ = false;
    agents.erase(std::remove(agents.begin(), agents.end(), &a), agents.end());
}

bool NavSystem::Impl::setDestination(NavMeshAgent& a, Vec3 target) {
    if (!a.registered_ || !finite(target)) return false;
    if (a.crowdIndex_ < 0) {
        // Kept until the agent reaches a mesh.
        a.requested_ = target;
        a.hasDestination_ = true;
        a.targetDirty_ = true;
        return false;
    }
    // Chasers ask for the same point frame after frame while it stands still:
    // it is on the mesh where it was.
    if (!(a.hasDestination_ && target == a.requested_)) {
        std::uint32_t ref = 0;
        Vec3 on;
        if (!snap(target, ref, on)) return false;
        a.requested_ = target;
        a.target_ = on;
        a.targetRef_ = ref;
    }
    a.hasDestination_ = true;
    a.targetDirty_ = true;
    return true;
}

void NavSystem::Impl::setStopped(NavMeshAgent& a, bool value) {
    a.stopped_ = value;
    if (value)
        if (dtCrowdAgent* ag = agentOf(a)) stillVelocity(*ag);
}

void NavSystem::Impl::resetPath(NavMeshAgent& a) {
    a.hasDestination_ = a.targetDirty_ = a.held_ = false;
    if (agentOf(a)) crowd->resetMoveTarget(a.crowdIndex_);
}

Vec3 NavSystem::Impl::destination(const NavMeshAgent& a) const {
    if (!a.hasDestination_) return a.transform().position();
    if (a.crowdIndex_ < 0) return a.requested_;
    const dtCrowdAgent* ag = agentOf(a);
    // An unreachable destination: the reachable point the path ends at.
    if (!a.targetDirty_ && ag->targetState == DT_CROWDAGENT_TARGET_VALID && ag->partial)
        return vec(ag->corridor.getTarget());
    return a.target_;
}

float NavSystem::Impl::remainingDistance(const NavMeshAgent& a) const {
    if (!a.hasDestination_) return 0;
    if (pathPending(a)) return std::numeric_limits<float>::infinity();
    return pathRemaining(*agentOf(a));
}

bool NavSystem::Impl::pathPending(const NavMeshAgent& a) const {
    if (!a.hasDestination_) return false;
    const dtCrowdAgent* ag = agentOf(a);
    return !ag || a.targetDirty_ || pending(ag->targetState);
}

bool NavSystem::Impl::hasPath(const NavMeshAgent& a) const {
    const dtCrowdAgent* ag = agentOf(a);
    if (!a.hasDestination_ || !ag) return false;
    const unsigned char s = ag->targetState;
    return (s == DT_CROWDAGENT_TARGET_VALID || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
            s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH) &&
           ag->corridor.getPathCount() > 0;
}

Vec3 NavSystem::Impl::velocity(const NavMeshAgent& a) const {
    const dtCrowdAgent* ag = agentOf(a);
    return ag ? vec(ag->vel) : Vec3{};
}

bool NavSystem::Impl::isOnNavMesh(const NavMeshAgent& a) const {
    const dtCrowdAgent* ag = agentOf(a);
    return ag && ag->state == DT_CROWDAGENT_STATE_WALKING;
}

}  // namespace cb
