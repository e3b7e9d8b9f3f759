#pragma once
// The mission-mode level list: levels 1 to the highest open one can be
// played, the highest open one is highlighted, the rest stay locked.
#include <vector>

#include "engine/core/Component.h"

class LevelIndex : public cb::Component {
public:
    // In level order (index n-1 = level n, levels 1 to 20); each carries a
    // Button; child 0 is the highlight, child 1 the lock overlay.
    std::vector<cb::Ref<cb::GameObject>> levels;

    void onStart() override;
    // Bound to each level button with its level number.
    void LevelSelect(int level);

private:
    int levelsOpen = 0;
};
