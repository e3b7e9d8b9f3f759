#include "game/opponents/NavMeshMovementTraffic.h"

#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"

void NavMeshMovementTraffic::onStart() {
    if (MovingPoints) {
        targertArray.clear();
        for (cb::GameObject* point : MovingPoints->children()) targertArray.push_back(point->ref());
    }
    if (targertArray.empty())
        log().error("NavMeshMovementTraffic on \"" + gameObject().path() +
                    "\" has no waypoints (no MovingPoints children and an empty targertArray): the car stays put");

    // A new object starts at the world origin, and so does the reference point.
    cb::GameObject& reference = world().createObject("ReferenceMovingPoint");
    reference.setParent(&gameObject(), true);
    agentDestination = gameObject().findChild("ReferenceMovingPoint")->ref();

    agent = gameObject().componentRef<cb::NavMeshAgent>();
    agent->setDestination(agentDestination->transform().position());
    canMove = true;
    pointCount = 0;
}

void NavMeshMovementTraffic::onUpdate() {
    if (targertArray.empty()) return;
    const int count = static_cast<int>(targertArray.size());
    destination = targertArray[pointCount];
    if (canMove) {
        // The reference point rides on the car, so the agent is given last
        // frame's waypoint shifted by the car's motion since then.
        agent->setDestination(agentDestination->transform().position());
        agentDestination->transform().setPosition(destination->transform().position());
    }
    distance = cb::distance(transform().position(), destination->transform().position());
    if (distance < targetSwitchDistance && pointCount != count) pointCount += 1;
    if (pointCount >= count) pointCount = 0;
}

void NavMeshMovementTraffic::PauseMovement() {
    agent->stop();
    canMove = false;
}

void NavMeshMovementTraffic::ResumeMovement() {
    agent->resume();
    canMove = true;
}

void NavMeshMovementTraffic::leaveWreck() {
    world().instantiate(DestructionPrefab, transform().position(), transform().rotation());
    world().destroy(gameObject());
}

REGISTER_COMPONENT(NavMeshMovementTraffic,
                   fields(&NavMeshMovementTraffic::MovingPoints, "MovingPoints", &NavMeshMovementTraffic::targertArray,
                          "targertArray", &NavMeshMovementTraffic::targetSwitchDistance, "targetSwitchDistance",
                          &NavMeshMovementTraffic::DestructionPrefab, "DestructionPrefab"),
                   methods(&NavMeshMovementTraffic::PauseMovement, "PauseMovement",
                           &NavMeshMovementTraffic::ResumeMovement, "ResumeMovement"));
