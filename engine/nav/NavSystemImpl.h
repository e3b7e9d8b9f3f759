#pragma once
// Internal to the navigation module: the state behind NavSystem, shared by
// NavSystem's sources and NavMeshAgent.cpp. Detour types stay forward-declared.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshBake.h"
#include "engine/nav/NavSystem.h"

class dtNavMeshQuery;
struct dtMeshTile;
struct dtPoly;
class dtCrowd;
class dtQueryFilter;
struct dtCrowdAgent;

namespace cb {

struct NavQueryDeleter {
    void operator()(dtNavMeshQuery* q) const;
};
struct NavCrowdDeleter {
    void operator()(dtCrowd* c) const;
};
struct NavFilterDeleter {
    void operator()(dtQueryFilter* f) const;
};
struct CrowdLoop;
struct CrowdLoopDeleter {
    void operator()(CrowdLoop* l) const;
};
namespace nav_detail {
class PortalCache;
}
struct PortalCacheDeleter {
    void operator()(nav_detail::PortalCache* c) const;
};

// An agent's fields after range checks.
struct AgentTuning {
    float speed, angularSpeed, acceleration, stoppingDistance, radius, height;
};

struct NavSystem::Impl {
    Impl(World& world, NavSystem& owner);

    World& world;
    NavSystem& owner;
    NavMeshPtr mesh;
    std::unique_ptr<dtNavMeshQuery, NavQueryDeleter> query;
    std::unique_ptr<dtCrowd, NavCrowdDeleter> crowd;
    std::unique_ptr<dtQueryFilter, NavFilterDeleter> filter;
    // Our own steps for the agents walking a settled path (NavCrowdLoop.cpp);
    // set up for the crowd it was made for.
    std::unique_ptr<CrowdLoop, CrowdLoopDeleter> loop;
    // The portals between neighbouring polygons of the mesh, found once for
    // the straight paths (NavStraightPath.h); emptied with the mesh.
    mutable std::unique_ptr<nav_detail::PortalCache, PortalCacheDeleter> portals;
    nav_detail::PortalCache& portalCache() const;
    int capacity = 0;
    float crowdRadius = 0;  // the largest agent the crowd has grid room for
    NavBakeStats stats;
    bool bakeAttempted = false;
    std::string bakedFolder;              // where baked meshes are looked for; empty: <content>/nav
    std::vector<StaticBox> sceneBoxes;    // what the last scene bake read
    NavBakeSource source = NavBakeSource::None;
    bool warnedNoMesh = false;
    std::vector<NavMeshAgent*> agents;  // enabled agents, in the order they were enabled
    bool hasFocus = false;
    Vec3 focus{};
    float focusWithin = 0;
    std::vector<std::uint8_t> far;      // by crowd index: beyond the focus, steered at half rate
    std::vector<NavMeshAgent*> slots;   // crowd index -> agent
    std::vector<AgentTuning> tuned;     // this frame's, by place in `agents`
    std::vector<dtCrowdAgent*> resting; // sitting this update out
    struct Placed {
        std::int64_t key;               // its cell for the push apart
        dtCrowdAgent* agent;
        bool resting;
        float push[2];
        int index;                      // in the crowd
    };
    std::vector<Placed> cells;          // kept in order from one frame to the next
    std::vector<std::uint8_t> placing;  // by crowd index, while `cells` is made
    struct Column {
        std::int64_t x;                 // cell column
        std::size_t begin, end;         // its run in `cells`
    };
    std::vector<Column> columns;        // of `cells`, in order
    std::vector<std::size_t> columnOf;  // by place in `cells`
    // Targets snapped this frame: a crowd chasing one hero asks for the same
    // point once per chaser. Emptied every update and with the mesh.
    struct Snapped {
        Vec3 asked;
        std::uint32_t ref;
        Vec3 onMesh;
        bool inside;  // found well inside `ref` (see snapWithin)
    };
    std::vector<Snapped> snappedTargets;
    const Snapped* snappedAlready(Vec3 p) const;
    void rememberSnap(const Snapped& s);
    bool snapTarget(Vec3 p, std::uint32_t& ref, Vec3& onMesh);
    // Path ends slid this frame: chasers of one hero slide the same end of
    // the same last polygon to the same new place. Emptied with the targets.
    struct Slid {
        std::uint32_t poly;
        float from[3], to[3];
        bool ok;
        float reached[3];
        int count;
        std::uint32_t visited[16];
    };
    std::vector<Slid> slidEnds;
    // `insideOf`: a polygon `to` is known to lie well inside, or 0.
    bool slideTarget(dtCrowdAgent& ag, Vec3 to, std::uint32_t insideOf);

    void forgetAgents();
    void unload();

    // --- mesh ---
    bool bake(const std::vector<StaticBox>& boxes);
    // The scene's bake: the baked file for its geometry when there is a sound
    // one, else a bake; says which in the log.
    bool bakeScene();
    bool install(NavBakeResult result);
    std::string folder() const;
    std::vector<StaticBox> collectBoxes() const;
    bool snap(Vec3 p, std::uint32_t& ref, Vec3& onMesh) const;
    // No two of the mesh's polygons lie over one another and it has no
    // off-mesh links: a point well inside a polygon snaps to that polygon.
    bool flatMesh = false;
    void surveyFlat();
    // What snap gives for a point well inside `ref` and within climb of
    // it, without the search; false when that is not sure.
    // `p` lies at least kWellInside (1 cm) inside the ground polygon `ref`
    // on the ground plane.
    bool wellInside(std::uint32_t ref, const float* p, const dtMeshTile** tile = nullptr,
                    const dtPoly** poly = nullptr) const;
    static bool wellInside(const dtMeshTile& tile, const dtPoly& poly, const float* p);
    bool snapWithin(std::uint32_t ref, Vec3 p, std::uint32_t& outRef, Vec3& onMesh) const;
    bool findPath(Vec3 from, Vec3 to, std::vector<Vec3>& corners) const;

    // --- crowd ---
    void update(float dt);
    // The crowd's move (NavCrowdLoop.cpp): agents still planning or without
    // a path first, step for step as Detour's crowd update, then ours.
    void moveCrowd(float dt);
    void rebuildCrowd(int capacity, float radius);
    bool place(NavMeshAgent& a);
    bool relocate(NavMeshAgent& a, Vec3 position, bool keepDestination);
    void syncBefore(NavMeshAgent& a, const AgentTuning& t, float dt);
    // Full plans of our own for agents the crowd's path queue keeps waiting.
    void planWaiting();
    bool planOwn(NavMeshAgent& a, dtCrowdAgent& ag);
    std::size_t planTurn = 0;
    void syncAfter(NavMeshAgent& a, const AgentTuning& t, float dt);
    void separate();
    bool queuedBehind(const NavMeshAgent& a, const dtCrowdAgent& ag, const AgentTuning& t) const;
    void applyTarget(NavMeshAgent& a, dtCrowdAgent& ag);
    float approachSpeed(const NavMeshAgent& a, const dtCrowdAgent& ag, const AgentTuning& t, float dt,
                        float& detourSpeed) const;
    float pathRemaining(const dtCrowdAgent& ag) const;
    AgentTuning tuning(NavMeshAgent& a) const;
    dtCrowdAgent* agentOf(const NavMeshAgent& a) const;
    static void stillVelocity(dtCrowdAgent& ag);

    // --- what NavMeshAgent asks for ---
    void attach(NavMeshAgent& a);
    void detach(NavMeshAgent& a);
    bool setDestination(NavMeshAgent& a, Vec3 target);
    void setStopped(NavMeshAgent& a, bool value);
    void resetPath(NavMeshAgent& a);
    Vec3 destination(const NavMeshAgent& a) const;
    float remainingDistance(const NavMeshAgent& a) const;
    bool pathPending(const NavMeshAgent& a) const;
    bool hasPath(const NavMeshAgent& a) const;
    Vec3 velocity(const NavMeshAgent& a) const;
    bool isOnNavMesh(const NavMeshAgent& a) const;
    bool coastsNextStep(const NavMeshAgent& a) const;  // NavCrowdLoop.cpp
};

}  // namespace cb
