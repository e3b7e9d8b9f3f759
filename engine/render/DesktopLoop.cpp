#include "engine/render/DesktopLoop.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "engine/core/Services.h"
#include "engine/core/World.h"
#include "engine/render/DebugOverlay.h"
#include "engine/render/Font.h"
#include "engine/render/Png.h"
#include "engine/render/Renderer.h"

namespace cb {

namespace {

// A picture asked for at a game time that never comes (the game paused
// itself) is taken anyway once this much unscaled time has gone past it.
constexpr double kPictureGraceSeconds = 60;

int takePicture(World& world, Renderer& renderer, const WindowOptions& o, int w, int h) {
    std::string error;
    if (!writePng(o.screenshotFile, w, h, renderer.readPixels(w, h), error)) {
        std::cerr << "citybrawl: " << error << "\n";
        return 1;
    }
    world.log().info("screenshot " + o.screenshotFile + " " + std::to_string(w) + "x" + std::to_string(h) +
                     " at t=" + JsonLine::number(world.time().time()));
    return 0;
}

int drawLoop(World& world, const WindowOptions& o, Window& window, PendingFont& font, const int& setUpCode) {
    std::string error;
    Renderer renderer;
    std::string warning;
    bool drawable = renderer.init(error, o.contentDir, &warning, &font);
    font.wait();
    if (setUpCode) return setUpCode;
    if (!drawable) {
        std::cerr << "citybrawl: cannot draw with " << window.glRenderer() << ": " << error << "\n";
        return 1;
    }
    if (!warning.empty()) {
        std::cerr << "citybrawl: " << warning << "\n";
        world.log().warning(warning);
    }

    const bool picture = !o.screenshotFile.empty();
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    long long frames = 0;
    while (window.pollEvents(world)) {
        auto now = Clock::now();
        double measured = std::chrono::duration<double>(now - last).count();
        last = now;
        double dt = o.fixedFrameTime > 0 ? o.fixedFrameTime : std::clamp(measured, 0.0, o.maxFrameTime);
        if (o.stepFrame) o.stepFrame(dt);
        else world.step(dt);
        ++frames;

        int w = std::max(1, window.drawableWidth()), h = std::max(1, window.drawableHeight());
        bool reached = picture && world.time().time() + 1e-6 >= o.screenshotAt;
        bool stuck = picture && world.time().unscaledTime() > o.screenshotAt + kPictureGraceSeconds;
        // A picture on a fixed time line needs no frames drawn before it: the
        // game steps the same either way, and software GL is slow.
        if (picture && o.fixedFrameTime > 0 && !reached && !stuck) {
            if (o.maxFrames > 0 && frames >= o.maxFrames) return 0;
            continue;
        }
        OffscreenTarget::bindDefault();
        renderer.drawWorld(world, w, h);
        if (picture) {
            if (stuck && !reached)
                std::cerr << "citybrawl: game time stands at " << world.time().time()
                          << " s; taking the picture anyway\n";
            if (reached || stuck) return takePicture(world, renderer, o, w, h);
        }
        // The overlay is drawn after any picture, so pictures show the game only.
        window.overlay().recordFrame(measured);
        window.overlay().draw(world, renderer.stats(), w, h);
        window.swap();
        if (o.quitRequested && o.quitRequested()) return 0;
        if (o.maxFrames > 0 && frames >= o.maxFrames) return 0;
        // Looking for gamepads waits until the first frame is up (once); so
        // do the shader programs the first frame did without, one a frame.
        window.startGamepads();
        renderer.prepare();
    }
    return 0;
}

}  // namespace

int runWindowed(World& world, const WindowOptions& o) {
    // The set-up and the font bake run while the window and the GL driver
    // start, but after the driver's LLVM is loaded: overlapped, the two
    // slowed each other by more than the overlap gave (on two cores, the
    // first frame came 5-15 % later).
    Window::prepareDriver();
    int setUpCode = 0;
    PendingFont font(o.contentDir, [&o, &setUpCode](std::string& dir) {
        if (o.setUp) setUpCode = o.setUp(dir);
        return setUpCode == 0;
    });
    Window window;
    std::string error;
    if (!window.open(o, error)) {
        std::cerr << "citybrawl: " << error << "\n";
        font.wait();
        return setUpCode ? setUpCode : -1;
    }
    int code = drawLoop(world, o, window, font, setUpCode);
    if (o.processEndsAfter) window.abandon();
    return code;
}

}  // namespace cb
