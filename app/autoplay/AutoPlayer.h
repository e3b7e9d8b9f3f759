#pragma once
// A built-in player. Each frame it looks at what a player sees — where the
// hero, the opponents and the cars stand, the HUD's bars and panels, the
// camera's view — and answers with the inputs a player has: the stick axes,
// the "Jump" button and taps on the HUD's controls by path. It never writes
// game state; its answers go through the same road as a script's lines, so a
// run can be recorded and replayed.
//
// Styles:
//   careful  finds opponents round buildings, punches and kicks, uses the
//            special attack when its cover is down, jumps and slams into
//            groups, throws a car when one is in reach, backs off at low
//            health, and moves on through the end panels' buttons
//   weak     only walks and punches (and taps the end panels' buttons)
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "engine/data/Script.h"

namespace cb {
class World;
class GameObject;
}  // namespace cb

namespace cb::app {

enum class BotStyle { Careful, Weak };

// The level's HUD objects the bot reads and taps: a path that no longer
// names anything would leave it blind to that control.
std::vector<std::string> botHudPaths();

// "careful" / "weak"; nullopt for any other name.
std::optional<BotStyle> botStyleByName(const std::string& name);
const char* botStyleName(BotStyle style);

class AutoPlayer {
public:
    AutoPlayer(BotStyle style, std::uint64_t seed);

    // The inputs for the frame that is about to run; rt is the real time
    // that frame reaches (each action carries it, as a script line would).
    std::vector<ScriptAction> decide(World& world, double rt);

    BotStyle style() const { return style_; }

private:
    struct Seen;  // one frame's look at the scene
    void fight(World& world, const Seen& seen, double rt, std::vector<ScriptAction>& out);
    int bestThrow(const Seen& seen, Vec3& aim) const;
    void steer(World& world, Vec3 worldDir, float push, std::vector<ScriptAction>& out);
    bool tapPanelButton(World& world, double rt, std::vector<ScriptAction>& out);
    Vec3 waypointTowards(World& world, Vec3 from, Vec3 to, double rt);
    void setAxes(float h, float v, std::vector<ScriptAction>& out);
    void setJump(bool down, std::vector<ScriptAction>& out);
    void tap(const std::string& path, std::vector<ScriptAction>& out);

    BotStyle style_;
    std::mt19937_64 rng_;
    float h_ = 0, v_ = 0;       // the stick as last set
    bool jumpHeld_ = false;
    double nextStrike_ = 0;     // real time of the next allowed punch or kick
    double nextSpecial_ = 0;
    double nextJump_ = 0;
    double busyUntil_ = 0;      // real time the last blow is through
    double panelSeen_ = -1;     // when the end or pause panel was first seen
    std::string panelPath_;
    double retreatUntil_ = 0;
    double nextRetreat_ = 0;
    double throwAimSince_ = -1;
    double liftTappedAt_ = -1;
    // Path cache: re-planned a few times a second.
    std::vector<Vec3> path_;
    std::size_t pathIndex_ = 0;
    Vec3 pathGoal_{};
    double replanAt_ = 0;
    // Stuck check: where the hero stood when it last moved well.
    Vec3 lastMovedFrom_{};
    double lastMovedAt_ = 0;
    bool walking_ = false;
};

}  // namespace cb::app
