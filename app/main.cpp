// citybrawl: the command line, then a window or a headless run.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/ContentCheck.h"
#include "app/Game.h"
#include "app/Options.h"
#include "app/autoplay/AutoplayReport.h"
#include "engine/core/Services.h"
#include "engine/data/SceneFiles.h"
#include "engine/store/PrefsTool.h"

namespace {

bool displayAvailable() {
    const char* drv = std::getenv("SDL_VIDEODRIVER");
    if (drv && *drv) return std::string(drv) != "dummy";
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

namespace cb::app {
// Desktop.cpp: sets the game up while the window opens, then plays it; -1
// when no window opens (the game is set up then).
int playWindowed(Game& game, const std::string& executablePath);
int runBakeNav(const Options& options, const std::string& executablePath);  // BakeNav.cpp
}

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    cb::app::Options options;
    std::string error;
    if (!cb::app::parseOptions(args, options, error)) {
        std::cerr << "citybrawl: " << error << "\n\n" << cb::app::usage();
        return 2;
    }
    switch (options.mode) {
        case cb::app::Options::Mode::Help: std::cout << cb::app::usage(); return 0;
        case cb::app::Options::Mode::Prefs: return cb::runPrefsTool(options.toolArgs, std::cout, std::cerr);
        case cb::app::Options::Mode::CheckContent: return cb::app::checkContent(options, argv[0]);
        case cb::app::Options::Mode::BakeNav: return cb::app::runBakeNav(options, argv[0]);
        case cb::app::Options::Mode::AutoplayReport: return cb::app::runAutoplayReport(options, argv[0]);
        case cb::app::Options::Mode::Play: break;
    }

    bool windowed = !options.headless && (displayAvailable() || !options.screenshotFile.empty());
    if (!options.headless && !windowed)
        std::cerr << "citybrawl: no display found: running headless for "
                  << (options.frames ? std::to_string(*options.frames) + " frames"
                                     : cb::JsonLine::number(options.seconds.value_or(30.0)) + " seconds")
                  << " (--seconds S to choose; SDL_VIDEODRIVER=offscreen for screenshots)\n";

    auto game = std::make_unique<cb::app::Game>(options);
    game->setWindowed(windowed);
    if (windowed) {
        int code = cb::app::playWindowed(*game, argv[0]);
        if (code >= 0) {
            // The game's own files are complete once it is gone: the settings
            // store is closed, the event log and the recording are written
            // and closed. What is left is the libraries' clean-up (the GL
            // driver, audio, SDL), which the system does faster by ending the
            // process.
            game.reset();
            std::cout.flush();
            std::cerr.flush();
            std::fflush(nullptr);
            std::_Exit(code);
        }
        std::cerr << "citybrawl: this build cannot open a window: running headless\n";
    } else if (int code = game->setUp(argv[0])) {
        return code;
    }
    return game->runHeadless();
}
