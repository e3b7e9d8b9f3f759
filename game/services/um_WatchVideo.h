#pragma once
// A "watch a video" button: it offers whichever provider has a rewarded video
// ready — the video-ads service first, then the facade's rewarded video — and
// pays its own reward list when the video was watched to the end.
#include "engine/core/Component.h"
#include "engine/core/Registry.h"

namespace cb {
class Button;
enum class ShowResult;
}  // namespace cb

class um_WatchVideo : public cb::Component {
public:
    cb::Ref<cb::Button> WatchVideoButton;
    cb::ActionList RewadFunction;

    void onStart() override;
    void onUpdate() override;
    void ShowWatchVideo();
    void HandleShowResult(cb::ShowResult result);

    bool sdkVideo() const { return isSdkVideo; }
    bool ready() const { return isReady; }

private:
    bool isSdkVideo = false;
    // Stays true once a video was seen ready, until the next press.
    bool isReady = false;
};
