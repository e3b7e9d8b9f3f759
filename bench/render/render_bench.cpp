// Drawing a level-like scene at 1280×720: a 256-building city, 50 figures and
// 20 cars in view, the HUD on top. Each iteration draws one frame and waits
// for the GL to finish it, so the figure is the frame's real cost. The scene
// is heavier than the shipped levels (six times their meshes, seven times
// their triangles, many more opponents in view): bench_render_level draws
// the levels themselves. CPU columns of GL benchmarks are the whole
// process's, llvmpipe's threads included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "CityScene.h"
#include "bench/render/BenchWindow.h"
#include "engine/look/Light.h"
#include "engine/render/Font.h"
#include "engine/render/GlApi.h"
#include "engine/render/Renderer.h"
#include "engine/render/UiPainter.h"
#include "engine/render/Window.h"

using namespace cb;

namespace {

using bench::kH;
using bench::kW;
using Context = bench::BenchWindow;

double cpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

Context& context() {
    static Context c("content");
    return c;
}

// The window to draw in, or none when there is no GL context: the benchmark
// is then skipped with the reason.
Context* drawingContext(benchmark::State& state) {
    Context& c = context();
    if (c.ok) return &c;
    state.SkipWithError(("no GL context: " + c.error).c_str());
    return nullptr;
}

demo::CitySceneOptions level() {
    demo::CitySceneOptions o;
    o.blocks = 8;  // 256 buildings
    o.figures = 50;
    o.cars = 20;
    return o;
}

void BM_DrawLevelFrame(benchmark::State& state) {
    Context* drawing = drawingContext(state);
    if (!drawing) return;
    Context& c = *drawing;
    World world;
    demo::CitySceneOptions o = level();
    o.hud = state.range(1) != 0;
    demo::CityScene scene = demo::buildCityScene(world, o);
    if (!state.range(0)) scene.light->getComponent<Light>()->shadowStrength = 0;
    world.step(1.0 / 60);
    for (auto _ : state) {
        c.renderer.drawWorld(world, kW, kH);
        glFinish();
    }
    state.counters["meshes"] = double(c.renderer.stats().instances);
    state.counters["shadows"] = double(c.renderer.stats().shadows);
    state.counters["hidden"] = double(c.renderer.lastFrame().hidden + c.renderer.lastFrame().hiddenShadows);
    state.counters["hiddenFaces"] = double(c.renderer.lastFrame().hiddenFaces);
    state.counters["draws"] = c.renderer.stats().drawCalls;
    state.counters["triangles"] = double(c.renderer.stats().triangles);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Arguments: shadows on, HUD on. The full frame is (1, 1).
BENCHMARK(BM_DrawLevelFrame)->ArgNames({"shadows", "hud"})->Args({1, 1})->Args({0, 1})->Args({1, 0})->Args({0, 0})
    ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Ten frames of the full scene (shadows and HUD) after two that compile the
// driver's shader variants, for an instruction count:
//   SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 valgrind --tool=callgrind --toggle-collect='*countedFrame*'
//       build/bench/render/bench_render --benchmark_filter=BM_DrawLevelFrameCounted
void BM_DrawLevelFrameCounted(benchmark::State& state) {
    Context* drawing = drawingContext(state);
    if (!drawing) return;
    Context& c = *drawing;
    World world;
    demo::buildCityScene(world, level());
    world.step(1.0 / 60);
    for (int i = 0; i < 2; ++i) {
        c.renderer.drawWorld(world, kW, kH);
        glFinish();
    }
    for (auto _ : state) bench::countedFrame(c.renderer, world);
}
BENCHMARK(BM_DrawLevelFrameCounted)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames back to back as the desktop loop runs them: draw, swap, no waiting,
// so the driver bins one frame while it rasterises the one before. This is the
// frame rate a player sees. A fence per frame keeps at most two frames in
// flight, as a swap chain would: an offscreen swap alone does not, and a full
// clear lets the driver drop a frame nobody waited for.
void BM_LevelFramesPerSecond(benchmark::State& state) {
    Context* drawing = drawingContext(state);
    if (!drawing) return;
    Context& c = *drawing;
    World world;
    demo::buildCityScene(world, level());
    world.step(1.0 / 60);
    GLsync inFlight[2] = {nullptr, nullptr};
    std::size_t frame = 0;
    double callingStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (auto _ : state) {
        GLsync& slot = inFlight[frame++ % 2];
        if (slot) {
            glClientWaitSync(slot, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1e9));
            glDeleteSync(slot);
        }
        c.renderer.drawWorld(world, kW, kH);
        c.window.swap();
        slot = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
    }
    for (GLsync s : inFlight)
        if (s) {
            glClientWaitSync(s, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1e9));
            glDeleteSync(s);
        }
    // CPU milliseconds a frame on this thread (our frame building, and
    // llvmpipe's vertex work, set-up and binning) and on llvmpipe's
    // rasterising threads. Sharing two cores, the frame is bound by their sum
    // over two; the larger side is where a cut pays most.
    double calling = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - callingStart;
    double workers = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart - calling;
    double frames = double(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["callingMs"] = calling * 1e3 / frames;
    state.counters["workersMs"] = workers * 1e3 / frames;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LevelFramesPerSecond)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The CPU side alone: walking the world and batching its meshes.
void BM_GatherLevelFrame(benchmark::State& state) {
    World world;
    demo::buildCityScene(world, level());
    world.step(1.0 / 60);
    SceneFrameBuilder builder;
    SceneFrame frame;
    for (auto _ : state) {
        builder.build(world, kW, kH, frame);
        benchmark::DoNotOptimize(frame.solid.size());
    }
    state.counters["objects"] = double(world.objectCount());
}
BENCHMARK(BM_GatherLevelFrame)->Unit(benchmark::kMicrosecond);

// The HUD's draw list: widgets laid out and turned into triangles, text included.
void BM_PaintHud(benchmark::State& state) {
    World world;
    demo::buildCityScene(world, level());
    world.step(1.0 / 60);
    Canvas canvas;
    Font font;
    std::string error;
    font.load(Font::findDefault("content"), error);
    for (auto _ : state) {
        canvas.clear(kW, kH);
        paintUi(world, canvas, font.loaded() ? &font : nullptr);
        benchmark::DoNotOptimize(canvas.vertices().size());
    }
    state.counters["vertices"] = double(canvas.vertices().size());
}
BENCHMARK(BM_PaintHud)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
