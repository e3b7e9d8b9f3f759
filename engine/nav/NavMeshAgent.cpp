#include "engine/nav/NavMeshAgent.h"

#include <limits>

#include "engine/core/Registry.h"
#include "engine/core/World.h"
#include "engine/nav/NavSystemImpl.h"

namespace cb {

REGISTER_COMPONENT(NavMeshAgent,
                   fields(&NavMeshAgent::speed, "speed", &NavMeshAgent::angularSpeed, "angularSpeed",
                          &NavMeshAgent::acceleration, "acceleration", &NavMeshAgent::stoppingDistance,
                          "stoppingDistance", &NavMeshAgent::radius, "radius", &NavMeshAgent::height, "height",
                          &NavMeshAgent::autoBraking, "autoBraking", &NavMeshAgent::updateRotation, "updateRotation"),
                   methods(&NavMeshAgent::stop, "stop", &NavMeshAgent::resume, "resume", &NavMeshAgent::resetPath,
                           "resetPath", &NavMeshAgent::setSpeed, "setSpeed"));

namespace {
// The system of an agent that has been enabled at least once; null before.
NavSystem::Impl* lookUp(const NavMeshAgent& a) {
    NavSystem* s = a.world().system<NavSystem>();
    return s ? &s->impl() : nullptr;
}
}  // namespace

// Chasers ask for a destination every frame: an agent in the crowd keeps its
// system at hand rather than looking it up in the world each time.
NavSystem::Impl* NavMeshAgent::navOf(const NavMeshAgent& a) { return a.nav_ ? a.nav_ : lookUp(a); }

void NavMeshAgent::onEnable() { world().systemOrAdd<NavSystem>().impl().attach(*this); }

void NavMeshAgent::onDisable() {
    // The world's teardown may already have taken the system.
    if (auto* nav = navOf(*this)) nav->detach(*this);
}

bool NavMeshAgent::setDestination(Vec3 target) {
    auto* nav = navOf(*this);
    return nav && nav->setDestination(*this, target);
}

Vec3 NavMeshAgent::destination() const {
    auto* nav = navOf(*this);
    return nav ? nav->destination(*this) : transform().position();
}

bool NavMeshAgent::coastsNextStep() const {
    auto* nav = navOf(*this);
    return nav && nav->coastsNextStep(*this);
}

void NavMeshAgent::setStopped(bool value) {
    if (auto* nav = navOf(*this)) nav->setStopped(*this, value);
    else stopped_ = value;
}

void NavMeshAgent::resetPath() {
    if (auto* nav = navOf(*this)) nav->resetPath(*this);
    else hasDestination_ = targetDirty_ = held_ = false;
}

float NavMeshAgent::remainingDistance() const {
    auto* nav = navOf(*this);
    return nav ? nav->remainingDistance(*this) : 0.0f;
}

bool NavMeshAgent::pathPending() const {
    auto* nav = navOf(*this);
    return nav && nav->pathPending(*this);
}

bool NavMeshAgent::hasPath() const {
    auto* nav = navOf(*this);
    return nav && nav->hasPath(*this);
}

Vec3 NavMeshAgent::velocity() const {
    auto* nav = navOf(*this);
    return nav ? nav->velocity(*this) : Vec3{};
}

bool NavMeshAgent::isOnNavMesh() const {
    auto* nav = navOf(*this);
    return nav && nav->isOnNavMesh(*this);
}

bool NavMeshAgent::warp(Vec3 position) {
    auto* nav = navOf(*this);
    return nav && nav->relocate(*this, position, false);
}

}  // namespace cb
