// Drawing the shipped levels as a player sees them, at 1280×720: the game is
// set up as the app sets it up (the level's scene from content/, its HUD,
// opponents and traffic), played for 16 seconds of game time, then its frame
// is drawn over and over with the world held still. The figure is what the
// renderer costs on the real scene; the game's own step is measured by
// bench_game. The CPU column is the whole process's, llvmpipe's threads
// included: on a shared machine it moves less than the wall time does.
//   SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 taskset -c 5,6 build/bench/render/bench_render_level
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

#include "app/Game.h"
#include "app/Options.h"
#include "bench/render/BenchWindow.h"
#include "engine/render/GlApi.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

using bench::kH;
using bench::kW;
using Context = bench::BenchWindow;

Context& context() {
    static Context c(CITYBRAWL_SOURCE_DIR "/content");
    return c;
}

// A level played to `seconds` in a settings store of its own, removed after.
struct Level {
    fs::path dir;
    std::unique_ptr<app::Game> game;
    std::string error;

    Level(std::vector<std::string> args, double seconds) {
        std::error_code ec;
        dir = fs::temp_directory_path() / ("citybrawl-bench-render-" + std::to_string(::getpid()));
        fs::remove_all(dir, ec);
        fs::create_directories(dir, ec);
        args.insert(args.end(), {"--content", CITYBRAWL_SOURCE_DIR "/content", "--data-dir", dir.string()});
        app::Options o;
        if (!app::parseOptions(args, o, error)) return;
        game = std::make_unique<app::Game>(o);
        game->setWindowed(true);
        if (game->setUp("") != 0) {
            error = "the game did not set up";
            game.reset();
            return;
        }
        while (game->world().time().time() < seconds) game->frame(1.0 / 60);
    }
    ~Level() {
        game.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::vector<std::string> levelArgs(int which) {
    // 0: free mode (the pictures' level); 1: the first mission level.
    if (which == 0) return {"--scene", "GamePlay", "--pref-int", "Mode=1"};
    return {"--scene", "GamePlay", "--pref-int", "Mode=2", "--session", "selectedLevel=1"};
}

void report(benchmark::State& state, const Renderer& r) {
    state.counters["meshes"] = double(r.stats().instances);
    state.counters["shadows"] = double(r.stats().shadows);
    state.counters["draws"] = r.stats().drawCalls;
    state.counters["triangles"] = double(r.stats().triangles);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// One frame at a time, waiting for the GL to finish it: the frame's whole cost.
void BM_DrawShippedLevel(benchmark::State& state) {
    Context& c = context();
    if (!c.ok) {
        state.SkipWithError(("no GL context: " + c.error).c_str());
        return;
    }
    Level level(levelArgs(int(state.range(0))), 16);
    if (!level.game) {
        state.SkipWithError(level.error.c_str());
        return;
    }
    for (auto _ : state) {
        c.renderer.drawWorld(level.game->world(), kW, kH);
        glFinish();
    }
    report(state, c.renderer);
}
BENCHMARK(BM_DrawShippedLevel)->ArgName("mission")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Ten frames of free mode after two that compile the driver's shaders:
//   SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 valgrind --tool=callgrind --toggle-collect='*countedFrame*'
//       build/bench/render/bench_render_level --benchmark_filter=BM_DrawShippedLevelCounted
void BM_DrawShippedLevelCounted(benchmark::State& state) {
    Context& c = context();
    if (!c.ok) {
        state.SkipWithError(("no GL context: " + c.error).c_str());
        return;
    }
    Level level(levelArgs(0), 16);
    if (!level.game) {
        state.SkipWithError(level.error.c_str());
        return;
    }
    for (int i = 0; i < 2; ++i) {
        c.renderer.drawWorld(level.game->world(), kW, kH);
        glFinish();
    }
    for (auto _ : state) bench::countedFrame(c.renderer, level.game->world());
}
BENCHMARK(BM_DrawShippedLevelCounted)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames back to back as the desktop loop draws them: draw, swap, at most two
// frames in flight (see bench_render's BM_LevelFramesPerSecond).
void BM_ShippedLevelFramesPerSecond(benchmark::State& state) {
    Context& c = context();
    if (!c.ok) {
        state.SkipWithError(("no GL context: " + c.error).c_str());
        return;
    }
    Level level(levelArgs(int(state.range(0))), 16);
    if (!level.game) {
        state.SkipWithError(level.error.c_str());
        return;
    }
    GLsync inFlight[2] = {nullptr, nullptr};
    std::size_t frame = 0;
    for (auto _ : state) {
        GLsync& slot = inFlight[frame++ % 2];
        if (slot) {
            glClientWaitSync(slot, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1e9));
            glDeleteSync(slot);
        }
        c.renderer.drawWorld(level.game->world(), kW, kH);
        c.window.swap();
        slot = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
    }
    for (GLsync s : inFlight)
        if (s) {
            glClientWaitSync(s, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1e9));
            glDeleteSync(s);
        }
    report(state, c.renderer);
}
BENCHMARK(BM_ShippedLevelFramesPerSecond)->ArgName("mission")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
