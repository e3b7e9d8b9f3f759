#pragma once
// Keeps an object turned the way the drawing camera looks, so a flat thing
// on it (an overhead health bar) always shows the camera the same face,
// whichever way its figure turns. The object's forward is the camera's
// forward: its -z side faces the camera.
//
// Turned after everything else has moved in the frame (late callbacks), so
// the picture drawn after the frame shows it square to the view.
#include "engine/core/Component.h"

namespace cb {

class FaceCamera : public Component {
public:
    void onLateUpdate() override;
};

}  // namespace cb
