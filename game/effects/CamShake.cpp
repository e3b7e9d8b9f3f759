#include "game/effects/CamShake.h"

#include "engine/core/Registry.h"
#include "engine/core/Services.h"
#include "engine/core/World.h"

void CamShake::Shake(float intensity) { startRoutine(DoShake(intensity)); }

int CamShake::getRandomValue() {
    static constexpr int kSigns[2] = {-1, 1};
    return kSigns[random().range(0, 2)];
}

cb::Routine CamShake::DoShake(float scale) {
    // Drawn x, y, z in that order whether or not they are used, so a scene's
    // random sequence does not depend on the randomize flag.
    const float rx = static_cast<float>(getRandomValue());
    const float ry = static_cast<float>(getRandomValue());
    const float rz = static_cast<float>(getRandomValue());
    scale = scale * multiplier;
    // Progress is summed in double and counted as reached within 1e-6, as the
    // engine's waits are, so that sixty frames of 1/60 s make one second.
    double t = 0;
    while (t < time - 1e-6) {
        const float at = static_cast<float>(t);
        cb::Vec3 offset{camShakeX.evaluate(at) * scale, camShakeY.evaluate(at) * scale,
                        camShakeZ.evaluate(at) * scale};
        if (randomize) offset = {offset.x * rx, offset.y * ry, offset.z * rz};
        transform().setLocalPosition(offset);
        // Scaled frame time: a paused game holds the shake where it is.
        t += world().time().deltaTimeExact() / time;
        co_await cb::nextFrame();
    }
    transform().setLocalPosition({0, 0, 0});
}

REGISTER_COMPONENT(CamShake,
                   fields(&CamShake::camShakeY, "camShakeY", &CamShake::camShakeX, "camShakeX", &CamShake::camShakeZ,
                          "camShakeZ", &CamShake::multiplier, "multiplier", &CamShake::randomize, "randomize",
                          &CamShake::time, "time"),
                   methods(&CamShake::Shake, "Shake"));
