#pragma once
// The mission list: opens the buttons of the missions reached so far. Missions
// past those keep the look the scene gives them, which is locked and not
// interactable. The buttons themselves are bound to the main menu, which
// records the mission and opens its levels.
#include <vector>

#include "engine/core/Component.h"

class MissionSelection : public cb::Component {
public:
    // In mission order (index 0 = mission 1); each carries a Button, and its
    // child 0 is the lock overlay.
    std::vector<cb::Ref<cb::GameObject>> levelsContent;

    // Runs when the screen is first shown in a visit of the menu scene; the
    // list is not refreshed while the menu stays loaded.
    void onCreate() override;

private:
    int MissionOpen = 0;
};
