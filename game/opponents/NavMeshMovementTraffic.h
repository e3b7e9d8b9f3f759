#pragma once
// Drives a traffic car around its closed loop of waypoints.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace cb {
class NavMeshAgent;
class NavSystem;
}

class NavMeshMovementTraffic : public cb::Component {
public:
    cb::Ref<cb::GameObject> MovingPoints;
    std::vector<cb::Ref<cb::GameObject>> targertArray;
    float targetSwitchDistance = 5.0f;
    cb::TemplateRef DestructionPrefab;
    inline static bool canMove = false;  // shared by every traffic car

    void onStart() override;
    void onUpdate() override;
    void PauseMovement();
    void ResumeMovement();

    // Puts a copy of DestructionPrefab at the car's pose and removes the car
    // at the end of the frame (what a blow or a blast does to it).
    void leaveWreck();

    int currentPoint() const { return pointCount; }
    float waypointDistance() const { return distance; }
    cb::GameObject* referencePoint() const { return agentDestination.get(); }
    bool brakingForHero() const { return braking; }

private:
    int waypointAhead() const;
    // `car`: where the car stands (its transform's position).
    bool heroInTheWay(cb::Vec3 car);
    void brakeForHero(cb::Vec3 car);

    cb::Ref<cb::NavMeshAgent> agent;
    cb::Ref<cb::GameObject> destination;
    int pointCount = 0;
    float distance = 0;
    cb::Ref<cb::GameObject> agentDestination;
    cb::Ref<cb::GameObject> hero;
    bool braking = false;  // stopped for the hero, not by PauseMovement
    cb::NavSystem* nav = nullptr;
};
