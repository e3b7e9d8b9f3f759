// The crowd's frame: each agent's fields and destination handed to Detour
// before the crowd moves (with the speed that brings it to a halt where it
// should), the crowd's update and the push apart after it, and then each
// agent's new place, arrival or queueing, and turn written back to its object.
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/nav/NavInternal.h"
#include "engine/nav/NavStraightPath.h"
#include "engine/nav/NavSystemImpl.h"

namespace cb {

using namespace nav_detail;

namespace {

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
// A stopped agent only looks for the agents it touches.
constexpr float kHeldLookRadii = 2.5f;
// Closer than this to the destination counts as there (stoppingDistance 0).
constexpr float kArrive = 0.02f;
// A destination that moves less than this from the last one slides the end
// of the current path instead of planning a new one (chasing a moving hero).
constexpr float kSlideTarget = 2.0f;
// With more agents than this waiting for a plan (the crowd's path queue
// holds eight and searches a hundred polygons a frame), a big crowd chasing
// a moving quarry asks for plans faster than the queue makes them, and most
// of it would never get a path. Then the agents that have waited are given
// full plans of our own, a few a frame, in turn.
constexpr int kPlanBudget = 8;
constexpr int kOwnPlansPerFrame = 4;
// Below this the final approach never drops, so an agent cannot hang just
// short of its halt.
constexpr float kCreepSpeed = 0.1f;
// Slower than this (m/s) the agent does not turn.
constexpr float kTurnSpeed = 0.05f;
// A transform further than this from where the agent put it was moved by code.
constexpr float kMovedByCode = 1e-3f;

// The newest pose write on the object's parents.
std::uint64_t parentsPoseStamp(const GameObject& o) {
    std::uint64_t s = 0;
    for (const GameObject* p = o.parent(); p; p = p->parent()) s = std::max(s, p->transform().changedAt());
    return s;
}

float planarDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
bool sameParams(const dtCrowdAgentParams& a, const dtCrowdAgentParams& b) {
    return a.radius == b.radius && a.height == b.height && a.maxAcceleration == b.maxAcceleration &&
           a.maxSpeed == b.maxSpeed && a.updateFlags == b.updateFlags && a.collisionQueryRange == b.collisionQueryRange;
}

}  // namespace

// As the corridor's moveTargetPosition, with the move along the surface
// shared by every agent that slides the same end the same way this frame.
bool NavSystem::Impl::slideTarget(dtCrowdAgent& ag, Vec3 to, std::uint32_t insideOf) {
    const int n = ag.corridor.getPathCount();
    if (n == 0) return false;
    const dtPolyRef last = ag.corridor.getLastPoly();
    const float* from = ag.corridor.getTarget();
    const Slid* slid = nullptr;
    // The latest few: a crowd slides towards one or two ends at a time.
    constexpr std::size_t kLook = 8;
    for (std::size_t k = slidEnds.size(); k-- > 0 && slidEnds.size() - k <= kLook;) {
        const Slid& s = slidEnds[k];
        if (s.poly == last && std::memcmp(s.from, from, sizeof s.from) == 0 &&
            std::memcmp(s.to, raw(to), sizeof s.to) == 0) {
            slid = &s;
            break;
        }
    }
    if (!slid) {
        Slid s{};
        s.poly = last;
        dtVcopy(s.from, from);
        dtVcopy(s.to, raw(to));
        if (insideOf == last || wellInside(last, raw(to))) {
            // Detour's move along the surface ends at once, where it was
            // sent, when that lies in the polygon it starts in.
            s.ok = true;
            dtVcopy(s.reached, raw(to));
            s.visited[0] = last;
            s.count = 1;
        } else {
            s.ok = dtStatusSucceed(query->moveAlongSurface(last, from, raw(to), filter.get(), s.reached,
                                                           s.visited, &s.count,
                                                           static_cast<int>(std::size(s.visited))));
        }
        slidEnds.push_back(s);
        slid = &slidEnds.back();
    }
    if (!slid->ok) return false;
    if (slid->count == 1 && slid->visited[0] == last) {
        // The end stayed in its polygon: the path is as it was, only its end
        // moves (the corridor keeps its end to itself; it is ours to write).
        dtVcopy(const_cast<float*>(ag.corridor.getTarget()), slid->reached);
        return true;
    }
    dtPolyRef path[kCrowdPathMax];
    std::memcpy(path, ag.corridor.getPath(), sizeof(dtPolyRef) * static_cast<std::size_t>(n));
    const int merged = dtMergeCorridorEndMoved(path, n, kCrowdPathMax, slid->visited, slid->count);
    ag.corridor.setCorridor(slid->reached, path, merged);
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
        if (shift < kSlideTarget && !ag.partial && slideTarget(ag, a.target_, a.targetInside_ ? a.targetRef_ : 0)) {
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
    straightPath(*query, portalCache(), ag.npos, ag.corridor.getTarget(),
                 ag.corridor.getPath(), n, straight, nullptr, nullptr, &count, kMax);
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

bool NavSystem::Impl::planOwn(NavMeshAgent& a, dtCrowdAgent& ag) {
    // To where the agent wants to go now, which may have moved on from where
    // it asked the crowd for a plan.
    const dtPolyRef start = ag.corridor.getFirstPoly();
    if (!start || !a.targetRef_) return false;
    dtPolyRef path[kCrowdPathMax];
    int n = 0;
    if (dtStatusFailed(query->findPath(start, a.targetRef_, ag.corridor.getPos(), raw(a.target_), filter.get(), path,
                                       &n, kCrowdPathMax)) ||
        n == 0)
        return false;
    float end[3];
    dtVcopy(end, raw(a.target_));
    ag.partial = path[n - 1] != a.targetRef_;
    if (ag.partial) query->closestPointOnPoly(path[n - 1], raw(a.target_), end, nullptr);
    ag.corridor.setCorridor(end, path, n);
    ag.boundary.reset();
    dtVcopy(ag.targetPos, end);
    ag.targetRef = path[n - 1];
    ag.targetState = DT_CROWDAGENT_TARGET_VALID;
    ag.targetReplanTime = 0;
    return true;
}

void NavSystem::Impl::planWaiting() {
    int waiting = 0;
    for (NavMeshAgent* a : agents)
        if (const dtCrowdAgent* ag = agentOf(*a); ag && pending(ag->targetState)) ++waiting;
    if (waiting <= kPlanBudget || agents.empty()) return;
    // In turn round the agents, from where the last frame stopped; those still
    // to make their first quick search are left to the crowd.
    int made = 0;
    for (std::size_t k = 0; k < agents.size() && made < kOwnPlansPerFrame; ++k) {
        planTurn = (planTurn + 1) % agents.size();
        NavMeshAgent& a = *agents[planTurn];
        dtCrowdAgent* ag = agentOf(a);
        if (!ag || ag->state != DT_CROWDAGENT_STATE_WALKING ||
            (ag->targetState != DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE &&
             ag->targetState != DT_CROWDAGENT_TARGET_WAITING_FOR_PATH))
            continue;
        if (planOwn(a, *ag)) {
            a.targetDirty_ = false;
            ++made;
        }
    }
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
        a.crawling_ = planarLengthVs(ag->vel[0], ag->vel[2], kQueueCrawl * t.speed) <= 0 ? a.crawling_ + dt : 0;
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
    if (planarLengthVs(vx, vz, kTurnSpeed) < 0) return;
    const float limit = t.angularSpeed * dt;
    // The turn is worked out from the velocity, the limit and the world
    // rotation alone. An agent walking straight on at a steady speed gets the
    // same three every frame once its heading has settled: the turn that left
    // it as it was would leave it so again.
    Transform& tr = a.transform();
    const bool sameRotation = a.turnSettled_ && sameBits(tr.localRotation(), a.settledRot_) &&
                              parentsPoseStamp(a.gameObject()) <= a.settledAt_;
    if (sameRotation && sameBits(vx, a.settledVx_) && sameBits(vz, a.settledVz_) && sameBits(limit, a.settledLimit_))
        return;
    // A new velocity on a rotation that stood still: its heading is the one
    // read from it last time.
    const Quat before = tr.localRotation();
    const float want = std::atan2(vx, vz) * kRad2Deg;
    bool flat = false;
    float current = want;
    if (sameRotation) {
        flat = a.settledFlat_;
        if (!flat) current = a.settledHeading_;
    } else {
        Vec3 f = tr.forward();
        flat = !(planarLengthVs(f.x, f.z, 1e-4f) > 0);
        if (!flat) current = std::atan2(f.x, f.z) * kRad2Deg;
    }
    const float turn = wrapDegrees(want - current);
    tr.setRotation(Quat::angleAxis(current + std::clamp(turn, -limit, limit), Vec3::up()));
    a.turnSettled_ = sameBits(tr.localRotation(), before);
    if (!a.turnSettled_) return;
    a.settledVx_ = vx;
    a.settledVz_ = vz;
    a.settledLimit_ = limit;
    a.settledRot_ = before;
    a.settledAt_ = parentsPoseStamp(a.gameObject());
    a.settledFlat_ = flat;
    a.settledHeading_ = current;
}

void NavSystem::Impl::update(float dt) {
    snappedTargets.clear();  // the next frame's targets are its own
    slidEnds.clear();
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
    planWaiting();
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
    if (hasFocus) {
        far.assign(static_cast<std::size_t>(crowd->getAgentCount()), 0);
        for (NavMeshAgent* a : agents)
            if (const dtCrowdAgent* ag = agentOf(*a); ag && a->levelOfDetail)
                far[static_cast<std::size_t>(a->crowdIndex_)] =
                    planarLengthVs(ag->npos[0] - focus.x, ag->npos[2] - focus.z, focusWithin) > 0;
    }
    moveCrowd(dt);
    for (dtCrowdAgent* ag : resting) ag->state = DT_CROWDAGENT_STATE_WALKING;
    separate();
    for (std::size_t i = 0; i < agents.size(); ++i)
        if (agents[i]->crowdIndex_ >= 0) syncAfter(*agents[i], tuned[i], dt);
}

}  // namespace cb
