#pragma once
// Notices liftable cars within the hero's reach and shows the lift button.
#include "engine/core/Component.h"

class Hudscript;

class CarLift : public cb::Component {
public:
    cb::Ref<cb::GameObject> carToBeLifted;
    cb::Ref<cb::GameObject> carTransform;
    cb::Ref<cb::GameObject> liftCarParent;

private:
    cb::Ref<Hudscript> hud;
};
