#pragma once
// A component that takes over an Animator's root motion. When a component on
// the animator's object implements this, the animator calls onAnimatorMove
// once per frame it advances (deltaPosition() and deltaRotation() hold that
// frame's motion) and leaves the object's transform alone, whatever
// applyRootMotion says.
//
//   class ThirdPersonCharacter : public cb::Component, public cb::RootMotionReceiver {
//       void onAnimatorMove(cb::Animator& a) override { body->velocity = a.deltaPosition() / dt; }
//   };
namespace cb {

class Animator;

class RootMotionReceiver {
public:
    virtual ~RootMotionReceiver() = default;
    virtual void onAnimatorMove(Animator& animator) = 0;
};

}  // namespace cb
