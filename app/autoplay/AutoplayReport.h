#pragma once
// The autoplay report: the bot plays mission and story levels with several
// seeds, one headless run each, and tells how each went. Runs go in parallel
// in child processes: the session state and the settings store are
// process-wide, so two levels cannot share one process at the same time.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "app/Options.h"
#include "app/autoplay/AutoPlayer.h"

namespace cb::app {

struct LevelRunPlan {
    std::string mode;  // "mission" or "story"
    int level = 1;
    std::uint64_t seed = 1;
    BotStyle style = BotStyle::Careful;
};

struct LevelRunResult {
    LevelRunPlan plan;
    std::string result;       // "won", "lost", "time up", or "unfinished" / "error: ..."
    double secondsUsed = 0;   // of the level's countdown, when the level ended
    double timeLimit = 0;
    double healthLeft = 0;    // the hero's health when the level ended
    int killed = 0, total = 0;
    bool won() const { return result == "won"; }
};

// Every mission level then every story level, or those named "mission:N" /
// "story:N".
std::vector<LevelRunPlan> reportPlans(const std::vector<std::string>& levels,
                                      const std::vector<std::uint64_t>& seeds, BotStyle style);

// Plays one level in this process, in its own temporary data folder.
LevelRunResult playLevel(const LevelRunPlan& plan, const std::string& contentDir);

// The cores this process may run on: the report's default number of jobs.
int usableCores();

// Plays them all, jobs at a time, each in a child process. Results in the
// order of plans.
std::vector<LevelRunResult> playLevels(const std::vector<LevelRunPlan>& plans, const std::string& contentDir, int jobs);  // jobs 0: usableCores()

std::string resultJson(const LevelRunResult& r);
void printTable(std::ostream& out, const std::vector<LevelRunResult>& results);

// The command: 0 when every level was won, 1 otherwise, 2 on bad input.
int runAutoplayReport(const Options& options, const std::string& executablePath);

}  // namespace cb::app
