#pragma once
// For Animator and AnimationSystem (not for game code): the main camera's
// view as culled figures ask about it in one pass, looked up on first need
// and worked out in full only for a figure not close to the camera.
#include "engine/core/World.h"
#include "engine/look/Camera.h"
#include "engine/look/RenderSettings.h"

namespace cb {

class Sight {
public:
    explicit Sight(World& world) : world_(world) {}
    // There is a main camera.
    bool any() {
        if (!looked_) {
            looked_ = true;
            camera_ = Camera::main(world_);
            if (camera_) eye_ = camera_->transform().position();
        }
        return camera_ != nullptr;
    }
    // Only with a camera.
    Vec3 eye() const { return eye_; }
    const CameraView& view() {
        if (!full_) {
            full_ = true;
            view_ = camera_->view(RenderSettings::viewAspectOf(world_));
        }
        return view_;
    }

private:
    World& world_;
    bool looked_ = false, full_ = false;
    const Camera* camera_ = nullptr;
    Vec3 eye_{};
    CameraView view_;
};

}  // namespace cb
