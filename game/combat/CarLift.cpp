#include "game/combat/CarLift.h"

#include "engine/core/Registry.h"

REGISTER_COMPONENT(CarLift, fields(&CarLift::carToBeLifted, "carToBeLifted", &CarLift::carTransform, "carTransform",
                                   &CarLift::liftCarParent, "liftCarParent"));
