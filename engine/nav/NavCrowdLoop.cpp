// The crowd's move for agents walking a settled path, in place of Detour's
// crowd update, built from the same parts (corridor, local boundary, grid,
// avoidance), so that we choose what is worked out again each frame: corners
// only when they can have changed, shortcut ray casts on a round, avoidance
// only for an agent that has something near to avoid. Agents still planning,
// or without a path, are stepped first, every step taken every frame as
// Detour's crowd takes them, with its path requests and replies worked here
// too (on the crowd's own path queue); only a mesh with off-mesh links hands
// them to Detour's crowd update.
#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourObstacleAvoidance.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/nav/NavAvoidance.h"
#include "engine/nav/NavInternal.h"
#include "engine/nav/NavNeighbourGrid.h"
#include "engine/nav/NavStraightPath.h"
#include "engine/nav/NavSystemImpl.h"

namespace cb {

using namespace nav_detail;

namespace {

// As Detour's crowd has them.
constexpr int kGridQueryMax = 32;        // agents a neighbour query keeps from the grid
constexpr float kTopologyAfter = 0.5f;   // s between an agent's topology checks, at least
constexpr float kReplanPartialAfter = 1.0f;  // s before a partial path is planned again
constexpr int kValidLookAhead = 10;      // polygons of the path checked for validity
constexpr float kCollisionShare = 0.7f;
constexpr int kCollisionRounds = 4;
constexpr int kAvoidCircles = 6, kAvoidSegments = 8;
static_assert(kAvoidCircles <= AvoidSampler::kMostCircles && kAvoidSegments <= AvoidSampler::kMostSegments);

// An agent's corners are worked out again at least this often (frames), or
// sooner when its path or first polygon changed or a corner is near.
constexpr unsigned kCornerFrames = 4;
// Near a corner (in radii), corners are found every frame.
constexpr float kNearCornerRadii = 2.0f;
// Each agent's shortcut ray cast and validity check come round this often (frames).
constexpr unsigned kShortcutFrames = 4;
// An agent far from the focus looks about it on every second frame, works
// its corners out again at least every eighth (sooner near one, as above),
// and looks for a shortcut on every eighth.
constexpr unsigned kFarLookFrames = 2;
constexpr unsigned kFarCornerFrames = 8;
constexpr unsigned kFarShortcutFrames = 8;
// ...and waits this long (s) between its topology checks, at least.
constexpr float kFarTopologyAfter = 2.0f;
// Walls near an agent are looked for again once it has gone this share of
// its look-out range from where they were last found; far from the focus,
// this share.
constexpr float kBoundaryShare = 0.25f;
constexpr float kFarBoundaryShare = 0.5f;
constexpr unsigned kValidFrames = 8;
// Exact: a mesh is never changed in place (a new mesh comes with a new
// crowd), and every polygon a path, boundary or destination holds was found
// on it through the crowd's one filter, so each stays valid: the checks on
// the round can only pass, and are left out for the agents walking a
// settled path, as are the checks of the path ahead and of the walls that
// Detour's crowd makes every frame for those still planning. Were tiles or
// polygon flags ever changed in place, this must be turned on.
constexpr bool kCheckSettledPaths = false;
// The savings, each of which can be turned off. With all four off and
// kExactCheck on (Detour's crowd steps everyone in a frame where any agent is
// not ours), seeded runs log byte for byte what Detour's crowd update gives.
constexpr bool kKeepCorners = true;    // corners kept while they cannot have changed much
constexpr bool kShortcutRound = true;  // shortcut ray casts on a round
constexpr bool kAvoidOnlyNear = true;  // no avoidance sampling with nothing near
constexpr bool kMoveOnlyMoved = true;  // no move along the mesh for an agent that stayed put
// Exact: a move that ends inside the first polygon of the path is made
// without the search along the surface, which could only find that polygon.
constexpr bool kMoveWithinFirst = true;
constexpr bool kExactCheck = false;

void integrate(dtCrowdAgent& ag, float dt) {
    const float maxDelta = ag.params.maxAcceleration * dt;
    float dv[3];
    dtVsub(dv, ag.nvel, ag.vel);
    const float ds = dtVlen(dv);
    if (ds > maxDelta) dtVscale(dv, dv, maxDelta / ds);
    dtVadd(ag.vel, ag.vel, dv);
    if (dtVlen(ag.vel) > 0.0001f) dtVmad(ag.npos, ag.npos, ag.vel, dt);
    else dtVset(ag.vel, 0, 0, 0);
}

float distanceToGoal(const dtCrowdAgent& ag, float range) {
    if (!ag.ncorners || !(ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)) return range;
    return dtMin(dtVdist2D(ag.npos, &ag.cornerVerts[(ag.ncorners - 1) * 3]), range);
}

void smoothSteer(const dtCrowdAgent& ag, float* dir) {
    if (!ag.ncorners) {
        dtVset(dir, 0, 0, 0);
        return;
    }
    const float* p0 = &ag.cornerVerts[0];
    const float* p1 = &ag.cornerVerts[dtMin(1, ag.ncorners - 1) * 3];
    float dir0[3], dir1[3];
    dtVsub(dir0, p0, ag.npos);
    dtVsub(dir1, p1, ag.npos);
    dir0[1] = 0;
    dir1[1] = 0;
    const float len0 = dtVlen(dir0);
    const float len1 = dtVlen(dir1);
    if (len1 > 0.001f) dtVscale(dir1, dir1, 1.0f / len1);
    dir[0] = dir0[0] - dir1[0] * len0 * 0.5f;
    dir[1] = 0;
    dir[2] = dir0[2] - dir1[2] * len0 * 0.5f;
    dtVnormalize(dir);
}

void straightSteer(const dtCrowdAgent& ag, float* dir) {
    if (!ag.ncorners) {
        dtVset(dir, 0, 0, 0);
        return;
    }
    dtVsub(dir, &ag.cornerVerts[0], ag.npos);
    dir[1] = 0;
    dtVnormalize(dir);
}

// Kept nearest first, at most `most`.
int addNeighbour(int idx, float dist, dtCrowdNeighbour* neis, int n, int most) {
    dtCrowdNeighbour* nei;
    if (!n) {
        nei = &neis[0];
    } else if (dist >= neis[n - 1].dist) {
        if (n >= most) return n;
        nei = &neis[n];
    } else {
        int i = 0;
        while (i < n && dist > neis[i].dist) ++i;
        const int to = i + 1;
        const int move = dtMin(n - i, most - to);
        if (move > 0) std::memmove(&neis[to], &neis[i], sizeof(dtCrowdNeighbour) * static_cast<std::size_t>(move));
        nei = &neis[i];
    }
    nei->idx = idx;
    nei->dist = dist;
    return dtMin(n + 1, most);
}

// The corridor's movePosition for a new place inside its first polygon: the
// surface search would stop at once in that polygon, leave the path as it is
// and put the agent there at the polygon's height. False, and nothing
// changed, for a place outside it.
bool moveWithinFirst(dtPathCorridor& corridor, const float* npos, const dtNavMesh& mesh, const dtNavMeshQuery& nq) {
    const dtPolyRef first = corridor.getFirstPoly();
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (!first || dtStatusFailed(mesh.getTileAndPolyByRef(first, &tile, &poly))) return false;
    // The corridor keeps its place to itself; it is ours to write.
    float* pos = const_cast<float*>(corridor.getPos());
    if (!dtVisfinite(pos) || !dtVisfinite(npos) || !insidePolygon(npos, *tile, *poly)) return false;
    float h = pos[1];
    if (!flatHeight(*tile, *poly, h)) nq.getPolyHeight(first, npos, &h);
    dtVset(pos, npos[0], h, npos[2]);
    return true;
}

bool offMeshAhead(const dtCrowdAgent& ag) {
    return ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_OFFMESH_CONNECTION);
}

}  // namespace

struct CrowdLoop {
    const dtCrowd* crowd = nullptr;  // the crowd this was set up for
    int room = 0;
    // Slots past this one hold no agent this frame (the crowd hands out the
    // lowest free slot): loops over the crowd stop here.
    int used = 0;
    NeighbourGrid grid;
    AvoidSampler avoid{kAvoidCircles, kAvoidSegments};
    unsigned frame = 0;
    std::vector<int> own;  // crowd indices this loop moves this frame, in crowd order
    std::vector<int> unsettled;  // the others walking, stepped first as Detour's crowd steps them
    bool offMesh = false;        // the mesh has off-mesh links: Detour's crowd steps the others itself
    // By crowd index: what the corners were found for.
    struct Corners {
        dtPolyRef first, last;
        int count;
        float target[3];
        unsigned at;  // frame
        bool known;
    };
    std::vector<Corners> corners;
    std::vector<std::uint8_t> coasting;  // by crowd index: this frame it moves on as it last chose

    bool setUp(const dtCrowd& c, int slots) {
        crowd = &c;
        room = slots;
        corners.assign(static_cast<std::size_t>(slots), Corners{});
        coasting.assign(static_cast<std::size_t>(slots), 0);
        own.clear();
        own.reserve(static_cast<std::size_t>(slots));
        unsettled.clear();
        unsettled.reserve(static_cast<std::size_t>(slots));
        const dtNavMesh* mesh = c.getNavMeshQuery() ? c.getNavMeshQuery()->getAttachedNavMesh() : nullptr;
        offMesh = !mesh;
        for (int t = 0; mesh && t < mesh->getMaxTiles(); ++t) {
            const dtMeshTile* tile = mesh->getTile(t);
            if (tile && tile->header && tile->header->offMeshConCount > 0) offMesh = true;
        }
        return grid.init(slots * 4, kGridRadius * 3);
    }
};

void CrowdLoopDeleter::operator()(CrowdLoop* l) const { delete l; }

namespace {

// As Detour's crowd has them.
constexpr int kPathQueueAgents = 8;   // agents handed to the path queue a frame, at most
constexpr int kPathQueueIters = 100;  // search steps the path queue takes a frame
constexpr int kQuickIters = 20;       // search steps of a new request's quick plan
constexpr int kQuickPath = 32;        // polygons of the quick plan

bool steered(const dtCrowdAgent& ag) {
    return ag.targetState != DT_CROWDAGENT_TARGET_NONE && ag.targetState != DT_CROWDAGENT_TARGET_VELOCITY;
}

// Kept longest waiting first, at most `most`.
int addWaiting(dtCrowdAgent* ag, dtCrowdAgent** queue, int n, int most) {
    int slot = n;
    if (n && ag->targetReplanTime <= queue[n - 1]->targetReplanTime) {
        if (n >= most) return n;
    } else if (n) {
        int i = 0;
        while (i < n && ag->targetReplanTime < queue[i]->targetReplanTime) ++i;
        const int move = dtMin(n - i, most - (i + 1));
        if (move > 0) std::memmove(&queue[i + 1], &queue[i], sizeof(dtCrowdAgent*) * static_cast<std::size_t>(move));
        slot = i;
    }
    queue[slot] = ag;
    return dtMin(n + 1, most);
}

void askAgain(dtCrowdAgent& ag, dtPolyRef ref, const float* pos) {
    ag.targetRef = ref;
    dtVcopy(ag.targetPos, pos);
    ag.targetPathqRef = DT_PATHQ_INVALID;
    ag.targetReplan = true;
    ag.targetState = ref ? DT_CROWDAGENT_TARGET_REQUESTING : DT_CROWDAGENT_TARGET_FAILED;
}

// Detour's checks, before a frame's move, that an agent not walking a settled
// path still stands on the mesh and heads for a place on it.
void checkPaths(dtCrowd& crowd, dtNavMeshQuery& nq, dtCrowdAgent* agent, const std::vector<int>& list, float dt) {
    for (int i : list) {
        dtCrowdAgent& ag = agent[i];
        if (ag.state != DT_CROWDAGENT_STATE_WALKING) continue;
        const dtQueryFilter* f = crowd.getFilter(ag.params.queryFilterType);
        ag.targetReplanTime += dt;
        bool replan = false;
        dtPolyRef ref = ag.corridor.getFirstPoly();
        float pos[3];
        dtVcopy(pos, ag.npos);
        if (!nq.isValidPolyRef(ref, f)) {
            float nearest[3];
            dtVcopy(nearest, pos);
            ref = 0;
            nq.findNearestPoly(ag.npos, crowd.getQueryHalfExtents(), f, &ref, nearest);
            dtVcopy(pos, nearest);
            if (!ref) {
                ag.corridor.reset(0, pos);
                ag.partial = false;
                ag.boundary.reset();
                ag.state = DT_CROWDAGENT_STATE_INVALID;
                continue;
            }
            ag.corridor.fixPathStart(ref, pos);
            ag.boundary.reset();
            dtVcopy(ag.npos, pos);
            replan = true;
        }
        if (!steered(ag)) continue;
        if (ag.targetState != DT_CROWDAGENT_TARGET_FAILED) {
            if (!nq.isValidPolyRef(ag.targetRef, f)) {
                float nearest[3];
                dtVcopy(nearest, ag.targetPos);
                ag.targetRef = 0;
                nq.findNearestPoly(ag.targetPos, crowd.getQueryHalfExtents(), f, &ag.targetRef, nearest);
                dtVcopy(ag.targetPos, nearest);
                replan = true;
            }
            if (!ag.targetRef) {
                ag.corridor.reset(ref, pos);
                ag.partial = false;
                ag.targetState = DT_CROWDAGENT_TARGET_NONE;
            }
        }
        if (kCheckSettledPaths && !ag.corridor.isValid(kValidLookAhead, &nq, f)) replan = true;
        if (ag.targetState == DT_CROWDAGENT_TARGET_VALID && ag.targetReplanTime > kReplanPartialAfter &&
            ag.corridor.getPathCount() < kValidLookAhead && ag.corridor.getLastPoly() != ag.targetRef)
            replan = true;
        if (replan && ag.targetState != DT_CROWDAGENT_TARGET_NONE) askAgain(ag, ag.targetRef, ag.targetPos);
    }
}

// Detour's requests and replies: a quick plan for a new request, the path
// queue fed and stepped, and the plans it made merged into their corridors.
void planRequests(dtCrowd& crowd, dtNavMeshQuery& nq, dtCrowdAgent* agent, int count) {
    // The crowd's own queue, so that requests already in it carry on.
    dtPathQueue& pathq = *const_cast<dtPathQueue*>(crowd.getPathQueue());
    dtCrowdAgent* queue[kPathQueueAgents];
    int nqueue = 0;
    for (int i = 0; i < count; ++i) {
        dtCrowdAgent& ag = agent[i];
        if (!ag.active || ag.state == DT_CROWDAGENT_STATE_INVALID || !steered(ag)) continue;
        const dtQueryFilter* f = crowd.getFilter(ag.params.queryFilterType);
        if (ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING) {
            const dtPolyRef* path = ag.corridor.getPath();
            const int npath = ag.corridor.getPathCount();
            float reqPos[3];
            dtPolyRef reqPath[kQuickPath];
            int reqCount = 0;
            nq.initSlicedFindPath(path[0], ag.targetRef, ag.npos, ag.targetPos, f);
            nq.updateSlicedFindPath(kQuickIters, nullptr);
            dtStatus status = ag.targetReplan
                                  ? nq.finalizeSlicedFindPathPartial(path, npath, reqPath, &reqCount, kQuickPath)
                                  : nq.finalizeSlicedFindPath(reqPath, &reqCount, kQuickPath);
            if (!dtStatusFailed(status) && reqCount > 0) {
                if (reqPath[reqCount - 1] != ag.targetRef) {
                    status = nq.closestPointOnPoly(reqPath[reqCount - 1], ag.targetPos, reqPos, nullptr);
                    if (dtStatusFailed(status)) reqCount = 0;
                } else {
                    dtVcopy(reqPos, ag.targetPos);
                }
            } else {
                reqCount = 0;
            }
            if (!reqCount) {
                dtVcopy(reqPos, ag.npos);
                reqPath[0] = path[0];
                reqCount = 1;
            }
            ag.corridor.setCorridor(reqPos, reqPath, reqCount);
            ag.boundary.reset();
            ag.partial = false;
            if (reqPath[reqCount - 1] == ag.targetRef) {
                ag.targetState = DT_CROWDAGENT_TARGET_VALID;
                ag.targetReplanTime = 0;
            } else {
                ag.targetState = DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE;
            }
        }
        if (ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE)
            nqueue = addWaiting(&ag, queue, nqueue, kPathQueueAgents);
    }
    for (int k = 0; k < nqueue; ++k) {
        dtCrowdAgent& ag = *queue[k];
        ag.targetPathqRef = pathq.request(ag.corridor.getLastPoly(), ag.targetRef, ag.corridor.getTarget(),
                                          ag.targetPos, crowd.getFilter(ag.params.queryFilterType));
        if (ag.targetPathqRef != DT_PATHQ_INVALID) ag.targetState = DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
    }
    pathq.update(kPathQueueIters);

    dtPolyRef res[kCrowdPathMax];
    for (int i = 0; i < count; ++i) {
        dtCrowdAgent& ag = agent[i];
        if (!ag.active || !steered(ag) || ag.targetState != DT_CROWDAGENT_TARGET_WAITING_FOR_PATH) continue;
        dtStatus status = pathq.getRequestStatus(ag.targetPathqRef);
        if (dtStatusFailed(status)) {
            ag.targetPathqRef = DT_PATHQ_INVALID;
            ag.targetState = ag.targetRef ? DT_CROWDAGENT_TARGET_REQUESTING : DT_CROWDAGENT_TARGET_FAILED;
            ag.targetReplanTime = 0;
        } else if (dtStatusSucceed(status)) {
            const dtPolyRef* path = ag.corridor.getPath();
            const int npath = ag.corridor.getPathCount();
            float targetPos[3];
            dtVcopy(targetPos, ag.targetPos);
            int nres = 0;
            bool valid = true;
            status = pathq.getPathResult(ag.targetPathqRef, res, &nres, kCrowdPathMax);
            if (dtStatusFailed(status) || !nres) valid = false;
            ag.partial = dtStatusDetail(status, DT_PARTIAL_RESULT);
            // The plan starts where the path ended when it was asked for.
            if (valid && path[npath - 1] != res[0]) valid = false;
            if (valid) {
                if (npath > 1) {
                    if ((npath - 1) + nres > kCrowdPathMax) nres = kCrowdPathMax - (npath - 1);
                    std::memmove(res + npath - 1, res, sizeof(dtPolyRef) * static_cast<std::size_t>(nres));
                    std::memcpy(res, path, sizeof(dtPolyRef) * static_cast<std::size_t>(npath - 1));
                    nres += npath - 1;
                    // Out and straight back again is cut.
                    for (int j = 0; j < nres; ++j) {
                        if (j - 1 >= 0 && j + 1 < nres && res[j - 1] == res[j + 1]) {
                            std::memmove(res + (j - 1), res + (j + 1),
                                         sizeof(dtPolyRef) * static_cast<std::size_t>(nres - (j + 1)));
                            nres -= 2;
                            j -= 2;
                        }
                    }
                }
                if (res[nres - 1] != ag.targetRef) {
                    float nearest[3];
                    status = nq.closestPointOnPoly(res[nres - 1], targetPos, nearest, nullptr);
                    if (dtStatusSucceed(status)) dtVcopy(targetPos, nearest);
                    else valid = false;
                }
            }
            if (valid) {
                ag.corridor.setCorridor(targetPos, res, nres);
                ag.boundary.reset();
                ag.targetState = DT_CROWDAGENT_TARGET_VALID;
            } else {
                ag.targetState = DT_CROWDAGENT_TARGET_FAILED;
            }
            ag.targetReplanTime = 0;
        }
    }
}

// The one agent of `list` longest without a topology check, once it has
// waited long enough (longer, far from the focus: `far` by crowd index, or null).
void optimizeTopology(dtCrowd& crowd, dtNavMeshQuery& nq, dtCrowdAgent* agent, const std::vector<int>& list,
                      float dt, const std::uint8_t* far = nullptr) {
    int best = -1;
    for (int i : list) {
        dtCrowdAgent& ag = agent[i];
        if (ag.state != DT_CROWDAGENT_STATE_WALKING || !steered(ag) ||
            !(ag.params.updateFlags & DT_CROWD_OPTIMIZE_TOPO))
            continue;
        ag.topologyOptTime += dt;
        const float after = far && far[static_cast<std::size_t>(i)] ? kFarTopologyAfter : kTopologyAfter;
        if (ag.topologyOptTime >= after && (best < 0 || ag.topologyOptTime > agent[best].topologyOptTime))
            best = i;
    }
    if (best >= 0) {
        dtCrowdAgent& ag = agent[best];
        ag.corridor.optimizePathTopology(&nq, crowd.getFilter(ag.params.queryFilterType));
        ag.topologyOptTime = 0;
    }
}

// One step of the crowd's move for the agents of `list` (crowd indices, in
// order), seeing every agent of the crowd. Exact: every step taken every
// frame, as Detour's crowd takes them; otherwise with the savings above.
// `far`, by crowd index (or null): agents far from the focus, who look
// about them only on frames of their own and otherwise keep what they chose.
void walk(CrowdLoop& L, dtNavMeshQuery& nq, PortalCache& portals, float dt, const std::vector<int>& list, bool exact,
          const std::uint8_t* far = nullptr) {
    const dtCrowd* crowd = L.crowd;
    const int count = L.used;
    // The crowd keeps its agents in one array, by index.
    dtCrowdAgent* const agent = const_cast<dtCrowd*>(crowd)->getEditableAgent(0);
    // Coasting needs a way already chosen on this path.
    for (int i : list) {
        const auto k = static_cast<std::size_t>(i);
        L.coasting[k] = !exact && far && far[k] && (L.frame + static_cast<unsigned>(i)) % kFarLookFrames != 0 &&
                        L.corners[k].known && agent[i].ncorners > 0 && steered(agent[i]) &&
                        agent[i].targetState != DT_CROWDAGENT_TARGET_VELOCITY;
    }
    const auto coasting = [&](int i) { return L.coasting[static_cast<std::size_t>(i)] != 0; };
    // The grid holds every agent of the crowd, by crowd index.
    NeighbourGrid& grid = L.grid;
    grid.clear();
    for (int i = 0; i < count; ++i) {
        const dtCrowdAgent* ag = &agent[i];
        if (!ag->active) continue;
        const float r = ag->params.radius;
        grid.addItem(static_cast<unsigned short>(i), ag->npos[0] - r, ag->npos[2] - r, ag->npos[0] + r,
                     ag->npos[2] + r);
    }
    grid.layOut();

    // Walls and neighbours near.
    for (int i : list) {
        dtCrowdAgent& ag = agent[i];
        if (ag.state != DT_CROWDAGENT_STATE_WALKING || coasting(i)) continue;
        const dtQueryFilter* f = crowd->getFilter(ag.params.queryFilterType);
        const float range = ag.params.collisionQueryRange;
        // A boundary reset or found empty has its centre far away; that its
        // polygons are still on the mesh needs no check (kCheckSettledPaths).
        const float share = far && far[static_cast<std::size_t>(i)] ? kFarBoundaryShare : kBoundaryShare;
        if (dtVdist2DSqr(ag.npos, ag.boundary.getCenter()) > dtSqr(range * share) ||
            (kCheckSettledPaths && (exact || (L.frame + static_cast<unsigned>(i)) % kValidFrames == 0) &&
             !ag.boundary.isValid(&nq, f)))
            ag.boundary.update(ag.corridor.getFirstPoly(), ag.npos, range, &nq, f);
        unsigned short ids[kGridQueryMax];
        const int found =
            grid.queryItems(ag.npos[0] - range, ag.npos[2] - range, ag.npos[0] + range, ag.npos[2] + range, ids,
                            kGridQueryMax);
        int n = 0;
        for (int k = 0; k < found; ++k) {
            const dtCrowdAgent* other = &agent[ids[k]];
            if (other == &ag) continue;
            float diff[3];
            dtVsub(diff, ag.npos, other->npos);
            if (std::fabs(diff[1]) >= (ag.params.height + other->params.height) / 2.0f) continue;
            diff[1] = 0;
            const float d2 = dtVlenSqr(diff);
            if (d2 > dtSqr(range)) continue;
            n = addNeighbour(ids[k], d2, ag.neis, n, DT_CROWDAGENT_MAX_NEIGHBOURS);
        }
        ag.nneis = n;
    }

    // Corners, and the shortcut past the next one.
    for (int i : list) {
        dtCrowdAgent& ag = agent[i];
        if (ag.state != DT_CROWDAGENT_STATE_WALKING || !steered(ag) || coasting(i)) continue;
        const dtQueryFilter* f = crowd->getFilter(ag.params.queryFilterType);
        CrowdLoop::Corners& c = L.corners[static_cast<std::size_t>(i)];
        const float* target = ag.corridor.getTarget();
        const bool farAway = far && far[static_cast<std::size_t>(i)];
        bool find = exact || !kKeepCorners || !c.known || ag.ncorners == 0 ||
                    L.frame - c.at >= (farAway ? kFarCornerFrames : kCornerFrames) ||
                    c.first != ag.corridor.getFirstPoly() || c.last != ag.corridor.getLastPoly() ||
                    c.count != ag.corridor.getPathCount() ||
                    dtVdist2DSqr(ag.npos, ag.cornerVerts) < dtSqr(ag.params.radius * kNearCornerRadii);
        if (find) {
            ag.ncorners = findCorners(ag.corridor, nq, portals, ag.cornerVerts, ag.cornerFlags, ag.cornerPolys,
                                      DT_CROWDAGENT_MAX_CORNERS);
            // Spread over the frames: each agent's next look falls on a frame of its own.
            const unsigned at = c.known ? L.frame : L.frame - static_cast<unsigned>(i) % kCornerFrames;
            c = {ag.corridor.getFirstPoly(), ag.corridor.getLastPoly(), ag.corridor.getPathCount(),
                 {target[0], target[1], target[2]}, at, true};
        } else if (!dtVequal(c.target, target)) {
            // The destination slid within the last polygon: so did the path's end.
            if (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END)
                dtVcopy(&ag.cornerVerts[(ag.ncorners - 1) * 3], target);
            dtVcopy(c.target, target);
        }
        const unsigned shortcutFrames = farAway ? kFarShortcutFrames : kShortcutFrames;
        if ((ag.params.updateFlags & DT_CROWD_OPTIMIZE_VIS) && ag.ncorners > 0 &&
            (exact || !kShortcutRound || (L.frame + static_cast<unsigned>(i)) % shortcutFrames == 0)) {
            const float* next = &ag.cornerVerts[dtMin(1, ag.ncorners - 1) * 3];
            ag.corridor.optimizePathVisibility(next, ag.params.pathOptimizationRange, &nq, f);
        }
    }

    // Steering: towards the corners, slowing near the end, away from neighbours.
    for (int i : list) {
        dtCrowdAgent& ag = agent[i];
        if (ag.state != DT_CROWDAGENT_STATE_WALKING || ag.targetState == DT_CROWDAGENT_TARGET_NONE || coasting(i))
            continue;
        float dvel[3] = {0, 0, 0};
        if (ag.targetState == DT_CROWDAGENT_TARGET_VELOCITY) {
            dtVcopy(dvel, ag.targetPos);
            ag.desiredSpeed = dtVlen(ag.targetPos);
        } else {
            if (ag.params.updateFlags & DT_CROWD_ANTICIPATE_TURNS) smoothSteer(ag, dvel);
            else straightSteer(ag, dvel);
            const float slowRadius = ag.params.radius * 2;
            const float scale = distanceToGoal(ag, slowRadius) / slowRadius;
            ag.desiredSpeed = ag.params.maxSpeed;
            dtVscale(dvel, dvel, ag.desiredSpeed * scale);
        }
        if (ag.params.updateFlags & DT_CROWD_SEPARATION) {
            const float sepDist = ag.params.collisionQueryRange;
            const float invSep = 1.0f / sepDist;
            float w = 0;
            float disp[3] = {0, 0, 0};
            for (int j = 0; j < ag.nneis; ++j) {
                const dtCrowdAgent* nei = &agent[ag.neis[j].idx];
                float diff[3];
                dtVsub(diff, ag.npos, nei->npos);
                diff[1] = 0;
                const float d2 = dtVlenSqr(diff);
                if (d2 < 0.00001f || d2 > dtSqr(sepDist)) continue;
                const float d = std::sqrt(d2);
                const float weight = ag.params.separationWeight * (1.0f - dtSqr(d * invSep));
                dtVmad(disp, disp, diff, weight / d);
                w += 1.0f;
            }
            if (w > 0.0001f) {
                dtVmad(dvel, dvel, disp, 1.0f / w);
                const float speed2 = dtVlenSqr(dvel);
                const float desired2 = dtSqr(ag.desiredSpeed);
                if (speed2 > desired2) dtVscale(dvel, dvel, desired2 / speed2);
            }
        }
        dtVcopy(ag.dvel, dvel);
    }

    // Avoidance: a safe velocity sampled round the one wanted.
    for (int i : list) {
        dtCrowdAgent& ag = agent[i];
        if (ag.state != DT_CROWDAGENT_STATE_WALKING || coasting(i)) continue;
        if (!(ag.params.updateFlags & DT_CROWD_OBSTACLE_AVOIDANCE)) {
            dtVcopy(ag.nvel, ag.dvel);
            continue;
        }
        AvoidSampler& q = L.avoid;
        q.reset();
        for (int j = 0; j < ag.nneis; ++j) {
            const dtCrowdAgent* nei = &agent[ag.neis[j].idx];
            q.addCircle(nei->npos, nei->params.radius, nei->vel, nei->dvel);
        }
        for (int j = 0; j < ag.boundary.getSegmentCount(); ++j) {
            const float* s = ag.boundary.getSegment(j);
            if (dtTriArea2D(ag.npos, s, s + 3) < 0.0f) continue;
            q.addSegment(s, s + 3);
        }
        // Nothing near to keep clear of: straight on.
        if (!exact && kAvoidOnlyNear && q.circleCount() == 0 && q.segmentCount() == 0) {
            dtVcopy(ag.nvel, ag.dvel);
            continue;
        }
        q.sampleAdaptive(ag.npos, ag.params.radius, ag.desiredSpeed, ag.vel, ag.dvel, ag.nvel,
                         *crowd->getObstacleAvoidanceParams(ag.params.obstacleAvoidanceType));
    }

    for (int i : list)
        if (agent[i].state == DT_CROWDAGENT_STATE_WALKING) integrate(agent[i], dt);

    // Agents that touch are parted, in a few rounds.
    for (int round = 0; round < kCollisionRounds; ++round) {
        for (int i : list) {
            dtCrowdAgent& ag = agent[i];
            if (ag.state != DT_CROWDAGENT_STATE_WALKING) continue;
            dtVset(ag.disp, 0, 0, 0);
            float w = 0;
            for (int j = 0; j < ag.nneis; ++j) {
                const int other = ag.neis[j].idx;
                const dtCrowdAgent* nei = &agent[other];
                float diff[3];
                dtVsub(diff, ag.npos, nei->npos);
                diff[1] = 0;
                float d = dtVlenSqr(diff);
                const float reach = ag.params.radius + nei->params.radius;
                if (d > dtSqr(reach)) continue;
                d = std::sqrt(d);
                float pen = reach - d;
                if (d < 0.0001f) {
                    // On one spot: each takes a way of its own.
                    if (i > other) dtVset(diff, -ag.dvel[2], 0, ag.dvel[0]);
                    else dtVset(diff, ag.dvel[2], 0, -ag.dvel[0]);
                    pen = 0.01f;
                } else {
                    pen = (1.0f / d) * (pen * 0.5f) * kCollisionShare;
                }
                dtVmad(ag.disp, ag.disp, diff, pen);
                w += 1.0f;
            }
            if (w > 0.0001f) dtVscale(ag.disp, ag.disp, 1.0f / w);
        }
        for (int i : list) {
            dtCrowdAgent& ag = agent[i];
            if (ag.state != DT_CROWDAGENT_STATE_WALKING) continue;
            dtVadd(ag.npos, ag.npos, ag.disp);
        }
    }

    // Along the mesh to the new place.
    const dtNavMesh& mesh = *nq.getAttachedNavMesh();
    for (int i : list) {
        dtCrowdAgent& ag = agent[i];
        if (ag.state != DT_CROWDAGENT_STATE_WALKING) continue;
        const float* at = ag.corridor.getPos();
        if (!exact && kMoveOnlyMoved && ag.npos[0] == at[0] && ag.npos[1] == at[1] && ag.npos[2] == at[2]) continue;
        if (!kMoveWithinFirst || !moveWithinFirst(ag.corridor, ag.npos, mesh, nq))
            ag.corridor.movePosition(ag.npos, &nq, crowd->getFilter(ag.params.queryFilterType));
        dtVcopy(ag.npos, ag.corridor.getPos());
        // No path to keep: the corridor shrinks to the polygon the agent is on.
        if (!steered(ag)) {
            ag.corridor.reset(ag.corridor.getFirstPoly(), ag.npos);
            ag.partial = false;
        }
    }
}

}  // namespace

void NavSystem::Impl::moveCrowd(float dt) {
    const int count = crowd->getAgentCount();
    if (count <= 0) return;
    if (!loop || loop->crowd != crowd.get() || loop->room != count) {
        loop.reset(new CrowdLoop);
        if (!loop->setUp(*crowd, count)) {
            loop.reset();
            crowd->update(dt, nullptr);
            return;
        }
    }
    CrowdLoop& L = *loop;
    ++L.frame;
    L.used = count;
    if (slots.size() == static_cast<std::size_t>(count))
        while (L.used > 0 && !slots[static_cast<std::size_t>(L.used - 1)]) --L.used;
    dtNavMeshQuery* nq = const_cast<dtNavMeshQuery*>(crowd->getNavMeshQuery());
    // The crowd keeps its agents in one array, by index.
    dtCrowdAgent* const agent = crowd->getEditableAgent(0);

    // Ours: walking a settled path. The rest are stepped first, exactly as
    // Detour's crowd update would step them with ours standing aside (ours
    // still count as their neighbours); they include an agent whose path wants
    // planning again: a partial path after a while, or polygons gone from the
    // path ahead (were they ever: see kCheckSettledPaths).
    L.own.clear();
    L.unsettled.clear();
    for (int i = 0; i < L.used; ++i) {
        dtCrowdAgent* ag = &agent[i];
        if (!ag->active) continue;
        bool settled = ag->state == DT_CROWDAGENT_STATE_WALKING && ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
                       !offMeshAhead(*ag);
        if (settled) {
            const dtQueryFilter* f = crowd->getFilter(ag->params.queryFilterType);
            if (ag->targetReplanTime + dt > kReplanPartialAfter && ag->corridor.getPathCount() < kValidLookAhead &&
                ag->corridor.getLastPoly() != ag->targetRef)
                settled = false;
            else if (kCheckSettledPaths && (L.frame + static_cast<unsigned>(i)) % kValidFrames == 0)
                settled = nq->isValidPolyRef(ag->corridor.getFirstPoly(), f) && nq->isValidPolyRef(ag->targetRef, f) &&
                          ag->corridor.isValid(kValidLookAhead, nq, f);
        }
        if (!settled) {
            L.corners[static_cast<std::size_t>(i)].known = false;
            if (ag->state != DT_CROWDAGENT_STATE_INVALID) L.unsettled.push_back(i);
            continue;
        }
        L.own.push_back(i);
    }
    if (kExactCheck && !L.unsettled.empty()) {
        crowd->update(dt, nullptr);
        for (int i : L.own) L.corners[static_cast<std::size_t>(i)].known = false;
        return;
    }
    if (!L.unsettled.empty()) {
        for (int i : L.own) agent[i].state = DT_CROWDAGENT_STATE_INVALID;
        if (L.offMesh) {
            crowd->update(dt, nullptr);
        } else {
            checkPaths(*crowd, *nq, agent, L.unsettled, dt);
            planRequests(*crowd, *nq, agent, L.used);
            optimizeTopology(*crowd, *nq, agent, L.unsettled, dt);
            walk(L, *nq, portalCache(), dt, L.unsettled, true);
            for (int i : L.unsettled) L.corners[static_cast<std::size_t>(i)].known = false;
        }
        for (int i : L.own) agent[i].state = DT_CROWDAGENT_STATE_WALKING;
    }
    if (L.own.empty()) return;
    for (int i : L.own) agent[i].targetReplanTime += dt;
    const std::uint8_t* farAway = hasFocus && far.size() == static_cast<std::size_t>(count) ? far.data() : nullptr;
    optimizeTopology(*crowd, *nq, agent, L.own, dt, farAway);
    walk(L, *nq, portalCache(), dt, L.own, false, farAway);
}

// What walk will decide for the agent on the coming step, from the focus as
// it stands: far from it, and not on a frame of its own.
bool NavSystem::Impl::coastsNextStep(const NavMeshAgent& a) const {
    if (!hasFocus || !a.levelOfDetail || !loop) return false;
    const dtCrowdAgent* ag = agentOf(a);
    if (!ag || !(planarLengthVs(ag->npos[0] - focus.x, ag->npos[2] - focus.z, focusWithin) > 0)) return false;
    return (loop->frame + 1 + static_cast<unsigned>(a.crowdIndex_)) % kFarLookFrames != 0;
}

}  // namespace cb
