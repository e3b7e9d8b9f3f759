#include "game/opponents/NavMeshMovementTraffic.h"

#include <cmath>

#include "engine/core/ContentNeeds.h"
#include "engine/core/World.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavSystem.h"
#include "game/opponents/NavFocus.h"

CB_CONTENT_NEEDS_TAG("Player");

namespace {

// The stretch of road in front of a car where a driver stops for the hero:
// the car's own half width and a margin either side, and from its centre to
// its bonnet and a braking gap ahead. The agent halts at once when stopped,
// so this gap is all it needs.
constexpr float kHalfLaneWidth = 1.0f + 1.5f;
constexpr float kBonnet = 2.2f;
constexpr float kBrakingGap = 4.0f;

float distanceToSegment(cb::Vec3 p, cb::Vec3 a, cb::Vec3 b) {
    const cb::Vec3 ab = b - a;
    const float len2 = ab.lengthSquared();
    float t = len2 > 0 ? cb::dot(p - a, ab) / len2 : 0.0f;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return cb::distance(p, a + ab * t);
}

}  // namespace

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
    agent->levelOfDetail = true;
    nav = world().system<cb::NavSystem>();
    agent->setDestination(agentDestination->transform().position());
    canMove = true;
    pointCount = waypointAhead();
}

// The waypoint that ends the stretch of the loop the car stands on. Heading
// for waypoint 0 from anywhere else would send it back, or across the
// blocks, to reach it.
int NavMeshMovementTraffic::waypointAhead() const {
    const int count = static_cast<int>(targertArray.size());
    if (count < 2) return 0;
    const cb::Vec3 at = transform().position();
    int best = 0;
    float bestDistance = 1e30f;
    for (int i = 0; i < count; ++i) {
        const cb::Vec3 from = targertArray[(i + count - 1) % count]->transform().position();
        const float d = distanceToSegment(at, from, targertArray[i]->transform().position());
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

bool NavMeshMovementTraffic::heroInTheWay(cb::Vec3 car) {
    if (!hero) {
        cb::GameObject* found = world().findWithTag("Player");
        if (!found) return false;
        hero = found->ref();
    }
    // Alive here: each look through the handle would ask again.
    const cb::GameObject& who = *hero;
    if (!who.activeInHierarchy()) return false;
    const cb::Vec3 at = who.transform().position();
    // An upright car (turned about the vertical alone) leaves heights as they
    // are, so its stretch of road lies within this reach of it on the ground
    // plane, scaled as the car is: a hero further off is not in the way. The
    // margin is far beyond the rounding of the turn.
    const cb::Quat turn = transform().rotation();
    const cb::Vec3 scale = transform().lossyScale();
    if (turn.x == 0 && turn.z == 0 && std::abs(scale.x) > 1e-6f && std::abs(scale.z) > 1e-6f) {
        const float dx = at.x - car.x, dz = at.z - car.z;
        const float across = kHalfLaneWidth * scale.x, along = (kBonnet + kBrakingGap) * scale.z;
        if (dx * dx + dz * dz > (across * across + along * along) * 1.01f + 0.01f) return false;
    }
    const cb::Vec3 local = transform().inverseTransformPoint(at);
    return local.z > 0 && local.z < kBonnet + kBrakingGap && std::abs(local.x) < kHalfLaneWidth;
}

// Drivers stop for the hero instead of running him over or carrying him
// along; they drive on once he is out of the way. A car stopped by
// PauseMovement is left stopped.
void NavMeshMovementTraffic::brakeForHero(cb::Vec3 car) {
    const bool inTheWay = heroInTheWay(car);
    if (inTheWay && !agent->isStopped()) {
        agent->stop();
        braking = true;
    } else if (!inTheWay && braking) {
        agent->resume();
        braking = false;
    }
}

void NavMeshMovementTraffic::onUpdate() {
    if (targertArray.empty()) return;
    // Read once: nothing below moves the car or its waypoints (the reference
    // point is a child of the car).
    const cb::Vec3 car = transform().position();
    brakeForHero(car);
    // The navigation's focus is where the hero is (each car sets it alike).
    if (nav) {
        const cb::GameObject* who = hero.get();
        if (who && who->activeInHierarchy()) nav->setFocus(who->transform().position(), kSeenClosely);
        else nav->clearFocus();
    }
    const int count = static_cast<int>(targertArray.size());
    destination = targertArray[pointCount];
    const cb::Vec3 waypoint = destination->transform().position();
    if (canMove) {
        // The reference point rides on the car, so the agent is given last
        // frame's waypoint shifted by the car's motion since then. A car far
        // from the hero keeps its way between its looks about it: it is given
        // the point on the frames it looks.
        cb::NavMeshAgent& driver = *agent;
        const bool coasts = driver.coastsNextStep();
        cb::GameObject& reference = *agentDestination;
        if (!coasts) driver.setDestination(reference.transform().position());
        reference.transform().setPosition(waypoint);
    }
    distance = cb::distance(car, waypoint);
    if (distance < targetSwitchDistance && pointCount != count) pointCount += 1;
    if (pointCount >= count) pointCount = 0;
}

void NavMeshMovementTraffic::PauseMovement() {
    agent->stop();
    braking = false;  // paused now, not waiting for the hero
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
