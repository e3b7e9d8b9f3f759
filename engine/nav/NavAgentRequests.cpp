// What a NavMeshAgent asks of the system: joining and leaving the crowd, its
// destination and being stopped, and what it reports of its path and motion.
#include <DetourCrowd.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/nav/NavInternal.h"
#include "engine/nav/NavSystemImpl.h"

namespace cb {

using namespace nav_detail;

void NavSystem::Impl::attach(NavMeshAgent& a) {
    if (a.registered_) return;
    a.registered_ = true;
    a.nav_ = this;
    agents.push_back(&a);
    if (!bakeAttempted) {
        bakeScene();  // places every waiting agent, this one included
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
    a.nav_ = nullptr;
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
        bool inside = false;
        if (const Snapped* s = snappedAlready(target)) {
            // Many chasers of one hero ask for the same point in a frame.
            ref = s->ref, on = s->onMesh, inside = s->inside;
        } else if (a.hasDestination_ && snapWithin(a.targetRef_, target, ref, on)) {
            // A target that moved a little is mostly still inside the
            // polygon it was snapped into.
            inside = true;
            rememberSnap({target, ref, on, true});
        } else if (!snapTarget(target, ref, on)) {
            return false;
        }
        a.targetInside_ = inside && on.x == target.x && on.z == target.z;
        a.requested_ = target;
        a.target_ = on;
        a.targetRef_ = ref;
    }
    a.hasDestination_ = true;
    a.targetDirty_ = true;
    return true;
}

// The same point, bit for bit, lands where it did this frame: the mesh has
// not changed since it was snapped, and the shortcut of snapWithin gives what
// the full search gives.
const NavSystem::Impl::Snapped* NavSystem::Impl::snappedAlready(Vec3 p) const {
    for (const Snapped& s : snappedTargets)
        if (s.asked.x == p.x && s.asked.y == p.y && s.asked.z == p.z) return &s;
    return nullptr;
}

void NavSystem::Impl::rememberSnap(const Snapped& s) {
    // A few targets a frame are the rule; a frame of many scattered ones
    // keeps only the latest.
    constexpr std::size_t kKept = 16;
    if (snappedTargets.size() == kKept) snappedTargets.erase(snappedTargets.begin());
    snappedTargets.push_back(s);
}

bool NavSystem::Impl::snapTarget(Vec3 p, std::uint32_t& ref, Vec3& onMesh) {
    if (const Snapped* s = snappedAlready(p)) {
        ref = s->ref;
        onMesh = s->onMesh;
        return true;
    }
    if (!snap(p, ref, onMesh)) return false;
    rememberSnap({p, ref, onMesh, false});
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
