// Memory over long mixed play: a seeded hand goes through the menus (heroes,
// upgrades, modes, missions, levels, story, the bonus, task, video and
// settings panels), enters levels of every mode, and in a level lets the
// built-in player fight while it pauses, resumes, opens the settings,
// restarts, goes back to the menu or on to the next level. Every game minute
// it samples the resident size and the heap, and at the end it compares the
// figures at ten minutes with those at the end.
//
//   build/bench/soak/bench_soak                        # one hour of game time, seed 1
//   build/bench/soak/bench_soak --minutes 180 --seed 7
//   build/bench/soak/bench_soak --every 30             # a sample every 30 game seconds
//   build/bench/soak/bench_soak --malloc-stats         # and glibc's figures per arena at the end
//   CB_SOAK_TRACE=1 build/bench/soak/bench_soak        # every tap to stderr
//
// Columns: "rss" is VmRSS from /proc/self/status; "heap" is what malloc has
// handed out and not had back (mallinfo2: uordblks + hblkhd), "held" what the
// allocator has taken from the system for it (arena + hblkhd, pages given
// back by malloc_trim included). Resident size that grows while the heap in
// use stays flat is memory the allocator keeps free, not objects kept alive.
//
// Game time is the simulated clock (frames of 1/60 s, menus and pauses
// included); headless it runs far faster than real time: an hour takes about
// three minutes. A figure "at minute m" in the summary is the median of the
// samples of the five minutes up to m. The exit code is 1 when the resident size at
// the end is more than 5 % above the one at ten minutes (--limit PERCENT
// changes the bound), 2 on a usage error or when the game quit by itself.
// This is a program to run by hand, not a test: it is not registered with
// ctest. Pin it to a core of its own (taskset -c 2) on a shared machine.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Options.h"
#include "engine/core/GameObject.h"
#include "engine/core/ProcessMemory.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiSystem.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

struct Sample {
    double minute = 0;
    long rssKb = 0;
    long heapUsedKb = 0;  // handed out by malloc and not freed
    long heapHeldKb = 0;  // what the allocator holds from the system
    std::size_t objects = 0;
    std::string scene;
};

Sample sample(double minute, World& w) {
    struct mallinfo2 mi = mallinfo2();
    Sample s;
    s.minute = minute;
    s.rssKb = residentKb();
    s.heapUsedKb = static_cast<long>((mi.uordblks + mi.hblkhd) / 1024);
    s.heapHeldKb = static_cast<long>((mi.arena + mi.hblkhd) / 1024);
    s.objects = w.objectCount();
    s.scene = w.sceneName();
    return s;
}

bool shown(World& w, const char* path) {
    GameObject* o = w.findByPath(path);
    return o && o->activeInHierarchy();
}

bool usable(GameObject* o) {
    if (!o || !o->activeInHierarchy()) return false;
    Button* b = o->getComponent<Button>();
    return b && b->acceptsTouches();
}

// Buttons that would leave the game or hand the player to another program.
bool offLimits(const std::string& name) {
    static const char* names[] = {"ExitBtn", "YesBtn", "RateBtn", "MoreBtn", "ShareBtn", "RemindBtn"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return name == n; });
}

// A hand that goes through the menus and, in a level, the pause and end
// panels; the built-in player does the fighting. It acts before the bot
// would (the bot reads a panel for a second before it taps on).
class Hand {
public:
    explicit Hand(std::uint64_t seed) : rng_(seed * 7919 + 3) {}

    void act(World& w, double rt) {
        rt_ = rt;
        // A scene's objects all go at a load, a reload of the same scene too.
        GameObject* canvas = sceneRoot_ ? nullptr : w.findByPath("Canvas");
        if (canvas) {
            sceneRoot_ = canvas->ref();
            scene_ = w.sceneName();
            next_ = rt + pause(0.3, 1.5);
            if (scene_ == "GamePlay") {
                ++levelsEntered;
                ++byMode[SettingsStore::current().getInt("Mode", 0)];
                nextPause_ = rt + pause(15, 120);
            }
        }
        if (rt < next_) return;
        if (scene_ == "GamePlay") level(w, rt);
        else if (scene_ == "MenuScene") menu(w, rt);
    }

    int levelsEntered = 0, taps = 0, won = 0, lost = 0, timeUp = 0, restarts = 0, toMenu = 0;
    std::map<int, int> byMode;

private:
    double pause(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

    bool tap(World& w, const char* path) {
        GameObject* b = w.findByPath(path);
        if (!usable(b) || !w.systemOrAdd<UiSystem>().click(*b)) return false;
        if (trace_) std::fprintf(stderr, "%.1f tap %s\n", rt_, path);
        ++taps;
        std::string p = path;
        restarts += p.find("RestartBtn") != std::string::npos;
        toMenu += p.find("MenuBtn") != std::string::npos;
        return true;
    }

    void level(World& w, double rt) {
        struct End {
            const char* panel;
            const char* onward;
            int* count;
        };
        End ends[] = {{"Canvas/levelCompleteScreen", "Canvas/levelCompleteScreen/Box/NextBtn", &won},
                      {"Canvas/levelFailedScreen", "Canvas/levelFailedScreen/Box/RestartBtn", &lost},
                      {"Canvas/timesUpScreen", "Canvas/timesUpScreen/Box/RestartBtn", &timeUp}};
        for (End& e : ends) {
            if (!shown(w, e.panel)) continue;
            if (panel_ != e.panel) {
                panel_ = e.panel;
                ++*e.count;
                next_ = rt + 0.5;
                return;
            }
            std::string menuBtn = std::string(e.panel) + "/Box/MenuBtn";
            tap(w, chance(0.35) ? menuBtn.c_str() : e.onward);
            next_ = rt + 0.5;
            return;
        }
        panel_.clear();
        if (shown(w, "Canvas/settingpanel")) {
            tap(w, "Canvas/settingpanel/CloseBtn");
            next_ = rt + pause(0.3, 0.8);
            return;
        }
        if (shown(w, "Canvas/pauseScreen")) {
            double r = pause(0, 1);
            const char* b = r < 0.45   ? "Canvas/pauseScreen/Box/ResumeBtn"
                            : r < 0.6  ? "Canvas/pauseScreen/Box/SettingsBtn"
                            : r < 0.8  ? "Canvas/pauseScreen/Box/RestartBtn"
                                       : "Canvas/pauseScreen/Box/MenuBtn";
            tap(w, b);
            next_ = rt + pause(0.3, 0.8);
            return;
        }
        if (rt >= nextPause_ && tap(w, "Canvas/gameplayUI/PauseBtn")) {
            nextPause_ = rt + pause(15, 120);
            next_ = rt + pause(0.3, 0.8);
        }
    }

    // A random walk over the menu's usable buttons, leaning towards the ones
    // that go on (play, select, buy, modes, levels) over back and close.
    void menu(World& w, double rt) {
        std::vector<GameObject*> buttons;
        std::vector<double> weights;
        for (Button* b : w.findObjectsOfType<Button>()) {
            GameObject& o = b->gameObject();
            if (!usable(&o) || offLimits(o.name())) continue;
            const std::string& n = o.name();
            bool back = n == "BackBtn" || n == "CloseBtn" || n.rfind("close", 0) == 0;
            buttons.push_back(&o);
            weights.push_back(back ? 1.0 : 4.0);
        }
        next_ = rt + pause(0.3, 2.0);
        if (buttons.empty()) return;
        // A covered button refuses the tap, as under a finger: try the next.
        while (!buttons.empty()) {
            std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
            std::size_t i = pick(rng_);
            GameObject* b = buttons[i];
            if (w.systemOrAdd<UiSystem>().click(*b)) {
                if (trace_) std::fprintf(stderr, "%.1f tap %s\n", rt, b->path().c_str());
                ++taps;
                return;
            }
            buttons.erase(buttons.begin() + static_cast<std::ptrdiff_t>(i));
            weights.erase(weights.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (trace_) std::fprintf(stderr, "%.1f nothing to tap\n", rt);
    }

    bool trace_ = std::getenv("CB_SOAK_TRACE") != nullptr;  // each tap to stderr
    double rt_ = 0;
    std::mt19937_64 rng_;
    Ref<GameObject> sceneRoot_;  // the Canvas of the scene last seen
    std::string scene_, panel_;
    double next_ = 0, nextPause_ = 0;
};

void usage() {
    std::fprintf(stderr,
                 "usage: bench_soak [--minutes M] [--seed S] [--every SECONDS] [--limit PERCENT] [--content DIR] [--malloc-stats]\n");
}

}  // namespace

int main(int argc, char** argv) {
    double minutes = 60, every = 60, limit = 5;
    std::uint64_t seed = 1;
    bool mallocStats = false;
    std::string content = CITYBRAWL_SOURCE_DIR "/content";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "bench_soak: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        try {
            if (a == "--minutes") minutes = std::stod(value());
            else if (a == "--seed") seed = std::stoull(value());
            else if (a == "--every") every = std::stod(value());
            else if (a == "--limit") limit = std::stod(value());
            else if (a == "--content") content = value();
            else if (a == "--malloc-stats") mallocStats = true;
            else {
                usage();
                return a == "--help" || a == "-h" ? 0 : 2;
            }
        } catch (const std::exception&) {
            std::fprintf(stderr, "bench_soak: %s: not a number\n", a.c_str());
            return 2;
        }
    }
    if (minutes < 10 || every <= 0) {
        std::fprintf(stderr, "bench_soak: --minutes must be at least 10 and --every above 0\n");
        return 2;
    }

    fs::path dir = fs::temp_directory_path() / ("cb-bench-soak-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    app::Options o;
    std::string error;
    if (!app::parseOptions({"--headless", "--scene", "MenuScene", "--content", content, "--data-dir",
                            (dir / "data").string(), "--seed", std::to_string(seed), "--autoplay",
                            "--pref-int", "TotalReward=100000000"},
                           o, error)) {
        std::fprintf(stderr, "bench_soak: %s\n", error.c_str());
        return 2;
    }

    std::vector<Sample> samples;
    Hand hand(seed);
    int exitCode = 0;
    {
        app::Game game(o);
        if (int rc = game.setUp(""); rc != 0) {
            fs::remove_all(dir);
            return rc;
        }
        World& w = game.world();
        const double dt = 1.0 / 60;
        const long long frames = std::llround(minutes * 60 / dt);
        const long long sampleEvery = std::max(1LL, std::llround(every / dt));
        std::printf("%8s  %-12s %8s %10s %10s %10s\n", "minute", "scene", "objects", "rss kB", "heap kB",
                    "held kB");
        for (long long f = 1; f <= frames && !game.quitRequested(); ++f) {
            hand.act(w, w.time().unscaledTime());
            game.frame(dt);
            if (f % sampleEvery == 0) {
                samples.push_back(sample(f * dt / 60, w));
                const Sample& s = samples.back();
                std::printf("%8.1f  %-12s %8zu %10ld %10ld %10ld\n", s.minute, s.scene.c_str(), s.objects, s.rssKb,
                            s.heapUsedKb, s.heapHeldKb);
                std::fflush(stdout);
            }
        }
        if (mallocStats) malloc_stats();  // per arena, to stderr
        if (game.quitRequested()) {
            std::fprintf(stderr, "bench_soak: the game quit before the end\n");
            exitCode = 2;
        }
    }
    fs::remove_all(dir);

    // A figure "at minute m" is the median of the samples of the five game
    // minutes up to m: a single sample lands in a menu or a level, between
    // loads or just after one, and varies by a few megabytes with that alone.
    const double window = 5;
    auto median = [&](double minute, long Sample::*field) -> long {
        std::vector<long> v;
        for (const Sample& s : samples)
            if (s.minute <= minute + 1e-9 && s.minute > minute - window + 1e-9) v.push_back(s.*field);
        if (v.empty()) return -1;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double end = samples.empty() ? 0 : samples.back().minute;
    if (median(10, &Sample::rssKb) < 0 || end < 10) {
        std::fprintf(stderr, "bench_soak: no sample between minutes 5 and 10\n");
        return 2;
    }
    auto growth = [](long a, long b) { return a ? 100.0 * (b - a) / a : 0.0; };
    static const char* modes[] = {"?", "free", "mission", "story"};
    std::printf("\nlevels entered %d (", hand.levelsEntered);
    for (auto [mode, n] : hand.byMode) std::printf(" %s %d", modes[mode >= 1 && mode <= 3 ? mode : 0], n);
    std::printf(" ); won %d, lost %d, time up %d; restarts %d, back to menu %d; taps %d\n", hand.won, hand.lost,
                hand.timeUp, hand.restarts, hand.toMenu, hand.taps);
    std::printf("\nmedian of the five game minutes up to:\n");
    std::printf("%-12s %12s %12s %8s\n", "", "10 min", (std::to_string(std::lround(end)) + " min").c_str(),
                "growth");
    struct Row {
        const char* name;
        long Sample::*field;
    };
    for (Row r : {Row{"resident", &Sample::rssKb}, Row{"heap in use", &Sample::heapUsedKb},
                  Row{"heap held", &Sample::heapHeldKb}}) {
        long a = median(10, r.field), b = median(end, r.field);
        std::printf("%-12s %9ld kB %9ld kB %7.1f%%\n", r.name, a, b, growth(a, b));
    }
    if (exitCode) return exitCode;
    double grown = growth(median(10, &Sample::rssKb), median(end, &Sample::rssKb));
    if (grown > limit) {
        std::printf("resident memory grew %.1f%%, more than %.1f%%\n", grown, limit);
        return 1;
    }
    return 0;
}
