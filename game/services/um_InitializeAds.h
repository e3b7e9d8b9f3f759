#pragma once
// Placed in the first scene so that the advertising facade exists, and has
// asked for its banner and first ads, from the start of the run.
#include "engine/core/Component.h"

class um_InitializeAds : public cb::Component {
public:
    void onCreate() override;
};
