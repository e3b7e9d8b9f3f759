#pragma once
// Navigation: a navigation mesh baked from the static geometry of the scene,
// and the crowd that moves every NavMeshAgent over it.
//
// When it bakes: right after a scene has been built (before any of its
// creation callbacks run), on demand through bake(), and — when no bake has
// happened since the last scene change — the first time an agent is enabled.
// A scene's bake (not an explicit bake()) first looks for a baked file of the
// same geometry and settings and loads that instead; see setBakedMeshFolder.
// The bake reads every enabled component implementing StaticGeometryProvider
// on an active object (dormant objects of a scene being loaded count when they
// and their parents are active). Box tops marked walkableTop = false (roofs)
// never become walkable, and box interiors are solid, so no point inside or on
// top of a building is ever "the nearest point on the mesh".
//
// Every frame (step 6) the crowd advances by the scaled frame time; at time
// scale 0 nothing moves. Agents are advanced in the order the crowd holds
// them, which depends only on the order of enable/disable calls, so the same
// scene and calls give the same positions.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/StaticGeometry.h"
#include "engine/core/World.h"

namespace cb {

class NavMeshAgent;

struct NavBakeSettings {
    float cellSize = 0.3f;     // metres, horizontal voxel size
    float cellHeight = 0.1f;   // metres, vertical voxel size; surfaces other than
                               // the ground may come out up to this much high
    float agentRadius = 0.5f;  // walls are kept this far from walkable polygons
    float agentHeight = 2.0f;  // clearance a walkable surface needs
    float agentClimb = 0.4f;   // highest step an agent walks up
    float maxSlopeDegrees = 45.0f;
    int tileCells = 128;       // tile edge in cells (38.4 m at 0.3 m cells)
    int threads = 0;           // tiles baked in parallel; 0: one per processor this process may run on
};

// Where the mesh in use came from.
enum class NavBakeSource { None, Baked, File };

// What writeBakedFile found or did.
struct NavBakedFile {
    enum class State { Current, Written, Stale, Missing, NothingToBake, Failed } state = State::Failed;
    std::string file;  // its name inside the folder
    std::string message;
};

struct NavBakeStats {
    bool hasMesh = false;
    int boxes = 0;
    int tiles = 0;      // tiles that hold polygons
    int polygons = 0;
    Vec3 boundsMin{}, boundsMax{};
};

class NavSystem : public System {
public:
    explicit NavSystem(World& world);
    ~NavSystem() override;
    NavSystem(const NavSystem&) = delete;
    NavSystem& operator=(const NavSystem&) = delete;

    int order() const override { return 20; }
    void update(double dt) override;
    void sceneUnloaded() override;
    void sceneBuilt() override;

    // A scene's mesh is first looked for in a folder of baked meshes (see
    // NavMeshCache.h), by a hash of the scene's geometry and the settings;
    // without a sound file for it the scene is baked at load. The log says
    // which happened. Default folder: <content folder>/nav.
    void setBakedMeshFolder(std::string dir);
    NavBakeSource lastSource() const;
    // Bakes the geometry the last scene bake read, afresh, and compares it
    // with the baked file for it: with write set, stores it when missing or
    // different (and then counts as Written).
    NavBakedFile writeBakedFile(const std::string& dir, bool write) const;

    // Bakes from the scene's static geometry; agents already enabled are put
    // back on the new mesh at their objects' positions and re-plan their
    // destinations. False (and no mesh) when nothing walkable came out.
    bool bake();
    // The same from explicit geometry (benchmarks, tools).
    bool bake(const std::vector<StaticBox>& boxes);
    NavBakeSettings& settings() { return settings_; }
    const NavBakeStats& lastBake() const;
    bool hasMesh() const;

    // The nearest point on the mesh to p, searched ever wider up to the whole
    // mesh. False when there is no mesh.
    bool nearestPoint(Vec3 p, Vec3& onMesh) const;
    // The corners of the shortest path between the nearest mesh points of
    // from and to (both ends included); a partial path when to is not
    // reachable. False when no path exists.
    bool findPath(Vec3 from, Vec3 to, std::vector<Vec3>& corners) const;

    // Level of detail. Agents that allow it (NavMeshAgent::levelOfDetail) and
    // stand further than `within` metres from the focus on the ground plane,
    // where a player cannot tell one step from the next, look about them
    // every second frame: on the frame between they keep the way and the
    // velocity they last chose and only move by it (still pushed by those
    // they touch); they also look for shortcuts and walls, work out their
    // corners and check their path's topology less often. Set by the game
    // each frame (the nearest player); without a focus every agent is full.
    void setFocus(Vec3 point, float within);
    void clearFocus();

    // Enabled agents (on the mesh or waiting for one).
    std::size_t agentCount() const;

    struct Impl;
    Impl& impl() { return *impl_; }  // the module's own files only

private:
    World& world_;
    NavBakeSettings settings_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cb
