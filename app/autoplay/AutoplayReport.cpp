/*
 * Turns a list of levels and seeds into headless bot runs and reports how they went.
 * runAutoplayReport expands the request with reportPlans, hands the plans to playLevels and prints
 * the results as JSON lines or a table. playLevels forks a child per plan; the child calls
 * playLevel and sends its result back through a pipe as one line of text, written by encode and
 * read by decode. The score must be read while the level's world is alive, because the HUD and
 * hero are looked up in it.
 */
#include "app/autoplay/AutoplayReport.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "app/Game.h"
#include "app/Options.h"
#include "engine/core/ContentNeeds.h"
#include "engine/core/GameObject.h"
#include "engine/core/Services.h"
#include "engine/data/SceneFiles.h"
#include "game/combat/HealthController.h"
#include "game/hud/Hudscript.h"
#include "game/state/Constants.h"

CB_CONTENT_NEEDS_OBJECT("HUD");  // the level's counters the report reads

namespace cb::app {

namespace fs = std::filesystem;

namespace {

// Game time advanced per frame. playLevel also divides by it to turn a time limit into a frame
// count.
constexpr double kFrame = 1.0 / 60;
// The briefing and the end flows come on top of the countdown; a run that
// goes this far past its limit has hung somewhere.
constexpr double kSlackSeconds = 60;

// Pairs the path of an end-of-level panel with the word reported when that panel is showing.
struct Outcome {
    const char* panel;
    const char* result;
};
constexpr Outcome kOutcomes[] = {
    {"Canvas/levelCompleteScreen", "won"},
    {"Canvas/levelFailedScreen", "lost"},
    {"Canvas/timesUpScreen", "time up"},
};

// Returns null while no end panel is both present and active, which playLevel takes as "keep
// playing". The words are string literals, so the pointer outlives the world.
const char* shownOutcome(World& world) {
    for (const Outcome& o : kOutcomes)
        if (GameObject* p = world.findByPath(o.panel); p && p->activeInHierarchy()) return o.result;
    return nullptr;
}

// Builds a folder name such as citybrawl-autoplay-4711-mission3-2 for process 4711, mission 3,
// seed 2. The process id keeps runs in parallel children apart.
fs::path scratchDir(const LevelRunPlan& s) {
    std::string name = "citybrawl-autoplay-" + std::to_string(::getpid()) + "-" + s.mode + std::to_string(s.level) +
                       "-" + std::to_string(s.seed);
    fs::path dir = fs::temp_directory_path() / name;
    // A reused process id could find an older run's folder, so its contents are dropped before the
    // new run starts.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// What the referee reads when the level ends: the countdown, the hero's
// health and the kills.
void takeScore(World& world, LevelRunResult& r) {
    // Without a HUD the time and health fields keep their zero defaults, but the kill counts below
    // are still filled in.
    if (GameObject* hud = world.findByPath("HUD"))
        if (auto* h = hud->getComponent<Hudscript>()) {
            r.timeLimit = h->totalTime;
            // Clamped so that a countdown standing above its starting value counts as no time used
            // rather than negative time.
            r.secondsUsed = std::max(0.0, static_cast<double>(h->totalTime - h->remTime));
            if (GameObject* hero = h->Player.get())
                if (auto* hc = hero->getComponent<HealthController>()) r.healthLeft = std::max(0.0f, hc->power);
        }
    r.killed = Constants::enemiesKilled;
    r.total = Constants::totalEnemies;
}

// Fields are separated by tabs, for example "won", 61.5, 120, 80, 12, 12. Seventeen significant
// digits let a double survive the trip through text unchanged. The plan is not sent, since the
// parent already has it.
std::string encode(const LevelRunResult& r) {
    std::ostringstream o;
    o << std::setprecision(17) << r.result << '\t' << r.secondsUsed << '\t' << r.timeLimit << '\t' << r.healthLeft
      << '\t' << r.killed << '\t' << r.total << '\n';
    return o.str();
}

// Reads the fields in the order encode writes them. Only the tab ends the result, so words with
// spaces such as "time up" stay whole. Empty or cut-off text gives false, possibly with some
// fields already set.
bool decode(const std::string& text, LevelRunResult& r) {
    std::istringstream in(text);
    std::string result;
    if (!std::getline(in, result, '\t')) return false;
    r.result = result;
    return static_cast<bool>(in >> r.secondsUsed >> r.timeLimit >> r.healthLeft >> r.killed >> r.total);
}

}  // namespace

// Keeps the seeds of one level next to each other. With no levels named there are 20 + 5 = 25
// levels, so three seeds give 75 plans.
std::vector<LevelRunPlan> reportPlans(const std::vector<std::string>& levels, const std::vector<std::uint64_t>& seeds,
                                      BotStyle style) {
    std::vector<std::pair<std::string, int>> chosen;
    if (levels.empty()) {
        for (int n = 1; n <= 20; ++n) chosen.emplace_back("mission", n);
        for (int n = 1; n <= 5; ++n) chosen.emplace_back("story", n);
    } else {
        for (const std::string& l : levels) {
            auto colon = l.find(':');
            // "mission:12" splits at the colon into "mission" and 12. stoi throws if no number
            // follows.
            chosen.emplace_back(l.substr(0, colon), std::stoi(l.substr(colon + 1)));
        }
    }
    std::vector<LevelRunPlan> plans;
    for (auto& [mode, n] : chosen)
        for (std::uint64_t seed : seeds) plans.push_back({mode, n, seed, style});
    return plans;
}

LevelRunResult playLevel(const LevelRunPlan& plan, const std::string& contentDir) {
    LevelRunResult r;
    r.plan = plan;
    r.result = "unfinished";
    fs::path dir = scratchDir(plan);
    // Five mission levels share one selectedMission: level 5 gives (5 - 1) / 5 + 1 = 1 and level 6
    // gives 2. Story levels use 1 throughout.
    std::vector<std::string> args = {"--headless", "--scene", "GamePlay", "--content", contentDir,
                                     "--data-dir", (dir / "data").string(),
                                     "--pref-int", std::string("Mode=") + (plan.mode == "mission" ? "2" : "3"),
                                     "--session", "selectedLevel=" + std::to_string(plan.level),
                                     "--session", "selectedMission=" + std::to_string(plan.mode == "mission" ? (plan.level - 1) / 5 + 1 : 1),
                                     "--seed", std::to_string(plan.seed), "--autoplay", botStyleName(plan.style)};
    Options o;
    std::string error;
    if (!parseOptions(args, o, error)) {
        r.result = "error: " + error;
        return r;
    }
    {
        // The enclosing block ends the game's life before its data folder is removed below.
        Game game(o);
        if (game.setUp("") != 0) {
            r.result = "error: the level did not load";
        } else {
            double limit = 0;
            if (GameObject* hud = game.world().findByPath("HUD"))
                if (auto* h = hud->getComponent<Hudscript>()) limit = h->totalTime;
            // A 120-second limit gives (120 + 60) * 60 = 10800 frames. Rounding matters because
            // 1/60 has no exact binary form and truncation could drop a frame.
            const long long frames = std::llround((limit + kSlackSeconds) / kFrame);
            bool scored = false;
            for (long long i = 0; i < frames; ++i) {
                World& w = game.world();
                // The score is taken once, on the first frame that finds the level ended. The loop
                // then runs on until a panel shows, and what happens in between must not alter the
                // score.
                if (!scored)
                    if (GameObject* hud = w.findByPath("HUD"))
                        if (auto* h = hud->getComponent<Hudscript>(); h && h->isLevelEnd) takeScore(w, r), scored = true;
                if (const char* shown = shownOutcome(w)) {
                    // Covers a panel that shows without isLevelEnd having been seen first.
                    if (!scored) takeScore(w, r);
                    r.result = shown;
                    break;
                }
                game.frame(kFrame);
            }
            // The frames ran out with no panel showing, so the score is where the run stands now.
            if (r.result == "unfinished") takeScore(game.world(), r);
        }
    }
    // With an error code the removal does not throw, so a failed clean-up cannot cost the run its
    // result.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return r;
}

// The cores this process may run on (taskset narrows them), not the machine's.
int usableCores() {
    cpu_set_t set;
    // hardware_concurrency may return 0 when it cannot tell, so both paths are held to at least
    // one core.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// Keeps up to jobs children running and starts another when one ends. Children finish in any
// order, so each result goes to the index of its plan.
std::vector<LevelRunResult> playLevels(const std::vector<LevelRunPlan>& plans, const std::string& contentDir, int jobs) {
    if (jobs <= 0) jobs = usableCores();
    std::vector<LevelRunResult> results(plans.size());
    // What the parent holds for a running child: its place in plans and results, the read end of
    // its pipe, and the text received.
    struct Child {
        std::size_t index;
        int fd;
        std::string text;
    };
    std::map<pid_t, Child> running;
    std::size_t next = 0;
    // fork copies unflushed buffers, so text waiting here could otherwise be printed again by a
    // child.
    std::cout.flush();
    std::cerr.flush();
    // Called after the child has ended. Its single short line fits in the pipe's buffer, so the
    // child can write it and exit before anyone reads.
    auto finish = [&](pid_t pid, int status) {
        Child& c = running.at(pid);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(c.fd, buf, sizeof buf)) > 0) c.text.append(buf, static_cast<std::size_t>(n));
        ::close(c.fd);
        LevelRunResult& r = results[c.index];
        r.plan = plans[c.index];
        // A child that died early leaves no complete line; its exit status then tells a crash from
        // a silent end.
        if (!decode(c.text, r))
            r.result = WIFSIGNALED(status) ? "error: crashed (signal " + std::to_string(WTERMSIG(status)) + ")"
                                           : "error: the run gave no result";
        running.erase(pid);
    };
    while (next < plans.size() || !running.empty()) {
        while (next < plans.size() && static_cast<int>(running.size()) < jobs) {
            int fds[2];
            if (::pipe(fds) != 0) {
                results[next].plan = plans[next];
                results[next].result = "error: no pipe for the run";
                ++next;
                continue;
            }
            pid_t pid = ::fork();
            if (pid == 0) {
                ::close(fds[0]);
                // The child must never return into the parent's loop. It leaves with _exit, which
                // skips the exit handlers and static destructors inherited from the parent.
                std::string line = encode(playLevel(plans[next], contentDir));
                ssize_t written = ::write(fds[1], line.data(), line.size());
                (void)written;
                ::_exit(0);
            }
            ::close(fds[1]);
            // The parent's write end is already closed at this point, before another fork. A later
            // child would otherwise inherit it and hold off end of file for the reader.
            if (pid < 0) {
                ::close(fds[0]);
                results[next].plan = plans[next];
                results[next].result = "error: could not start the run";
                ++next;
                continue;
            }
            running[pid] = Child{next++, fds[0], {}};
        }
        // When the last starts have all failed there is no child to wait for.
        if (running.empty()) break;
        int status = 0;
        pid_t done = ::waitpid(-1, &status, 0);
        // waitpid(-1) reports whichever child ends first, so a pid that was not started here is
        // ignored.
        if (done > 0 && running.count(done)) finish(done, status);
    }
    return results;
}

// Rounds seconds to two decimals and health to one: 61.237 becomes 61.24.
std::string resultJson(const LevelRunResult& r) {
    JsonLine j;
    j.add("mode", r.plan.mode)
        .add("level", r.plan.level)
        .add("seed", static_cast<long long>(r.plan.seed))
        .add("style", botStyleName(r.plan.style))
        .add("result", r.result)
        .add("seconds", std::round(r.secondsUsed * 100) / 100)
        .add("limit", r.timeLimit)
        .add("health", std::round(r.healthLeft * 10) / 10)
        .add("killed", r.killed)
        .add("total", r.total);
    return j.str();
}

void printTable(std::ostream& out, const std::vector<LevelRunResult>& results) {
    out << std::left << std::setw(12) << "level" << std::setw(6) << "seed" << std::setw(10) << "result"
        << std::setw(14) << "time used" << std::setw(8) << "health" << "killed\n";
    int won = 0;
    for (const LevelRunResult& r : results) {
        // setw applies only to the next item written, so "61.5 / 120" is put together first and
        // padded as one column.
        std::ostringstream time, level;
        time << std::fixed << std::setprecision(1) << r.secondsUsed << " / " << std::setprecision(0) << r.timeLimit;
        level << r.plan.mode << " " << r.plan.level;
        out << std::setw(12) << level.str() << std::setw(6) << r.plan.seed << std::setw(10) << r.result
            << std::setw(14) << time.str() << std::setw(8) << std::fixed << std::setprecision(0) << r.healthLeft
            << r.killed << "/" << r.total << "\n";
        won += r.won();
    }
    out << won << " of " << results.size() << " runs won\n";
}

int runAutoplayReport(const Options& o, const std::string& executablePath) {
    std::string content = findContentDir(o.contentDir, executablePath);
    if (content.empty()) {
        std::cerr << "citybrawl: no content folder found; pass --content DIR\n";
        return 2;
    }
    auto plans = reportPlans(o.reportLevels, o.reportSeeds, *botStyleByName(o.autoplay.value_or("careful")));
    auto results = playLevels(plans, fs::absolute(content).string(), o.reportJobs);
    if (o.reportJson)
        for (auto& r : results) std::cout << resultJson(r) << "\n";
    else
        printTable(std::cout, results);
    // Errors and unfinished runs count as not won, so one of them is enough to return 1.
    return std::all_of(results.begin(), results.end(), [](auto& r) { return r.won(); }) ? 0 : 1;
}

}  // namespace cb::app
