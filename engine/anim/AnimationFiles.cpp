// Reading animation files. The only file of the module that sees the JSON
// library: it is slow to compile.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "engine/anim/AnimationData.h"
#include "engine/data/JsonText.h"

namespace cb {

using json = nlohmann::json;

namespace {

// Carries a fault in the content from any depth of the reader up to parseAnimationFile, which puts
// the file's display name in front. An empty path means the document root and is written as "/".
struct DataError : std::runtime_error {
    DataError(const std::string& where, const std::string& what)
        : std::runtime_error((where.empty() ? std::string("/") : where) + ": " + what) {}
};

std::string inQuotes(std::string_view s) {
    std::string out(1, '"');
    out.append(s).push_back('"');
    return out;
}

// Plain file names only: no folders, nothing that climbs out of anim/.
bool validName(const std::string& name) {
    // A single dot passes, so "hero.v2" is a valid name, while "a..b" is not. Slashes and
    // backslashes fail the character test below.
    if (name.empty() || name.size() > 128 || name.find("..") != std::string::npos) return false;
    // The cast is required: std::isalnum has undefined behaviour for a negative char, which bytes
    // above 127 can be.
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ' ' || c == '.')) return false;
    return true;
}

// Both overloads extend the path used in messages: from "/clips", index 3 and then key "tracks"
// give "/clips/3/tracks". The root is the empty string, so its members start with a single slash.
std::string at(const std::string& path, std::string_view key) { return path + "/" + std::string(key); }
std::string at(const std::string& path, std::size_t index) { return path + "/" + std::to_string(index); }

// Called first on each object the reader enters, so the code after it can rely on j being an
// object. A misspelt key is an error rather than a silent default: "lenght" in the first clip
// gives "/clips/0/lenght: unknown key in a clip".
void expectKeys(const json& j, const std::string& path, std::initializer_list<std::string_view> allowed,
                const char* what) {
    if (!j.is_object()) throw DataError(path, std::string(what) + " must be an object");
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (it.key() == "//") continue;
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end())
            throw DataError(at(path, it.key()), "unknown key in " + std::string(what));
    }
}

// Null means the key is absent. A key written with the JSON value null is present, so it reaches
// the caller's type check and is refused there. The pointer leads into j and lives no longer than
// the parsed document.
const json* member(const json& j, std::string_view key) {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

float number(const json& j, const std::string& path) {
    if (!j.is_number()) throw DataError(path, "expected a number");
    const double v = j.get<double>();
    // The limit is tested on the double, before narrowing, so the cast to float cannot overflow.
    if (!std::isfinite(v) || std::fabs(v) > 1e9) throw DataError(path, "number out of range");
    return static_cast<float>(v);
}

// The fallback stands in for an absent key alone; a value of the wrong type or out of range still
// throws.
float numberOr(const json& j, std::string_view key, const std::string& path, float fallback) {
    const json* m = member(j, key);
    return m ? number(*m, at(path, key)) : fallback;
}

float requiredNumber(const json& j, std::string_view key, const std::string& path) {
    const json* m = member(j, key);
    if (!m) throw DataError(at(path, key), "missing");
    return number(*m, at(path, key));
}

bool flagOr(const json& j, std::string_view key, const std::string& path, bool fallback) {
    const json* m = member(j, key);
    if (!m) return fallback;
    // Strict about type: 1, 0 and "true" are refused rather than converted.
    if (!m->is_boolean()) throw DataError(at(path, key), "expected true or false");
    return m->get<bool>();
}

std::string requiredText(const json& j, std::string_view key, const std::string& path) {
    const json* m = member(j, key);
    if (!m) throw DataError(at(path, key), "missing");
    if (!m->is_string()) throw DataError(at(path, key), "expected a text");
    std::string s = m->get<std::string>();
    // An empty text counts as an error like a missing one, so callers may look at the first and
    // last character without testing the size.
    if (s.empty()) throw DataError(at(path, key), "must not be empty");
    return s;
}

Vec3 vec3(const json& j, const std::string& path) {
    if (!j.is_array() || j.size() != 3) throw DataError(path, "expected three numbers [x, y, z]");
    // Each component gets its own path, so a bad y value is reported under ".../value/1".
    return {number(j[0], at(path, 0)), number(j[1], at(path, 1)), number(j[2], at(path, 2))};
}

const json& list(const json& j, std::string_view key, const std::string& path) {
    // The function returns a reference, so an absent list needs an object that outlives the call.
    // Callers then loop zero times, and those that need an entry see an empty list and throw,
    // whether the key was missing or written as [].
    static const json empty = json::array();
    const json* m = member(j, key);
    if (!m) return empty;
    if (!m->is_array()) throw DataError(at(path, key), "expected a list");
    return *m;
}

// --- clips -----------------------------------------------------------------------

class FileReader {
public:
    // Fills the caller's object piece by piece. If read throws, that object is left half filled
    // and has to be thrown away, as parseAnimationFile does.
    explicit FileReader(AnimationFile& out) : out_(out) {}

    // Clips come before the controller because states and blends turn clip names into indices
    // through findClip; in the other order each of those names would be unknown.
    void read(const json& root) {
        expectKeys(root, "", {"clips", "controller"}, "an animation file");
        const json& clips = list(root, "clips", "");
        for (std::size_t i = 0; i < clips.size(); ++i) readClip(clips[i], at("/clips", i));
        if (const json* c = member(root, "controller")) readController(*c, "/controller");
        // An empty "clips" list without a controller fails here too. A controller alone is
        // accepted, since a state may go without a clip.
        if (out_.clips.empty() && !out_.controller) throw DataError("", "the file has neither clips nor a controller");
    }

private:
    // Gives each child path one index shared by all clips of the file. If "Body" came first and
    // "Body/R_Arm" second, a later track for "Body" gets 0 again. Paths are appended and never
    // reordered, so indices already stored in tracks stay right.
    int pathIndex(const std::string& p) {
        auto it = std::find(out_.paths.begin(), out_.paths.end(), p);
        if (it != out_.paths.end()) return static_cast<int>(it - out_.paths.begin());
        out_.paths.push_back(p);
        return static_cast<int>(out_.paths.size()) - 1;
    }

    void readClip(const json& j, const std::string& path) {
        expectKeys(j, path, {"name", "length", "loop", "speed", "tracks", "rootMotion", "events"}, "a clip");
        AnimClip clip;
        clip.name = requiredText(j, "name", path);
        // findClip returns the first match, so a second clip of the same name could never be
        // reached.
        if (out_.findClip(clip.name) >= 0) throw DataError(at(path, "name"), "a second clip named " + inQuotes(clip.name));
        clip.length = requiredNumber(j, "length", path);
        // The length is settled before tracks and events are read, because their times are checked
        // against it.
        if (clip.length <= 0) throw DataError(at(path, "length"), "must be above 0 seconds");
        clip.loop = flagOr(j, "loop", path, false);
        clip.speed = numberOr(j, "speed", path, 1);
        // AnimClip::duration divides by the speed, so 0 is refused. Length 0.6 at speed 2 gives a
        // pass of 0.3 seconds.
        if (clip.speed <= 0) throw DataError(at(path, "speed"), "must be above 0");
        const json& tracks = list(j, "tracks", path);
        for (std::size_t i = 0; i < tracks.size(); ++i) readTrack(clip, tracks[i], at(at(path, "tracks"), i));
        // Without this key the clip keeps its zero velocity and turn rate. Either of the two inner
        // keys may also be left out.
        if (const json* rm = member(j, "rootMotion")) {
            const std::string rp = at(path, "rootMotion");
            expectKeys(*rm, rp, {"velocity", "turnRate"}, "root motion");
            if (const json* v = member(*rm, "velocity")) clip.rootVelocity = vec3(*v, at(rp, "velocity"));
            clip.rootTurnRate = numberOr(*rm, "turnRate", rp, 0);
        }
        const json& events = list(j, "events", path);
        for (std::size_t i = 0; i < events.size(); ++i) {
            const std::string ep = at(at(path, "events"), i);
            expectKeys(events[i], ep, {"time", "method"}, "an event");
            AnimEvent e{requiredNumber(events[i], "time", ep), requiredText(events[i], "method", ep)};
            // Both ends are allowed: in a clip of 0.6 seconds an event may sit at 0 or at 0.6, but
            // not at 0.61.
            if (e.time < 0 || e.time > clip.length)
                throw DataError(at(ep, "time"), "outside the clip (0 to " + std::to_string(clip.length) + " s)");
            clip.events.push_back(std::move(e));
        }
        // Events fire in time order; equal times keep the file's order.
        std::stable_sort(clip.events.begin(), clip.events.end(),
                         [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
        // The clip joins the file last, so the duplicate test above compares it with earlier clips
        // and not with itself.
        out_.clips.push_back(std::move(clip));
    }

    // One entry of the file becomes one or two AnimTrack values, since position and rotation are
    // stored apart. Both share the entry's path, interpolation and relative flag.
    void readTrack(AnimClip& clip, const json& j, const std::string& path) {
        expectKeys(j, path, {"path", "interpolation", "relative", "position", "rotation"}, "a track");
        const std::string child = requiredText(j, "path", path);
        // Refuses paths with an empty child name in them, such as "/Body", "Body/" and
        // "Body//R_Arm".
        if (child.front() == '/' || child.back() == '/' || child.find("//") != std::string::npos)
            throw DataError(at(path, "path"), inQuotes(child) + " is not a path of child names joined by \"/\"");
        Interpolation interp = Interpolation::Linear;
        if (const json* m = member(j, "interpolation")) {
            // Comparing the JSON value itself, not an extracted string, lets a number or a list
            // fall through to the error below instead of raising a type exception.
            if (*m == "linear") interp = Interpolation::Linear;
            else if (*m == "smooth") interp = Interpolation::Smooth;
            else throw DataError(at(path, "interpolation"), "expected \"linear\" or \"smooth\"");
        }
        const bool relative = flagOr(j, "relative", path, false);
        const int index = pathIndex(child);
        bool any = false;
        for (bool rotation : {false, true}) {
            const char* key = rotation ? "rotation" : "position";
            const json* keys = member(j, key);
            if (!keys) continue;
            any = true;
            AnimTrack t;
            t.path = index;
            t.rotation = rotation;
            t.interpolation = interp;
            t.relative = relative;
            readKeys(t, *keys, at(path, key), clip.length);
            // Looks at the tracks of the whole clip, not just this entry. One entry may hold the
            // position of "Body" and another its rotation, but two rotation lists for "Body" in
            // one clip are an error.
            for (const AnimTrack& other : clip.tracks)
                if (other.path == t.path && other.rotation == t.rotation)
                    throw DataError(at(path, key), "a second " + std::string(key) + " track for " + inQuotes(child));
            clip.tracks.push_back(std::move(t));
        }
        if (!any) throw DataError(path, "a track needs \"position\" or \"rotation\" keys");
    }

    // Establishes what AnimTrack::sample depends on: at least one key, as it reads the first and
    // last without a test, and strictly rising times, as it divides by the gap between two
    // neighbours.
    static void readKeys(AnimTrack& t, const json& keys, const std::string& path, float length) {
        if (!keys.is_array() || keys.empty()) throw DataError(path, "expected a list of at least one key");
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::string kp = at(path, i);
            expectKeys(keys[i], kp, {"time", "value"}, "a key");
            AnimKey k;
            k.time = requiredNumber(keys[i], "time", kp);
            const json* v = member(keys[i], "value");
            if (!v) throw DataError(at(kp, "value"), "missing");
            k.value = vec3(*v, at(kp, "value"));
            if (k.time < 0 || k.time > length)
                throw DataError(at(kp, "time"), "outside the clip (0 to " + std::to_string(length) + " s)");
            // Equal times are refused, so 0, 0.25, 0.25 fails at the third key. The comparison is
            // between floats: 0.25 and 0.250000001 become the same value and fail as well.
            if (!t.keys.empty() && k.time <= t.keys.back().time)
                throw DataError(at(kp, "time"), "key times must increase");
            t.keys.push_back(k);
        }
    }

    // --- the controller ----------------------------------------------------------

    void readController(const json& j, const std::string& path) {
        // The order of the steps below follows the references: states name parameters, the default
        // state names a state, and transitions name both. File order of the keys does not matter.
        expectKeys(j, path, {"parameters", "defaultState", "states", "transitions"}, "a controller");
        out_.controller = std::make_unique<AnimControllerDef>();
        AnimControllerDef& c = *out_.controller;
        const json& params = list(j, "parameters", path);
        for (std::size_t i = 0; i < params.size(); ++i) readParam(c, params[i], at(at(path, "parameters"), i));
        const json& states = list(j, "states", path);
        if (states.empty()) throw DataError(at(path, "states"), "a controller needs at least one state");
        for (std::size_t i = 0; i < states.size(); ++i) readState(c, states[i], at(at(path, "states"), i));
        // Without the key defaultState stays 0, the first state, which exists because an empty
        // list was refused above.
        if (member(j, "defaultState")) {
            const std::string name = requiredText(j, "defaultState", path);
            c.defaultState = c.findState(name);
            if (c.defaultState < 0) throw DataError(at(path, "defaultState"), "no state named " + inQuotes(name));
        }
        const json& transitions = list(j, "transitions", path);
        for (std::size_t i = 0; i < transitions.size(); ++i)
            readTransition(c, transitions[i], at(at(path, "transitions"), i));
    }

    static void readParam(AnimControllerDef& c, const json& j, const std::string& path) {
        expectKeys(j, path, {"name", "type", "default"}, "a parameter");
        AnimParamDef p;
        p.name = requiredText(j, "name", path);
        if (c.findParam(p.name) >= 0) throw DataError(at(path, "name"), "a second parameter named " + inQuotes(p.name));
        // The type has to be known before the default, since it decides which values the default
        // may take.
        const std::string type = requiredText(j, "type", path);
        if (type == "float") p.type = ParamType::Float;
        else if (type == "bool") p.type = ParamType::Bool;
        else if (type == "trigger") p.type = ParamType::Trigger;
        else throw DataError(at(path, "type"), "expected \"float\", \"bool\" or \"trigger\"");
        // Without a default a float starts at 0 and a bool at false.
        if (const json* d = member(j, "default")) {
            const std::string dp = at(path, "default");
            switch (p.type) {
                case ParamType::Float: p.defaultFloat = number(*d, dp); break;
                case ParamType::Bool:
                    if (!d->is_boolean()) throw DataError(dp, "expected true or false");
                    p.defaultBool = d->get<bool>();
                    break;
                case ParamType::Trigger: throw DataError(dp, "a trigger has no default (it starts unset)");
            }
        }
        c.parameters.push_back(std::move(p));
    }

    // Turns a parameter name into its index for a blend or a speed multiplier, both of which need
    // a number; a bool or trigger is refused here, so code using the index need not test the type.
    int floatParam(const AnimControllerDef& c, const json& j, std::string_view key, const std::string& path) const {
        const std::string name = requiredText(j, key, path);
        const int i = c.findParam(name);
        if (i < 0) throw DataError(at(path, key), "no parameter named " + inQuotes(name));
        if (c.parameters[i].type != ParamType::Float) throw DataError(at(path, key), inQuotes(name) + " is not a float parameter");
        return i;
    }

    // The index stays valid because no clip is added once the controller is being read.
    int clipNamed(const json& j, std::string_view key, const std::string& path) const {
        const std::string name = requiredText(j, key, path);
        const int i = out_.findClip(name);
        if (i < 0) throw DataError(at(path, key), "no clip named " + inQuotes(name) + " in this file");
        return i;
    }

    void readState(AnimControllerDef& c, const json& j, const std::string& path) {
        expectKeys(j, path, {"name", "clip", "blend", "speed", "speedParameter"}, "a state");
        AnimStateDef s;
        s.name = requiredText(j, "name", path);
        // readTransition takes "any" as the any-state before it looks for a state, so a state of
        // that name could never be the source of a transition.
        if (s.name == "any") throw DataError(at(path, "name"), "\"any\" names the any-state in transitions");
        if (c.findState(s.name) >= 0) throw DataError(at(path, "name"), "a second state named " + inQuotes(s.name));
        s.speed = numberOr(j, "speed", path, 1);
        // Unlike a clip's speed, 0 is allowed for a state.
        if (s.speed < 0) throw DataError(at(path, "speed"), "must not be negative");
        if (member(j, "speedParameter")) s.speedParam = floatParam(c, j, "speedParameter", path);
        const bool hasClip = member(j, "clip") != nullptr;
        const json* blend = member(j, "blend");
        if (hasClip && blend) throw DataError(path, "a state has a \"clip\" or a \"blend\", not both");
        if (hasClip) {
            // A single clip is stored as a list of one motion with threshold 0, and blendParam
            // stays -1 to tell it from a blend. A state with neither clip nor blend is accepted
            // and keeps an empty list.
            s.motions.push_back({clipNamed(j, "clip", path), 0});
            s.loop = out_.clips[s.motions[0].clip].loop;
        } else if (blend) {
            readBlend(c, s, *blend, at(path, "blend"));
        }
        c.states.push_back(std::move(s));
    }

    void readBlend(const AnimControllerDef& c, AnimStateDef& s, const json& j, const std::string& path) const {
        expectKeys(j, path, {"parameter", "motions"}, "a blend");
        s.blendParam = floatParam(c, j, "parameter", path);
        const json& motions = list(j, "motions", path);
        if (motions.empty()) throw DataError(at(path, "motions"), "a blend needs at least one motion");
        for (std::size_t i = 0; i < motions.size(); ++i) {
            const std::string mp = at(at(path, "motions"), i);
            expectKeys(motions[i], mp, {"clip", "threshold"}, "a motion");
            AnimMotion m{clipNamed(motions[i], "clip", mp), requiredNumber(motions[i], "threshold", mp)};
            // Thresholds must rise strictly, so 0, 0.5, 1 is accepted and 0, 0.5, 0.5 fails at the
            // third motion. No two motions of a blend then share a threshold.
            if (!s.motions.empty() && m.threshold <= s.motions.back().threshold)
                throw DataError(at(mp, "threshold"), "thresholds must increase");
            const bool loop = out_.clips[m.clip].loop;
            // The first motion sets the state's loop flag and the later ones have to agree,
            // because the state holds one flag for all its clips.
            if (!s.motions.empty() && loop != s.loop)
                throw DataError(at(mp, "clip"), "the clips of a blend must all loop or all not loop");
            s.loop = loop;
            s.motions.push_back(m);
        }
    }

    static void readTransition(AnimControllerDef& c, const json& j, const std::string& path) {
        expectKeys(j, path, {"from", "to", "conditions", "exitTime", "duration", "offset", "canTransitionToSelf"},
                   "a transition");
        AnimTransitionDef t;
        const std::string from = requiredText(j, "from", path);
        // For "any" the field keeps its initial kAnyState, which is -1. findState also returns -1
        // for an unknown name, so the test for failure has to stay inside this branch.
        if (from != "any") {
            t.from = c.findState(from);
            if (t.from < 0) throw DataError(at(path, "from"), "no state named " + inQuotes(from) + " (or \"any\")");
        }
        const std::string to = requiredText(j, "to", path);
        // "any" is no destination: readState refuses a state of that name, so the lookup fails.
        t.to = c.findState(to);
        if (t.to < 0) throw DataError(at(path, "to"), "no state named " + inQuotes(to));
        // Kept as a separate flag because 0 is a valid exit time and could not be told from an
        // absent one. Values above 1 are accepted too.
        t.hasExitTime = member(j, "exitTime") != nullptr;
        t.exitTime = numberOr(j, "exitTime", path, 0);
        if (t.exitTime < 0) throw DataError(at(path, "exitTime"), "must not be negative");
        t.duration = numberOr(j, "duration", path, 0);
        if (t.duration < 0) throw DataError(at(path, "duration"), "must not be negative");
        t.offset = numberOr(j, "offset", path, 0);
        if (t.offset < 0 || t.offset > 1) throw DataError(at(path, "offset"), "must lie from 0 to 1 (normalised time)");
        t.canTransitionToSelf = flagOr(j, "canTransitionToSelf", path, false);
        const json& conds = list(j, "conditions", path);
        for (std::size_t i = 0; i < conds.size(); ++i)
            t.conditions.push_back(readCondition(c, conds[i], at(at(path, "conditions"), i)));
        if (t.conditions.empty() && !t.hasExitTime)
            throw DataError(path, "a transition needs conditions or an exit time (it would be taken every frame)");
        // Taken before the push_back below, so it is the position the transition will have. The
        // third transition of the file, leaving state 1, puts 2 into that state's list. Indices
        // survive growth of the vector where pointers would not, and each list stays in file
        // order.
        const int index = static_cast<int>(c.transitions.size());
        if (t.from == AnimTransitionDef::kAnyState) c.anyStateTransitions.push_back(index);
        else c.states[t.from].transitions.push_back(index);
        c.transitions.push_back(std::move(t));
    }

    static AnimCondition readCondition(const AnimControllerDef& c, const json& j, const std::string& path) {
        expectKeys(j, path, {"parameter", "mode", "threshold"}, "a condition");
        AnimCondition cond;
        const std::string name = requiredText(j, "parameter", path);
        cond.param = c.findParam(name);
        if (cond.param < 0) throw DataError(at(path, "parameter"), "no parameter named " + inQuotes(name));
        const std::string mode = requiredText(j, "mode", path);
        struct ModeRow {
            const char* name;
            ConditionMode mode;
            ParamType type;
        };
        // Ties each mode to the one parameter type it can test, so the checks below need no case
        // per mode. A new mode needs a row here and a mention in the error text.
        static const ModeRow rows[] = {
            {"greater", ConditionMode::Greater, ParamType::Float}, {"less", ConditionMode::Less, ParamType::Float},
            {"true", ConditionMode::True, ParamType::Bool},        {"false", ConditionMode::False, ParamType::Bool},
            {"trigger", ConditionMode::Trigger, ParamType::Trigger},
        };
        const ModeRow* row = nullptr;
        for (const ModeRow& r : rows)
            if (mode == r.name) row = &r;
        if (!row) throw DataError(at(path, "mode"), "expected \"greater\", \"less\", \"true\", \"false\" or \"trigger\"");
        // Indexed by the numeric value of ParamType, so the order must follow the enum: Float,
        // Bool, Trigger.
        static const char* typeNames[] = {"float", "bool", "trigger"};
        const ParamType actual = c.parameters[cond.param].type;
        if (actual != row->type)
            throw DataError(at(path, "mode"), "\"" + mode + "\" needs a " + typeNames[static_cast<int>(row->type)] +
                                                  " parameter; " + inQuotes(name) + " is a " +
                                                  typeNames[static_cast<int>(actual)]);
        cond.mode = row->mode;
        // "greater" and "less" must have a threshold, and the other modes must not, so a stray one
        // is reported instead of being ignored.
        const bool compares = row->type == ParamType::Float;
        if (compares) cond.threshold = requiredNumber(j, "threshold", path);
        else if (member(j, "threshold")) throw DataError(at(path, "threshold"), "only \"greater\" and \"less\" take a threshold");
        return cond;
    }

    AnimationFile& out_;
};

}  // namespace

// Works in two stages, text to JSON and JSON to AnimationFile, and each reports failure by a null
// result with error set. On success error is left as it was, so callers should test the pointer
// and not the text.
std::shared_ptr<const AnimationFile> parseAnimationFile(std::string_view text, const std::string& name,
                                                        const std::string& display, std::string& error) {
    json root;
    jsontext::Fault fault;
    // This call is outside the try block below, so an exception leaving it goes on to the caller;
    // loadGuarded in the checker catches it.
    if (!jsontext::parse(text, root, fault)) {
        error = display + ": " + jsontext::describe(text, fault);
        return nullptr;
    }
    auto file = std::make_shared<AnimationFile>();
    file->name = name;
    file->display = display;
    try {
        FileReader(*file).read(root);
    } catch (const DataError& e) {
        // Returning null releases the half-filled file, so no caller sees a partly read one.
        error = display + ": " + e.what();
        return nullptr;
    } catch (const json::exception& e) {
        error = display + ": " + e.what();
        return nullptr;
    }
    return file;
}

std::shared_ptr<const AnimationFile> loadAnimationFile(const std::string& contentDir, const std::string& name,
                                                       std::string& error) {
    // The name is tested before it becomes part of a path, so nothing is opened for an invalid
    // one.
    if (!validName(name)) {
        // This error has no "<display>: " in front, and AnimationChecker::load recognises it by
        // its wording; keep the two in step.
        error = inQuotes(name) + " is not a valid animation file name (letters, digits, space, \"_\", \"-\", \".\")";
        return nullptr;
    }
    const std::string display = "content/anim/" + name + ".json";
    // Binary mode leaves line endings untouched, so the parser sees the bytes exactly as stored.
    std::ifstream in(contentDir + "/anim/" + name + ".json", std::ios::binary);
    if (!in) {
        error = display + ": cannot be read (no animation file " + inQuotes(name) + " in the content folder)";
        return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseAnimationFile(text.str(), name, display, error);
}

}  // namespace cb
