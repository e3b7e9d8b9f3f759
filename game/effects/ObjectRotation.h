#pragma once
// Spins its object about its own axes at `speed` degrees per second of game
// time (markers, pick-ups). The y and z turns also pass the world rotation's
// quaternion x (and y) components as angles: clean for an object that starts
// unrotated and spins about one axis, a slight wobble for anything else.
#include "engine/core/Component.h"

class ObjectRotation : public cb::Component {
public:
    float speed = 0;  // degrees per second
    bool x = false, y = false, z = false;
    bool canMove = true;

    void onUpdate() override;

private:
    void turn(float xDeg, float yDeg, float zDeg);
};
