#pragma once
// The free-look follow camera: sits on the camera rig object (the level's
// "Cameras" object's child) and, after every frame's updates, glides the rig
// toward its target, orbits it by the player's camera axes and turns the
// camera (the rig's first child, or `camera`) to look at the target.
//
// The rig's yaw turns with axisX and the camera's pitch with axisY, in
// degrees per second per unit of axis; the axes are read through the
// platform's axis reader (PlatformServices::setAxisReader; 0 until the app
// sets one). The camera stands `distance` behind and `height` above the rig,
// tilted by the pitch. Following is frame-rate independent: each second the
// rig closes the share 1 − e^(−followSpeed) of its gap to the target. The
// first time it follows it jumps to the target instead.
//
// Disabling the component stops all of this where it stands (the pause flow
// does so); enabling it again carries on from there.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace cb {

class FreeLookCamera : public Component {
public:
    Ref<GameObject> target;           // empty: the object tagged targetTag
    std::string targetTag = "Player";
    Ref<GameObject> camera;           // empty: the rig's first child
    float distance = 6;
    float height = 2;
    float lookHeight = 1.5f;          // the point looked at, above the target
    float followSpeed = 5;
    float pitch = 15;                 // degrees; positive looks down on the target
    float minPitch = -10, maxPitch = 60;
    float turnSpeed = 180, tiltSpeed = 90;
    std::string axisX = "CameraX", axisY = "CameraY";

    void onLateUpdate() override;

private:
    GameObject* findTarget();
    bool placed_ = false;
    float yaw_ = 0;
};

}  // namespace cb
