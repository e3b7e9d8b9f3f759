#pragma once
// One run of the game: the world, the settings store, the event log and the
// scripted input, set up from the command line. The headless loop and the
// desktop window both drive a Game.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Options.h"
#include "engine/core/World.h"
#include "engine/data/Script.h"
#include "engine/store/SettingsStore.h"

namespace cb::app {

class AutoPlayer;

class Game {
public:
    explicit Game(const Options& options);
    ~Game();

    // Opens the store, applies prefs and session fields, loads the first
    // scene. Returns 0, or the exit code with the message already printed.
    int setUp(const std::string& executablePath);

    // Applies the script's actions that are due before the next frame, then
    // runs the frame.
    void frame(double dt);
    // Runs headless until the time or frame budget is spent or a quit was
    // requested. Returns the exit code.
    int runHeadless();

    World& world() { return world_; }
    // Whether this run will open a window (decided by main before set-up).
    bool windowed() const { return windowed_; }
    void setWindowed(bool w) { windowed_ = w; }
    const Options& options() const { return options_; }
    bool quitRequested() const { return quit_; }
    void requestQuit() { quit_ = true; }
    // The built-in player, when --autoplay was given.
    AutoPlayer* bot() { return bot_.get(); }

private:
    void applyDueActions(double upToRealTime);
    void apply(const ScriptAction& a);
    void writeEvent(const std::string& line);
    // Hands the lines buffered since the last call to the system in one write.
    void flushEvents();

    Options options_;
    World world_;
    std::optional<SettingsStore> store_;
    // The event log: lines gather in memory during a frame and reach the file
    // at its end, so after a crash or a kill the log stops at a whole frame,
    // in step with the settings store.
    int eventsFd_ = -1;
    std::string pendingEvents_;
    std::vector<ScriptAction> script_;
    std::size_t nextAction_ = 0;
    std::unique_ptr<AutoPlayer> bot_;
    std::FILE* record_ = nullptr;
    bool quit_ = false;
    bool windowed_ = false;
};

}  // namespace cb::app
