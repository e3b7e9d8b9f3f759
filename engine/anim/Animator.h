#pragma once
// A figure's animation controller: parameters, one layer of states with
// transitions, clip events and root motion, from the file named by
// `controller` (content/anim/<controller>.json, see AnimationData.h).
//
// Scene fields: controller (file name), applyRootMotion, speed, culling.
//
// Each frame (AnimationSystem, after routines and before late callbacks) the
// animator, when enabled on an active object:
//   1. advances its states by the scaled frame time × speed (time scale 0 or
//      a paused game: nothing happens at all that frame);
//   2. takes at most one transition: any-state transitions first, then —
//      unless a cross-fade is still running — the current state's own, each
//      in file order; the first whose conditions all hold wins, and the
//      triggers it tests are consumed. A trigger no transition takes stays set;
//   3. poses the figure's children from the blended clips;
//   4. hands root motion to a RootMotionReceiver on the object, or with
//      applyRootMotion moves the object itself;
//   5. fires the events its current state crossed. Events belong to the state
//      being played into: a state that is only fading out fires none, and in
//      a blend only the clip with the greatest weight fires its events.
//
// Exit times: on a looping state an exit time below 1 is met in each frame
// that crosses it, once per loop; otherwise it is met from the frame the
// state's normalised time reaches it onwards.
//
// Parameters that the controller lacks (or of another type) are left alone:
// the first use per parameter and object writes a warning. Sets go to the
// event log as type "anim" with path, param and value: bools when they
// change, every trigger set, and floats when they move more than
// kFloatLogStep from the value last logged (a damped float creeping to its
// target would otherwise write a line every frame).
//
// An animator whose file is missing or malformed does nothing; the file's
// problem is logged once per world.
//
// Culling ("culling"): "always" (the default) poses the figure every frame.
// "offscreen" leaves its children as they are in a frame in which the main
// camera cannot see it: its bounds (a sphere about the object that holds its
// children's rest pose with kBoundsMargin to spare) lie outside the camera's
// view and, all of them, farther than kPoseWithin from the camera. Times,
// states, transitions, fades, root motion and events go on exactly as
// always. A figure the camera comes to see is posed in that frame before it
// is drawn: as it advances, or after the late callbacks when the camera moved
// onto it there. With no main camera, nothing is culled. Only for figures whose
// children nobody reads while they are out of sight: never the hero, whose
// events switch the limb volumes it strikes with in front of the player.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/RootMotionReceiver.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Registry.h"

namespace cb {

class AnimationSystem;
enum class ParamType;

class Sight;

class Animator : public Component {
public:
    static constexpr float kFloatLogStep = 1e-3f;
    // A culled figure still animates while any of its bounds is this close
    // to the camera: the follow camera stands about 7.5 m from the hero's
    // feet and lags about a metre behind a running or rolling one, so a
    // fighter striking the hero (from within 1.4 m) anywhere the camera
    // cannot see has its bounds well inside 10 m and keeps its limbs where
    // its blows land.
    static constexpr float kPoseWithin = 10;
    // Room in the bounds for limbs swinging out of their rest pose.
    static constexpr float kBoundsMargin = 1;

    enum class Culling { Always, Offscreen };
    // The scene field's words; nullopt for any other.
    static std::optional<Culling> parseCulling(std::string_view name);
    Culling culling() const { return culling_; }
    void setCulling(Culling c);
    // The figure's bones were left unposed last frame.
    bool poseSkipped() const;

    Animator();
    ~Animator() override;

    const std::string& controller() const { return controller_; }
    // Loads the named file on next use (and starts over in its default state).
    void setController(std::string name) { controller_ = std::move(name); }
    // The controller file loaded and has a controller.
    bool hasController() const;

    // --- parameters ---------------------------------------------------------
    float getFloat(std::string_view name) const;
    void setFloat(std::string_view name, float value);
    // Moves toward value like a critically damped spring that would take about
    // dampTime seconds to get there; deltaTime is the caller's step.
    void setFloat(std::string_view name, float value, float dampTime, float deltaTime);
    bool getBool(std::string_view name) const;
    void setBool(std::string_view name, bool value);
    // A parameter name that remembers where it sits in the controller it was
    // last looked up in, for a caller that sets it every frame; it is looked up
    // again whenever the animator loads a controller.
    class ParamName {
    public:
        explicit ParamName(std::string name) : name_(std::move(name)) {}
        const std::string& name() const { return name_; }

    private:
        friend class Animator;
        std::string name_;
        mutable std::uint64_t load_ = 0;  // the controller load it was looked up in
        mutable int index_ = -1;
    };
    void setBool(const ParamName& name, bool value);
    // Set until a transition takes it, or until reset.
    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    bool hasParameter(std::string_view name) const;

    // --- the layer ------------------------------------------------------------
    // During a cross-fade, the state being faded into. Empty without a
    // controller.
    const std::string& currentStateName() const;
    // Normalised time of the current state: 0 at its start, 1 after one pass.
    // It keeps growing: on a looping state the integer part counts the loops
    // and the fraction is the position in the loop; a non-looping state holds
    // its last pose past 1.
    double normalizedTime() const;
    bool isInTransition() const;

    // Playback speed; 0 freezes the figure (negative counts as 0). A frozen
    // figure's receiver still hears of its zero motion every frame.
    float speed() const { return speed_; }
    void setSpeed(float value) { speed_ = value; }

    // --- root motion ----------------------------------------------------------
    bool applyRootMotion() const { return applyRootMotion_; }
    void setApplyRootMotion(bool value) { applyRootMotion_ = value; }
    // The motion of the last frame the animator advanced, in world space
    // (worked out when asked: most figures' motion goes unread).
    Vec3 deltaPosition() const { return facing_ * motion_; }
    Quat deltaRotation() const;

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    static FieldList sceneFields();
    static MethodList sceneMethods();

private:
    friend class AnimationSystem;
    struct Runtime;
    // Loads on first use and when controller_ changed.
    Runtime* runtime() const { return loadedName_ && *loadedName_ == controller_ ? rt_.get() : load(); }
    Runtime* load() const;
    void advance(double dt, Sight& sight);
    bool seenBy(Sight& sight, float radius) const;
    // Writes the pose left unwritten, if the camera now sees the figure.
    void catchUp(Sight& sight);
    int param(std::string_view name, ParamType type) const;  // index, or -1 after a warning
    std::string who() const;
    void findReceivers();

    std::string controller_;
    bool applyRootMotion_ = false;
    float speed_ = 1;
    std::string cullingName_ = "always";
    Culling culling_ = Culling::Always;

    // The last frame's root motion in the figure's frame, and its facing then.
    Vec3 motion_{};
    float turn_ = 0;
    Quat facing_{};
    AnimationSystem* system_ = nullptr;
    bool registered_ = false;
    mutable std::unique_ptr<Runtime> rt_;
    mutable const std::string* loadedName_ = nullptr;  // rt_'s, once it tried to load
    // The object's root-motion receivers, in component order, as found
    // when it had receiversScanned_ components.
    struct Receiver {
        std::size_t index;
        Component* component;
        RootMotionReceiver* receiver;
    };
    std::vector<Receiver> receivers_;
    std::size_t receiversScanned_ = static_cast<std::size_t>(-1);
};

}  // namespace cb
