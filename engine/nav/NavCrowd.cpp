// The crowd and who is in it: an agent's fields checked into its tuning, the
// crowd set up (again, when it must grow), agents put onto the mesh, and an
// agent moved by code taken to its new place.
#include <DetourCommon.h>
#include <DetourCrowd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/nav/NavInternal.h"
#include "engine/nav/NavSystemImpl.h"

namespace cb {

using namespace nav_detail;

namespace {

// Detour's grid holds four cell entries per agent it has room for.
int crowdRoom(int agents, float largestRadius) {
    // An agent's bounds cover at most `across` cells a side, each cell 3 * kGridRadius wide, and
    // each slot brings four entries, hence the division by four, rounded up. A radius of 1.5 *
    // kGridRadius gives across = 2 and one slot per agent; 3 * kGridRadius gives across = 3, nine
    // entries, so three slots.
    const int across = static_cast<int>(std::ceil(2 * largestRadius / (3 * kGridRadius))) + 1;
    return agents * std::max(1, (across * across + 3) / 4);
}

// The least radius and height (m) an agent is given.
constexpr float kLeastRadius = 0.05f;
constexpr float kLeastHeight = 0.1f;

// std::to_string may put a sign on a NaN, so that case is spelled out; infinities go through it.
std::string shown(float v) { return std::isfinite(v) ? showNumber(v) : (std::isnan(v) ? "nan" : std::to_string(v)); }

}  // namespace

// Corrects a copy: the component's own fields keep their bad values, and only warned_ is written.
AgentTuning NavSystem::Impl::tuning(NavMeshAgent& a) const {
    AgentTuning t{a.speed, a.angularSpeed, a.acceleration, a.stoppingDistance, a.radius, a.height};
    // Every agent every frame: fields in range are taken as they are.
    auto fine = [](float v, float least) { return std::isfinite(v) && v >= least; };
    if (fine(t.speed, 0) && fine(t.angularSpeed, 0) && fine(t.acceleration, 0) && fine(t.stoppingDistance, 0) &&
        fine(t.radius, kLeastRadius) && fine(t.height, kLeastHeight))
        return t;
    struct Check {
        float* value;
        const char* name;
        float least;
        bool positive;
    };
    // A row's place is its bit in warned_, so the order must stay the same for as long as agents
    // keep those bits.
    const Check checks[] = {{&t.speed, "speed", 0, false},
                            {&t.angularSpeed, "angularSpeed", 0, false},
                            {&t.acceleration, "acceleration", 0, false},
                            {&t.stoppingDistance, "stoppingDistance", 0, false},
                            {&t.radius, "radius", kLeastRadius, true},
                            {&t.height, "height", kLeastHeight, true}};
    for (unsigned i = 0; i < std::size(checks); ++i) {
        const Check& c = checks[i];
        // Bad values are warned about, merely small ones raised in silence: a radius of 0 or NaN
        // warns and becomes 0.05, while 0.02 becomes 0.05 without a word.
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

// The pointer goes into the present crowd's own storage, so it must not be kept across
// rebuildCrowd.
dtCrowdAgent* NavSystem::Impl::agentOf(const NavMeshAgent& a) const {
    if (!crowd || a.crowdIndex_ < 0) return nullptr;
    return crowd->getEditableAgent(a.crowdIndex_);
}

// All three must go: integrate pulls vel towards nvel, and for an agent without a target walk
// skips steering and copies the old dvel into nvel, which would set it moving again.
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
    // moveCrowd knows its loop's crowd by address and slot count, which a new crowd could happen
    // to share, so the loop cannot be left to it.
    loop.reset();  // its state belongs to the crowd
    crowd.reset(dtAllocCrowd());
    const int room = crowdRoom(newCapacity, radius);
    // Sized by room, not newCapacity: the crowd may hand out any index below room, and moveCrowd
    // trims its loops only if the sizes match.
    slots.assign(static_cast<std::size_t>(room), nullptr);
    capacity = newCapacity;
    crowdRadius = radius;
    if (!crowd || !crowd->init(room, kGridRadius, mesh.get())) {
        world.log().error("navigation: the crowd could not be set up");
        crowd.reset();
        loop.reset();
        capacity = 0;
        slots.clear();
        for (auto& [a, v] : moving) a->crowdIndex_ = -1;
        return;
    }
    // Five divisions on two rings and the centre make 11 samples a pass, so two passes try at most
    // 22 velocities.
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
        // An agent the new crowd refuses stays detached, with index -1.
        if (idx < 0) continue;
        a->crowdIndex_ = idx;
        slots[static_cast<std::size_t>(idx)] = a;
        dtVcopy(crowd->getEditableAgent(idx)->vel, raw(v));
        if (a->hasDestination_) a->targetDirty_ = true;
        a->held_ = false;
    }
}

// Expects an agent that is not attached, since its index is overwritten. Nothing is written to its
// transform until the crowd has accepted it.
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
    // A wide agent alone forces a rebuild too, because the room per agent was worked out from
    // crowdRadius. Taking the larger of old and new means neither capacity nor radius shrinks
    // here.
    if (attached + 1 > capacity || t.radius > crowdRadius)
        rebuildCrowd(std::max({kMinCrowd, nextPow2(attached + 1), capacity}), std::max(crowdRadius, t.radius));
    // A failed rebuild leaves no crowd, so the check at the top has to be made again.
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
        a.targetInside_ = false;
        // The reference is looked up anew from the requested point; if no mesh is near it now, the
        // request is dropped.
        if (snap(a.requested_, a.targetRef_, a.target_)) a.targetDirty_ = true;
        else a.hasDestination_ = a.targetDirty_ = false;
    }
    return true;
}

// Moves the agent within its slot, so its index stays good. If the place is off the mesh it
// returns before changing anything, and the old path carries on.
bool NavSystem::Impl::relocate(NavMeshAgent& a, Vec3 position, bool keepDestination) {
    dtCrowdAgent* ag = agentOf(a);
    if (!ag) return false;
    std::uint32_t ref = 0;
    Vec3 on;
    if (!snap(position, ref, on)) return false;
    crowd->resetMoveTarget(a.crowdIndex_);
    ag->corridor.reset(ref, raw(on));
    // A reset boundary has its centre far away, which makes walk gather the walls afresh at the
    // new place.
    ag->boundary.reset();
    ag->partial = false;
    ag->topologyOptTime = 0;
    ag->targetReplanTime = 0;
    ag->nneis = 0;
    // Without corners the agent cannot coast, so its next step does not reuse what it chose at the
    // old place.
    ag->ncorners = 0;
    dtVcopy(ag->npos, raw(on));
    dtVset(ag->disp, 0, 0, 0);
    stillVelocity(*ag);
    // checkPaths may have marked the agent invalid for standing off the mesh, and moveCrowd passes
    // over such agents; this brings it back.
    ag->state = DT_CROWDAGENT_STATE_WALKING;
    a.transform().setPosition(on);
    a.written_ = a.transform().position();
    a.held_ = false;
    a.crawling_ = 0;
    // The corridor is now a single polygon, so a kept destination needs a new plan. Its targetRef_
    // still holds, as the mesh is the same, unlike in place.
    if (keepDestination && a.hasDestination_) a.targetDirty_ = true;
    else a.hasDestination_ = a.targetDirty_ = false;
    return true;
}

}  // namespace cb
