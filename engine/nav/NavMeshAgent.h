#pragma once
// A path-following mover on the navigation mesh (NavSystem.h).
//
// Enabling the component puts the agent on the mesh at its object's position
// (snapped to the nearest point of the mesh); disabling or destroying it takes
// it off and forgets its path. While enabled the agent owns its object's
// position: each frame it writes the position on the mesh surface and, when
// updateRotation is set, turns the object about the vertical axis toward its
// motion at angularSpeed. Moving the object from code while the agent is
// enabled puts the agent at the new place (its destination is kept).
//
// In a crowd round one destination an agent that cannot get on stops behind
// those who have arrived: one held to a crawl for half a second while it
// touches an agent stopped at the same destination and nearer to it halts as
// if it had arrived, and goes on once the one in front moves. A crowd chasing
// the hero stands in rings round him rather than pushing into one another.
// An agent that has stood so for two seconds is no longer shoved aside by
// those pressing on it: they walk round it.
//
// Fields are read every frame, so a scene or code may change them at any time.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/nav/NavSystem.h"

namespace cb {

class NavMeshAgent : public Component {
public:
    float speed = 3.5f;           // m/s, top speed along the path
    float angularSpeed = 120;     // deg/s, turning toward the motion
    float acceleration = 8;       // m/s²
    float stoppingDistance = 0;   // m, the agent halts this close to its destination
    float radius = 0.5f;          // m, for avoiding other agents
    float height = 2;             // m
    bool autoBraking = true;      // slow down so as to halt at the destination
    bool updateRotation = true;
    // Far from the navigation's focus (NavSystem::setFocus), steered more
    // cheaply: for what the player cannot tell apart at a distance.
    bool levelOfDetail = false;

    // Plans a path to the nearest reachable point of the mesh to target.
    // False when the agent is not on a mesh yet (disabled, or enabled before
    // the bake): an enabled agent keeps the request and follows it once the
    // mesh exists.
    bool setDestination(Vec3 target);
    // The point the agent heads for (target snapped to the mesh), or its own
    // position when it has none.
    Vec3 destination() const;
    bool hasDestination() const { return hasDestination_; }
    // A stopped agent halts at once and keeps its path; resume continues it.
    bool isStopped() const { return stopped_; }
    void setStopped(bool value);
    void stop() { setStopped(true); }
    void resume() { setStopped(false); }
    void resetPath();
    // Distance along the path to its end; 0 with no destination, +infinity
    // while the path is still being planned.
    float remainingDistance() const;
    bool pathPending() const;
    bool hasPath() const;
    Vec3 velocity() const;
    bool isOnNavMesh() const;
    // Far from the focus (levelOfDetail), whether the coming step is one of
    // the frames between the agent's looks about it, on which it keeps its
    // way. A destination given for that step is only taken up on the next.
    bool coastsNextStep() const;
    // Moves the agent (and object) to the nearest mesh point to position,
    // clearing its path. False when it is not on a mesh.
    bool warp(Vec3 position);

    void setSpeed(float v) { speed = v; }
    void setAngularSpeed(float v) { angularSpeed = v; }
    void setAcceleration(float v) { acceleration = v; }
    void setStoppingDistance(float v) { stoppingDistance = v; }

    void onEnable() override;
    void onDisable() override;

private:
    friend struct NavSystem::Impl;
    static NavSystem::Impl* navOf(const NavMeshAgent& a);
    int crowdIndex_ = -1;        // slot in the crowd; -1 while off the mesh
    bool registered_ = false;    // known to the NavSystem (enabled)
    NavSystem::Impl* nav_ = nullptr;  // the system it is known to, while registered_
    bool hasDestination_ = false;
    bool targetDirty_ = false;   // the crowd has not been given target_ yet
    bool held_ = false;          // within stoppingDistance of the destination, or queued behind one who is
    float crawling_ = 0;         // s it has been moving at a crawl
    float heldFor_ = 0;          // s it has been held
    bool stopped_ = false;
    Vec3 requested_{};           // as asked, before snapping
    Vec3 target_{};              // on the mesh
    std::uint32_t targetRef_ = 0;
    bool targetInside_ = false;  // target_ lies well inside targetRef_ (NavSystem::Impl::wellInside)
    Vec3 written_{};             // position last written to the transform
    // The last turn worked out left the rotation as it was, from this
    // velocity, turn limit and local rotation, with the parents' poses as of
    // settledAt_: the same again turns it by nothing again. settledHeading_
    // is the heading read from that rotation (settledFlat_: it had none to
    // read), good for as long as the rotation and the parents stay as they are.
    bool turnSettled_ = false;
    bool settledFlat_ = false;
    float settledVx_ = 0, settledVz_ = 0, settledLimit_ = 0, settledHeading_ = 0;
    Quat settledRot_{};
    std::uint64_t settledAt_ = 0;
    unsigned warned_ = 0;        // fields already reported as out of range
};

}  // namespace cb
