#include <SDL.h>

#include <cmath>
#include <string>

#include "app/Game.h"
#include "engine/platform/PlatformServices.h"
#include "engine/render/DesktopLoop.h"

namespace cb::app {

namespace {

WindowOptions windowOptions(Game& game) {
    const Options& o = game.options();
    WindowOptions w;
    w.width = o.windowWidth;
    w.height = o.windowHeight;
    w.stepFrame = [&game](double dt) { game.frame(dt); };
    w.quitRequested = [&game] { return game.quitRequested(); };
    if (o.frameTimeGiven) w.fixedFrameTime = o.frameTime;
    if (o.frames) w.maxFrames = *o.frames;
    else if (o.seconds) w.maxFrames = std::llround(*o.seconds / (o.frameTimeGiven ? o.frameTime : 1.0 / 60));
    if (!o.screenshotFile.empty()) {
        w.screenshotFile = o.screenshotFile;
        w.screenshotAt = o.screenshotAt.value_or(0);
        // Pictures are of a fixed time line, so the same run gives the same picture.
        if (w.fixedFrameTime <= 0) w.fixedFrameTime = 1.0 / 60;
    }
    return w;
}

void shareToClipboard(Game& game) {
    // Sharing on the desktop puts the text on the clipboard.
    PlatformServices::of(game.world()).setClipboardHandler([](const std::string& text) {
        SDL_SetClipboardText(text.c_str());
    });
}

}  // namespace

int runWindowed(Game& game) {
    WindowOptions w = windowOptions(game);
    w.contentDir = game.world().contentDir();
    shareToClipboard(game);
    return runWindowed(game.world(), w);
}

int playWindowed(Game& game, const std::string& executablePath) {
    WindowOptions w = windowOptions(game);
    // The game sets itself up while the window and the GL driver start.
    w.setUp = [&game, executablePath](std::string& contentDir) {
        if (int code = game.setUp(executablePath)) return code;
        contentDir = game.world().contentDir();
        shareToClipboard(game);
        return 0;
    };
    w.processEndsAfter = true;  // main returns once the window closes
    return runWindowed(game.world(), w);
}

}  // namespace cb::app
