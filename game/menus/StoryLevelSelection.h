#pragma once
// The story level list: story levels up to one past those completed can be
// played, and that newest one is highlighted. Its buttons hold the lock in
// child 0 and the highlight in child 1, the other way round from the mission
// levels.
#include <vector>

#include "engine/core/Component.h"

namespace cb {
class Button;
}

class StoryLevelSelection : public cb::Component {
public:
    std::vector<cb::Ref<cb::Button>> levels;  // index 0 = story level 1
    cb::Ref<cb::GameObject> GameMode;         // the mode screen, where back returns

    void onStart() override;
    // Bound to each level button with its level number (from 1).
    void SelectLevel(int levelno);
    void back();
};
