#include <SDL.h>

#include <cmath>

#include "app/Game.h"
#include "engine/platform/PlatformServices.h"
#include "engine/render/DesktopLoop.h"

namespace cb::app {

int runWindowed(Game& game) {
    const Options& o = game.options();
    WindowOptions w;
    w.contentDir = game.world().contentDir();
    w.width = o.windowWidth;
    w.height = o.windowHeight;
    w.stepFrame = [&game](double dt) { game.frame(dt); };
    w.quitRequested = [&game] { return game.quitRequested(); };
    w.processEndsAfter = true;  // main returns once the window closes
    if (o.frameTimeGiven) w.fixedFrameTime = o.frameTime;
    if (o.frames) w.maxFrames = *o.frames;
    else if (o.seconds) w.maxFrames = std::llround(*o.seconds / (o.frameTimeGiven ? o.frameTime : 1.0 / 60));
    if (!o.screenshotFile.empty()) {
        w.screenshotFile = o.screenshotFile;
        w.screenshotAt = o.screenshotAt.value_or(0);
        // Pictures are of a fixed time line, so the same run gives the same picture.
        if (w.fixedFrameTime <= 0) w.fixedFrameTime = 1.0 / 60;
    }
    // Sharing on the desktop puts the text on the clipboard.
    PlatformServices::of(game.world()).setClipboardHandler([](const std::string& text) {
        SDL_SetClipboardText(text.c_str());
    });
    return runWindowed(game.world(), w);
}

}  // namespace cb::app
