#pragma once
// Drives a traffic car around its closed loop of waypoints.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace cb {
class NavMeshAgent;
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

    int currentPoint() const { return pointCount; }

private:
    cb::Ref<cb::NavMeshAgent> agent;
    cb::Ref<cb::GameObject> destination;
    int pointCount = 0;
    float distance = 0;
    cb::Ref<cb::GameObject> agentDestination;
};
