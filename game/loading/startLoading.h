#pragma once
// The boot screen: fills its bar for show and opens the menu three seconds
// after it first runs. It keeps the time scale it finds, so whoever comes here
// from a paused level sets the scale back to 1 first.
#include "engine/core/Component.h"
#include "engine/core/Routine.h"

namespace cb {
class Image;
class Text;
}  // namespace cb

class startLoading : public cb::Component {
public:
    cb::Ref<cb::Image> loadingBar;
    cb::Ref<cb::Text> loadingText;

    void onStart() override;
    void onUpdate() override;
    cb::Routine Wait();
};
