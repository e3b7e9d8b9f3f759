#pragma once
// One hero's upgrade range: speed and power start at StartUpgradeValue (the
// bars' first fill) and stop at MaxUpgradeValue.
#include "engine/core/Component.h"

class charchterupgradationvalues : public cb::Component {
public:
    float StartUpgradeValue = 0.2f;
    float MaxUpgradeValue = 1.0f;
};
