/*
 * Moves the rig first, then turns it, then places the camera in the rig's local space and aims it,
 * so that the aim uses this frame's final pose. Without a target nothing changes; without a camera
 * the rig still follows and turns.
 */
#include "engine/platform/FreeLookCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Registry.h"
#include "engine/platform/PlatformServices.h"

namespace cb {

REGISTER_COMPONENT(FreeLookCamera,
    fields(&FreeLookCamera::target, "target",
           &FreeLookCamera::targetTag, "targetTag",
           &FreeLookCamera::camera, "camera",
           &FreeLookCamera::distance, "distance",
           &FreeLookCamera::height, "height",
           &FreeLookCamera::lookHeight, "lookHeight",
           &FreeLookCamera::followSpeed, "followSpeed",
           &FreeLookCamera::pitch, "pitch",
           &FreeLookCamera::minPitch, "minPitch",
           &FreeLookCamera::maxPitch, "maxPitch",
           &FreeLookCamera::turnSpeed, "turnSpeed",
           &FreeLookCamera::tiltSpeed, "tiltSpeed",
           &FreeLookCamera::axisX, "axisX",
           &FreeLookCamera::axisY, "axisY"));

GameObject* FreeLookCamera::findTarget() {
    // A tagged object that is found is stored in target, so the search repeats only while target
    // is empty.
    if (!target && !targetTag.empty())
        if (GameObject* tagged = world().findWithTag(targetTag)) target = tagged->ref();
    return target.get();
}

void FreeLookCamera::onLateUpdate() {
    GameObject* t = findTarget();
    if (!t) return;
    Transform& rig = transform();
    const float dt = time().deltaTime();
    const Vec3 goal = t->transform().position();
    if (!placed_) {
        placed_ = true;
        // Starts from the yaw the rig was placed with, so the first frame doesn't swing the view.
        yaw_ = rig.eulerAngles().y;
        rig.setPosition(goal);
    } else {
        // With followSpeed 5 and a 0.02 s frame the share is 1 − e^(−0.1), about 0.095 of the gap.
        rig.setPosition(lerp(rig.position(), goal, 1 - std::exp(-followSpeed * dt)));
    }

    auto& platform = PlatformServices::of(world());
    yaw_ = std::fmod(yaw_ + platform.axis(axisX) * turnSpeed * dt, 360.0f);
    pitch = std::clamp(pitch - platform.axis(axisY) * tiltSpeed * dt, minPitch, maxPitch);
    rig.setRotation(Quat::euler(0, yaw_, 0));

    GameObject* cam = camera ? camera.get() : gameObject().child(0);
    if (!cam) return;
    // At pitch 30 and distance 6 this is about 3 up and 5.2 back.
    const Vec3 back = Quat::euler(pitch, 0, 0) * Vec3(0, 0, -distance);
    cam->transform().setLocalPosition(back + Vec3(0, height, 0));
    cam->transform().lookAt(goal + Vec3(0, lookHeight, 0));
}

}  // namespace cb
