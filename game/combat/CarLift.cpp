#include "game/combat/CarLift.h"

#include "engine/core/ContentNeeds.h"
#include "engine/core/Registry.h"
#include "engine/physics/Rigidbody.h"
#include "game/combat/SceneHud.h"
#include "game/hud/Hudscript.h"

CB_CONTENT_NEEDS_TAG("LiftCar");

namespace {
constexpr const char* kLiftCarTag = "LiftCar";
}

void CarLift::onStart() { theHud(); }

// Contacts of the first physics steps come before the start callback.
Hudscript& CarLift::theHud() {
    if (!hudTaken) {
        hud = sceneHud(world());
        hudTaken = true;
    }
    return *hud;
}

// Every step: a later report in the same step wins, and a button some other
// code hid comes back while a car stays in reach.
void CarLift::onContactStay(cb::GameObject& other) {
    if (!other.compareTag(kLiftCarTag) || Hudscript::carIsLifted) return;
    carToBeLifted = other.ref();
    theHud().LiftBtn->setActive(true);
}

// Any car leaving hides the button, even with another still in reach: the next
// step's stay report shows it again for that one.
void CarLift::onContactExit(cb::GameObject& other) {
    if (Hudscript::carIsLifted || !other.compareTag(kLiftCarTag)) return;
    carToBeLifted.reset();
    theHud().LiftBtn->setActive(false);
}

void CarLift::launch(cb::GameObject& car) const {
    cb::Rigidbody* body = car.getComponent<cb::Rigidbody>();
    if (!body) return;
    cb::Vec3 ahead = transform().forward();
    ahead.y = 0;
    ahead = ahead.lengthSquared() > 0 ? ahead.normalized() : cb::Vec3::forward();
    body->setVelocity(ahead * throwSpeed + cb::Vec3::up() * throwLift);
}

REGISTER_COMPONENT(CarLift, fields(&CarLift::carToBeLifted, "carToBeLifted", &CarLift::carTransform, "carTransform",
                                   &CarLift::liftCarParent, "liftCarParent", &CarLift::throwSpeed, "throwSpeed",
                                   &CarLift::throwLift, "throwLift"));
