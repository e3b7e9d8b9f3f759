#pragma once
// Shakes its object (the camera under the follow rig) by setting its local
// position from three value curves, for as long as a shake runs, then puts it
// back at its parent's origin. Scene bindings start shakes through Shake.
//
// Progress grows by frame time / `time` and the loop runs while progress is
// below `time`: a shake lasts time × time seconds and reads the curves over
// 0..time (0.25 s over 0..0.5 with the default).
#include "engine/core/Component.h"
#include "engine/core/Curve.h"
#include "engine/core/Routine.h"

class CamShake : public cb::Component {
public:
    cb::Curve camShakeY, camShakeX, camShakeZ;
    float multiplier = 1.0f;
    bool randomize = false;  // flip each axis by a random sign per shake
    float time = 0.5f;

    void Shake(float intensity);
    int getRandomValue();

private:
    cb::Routine DoShake(float scale);
};
