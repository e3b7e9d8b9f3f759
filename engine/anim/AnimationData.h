#pragma once
// Animation files: clips and, optionally, one controller, read from
// <content>/anim/NAME.json. Parsed once per world (AnimationSystem keeps the
// cache); the structures below are immutable once parsed and shared by every
// Animator and Animation that names the file.
//
// File format (every key not listed is an error; "//" holds a comment; lists
// and objects nest at most 128 deep and numbers must fit a double, as in every
// content file, see engine/data/JsonText.h):
//
//   { "clips": [
//       { "name": "punchR", "length": 0.6, "loop": false, "speed": 1,
//         "tracks": [
//           { "path": "Body/R_Arm",            // child of the figure
//             "interpolation": "smooth",      // or "linear" (the default)
//             "relative": false,              // true: values are offsets from the rest pose
//             "position": [ {"time": 0, "value": [0.3, 1.4, 0]}, ... ],
//             "rotation": [ {"time": 0.25, "value": [-90, 0, 0]}, ... ] } ],  // degrees
//         "rootMotion": { "velocity": [0, 0, 1.5], "turnRate": 0 },           // per clip second, figure frame
//         "events": [ {"time": 0.2, "method": "R_Arm_collider_enable"} ] } ],
//     "controller": {
//       "parameters": [ {"name": "Forward", "type": "float", "default": 0},
//                       {"name": "isDead", "type": "bool"},
//                       {"name": "punchR", "type": "trigger"} ],
//       "defaultState": "Grounded",          // else the first state
//       "states": [
//         { "name": "Grounded", "speed": 1, "speedParameter": "Mult",
//           "blend": { "parameter": "Forward",
//                      "motions": [ {"clip": "idle", "threshold": 0}, {"clip": "run", "threshold": 1} ] } },
//         { "name": "PunchR", "clip": "punchR" } ],
//       "transitions": [
//         { "from": "Grounded", "to": "PunchR", "duration": 0.1,
//           "conditions": [ {"parameter": "punchR", "mode": "trigger"} ] },
//         { "from": "PunchR", "to": "Grounded", "exitTime": 0.9, "duration": 0.1 },
//         { "from": "any", "to": "Dead", "conditions": [ {"parameter": "isDead", "mode": "true"} ] } ] } }
//
// Condition modes: "greater" / "less" (float parameter against "threshold"),
// "true" / "false" (bool parameter), "trigger" (trigger parameter).
// Transition keys: "exitTime" (normalised time of the source state),
// "duration" (cross-fade seconds), "offset" (normalised start time in the
// destination), "canTransitionToSelf" (any-state transitions only; false by
// default so that a held flag does not restart its state every frame).
//
// Interpolation: "linear" moves at constant speed between keys; "smooth"
// eases in and out of every key (zero speed at the keys, no overshoot).
// Rotations are interpolated as Euler angles, so a key pair may turn by more
// than 180 degrees.
//
// Values are the child's local position and rotation. A relative track adds
// its position to the child's rest pose (as found when the figure was first
// animated) and turns from the rest rotation, so one controller fits figures
// of different sizes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace cb {

enum class Interpolation { Linear, Smooth };

struct AnimKey {
    float time = 0;  // clip seconds
    Vec3 value{};    // local position, or Euler angles in degrees
};

struct AnimTrack {
    int path = 0;          // index into AnimationFile::paths
    bool rotation = false;  // else position
    Interpolation interpolation = Interpolation::Linear;
    bool relative = false;  // offsets from the rest pose
    std::vector<AnimKey> keys;  // ascending times, at least one
    Vec3 sample(double time) const;
    // The same value, searching forward from the key pair the caller's
    // previous sample of this track ended in (hint, kept by the caller
    // between frames; any value is a valid start).
    Vec3 sample(double time, std::uint32_t& hint) const;
};

struct AnimEvent {
    float time = 0;  // clip seconds
    std::string method;
};

struct AnimClip {
    std::string name;
    float length = 1;  // clip seconds, > 0
    bool loop = false;
    float speed = 1;   // playback rate of the clip's own time
    std::vector<AnimTrack> tracks;
    Vec3 rootVelocity{};   // units per clip second, in the figure's local frame
    float rootTurnRate = 0;  // degrees per clip second about the figure's up
    std::vector<AnimEvent> events;  // ascending times
    // Real seconds one pass takes at speed 1 of the player.
    double duration() const { return length / speed; }
};

enum class ParamType { Float, Bool, Trigger };

struct AnimParamDef {
    std::string name;
    ParamType type = ParamType::Float;
    float defaultFloat = 0;
    bool defaultBool = false;
};

struct AnimMotion {
    int clip = 0;
    float threshold = 0;
};

struct AnimStateDef {
    std::string name;
    std::vector<AnimMotion> motions;  // one without a blend; else ascending thresholds
    int blendParam = -1;              // float parameter of a 1D blend
    float speed = 1;
    int speedParam = -1;              // float parameter multiplying speed
    bool loop = false;                // its clips loop (a blend's clips agree)
    std::vector<int> transitions;     // indices of its own transitions, in file order
};

enum class ConditionMode { Greater, Less, True, False, Trigger };

struct AnimCondition {
    int param = 0;
    ConditionMode mode = ConditionMode::True;
    float threshold = 0;
};

struct AnimTransitionDef {
    static constexpr int kAnyState = -1;
    int from = kAnyState;
    int to = 0;
    std::vector<AnimCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 0;
    float duration = 0;  // seconds of the animator's time
    float offset = 0;
    bool canTransitionToSelf = false;
};

struct AnimControllerDef {
    std::vector<AnimParamDef> parameters;
    std::vector<AnimStateDef> states;
    std::vector<AnimTransitionDef> transitions;  // file order
    std::vector<int> anyStateTransitions;        // indices, file order
    int defaultState = 0;
    int findParam(std::string_view name) const;
    int findState(std::string_view name) const;
};

struct AnimationFile {
    std::string name;     // as named by components ("hero")
    std::string display;  // for messages: "content/anim/hero.json"
    std::vector<std::string> paths;  // child paths animated by any clip
    std::vector<AnimClip> clips;
    std::unique_ptr<AnimControllerDef> controller;  // null: clips only
    int findClip(std::string_view name) const;
};

// Parses a file's text. On failure returns null and sets error to
// "<display>: <JSON path>: <what is wrong>".
std::shared_ptr<const AnimationFile> parseAnimationFile(std::string_view text, const std::string& name,
                                                        const std::string& display, std::string& error);
// Reads and parses <contentDir>/anim/<name>.json.
std::shared_ptr<const AnimationFile> loadAnimationFile(const std::string& contentDir, const std::string& name,
                                                       std::string& error);

}  // namespace cb
