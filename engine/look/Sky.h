#pragma once
// A sky: a vertical colour gradient with the haze that distant objects fade
// into. A scene may hold several; RenderSettings says which one shows.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace cb {

class Sky : public Component {
public:
    Color top{0.25f, 0.45f, 0.85f, 1};
    Color horizon{0.75f, 0.85f, 0.95f, 1};
    Color bottom{0.45f, 0.45f, 0.45f, 1};
    bool isDefault = false;  // the sky the scene starts with
    // Distance at which objects have faded into the horizon colour; 0 = clear air.
    float fogDistance = 300;
};

}  // namespace cb
