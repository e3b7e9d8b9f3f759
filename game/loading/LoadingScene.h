#pragma once
// The screen between the menus (or a level's restart button) and the level:
// fills its bar for show and starts loading "GamePlay" in the background
// three seconds after it first runs.
#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace cb {
class Image;
class Text;
}  // namespace cb

class LoadingScene : public cb::Component {
public:
    cb::Ref<cb::Image> loadingBar;
    cb::Ref<cb::Text> percentage;

    // Starts the wait, then sets the time scale to 1: a level left while
    // paused still gets its three seconds, counted from this frame.
    void onStart() override;
    void onUpdate() override;
    cb::Routine wait();
};
