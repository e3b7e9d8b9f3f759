#pragma once
// The main menu's advertising hook. The menu's own ads go through the facade
// and its video offer, so there is nothing for it to do.
#include "engine/core/Component.h"

class MainMenuAds : public cb::Component {};
