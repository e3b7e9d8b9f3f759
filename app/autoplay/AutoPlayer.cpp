#include "app/autoplay/AutoPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ContentNeeds.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/look/Camera.h"
#include "engine/nav/NavSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

// What the bot reads and taps, by path from the scene root.
CB_CONTENT_NEEDS_TAG("Player");
CB_CONTENT_NEEDS_TAG("Enemy");
CB_CONTENT_NEEDS_CHILD("EnemyAI", "HealthBarRoot/Bar");
CB_CONTENT_NEEDS_CHILD("AnimalAI", "HealthBarRoot/Bar");
CB_CONTENT_NEEDS_OBJECT("Canvas/gameplayUI");
CB_CONTENT_NEEDS_OBJECT("Canvas/gameplayUI/HealthBack/PlayerHealthBar");
CB_CONTENT_NEEDS_OBJECT("Canvas/gameplayUI/punchBtn");
CB_CONTENT_NEEDS_OBJECT("Canvas/gameplayUI/kickBtn");
CB_CONTENT_NEEDS_OBJECT("Canvas/gameplayUI/attackbtn");
CB_CONTENT_NEEDS_OBJECT("Canvas/gameplayUI/attckfill");
CB_CONTENT_NEEDS_OBJECT("Canvas/gameplayUI/jumpbtn/JumpMeter");
CB_CONTENT_NEEDS_OBJECT("Canvas/gameplayUI/LiftBtn");
CB_CONTENT_NEEDS_OBJECT("Canvas/gameplayUI/ThrowBtn");
CB_CONTENT_NEEDS_OBJECT("Canvas/levelCompleteScreen");
CB_CONTENT_NEEDS_OBJECT("Canvas/levelFailedScreen");
CB_CONTENT_NEEDS_OBJECT("Canvas/timesUpScreen");
CB_CONTENT_NEEDS_OBJECT("Canvas/pauseScreen");
CB_CONTENT_NEEDS_OBJECT("Canvas/levelCompleteScreen/Box/NextBtn");
CB_CONTENT_NEEDS_OBJECT("Canvas/levelFailedScreen/Box/RestartBtn");
CB_CONTENT_NEEDS_OBJECT("Canvas/timesUpScreen/Box/RestartBtn");
CB_CONTENT_NEEDS_OBJECT("Canvas/pauseScreen/Box/ResumeBtn");

namespace cb::app {

namespace {

// Paths of what the bot looks at and taps: the HUD as a player sees it.
constexpr const char* kGameplayUI = "Canvas/gameplayUI";
constexpr const char* kHealthBar = "Canvas/gameplayUI/HealthBack/PlayerHealthBar";
constexpr const char* kPunch = "Canvas/gameplayUI/punchBtn";
constexpr const char* kKick = "Canvas/gameplayUI/kickBtn";
constexpr const char* kSpecial = "Canvas/gameplayUI/attackbtn";
constexpr const char* kSpecialCover = "Canvas/gameplayUI/attckfill";
constexpr const char* kJumpMeter = "Canvas/gameplayUI/jumpbtn/JumpMeter";
constexpr const char* kLift = "Canvas/gameplayUI/LiftBtn";
constexpr const char* kThrow = "Canvas/gameplayUI/ThrowBtn";
constexpr const char* kOpponentBar = "HealthBarRoot/Bar";

// An end or pause panel and the button that carries the bot on from it.
struct PanelExit {
    const char* panel;
    const char* button;
};
constexpr PanelExit kPanelExits[] = {
    {"Canvas/levelCompleteScreen", "Canvas/levelCompleteScreen/Box/NextBtn"},
    {"Canvas/levelFailedScreen", "Canvas/levelFailedScreen/Box/RestartBtn"},
    {"Canvas/timesUpScreen", "Canvas/timesUpScreen/Box/RestartBtn"},
    {"Canvas/pauseScreen", "Canvas/pauseScreen/Box/ResumeBtn"},
};

// A player reads a panel before tapping on.
constexpr double kPanelReadSeconds = 1.0;
constexpr float kStrikeReach = 1.7f;     // metres, centre to centre, where a fist lands
constexpr float kCloseIn = 1.2f;         // stop walking in this close
constexpr float kWalkIn = 3.0f;          // walk, not run, the last of the way in
constexpr float kWalkPush = 0.45f;
constexpr float kGroupRadius = 3.5f;     // opponents this near count as a group round the hero
constexpr float kThrowRange = 14.0f;     // a thrown car is worth it for an opponent this near
constexpr float kLowHealth = 0.3f;       // of the bar
constexpr double kReplanSeconds = 0.3;
// A thrown car flies about a second and a half along the hero's facing and
// bursts where it comes down, over a patch some 7 m deep and 9 m wide; the
// opponents it is thrown at close in meanwhile.
constexpr float kBlastNear = 10.5f, kBlastFar = 18.5f, kBlastHalfWidth = 4.0f;
constexpr float kApproachInFlight = 4.5f;  // metres an opponent runs while the car flies
constexpr double kStuckSeconds = 1.5;
// How long the hero's blows take, up to when he stands on his feet again. A
// blow tapped during another waits for it to end, so taps faster than he can
// throw only queue up; and he jumps only from his feet, with no blow queued.
constexpr double kPunchSeconds = 0.55, kKickSeconds = 0.72, kSpecialSeconds = 1.08;
constexpr double kJumpTakeSeconds = 0.25;  // no blow so soon after the jump's tap: it would keep him down

float flatLength(Vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }
Vec3 flat(Vec3 v) { return {v.x, 0, v.z}; }

float quantize(float v) { return std::round(v * 100.0f) / 100.0f; }

// Shown, and for a button also answering touches: what a finger can use.
bool visible(World& world, const char* path) {
    GameObject* o = world.findByPath(path);
    if (!o || !o->activeInHierarchy()) return false;
    Button* b = o->getComponent<Button>();
    return !b || b->interactable;
}

float barFill(World& world, const char* path) {
    GameObject* o = world.findByPath(path);
    Image* img = o ? o->getComponent<Image>() : nullptr;
    return img ? img->fillAmount.value() : 1.0f;
}

}  // namespace

std::vector<std::string> botHudPaths() {
    std::vector<std::string> paths = {kGameplayUI, kHealthBar, kPunch,     kKick, kSpecial,
                                      kSpecialCover, kJumpMeter, kLift, kThrow};
    for (const PanelExit& e : kPanelExits) {
        paths.push_back(e.panel);
        paths.push_back(e.button);
    }
    return paths;
}

std::optional<BotStyle> botStyleByName(const std::string& name) {
    if (name == "careful") return BotStyle::Careful;
    if (name == "weak") return BotStyle::Weak;
    return std::nullopt;
}

const char* botStyleName(BotStyle style) { return style == BotStyle::Careful ? "careful" : "weak"; }

struct AutoPlayer::Seen {
    GameObject* hero = nullptr;
    Vec3 heroPos{};
    Vec3 heroForward{};
    float health = 1;  // the hero's bar, 0..1
    struct Opponent {
        Vec3 pos;
        float distance;
    };
    std::vector<Opponent> opponents;  // standing ones, nearest first
};

AutoPlayer::AutoPlayer(BotStyle style, std::uint64_t seed) : style_(style), rng_(seed * 0x9E3779B97F4A7C15ull + 1) {}

void AutoPlayer::setAxes(float h, float v, std::vector<ScriptAction>& out) {
    h = quantize(std::clamp(h, -1.0f, 1.0f));
    v = quantize(std::clamp(v, -1.0f, 1.0f));
    if (h == h_ && v == v_) return;
    h_ = h, v_ = v;
    ScriptAction a;
    a.kind = ScriptAction::Kind::Axis;
    a.axes = {{"Horizontal", h}, {"Vertical", v}};
    out.push_back(std::move(a));
}

void AutoPlayer::setJump(bool down, std::vector<ScriptAction>& out) {
    if (down == jumpHeld_) return;
    jumpHeld_ = down;
    ScriptAction a;
    a.kind = ScriptAction::Kind::Button;
    a.name = "Jump";
    a.down = down;
    out.push_back(std::move(a));
}

void AutoPlayer::tap(const std::string& path, std::vector<ScriptAction>& out) {
    ScriptAction a;
    a.kind = ScriptAction::Kind::Click;
    a.name = path;
    out.push_back(std::move(a));
}

// The stick moves the hero relative to the camera, so a wanted world
// direction is turned into stick axes through the camera's view.
void AutoPlayer::steer(World& world, Vec3 dir, float push, std::vector<ScriptAction>& out) {
    Camera* cam = Camera::main(world);
    Vec3 f = Vec3::forward(), r = Vec3::right();
    if (cam) {
        f = flat(cam->transform().forward());
        r = flat(cam->transform().right());
        if (flatLength(f) < 1e-3f || flatLength(r) < 1e-3f) f = Vec3::forward(), r = Vec3::right();
        f = f.normalized(), r = r.normalized();
    }
    dir = flat(dir);
    if (flatLength(dir) < 1e-4f) return setAxes(0, 0, out);
    dir = dir.normalized();
    float v = dot(dir, f), h = dot(dir, r);
    float m = std::max(std::abs(v), std::abs(h));
    setAxes(h / m * push, v / m * push, out);
}

bool AutoPlayer::tapPanelButton(World& world, double rt, std::vector<ScriptAction>& out) {
    for (const PanelExit& e : kPanelExits) {
        if (!visible(world, e.panel)) continue;
        if (panelPath_ != e.panel) panelPath_ = e.panel, panelSeen_ = rt;
        if (rt - panelSeen_ >= kPanelReadSeconds && visible(world, e.button)) {
            tap(e.button, out);
            panelPath_.clear();
        }
        return true;
    }
    panelPath_.clear();
    return false;
}

Vec3 AutoPlayer::waypointTowards(World& world, Vec3 from, Vec3 to, double rt) {
    NavSystem* nav = world.system<NavSystem>();
    if (!nav || !nav->hasMesh()) return to;
    if (rt >= replanAt_ || flatLength(to - pathGoal_) > 1.5f) {
        path_.clear();
        pathIndex_ = 0;
        pathGoal_ = to;
        replanAt_ = rt + kReplanSeconds;
        if (!nav->findPath(from, to, path_)) return to;
    }
    while (pathIndex_ < path_.size() && flatLength(path_[pathIndex_] - from) < 0.6f) ++pathIndex_;
    if (pathIndex_ >= path_.size()) return to;
    return path_[pathIndex_];
}

std::vector<ScriptAction> AutoPlayer::decide(World& world, double rt) {
    std::vector<ScriptAction> out;
    if (tapPanelButton(world, rt, out) || !visible(world, kGameplayUI)) {
        // Nothing to steer: let go of everything, as a hand off the screen.
        setAxes(0, 0, out);
        setJump(false, out);
    } else {
        Seen seen;
        seen.hero = world.findWithTag("Player");
        if (seen.hero && seen.hero->activeInHierarchy()) {
            seen.heroPos = seen.hero->transform().position();
            seen.heroForward = flat(seen.hero->transform().forward());
            seen.health = barFill(world, kHealthBar);
            for (GameObject* o : world.findAllWithTag("Enemy")) {
                if (!o->activeInHierarchy()) continue;
                GameObject* bar = o->findChild(kOpponentBar);
                if (bar && !bar->activeInHierarchy()) continue;  // fallen
                Vec3 p = o->transform().position();
                seen.opponents.push_back({p, flatLength(p - seen.heroPos)});
            }
            std::sort(seen.opponents.begin(), seen.opponents.end(),
                      [](const auto& a, const auto& b) { return a.distance < b.distance; });
            fight(world, seen, rt, out);
        } else {
            setAxes(0, 0, out);
        }
    }
    for (auto& a : out) a.rt = rt;
    return out;
}

void AutoPlayer::fight(World& world, const Seen& s, double rt, std::vector<ScriptAction>& out) {
    const bool careful = style_ == BotStyle::Careful;
    if (jumpHeld_) setJump(false, out);  // a jump is a tap: down one frame, up the next

    // Holding a car: turn to where it will come down on the most opponents
    // and throw; with none there for a while, at the nearest.
    if (careful && visible(world, kThrow)) {
        if (throwAimSince_ < 0) throwAimSince_ = rt;
        const double held = rt - throwAimSince_;
        Vec3 aim{};
        int caught = bestThrow(s, aim);
        if (caught == 0 && held > 1.5 && !s.opponents.empty()) aim = flat(s.opponents.front().pos - s.heroPos), caught = 1;
        if (caught == 0) {
            // Face the crowd meanwhile, so that the turn is short when it comes.
            if (flatLength(aim) > 1e-3f) steer(world, aim, 0.3f, out);
            else setAxes(0, 0, out);
            return;
        }
        float facing = flatLength(s.heroForward) > 1e-3f ? dot(s.heroForward.normalized(), aim.normalized()) : 0;
        if (facing > 0.97f) {
            setAxes(0, 0, out);
            tap(kThrow, out);
            throwAimSince_ = -1;
        } else {
            steer(world, aim, 0.3f, out);
        }
        return;
    }
    throwAimSince_ = -1;

    if (s.opponents.empty()) {
        setAxes(0, 0, out);
        return;
    }
    const auto& target = s.opponents.front();
    int near = 0;
    for (auto& o : s.opponents) near += o.distance < kGroupRadius;

    // A car in reach with an opponent worth throwing it at, and none on top
    // of the hero: lift it.
    if (careful && visible(world, kLift) && target.distance < kThrowRange && target.distance > 3.0f &&
        rt - liftTappedAt_ > 3.0) {
        setAxes(0, 0, out);
        tap(kLift, out);
        liftTappedAt_ = rt;
        return;
    }

    // Low health with a crowd on the hero: run from them for a moment.
    if (careful && s.health < kLowHealth && near >= 2 && rt >= nextRetreat_) {
        retreatUntil_ = rt + 1.5;
        nextRetreat_ = rt + 8.0;
    }
    if (careful && rt < retreatUntil_) {
        Vec3 away{};
        for (auto& o : s.opponents)
            if (o.distance < 6) away += flat(s.heroPos - o.pos) / std::max(o.distance, 0.3f);
        steer(world, flatLength(away) > 1e-3f ? away : -s.heroForward, 1.0f, out);
        return;
    }

    // A group round the hero: the special attack when its cover is down,
    // else a jump that ends in a slam when the jump meter is full. The hero
    // leaves the ground only from his feet, not in the middle of a blow: the
    // fists rest until the last blow is through.
    bool holdFists = false;
    if (careful && near >= 1 && rt >= nextSpecial_ && visible(world, kSpecial) && !visible(world, kSpecialCover)) {
        tap(kSpecial, out);
        nextSpecial_ = rt + 1.0;
        busyUntil_ = std::max(busyUntil_, rt) + kSpecialSeconds;
        nextStrike_ = busyUntil_;
    } else if (careful && near >= 2 && rt >= nextJump_ && barFill(world, kJumpMeter) >= 1.0f) {
        holdFists = true;
        if (rt >= busyUntil_) {
            setJump(true, out);
            nextJump_ = rt + 1.0;  // still full then: the jump did not take, try again
            nextStrike_ = std::max(nextStrike_, rt + kJumpTakeSeconds);
        }
    }

    Vec3 to = flat(target.pos - s.heroPos);
    if (target.distance > kCloseIn) {
        Vec3 wp = waypointTowards(world, s.heroPos, target.pos, rt);
        // The last steps into a fight at a walk: at a run he climbs the
        // opponents' shoulders, and can come down off them unable to stand.
        steer(world, flat(wp - s.heroPos), target.distance < kWalkIn ? kWalkPush : 1.0f, out);
        // Stuck against something the mesh does not know: jump over it.
        if (!walking_ || flatLength(s.heroPos - lastMovedFrom_) > 0.7f) lastMovedFrom_ = s.heroPos, lastMovedAt_ = rt;
        walking_ = true;
        if (rt - lastMovedAt_ > kStuckSeconds) {
            if (careful && barFill(world, kJumpMeter) >= 1.0f) setJump(true, out);
            replanAt_ = rt;
            lastMovedAt_ = rt;
        }
    } else {
        walking_ = false;
        steer(world, to, 0.15f, out);  // close: only turn to face it
    }

    if (!holdFists && target.distance < kStrikeReach && rt >= nextStrike_) {
        bool kick = careful && std::uniform_int_distribution<int>(0, 1)(rng_) == 0;
        tap(kick ? kKick : kPunch, out);
        busyUntil_ = std::max(busyUntil_, rt) + (kick ? kKickSeconds : kPunchSeconds);
        nextStrike_ = careful ? busyUntil_ : rt + 0.8;
    }
}

// The direction to throw a car so that it comes down on the most opponents,
// each where it will have run to by then; how many that is.
int AutoPlayer::bestThrow(const Seen& s, Vec3& aim) const {
    int best = 0;
    for (const auto& candidate : s.opponents) {
        Vec3 dir = flat(candidate.pos - s.heroPos);
        if (flatLength(dir) < 1e-3f) continue;
        dir = dir.normalized();
        int caught = 0;
        for (const auto& o : s.opponents) {
            Vec3 off = flat(o.pos - s.heroPos);
            if (o.distance > 1e-3f) off = off * (std::max(o.distance - kApproachInFlight, 0.0f) / o.distance);
            float along = dot(off, dir);
            float across = std::abs(off.x * dir.z - off.z * dir.x);
            caught += along > kBlastNear && along < kBlastFar && across < kBlastHalfWidth;
        }
        if (caught > best) best = caught, aim = dir;
    }
    if (best == 0 && !s.opponents.empty()) {
        // None in the patch yet: face the middle of the crowd.
        Vec3 mid{};
        for (const auto& o : s.opponents) mid += flat(o.pos - s.heroPos) / std::max(o.distance, 1.0f);
        aim = mid;
    }
    return best;
}

}  // namespace cb::app
