#pragma once
// A camera that keeps its eye on a target and slowly zooms in on it: each
// frame it faces `Player` and books a one-degree narrowing of the field of
// view for 3 s later, so the zoom starts 3 s after the camera comes on, runs
// one degree per frame and stops at 2 degrees.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace cb {
class Camera;
}

class LookAtCamera : public cb::Component {
public:
    cb::Ref<cb::GameObject> Player;

    void onStart() override;
    void onUpdate() override;

private:
    cb::Routine Narrow();
    cb::Ref<cb::Camera> camera_;
};
