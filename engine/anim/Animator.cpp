/*
 * Plays a controller's states on one figure: it moves their time on, fades between them, blends
 * their clips into a pose, and hands out root motion and clip events. load() builds a Runtime for
 * the controller named in controller_, and that Runtime holds the parameters, the current and
 * outgoing states, the fade and the rig. The setters write parameters there, and advance(), called
 * once per frame by AnimationSystem, reads them to pick at most one transition. When the camera
 * cannot see a figure that may be culled, advance() stores the weighted samples, and catchUp()
 * turns them into a pose if the figure comes into view later in the frame. Receiver callbacks and
 * events come last in advance(), because they may change the object or its controller.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

#include "engine/anim/AnimationData.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Playback.h"
#include "engine/anim/Sight.h"
#include "engine/core/World.h"

namespace cb {

// "culling" is bound to the text in cullingName_; onCreate() turns it into culling_, the value the
// per-frame code tests.
FieldList Animator::sceneFields() {
    return fields(&Animator::controller_, "controller", &Animator::applyRootMotion_, "applyRootMotion",
                  &Animator::speed_, "speed", &Animator::cullingName_, "culling");
}

MethodList Animator::sceneMethods() {
    return methods(&Animator::setTrigger, "setTrigger", &Animator::resetTrigger, "resetTrigger",
                   &Animator::setApplyRootMotion, "setApplyRootMotion", &Animator::setSpeed, "setSpeed");
}

REGISTER_COMPONENT(Animator, Animator::sceneFields(), Animator::sceneMethods());

namespace {

struct Param {
    float value = 0;      // floats
    bool flag = false;    // bools and triggers
    // Carried from one damped setFloat() to the next; a plain setFloat() zeroes it, so later
    // damping starts from rest.
    float velocity = 0;   // of damped sets
    float logged = 0;     // the value the event log last showed
};

// A state as played: its normalised time before and after this frame.
struct Play {
    // Times count passes: 2.25 is a quarter of the way through the third pass. The whole part is
    // kept, since exit times of 1 and above are compared with it.
    int state = 0;
    double time = 0, prev = 0;
    bool first = true;      // not advanced yet
    float startWeight = 1;  // outgoing: its weight when the running fade began
};

// The clips a state plays with their weights: a 1D blend mixes at most two.
struct Mix {
    int clip[2]{};
    float weight[2]{};
    int count = 0;
};

// The smoothing of a critically damped spring, accurate for any step length
// (after "Critically Damped Ease-In/Ease-Out Smoothing", Game Programming
// Gems 4); it never overshoots the target.
float smoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // Keeps the division below finite for a zero or tiny smoothTime.
    smoothTime = std::max(smoothTime, 1e-4f);
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    const float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float out = target + (change + temp) * decay;
    // The result has passed the target, or both sides are already equal: land on it and drop the
    // speed, so the next call does not swing on.
    if ((target > current) == (out > target)) {
        out = target;
        velocity = 0;
    }
    return out;
}

const char* paramTypeName(ParamType t) {
    switch (t) {
        case ParamType::Float: return "float";
        case ParamType::Bool: return "bool";
        case ParamType::Trigger: return "trigger";
    }
    return "?";
}

}  // namespace

namespace {
// Numbers every controller load, for ParamName's remembered lookups.
std::atomic<std::uint64_t> nextLoad{1};
}  // namespace

// Everything that belongs to one loaded controller. Switching controllers replaces the whole
// object, so parameters, fades, rig binding and remembered warnings start afresh.
struct Animator::Runtime {
    // Differs for each Runtime, so an index cached by a ParamName is recognised as stale after a
    // reload or on another Animator. Relaxed order is enough because uniqueness is all that
    // matters.
    std::uint64_t load = nextLoad.fetch_add(1, std::memory_order_relaxed);
    // Set even when the load fails, so a bad name is not tried again until controller_ changes.
    bool attempted = false;
    std::string loadedName;
    std::shared_ptr<const AnimationFile> file;
    // Points into file, which must be held for as long as this is used.
    const AnimControllerDef* ctl = nullptr;  // null: the animator does nothing
    std::vector<Param> params;
    Play current;
    std::vector<Play> outgoing;  // states fading out
    double fadeDuration = 0, fadeElapsed = 0;
    PoseRig rig;
    bool rigBound = false;
    // The bounds' radius over the object's largest scale, from the rest pose.
    float boundsRadius = 0;
    // A culled frame's pose, as the samples it would have blended.
    struct Sample {
        // Borrowed from the animation file; the Runtime's file keeps it alive until catchUp().
        const AnimClip* clip;
        double seconds;
        float weight;
    };
    std::vector<Sample> owed;
    // Rewritten by each advance() that reaches the pose step, and cleared by catchUp() once the
    // figure is posed.
    bool poseOwed = false;
    std::set<std::string, std::less<>> warned;  // parameters and event methods
    bool warnedNoController = false;
    // Counts the writes to params, so that a frame whose choice of
    // transition depends on nothing that changed since a frame that found
    // none finds none again without the search.
    std::uint64_t paramWrites = 0;
    struct Miss {
        // Starts at a count paramWrites does not begin with, so the first frame does search.
        std::uint64_t paramWrites = ~std::uint64_t{0};
        int state = -1;
        bool fading = false;
    } miss;
    bool anyStateExitTime = false;     // some any-state transition has an exit time
    std::vector<char> ownExitTime;     // per state: some transition of its own has one

    // Needs ctl set. It also sizes ownExitTime, which stillNoTransition() indexes by state.
    void noteExitTimes() {
        for (int i : ctl->anyStateTransitions) anyStateExitTime |= ctl->transitions[i].hasExitTime;
        ownExitTime.assign(ctl->states.size(), 0);
        for (std::size_t st = 0; st < ctl->states.size(); ++st)
            for (int i : ctl->states[st].transitions) ownExitTime[st] |= ctl->transitions[i].hasExitTime ? 1 : 0;
    }
    // choose() would find nothing again: it found nothing last time, with
    // the same parameters, state and fade, and none of the transitions it
    // tests waits for a time.
    bool stillNoTransition() const {
        // During a fade choose() tests the any-state transitions alone, so the current state's own
        // exit times do not matter then.
        const bool fading = !outgoing.empty();
        return miss.paramWrites == paramWrites && miss.state == current.state && miss.fading == fading &&
               !anyStateExitTime && (fading || !ownExitTime[current.state]);
    }
    // Must see the same parameters, state and fade that choose() just saw, so call it before any
    // of them changes.
    void noteNoTransition() { miss = {paramWrites, current.state, !outgoing.empty()}; }

    Mix mix(const Play& p) const {
        const AnimStateDef& s = ctl->states[p.state];
        Mix m;
        const auto& ms = s.motions;
        if (ms.empty()) return m;
        m.count = 1;
        // Without a parameter to blend by, the first motion plays alone.
        if (ms.size() == 1 || s.blendParam < 0) {
            m.clip[0] = ms[0].clip;
            m.weight[0] = 1;
            return m;
        }
        const float v = params[s.blendParam].value;
        // Written as a negation so that a NaN parameter also ends here, on the first clip, and
        // does not reach the division below.
        if (!(v > ms.front().threshold)) {
            m.clip[0] = ms.front().clip;
            m.weight[0] = 1;
            return m;
        }
        if (v >= ms.back().threshold) {
            m.clip[0] = ms.back().clip;
            m.weight[0] = 1;
            return m;
        }
        // The two checks above leave v strictly between the first and last thresholds, so the
        // search stops inside the list with ms[i - 1] < v <= ms[i] and the divisor is above zero.
        // With thresholds 0, 2 and 6 and v = 3, i is 2 and u is 0.25: the clips get 0.75 and 0.25.
        std::size_t i = 1;
        while (ms[i].threshold < v) ++i;
        const float u = (v - ms[i - 1].threshold) / (ms[i].threshold - ms[i - 1].threshold);
        m.count = 2;
        m.clip[0] = ms[i - 1].clip;
        m.weight[0] = 1 - u;
        m.clip[1] = ms[i].clip;
        m.weight[1] = u;
        return m;
    }
    // Real seconds of one pass at rate 1.
    double duration(const Play& p) const {
        const Mix m = mix(p);
        // A state with no clips counts as one second long, so its time still runs and its exit
        // times can be reached.
        if (m.count == 0) return 1;
        double d = 0;
        // A blend's length is the weighted mean: 0.75 of a 1 s clip and 0.25 of a 0.6 s clip make
        // 0.9 s. The floor below protects the divisions in step() and window().
        for (int i = 0; i < m.count; ++i) d += m.weight[i] * file->clips[m.clip[i]].duration();
        return std::max(d, 1e-6);
    }
    double rate(const Play& p) const {
        const AnimStateDef& s = ctl->states[p.state];
        const float mult = s.speedParam >= 0 ? params[s.speedParam].value : 1.f;
        // A negative product counts as 0, so a state can stop but its time does not run backwards.
        return std::max(0.0, static_cast<double>(s.speed) * mult);
    }
    void step(Play& p, double d) const {
        p.prev = p.time;
        // Seconds become passes: 0.1 s at rate 2 in a 0.8 s state adds 0.25. Sharing one
        // normalised time keeps the two clips of a blend in step although their lengths differ.
        p.time += d * rate(p) / duration(p);
    }
    // The tolerance is held in seconds, so it is divided by the duration to match the normalised
    // times.
    Window window(const Play& p) const { return {p.prev, p.time, p.first, kMarkEpsilon / duration(p)}; }
    float currentWeight() const {
        // With nothing fading out the current state has full weight; this also avoids dividing by
        // a zero fade.
        if (outgoing.empty() || fadeDuration <= 0) return 1;
        return static_cast<float>(std::min(fadeElapsed / fadeDuration, 1.0));
    }
    template <class F>
    void forEachWeighted(F&& fn) const {
        const float f = currentWeight();
        fn(current, f);
        // The start weights add up to about 1, so all weights together do too. A quarter of the
        // way through a fade the current state gets 0.25 and the outgoing ones share 0.75.
        for (const Play& o : outgoing) fn(o, o.startWeight * (1 - f));
    }

    bool holds(const AnimCondition& c) const {
        const Param& p = params[c.param];
        switch (c.mode) {
            case ConditionMode::Greater: return p.value > c.threshold;
            case ConditionMode::Less: return p.value < c.threshold;
            case ConditionMode::True:
            // A trigger reads like a bool here; testing it does not use it up, take() does that.
            case ConditionMode::Trigger: return p.flag;
            case ConditionMode::False: return !p.flag;
        }
        return false;
    }
    bool exitTimeMet(const AnimTransitionDef& t, const Window& w) const {
        if (!t.hasExitTime) return true;
        // A looping state offers an exit time below 1 anew in each pass, and just in the frame
        // that crosses it. For exitTime 0.75 and a window from 1.6 to 1.8, pass 1 gives 1.75,
        // which lies inside. If the conditions fail in that frame, the transition waits for the
        // next pass.
        if (ctl->states[current.state].loop && t.exitTime < 1) {
            const auto from = static_cast<long long>(std::floor(w.from - w.eps));
            const auto to = static_cast<long long>(std::floor(w.to + w.eps));
            // A long frame over a very short state could span a huge number of passes; the cap
            // leaves the latest ones to test.
            for (long long pass = std::max(from, to - kMaxPassesPerFrame); pass <= to; ++pass)
                if (w.contains(static_cast<double>(pass) + t.exitTime)) return true;
            return false;
        }
        // Once reached, this stays true while the state plays on. In a looping state an exit time
        // of 2.5 means after two and a half passes.
        return current.time >= t.exitTime - w.eps;
    }
    // With no conditions and no exit time this is true at once.
    bool canTake(const AnimTransitionDef& t, const Window& w) const {
        if (!exitTimeMet(t, w)) return false;
        for (const AnimCondition& c : t.conditions)
            if (!holds(c)) return false;
        return true;
    }
    // The first match in list order wins, any-state transitions before the state's own. Nothing is
    // changed here; the window must be the current state's, taken before its first flag is
    // cleared.
    const AnimTransitionDef* choose(const Window& w) const {
        for (int i : ctl->anyStateTransitions) {
            const AnimTransitionDef& t = ctl->transitions[i];
            if (t.to == current.state && !t.canTransitionToSelf) continue;
            if (canTake(t, w)) return &t;
        }
        // A running fade can be interrupted by an any-state transition; the state's own
        // transitions wait until it ends.
        if (!outgoing.empty()) return nullptr;
        for (int i : ctl->states[current.state].transitions)
            if (canTake(ctl->transitions[i], w)) return &ctl->transitions[i];
        return nullptr;
    }
    void take(const AnimTransitionDef& t) {
        // Uses up the triggers this transition tested; other triggers stay set.
        for (const AnimCondition& c : t.conditions)
            if (c.mode == ConditionMode::Trigger) params[c.param].flag = false;
        ++paramWrites;
        // Whatever is on screen fades out together: an interrupted fade goes
        // on from the weights it had reached, with no jump in the pose.
        const float f = currentWeight();
        // The reached weights become the new start weights. Interrupting a fade from A to B at f =
        // 0.25 leaves A with 0.75 and B with 0.25, still 1 in total, while the new state begins at
        // 0. f has to be read before outgoing or the fade fields change.
        for (Play& o : outgoing) o.startWeight *= 1 - f;
        Play old = current;
        old.startWeight = f;
        outgoing.push_back(old);
        std::erase_if(outgoing, [](const Play& o) { return o.startWeight <= 1e-6f; });
        // A transition without duration is a cut: with outgoing empty, currentWeight() is 1
        // straight away.
        if (t.duration <= 0) outgoing.clear();
        fadeDuration = t.duration;
        fadeElapsed = 0;
        // Time and prev both start at the offset, so the new state adds no root motion before its
        // first step().
        current = Play{t.to, t.offset, t.offset, true, 1};
    }
};

Animator::Animator() = default;
Animator::~Animator() {
    // The system clears both members when it goes first, so this does not reach into a destroyed
    // system.
    if (registered_ && system_) system_->unlist(system_->animators_, this);
}

std::optional<Animator::Culling> Animator::parseCulling(std::string_view name) {
    if (name == "always") return Culling::Always;
    if (name == "offscreen") return Culling::Offscreen;
    return std::nullopt;
}

// Sets the text as well, so the "culling" scene field agrees with the mode in use.
void Animator::setCulling(Culling c) {
    culling_ = c;
    cullingName_ = c == Culling::Offscreen ? "offscreen" : "always";
}

// Also tells lateUpdate() that rt_ exists, which catchUp() relies on.
bool Animator::poseSkipped() const { return rt_ && rt_->poseOwed; }

void Animator::onCreate() {
    if (const auto c = parseCulling(cullingName_)) {
        culling_ = *c;
        return;
    }
    world().log().error(who() + ": unknown culling \"" + cullingName_ +
                        "\" (one of always, offscreen); posing it every frame");
    culling_ = Culling::Always;
}

void Animator::onEnable() {
    system_ = &AnimationSystem::of(world());
    // The list order is the update order, so an Animator disabled and enabled again moves to the
    // end.
    if (!registered_) system_->enlist(system_->animators_, this);
    registered_ = true;
}

void Animator::onDisable() {
    if (registered_ && system_) system_->unlist(system_->animators_, this);
    registered_ = false;
}

void Animator::onDestroy() { onDisable(); }

std::string Animator::who() const { return "Animator on \"" + gameObject().path() + "\""; }

// Does not return null: failure shows as a null ctl, which callers must test. The work is done
// again only when controller_ differs from the name last tried.
Animator::Runtime* Animator::load() const {
    if (!rt_) rt_ = std::make_unique<Runtime>();
    if (rt_->attempted && rt_->loadedName == controller_) return rt_.get();
    const bool warnedBefore = rt_->warnedNoController;
    // This points into the Runtime about to be destroyed, so it is cleared first and set again
    // from the new one.
    loadedName_ = nullptr;
    rt_ = std::make_unique<Runtime>();
    Runtime& rt = *rt_;
    rt.attempted = true;
    rt.loadedName = controller_;
    loadedName_ = &rt.loadedName;
    // Carried over so that the missing-controller warning appears once per Animator, even if the
    // name changes in between.
    rt.warnedNoController = warnedBefore;
    if (controller_.empty()) {
        if (!rt.warnedNoController) world().log().warning(who() + " has no controller; it stays still");
        rt.warnedNoController = true;
        return rt_.get();
    }
    rt.file = AnimationSystem::of(world()).file(controller_);
    if (!rt.file) return rt_.get();  // the file's problem is logged by the system
    if (!rt.file->controller) {
        world().log().error(who() + ": " + rt.file->display + " has clips but no \"controller\"");
        return rt_.get();
    }
    rt.ctl = rt.file->controller.get();
    for (const AnimParamDef& d : rt.ctl->parameters) {
        Param p;
        // Starting logged at the default keeps the event log quiet until the value really moves
        // away from it.
        p.value = p.logged = d.defaultFloat;
        p.flag = d.defaultBool;
        rt.params.push_back(p);
    }
    rt.current = Play{rt.ctl->defaultState};
    rt.noteExitTimes();
    return rt_.get();
}

bool Animator::hasController() const { return runtime()->ctl != nullptr; }

// Returns the index, or -1 for an unknown name or another type, with one warning per name and
// loaded controller. It runs runtime() first, so callers may use rt_ directly when the index is
// valid.
int Animator::param(std::string_view name, ParamType type) const {
    Runtime& rt = *runtime();
    if (!rt.ctl) return -1;
    const int i = rt.ctl->findParam(name);
    if (i >= 0 && rt.ctl->parameters[i].type == type) return i;
    if (rt.warned.insert(std::string(name)).second) {
        const std::string base = who() + ": parameter \"" + std::string(name) + "\"";
        if (i < 0)
            world().log().warning(base + " is not in controller \"" + rt.loadedName + "\"");
        else
            world().log().warning(base + " of controller \"" + rt.loadedName + "\" is a " +
                                  paramTypeName(rt.ctl->parameters[i].type) + ", not a " + paramTypeName(type));
    }
    return -1;
}

// Matches a parameter of any type and does not warn, so it suits probing.
bool Animator::hasParameter(std::string_view name) const {
    const Runtime& rt = *runtime();
    return rt.ctl && rt.ctl->findParam(name) >= 0;
}

float Animator::getFloat(std::string_view name) const {
    const int i = param(name, ParamType::Float);
    return i < 0 ? 0.f : rt_->params[i].value;
}

bool Animator::getBool(std::string_view name) const {
    const int i = param(name, ParamType::Bool);
    return i >= 0 && rt_->params[i].flag;
}

namespace {
void logParam(const Component& c, std::string_view name, auto value) {
    EventLog& log = c.world().events();
    // Checked first, so a disabled log costs no path lookup or entry.
    if (!log.enabled()) return;
    log.write(log.begin("anim").add("path", c.gameObject().path()).add("param", name).add("value", value));
}
}  // namespace

namespace {
void storeFloat(const Component& c, Param& p, std::string_view name, float value) {
    p.value = value;
    // Compared with the last logged value, not the previous one: small damped steps do not flood
    // the log, yet a slow drift shows up once it adds up.
    if (std::fabs(p.value - p.logged) > Animator::kFloatLogStep) {
        p.logged = p.value;
        logParam(c, name, static_cast<double>(p.value));
    }
}
}  // namespace

void Animator::setFloat(std::string_view name, float value) {
    const int i = param(name, ParamType::Float);
    if (i < 0) return;
    rt_->params[i].velocity = 0;
    ++rt_->paramWrites;
    storeFloat(*this, rt_->params[i], name, value);
}

// Moves one smoothed step towards value, so it has to be called repeatedly to arrive. A dampTime
// of zero or less sets the value at once, whatever deltaTime is; otherwise a deltaTime of zero or
// less changes nothing.
void Animator::setFloat(std::string_view name, float value, float dampTime, float deltaTime) {
    if (dampTime <= 0) return setFloat(name, value);
    const int i = param(name, ParamType::Float);
    if (i < 0 || deltaTime <= 0) return;
    Param& p = rt_->params[i];
    ++rt_->paramWrites;
    storeFloat(*this, p, name, smoothDamp(p.value, value, p.velocity, dampTime, deltaTime));
}

void Animator::setBool(std::string_view name, bool value) {
    const int i = param(name, ParamType::Bool);
    if (i < 0) return;
    Param& p = rt_->params[i];
    // An unchanged value is not counted as a write, so setting the same bool each frame does not
    // force a new transition search.
    if (p.flag == value) return;
    p.flag = value;
    ++rt_->paramWrites;
    logParam(*this, name, value);
}

void Animator::setBool(const ParamName& name, bool value) {
    Runtime& rt = *runtime();
    // Looks the name up once per Runtime. A failed lookup is remembered too, as -1.
    if (name.load_ != rt.load) {
        name.index_ = param(name.name_, ParamType::Bool);
        name.load_ = rt.load;
    }
    if (name.index_ < 0) return;
    Param& p = rt.params[name.index_];
    if (p.flag == value) return;
    p.flag = value;
    ++rt.paramWrites;
    logParam(*this, name.name_, value);
}

void Animator::setTrigger(const std::string& name) {
    const int i = param(name, ParamType::Trigger);
    if (i < 0) return;
    // Stays set across frames until a transition that tests it is taken or resetTrigger() clears
    // it.
    rt_->params[i].flag = true;
    ++rt_->paramWrites;
    logParam(*this, name, true);
}

void Animator::resetTrigger(const std::string& name) {
    const int i = param(name, ParamType::Trigger);
    if (i < 0) return;
    rt_->params[i].flag = false;
    ++rt_->paramWrites;
}

// During a fade this is the state being faded in. Without a controller it refers to a static empty
// string, so the reference stays valid.
const std::string& Animator::currentStateName() const {
    static const std::string none;
    const Runtime& rt = *runtime();
    return rt.ctl ? rt.ctl->states[rt.current.state].name : none;
}

double Animator::normalizedTime() const {
    const Runtime& rt = *runtime();
    return rt.ctl ? rt.current.time : 0.0;
}

// A cut leaves no outgoing state, so it does not show here.
bool Animator::isInTransition() const { return !runtime()->outgoing.empty(); }

Quat Animator::deltaRotation() const {
    // Turns about the figure's own up axis, expressed so that it can be multiplied on the left of
    // the rotation: with facing_ still current, the product is facing_ times the turn.
    return (facing_ * Quat::angleAxis(turn_, Vec3::up()) * facing_.inverse()).normalized();
}

// Keeps each receiver's component index, so advance() can resume after it if the component list
// grows during a callback.
void Animator::findReceivers() {
    receivers_.clear();
    const auto& comps = gameObject().components();
    for (std::size_t i = 0; i < comps.size(); ++i)
        if (auto* receiver = dynamic_cast<RootMotionReceiver*>(comps[i].get()))
            receivers_.push_back({i, comps[i].get(), receiver});
    receiversScanned_ = comps.size();
}

namespace {
float largest(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// How far the object's descendants reach from it: a unit mesh on an object
// of scale s stays within |s| of the object's place.
void reach(const GameObject& o, Vec3 origin, float& radius) {
    for (std::size_t i = 0; i < o.childCount(); ++i) {
        const GameObject& c = *o.child(i);
        const Transform& t = c.transform();
        radius = std::max(radius, (t.position() - origin).length() + t.lossyScale().length());
        reach(c, origin, radius);
    }
}
}  // namespace

bool Animator::seenBy(Sight& sight, float radius) const {
    // With no view to test against, the figure counts as seen.
    if (!sight.any()) return true;
    const Vec3 at = transform().position();
    // The stored radius is free of scale, so the current one is applied: 1.5 at scale 2 reaches 3.
    const float r = radius * largest(transform().lossyScale());
    const Vec3 away = at - sight.eye();
    // Near figures count as seen even outside the view; comparing squares avoids a square root.
    if (dot(away, away) <= (kPoseWithin + r) * (kPoseWithin + r)) return true;
    return sight.view().mayContain(at, r);
}

// Replays the stored samples without moving time, so state, events and root motion are untouched.
// If the figure is still unseen, the samples stay owed.
void Animator::catchUp(Sight& sight) {
    Runtime& rt = *rt_;
    if (!seenBy(sight, rt.boundsRadius)) return;
    rt.rig.begin();
    for (const Runtime::Sample& s : rt.owed) rt.rig.add(*s.clip, s.seconds, s.weight);
    rt.rig.apply();
    rt.poseOwed = false;
}

void Animator::advance(double dt, Sight& sight) {
    Runtime& rt = *runtime();
    if (!rt.ctl || dt <= 0) return;
    const std::shared_ptr<const AnimationFile> file = rt.file;  // an event may switch the controller
    // Done before this Runtime poses anything, because the reach of the descendants is measured
    // here, once.
    if (!rt.rigBound) {
        rt.rig.bind(gameObject(), *file, world().log(), who());
        rt.rigBound = true;
        const Transform& t = transform();
        float radius = 0;
        reach(gameObject(), t.position(), radius);
        const float scale = largest(t.lossyScale());
        rt.boundsRadius = scale > 0 ? (radius + kBoundsMargin) / scale : 0;
    }
    // Scales fades as well as clips; a negative speed holds the figure still.
    const double d = dt * std::max(speed_, 0.f);

    // 1. Time, and the marks the current state crossed.
    rt.step(rt.current, d);
    for (Play& o : rt.outgoing) rt.step(o, d);
    // Taken before first is cleared, since the window carries that flag to the event and exit-time
    // tests.
    const Window window = rt.window(rt.current);
    rt.current.first = false;
    std::vector<const AnimEvent*> events;
    if (const Mix m = rt.mix(rt.current); m.count > 0) {
        // In a blend the heavier clip alone gives events, so a mark found in both does not fire
        // twice; a tie goes to the first. Outgoing states give none.
        const int lead = m.count == 2 && m.weight[1] > m.weight[0] ? 1 : 0;
        forEachEventCrossed(file->clips[m.clip[lead]], window, [&](const AnimEvent& e) { events.push_back(&e); });
    }
    if (!rt.outgoing.empty()) rt.fadeElapsed += d;

    // 2. Root motion of the states as they played this frame.
    Vec3 local{};
    float turn = 0;
    rt.forEachWeighted([&](const Play& p, float w) {
        const Mix m = rt.mix(p);
        for (int i = 0; i < m.count; ++i) {
            const AnimClip& clip = file->clips[m.clip[i]];
            // Seconds played, scaled by fade and blend weight: 0.02 s at fade weight 0.75 and
            // blend weight 1 is 0.015, which at a root speed of 2 moves the figure 0.03.
            const float s = static_cast<float>(clipSecondsBetween(clip, p.prev, p.time)) * w * m.weight[i];
            local += clip.rootVelocity * s;
            turn += clip.rootTurnRate * s;
        }
    });
    // Ended after the root motion has used the last weights and before choosing, so the state's
    // own transitions can be taken in this same frame.
    if (!rt.outgoing.empty() && rt.fadeElapsed >= rt.fadeDuration - kMarkEpsilon) rt.outgoing.clear();

    // 3. At most one transition.
    if (!rt.stillNoTransition()) {
        if (const AnimTransitionDef* t = rt.choose(window))
            rt.take(*t);
        else
            rt.noteNoTransition();
    }

    // 4. The pose, or what it would be made of when the camera cannot see it.
    const auto eachSample = [&](auto&& use) {
        rt.forEachWeighted([&](const Play& p, float w) {
            const Mix m = rt.mix(p);
            for (int i = 0; i < m.count; ++i) {
                const AnimClip& clip = file->clips[m.clip[i]];
                use(clip, clipSecondsAt(clip, p.time), w * m.weight[i]);
            }
        });
    };
    // Decided after the transition, so the samples posed or stored come from the state now
    // current.
    const bool posed = culling_ == Culling::Always || seenBy(sight, rt.boundsRadius);
    rt.poseOwed = !posed;
    if (posed) {
        rt.rig.begin();
        eachSample([&](const AnimClip& clip, double seconds, float weight) { rt.rig.add(clip, seconds, weight); });
        rt.rig.apply();
    } else {
        rt.owed.clear();
        eachSample([&](const AnimClip& clip, double seconds, float weight) {
            rt.owed.push_back({&clip, seconds, weight});
        });
    }

    // 5. Root motion to a receiver, or to the transform.
    Transform& tr = transform();
    // Stored before any callback, since receivers read the deltas from this Animator and may turn
    // the object themselves.
    facing_ = tr.rotation();
    motion_ = local;
    turn_ = turn;
    bool handed = false;
    // An object's components are only ever added to, never taken away (they
    // go with the object), so the receivers found among the first n stay
    // the receivers until the count changes.
    const auto& comps = gameObject().components();
    if (receiversScanned_ != comps.size()) findReceivers();
    for (std::size_t k = 0; k < receivers_.size(); ++k) {
        const Receiver r = receivers_[k];
        // A disabled receiver does not count as handed, so the motion can still go to the
        // transform.
        if (!r.component->enabled()) continue;
        handed = true;
        world().guarded(r.component, "onAnimatorMove", [&] { r.receiver->onAnimatorMove(*this); });
        // A receiver that added components: the rest of the list is walked
        // as it now stands.
        if (receiversScanned_ != comps.size()) {
            // Starts after the receiver just called, so none is called twice. The cached list is
            // now out of date, hence the break; the next advance() scans again.
            for (std::size_t i = r.index + 1; i < comps.size(); ++i) {
                Component* c = comps[i].get();
                auto* receiver = dynamic_cast<RootMotionReceiver*>(c);
                if (!receiver || !c->enabled()) continue;
                handed = true;
                world().guarded(c, "onAnimatorMove", [&] { receiver->onAnimatorMove(*this); });
            }
            break;
        }
    }
    // Enabled receivers replace this step whatever applyRootMotion_ says; with neither, the motion
    // is dropped.
    if (!handed && applyRootMotion_) {
        tr.setPosition(tr.position() + deltaPosition());
        tr.setRotation(deltaRotation() * tr.rotation());
    }

    // 6. Events, last: their methods see this frame's pose and state.
    for (const AnimEvent* e : events) {
        // Tested before each event, because an earlier one may have disabled this Animator.
        if (!isActiveAndEnabled()) break;
        // Warns once per method, when nothing was called and no component declares it. It goes
        // through rt_, not rt, because an event may have replaced the Runtime; the local file
        // keeps the event data alive.
        if (world().callOnAll(gameObject(), e->method) == 0 && !world().declaresMethod(gameObject(), e->method) &&
            rt_ && rt_->warned.insert("event:" + e->method).second)
            world().log().warning(who() + ": no component takes the event \"" + e->method + "\" of " + file->display);
    }
}

}  // namespace cb
