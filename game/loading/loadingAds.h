#pragma once
// On a loading screen: asks the advertising facade for an interstitial when
// the screen first runs (and so for the next one to be loaded).
#include "engine/core/Component.h"

class loadingAds : public cb::Component {
public:
    void onStart() override;
};
