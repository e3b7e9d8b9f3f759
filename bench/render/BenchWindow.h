#pragma once
// A hidden 1280×720 window with its renderer, opened offscreen once for a
// whole benchmark program.

#include <cstdlib>
#include <string>

#include "engine/render/GlApi.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"

namespace cb::bench {

constexpr int kW = 1280, kH = 720;

struct BenchWindow {
    Window window;
    Renderer renderer;
    std::string error;
    bool ok = false;
    explicit BenchWindow(const std::string& contentDir) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        WindowOptions o;
        o.width = kW;
        o.height = kH;
        o.hidden = true;
        o.vsync = false;
        ok = window.open(o, error) && renderer.init(error, contentDir);
    }
};

// One whole frame, drawn and finished, kept out of line so that callgrind can
// count frames alone (--toggle-collect='*countedFrame*'): with
// LP_NUM_THREADS=0 llvmpipe rasterises on this thread, in glFinish.
[[gnu::noinline]] inline void countedFrame(Renderer& renderer, World& world) {
    renderer.drawWorld(world, kW, kH);
    glFinish();
}

}  // namespace cb::bench
