#pragma once
// The scene's sunlight: its colour and strength, and the flat shadows it
// casts onto the ground.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace cb {

class Light : public Component {
public:
    Color color{1, 0.96f, 0.9f, 1};
    float intensity = 1;
    float ambient = 0.35f;  // share of light that reaches faces turned away
    // Shadows are cast along the light onto the ground plane at this height;
    // roads and pavements should sit at or just below it.
    float shadowHeight = 0.05f;
    float shadowStrength = 0.45f;  // 0 = no shadows, 1 = black
    float shadowDistance = 90;     // casters farther from the camera cast none
};

}  // namespace cb
