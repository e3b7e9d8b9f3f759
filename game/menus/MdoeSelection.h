#pragma once
// The mode screen: free roam, missions or story. The choice goes to the
// stored "Mode" (1 free, 2 mission, 3 story), which the level scene reads.
#include "engine/core/Component.h"

class MdoeSelection : public cb::Component {
public:
    cb::Ref<cb::GameObject> MissionSelection;    // the mission selection screen
    cb::Ref<cb::GameObject> StorySelection;      // the story level screen
    cb::Ref<cb::GameObject> ChrachterSelection;  // the hero screen, where Back returns

    // Free roam has no level to choose: straight to the loading screen.
    // selectedLevel stays as it was; the free map does not use it.
    void freeMdoe();
    void MissionMode();
    void StoryMode();
    void Back();
};
