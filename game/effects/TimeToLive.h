#pragma once
// Removes its object a fixed time after it starts (effects, debris).
#include "engine/core/Component.h"

class TimeToLive : public cb::Component {
public:
    float LifeTime = 1.0f;

    void onStart() override;
    void DestroyGO();
};
