/*
 * Sets up one run from its options, then feeds it input and steps the world frame by frame. setUp
 * opens files and checks content first, and touches the settings store after the first scene has
 * been accepted. Script and bot actions both pass through apply, which logs and records them
 * before they act on the world. Event lines collect in pendingEvents_ and are written at the end
 * of a frame, so setUp must have succeeded before frame is called.
 */
#include "app/Game.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "app/Platform.h"
#include "app/autoplay/AutoPlayer.h"
#include "app/autoplay/ScriptRecord.h"
#include "engine/core/BuildSettings.h"
#include "engine/data/SceneFiles.h"
#include "game/state/Constants.h"

namespace cb::app {

namespace fs = std::filesystem;

Game::Game(const Options& options) : options_(options) {}

// The order matters. The event sink captures this, so it goes first. store_ is declared after
// world_ and so is destroyed before it; clearing the current store keeps the world's teardown from
// reaching a dead one. Buffered lines are flushed before their descriptor is closed.
Game::~Game() {
    world_.events().setSink({});
    if (store_) SettingsStore::setCurrent(nullptr);
    flushEvents();
    if (eventsFd_ >= 0) ::close(eventsFd_);
    if (record_) std::fclose(record_);
}

// Without an open log the line is dropped, so the buffer does not grow in a run without --events
// or after a write error.
void Game::writeEvent(const std::string& line) {
    if (eventsFd_ < 0) return;
    pendingEvents_ += line;
    pendingEvents_ += '\n';
}

void Game::flushEvents() {
    if (eventsFd_ < 0 || pendingEvents_.empty()) return;
    const char* p = pendingEvents_.data();
    std::size_t left = pendingEvents_.size();
    while (left > 0) {
        ssize_t n = ::write(eventsFd_, p, left);
        // write may take part of the data or be interrupted by a signal. An interrupted call is
        // repeated, and a partial one moves p forward and goes round again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::cerr << "citybrawl: cannot write the event log \"" << options_.eventsFile
                      << "\": " << std::strerror(errno) << "; it stops here\n";
            ::close(eventsFd_);
            // Marks the log as ended: later lines are dropped, the message appears once, and the
            // destructor does not close the descriptor again. The run itself goes on.
            eventsFd_ = -1;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    pendingEvents_.clear();
}

int Game::setUp(const std::string& executablePath) {
    if (options_.verbose) world_.log().setConsoleLevel(0);
    world_.random().setSeed(options_.seed);

    if (!options_.eventsFile.empty()) {
        eventsFd_ = ::open(options_.eventsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (eventsFd_ < 0) {
            std::cerr << "citybrawl: cannot write the event log \"" << options_.eventsFile
                      << "\": " << std::strerror(errno) << "\n";
            return 2;
        }
        world_.events().setSink([this](const std::string& line) { writeEvent(line); });
    }

    std::string content = findContentDir(options_.contentDir, executablePath);
    std::error_code ec;
    if (content.empty() || !fs::is_directory(fs::path(content) / "scenes", ec)) {
        std::cerr << "citybrawl: no content folder found"
                  << (options_.contentDir.empty() ? "; pass --content DIR" : " at \"" + options_.contentDir + "\"")
                  << "\n";
        return 2;
    }
    world_.setContentDir(content);
    auto source = std::make_shared<JsonSceneSource>(content);
    world_.setSceneSource(source);

    // A build without its ad ids, store addresses or texts is not started:
    // the message names the file and the key.
    BuildSettingsCheck settings = source->checkBuildSettings();
    for (const auto& w : settings.unknown) std::cerr << "citybrawl: warning: " << w.text() << "\n";
    if (!settings.errors.empty()) {
        std::cerr << "citybrawl: the build settings were refused:\n";
        for (const auto& e : settings.errors) std::cerr << "  " << e.text() << "\n";
        return 2;
    }

    if (!options_.scriptFile.empty()) {
        // On Linux a folder can be opened as a stream and fails just on reading, so it is ruled
        // out beforehand with a message of its own.
        if (fs::is_directory(options_.scriptFile, ec)) {
            std::cerr << "citybrawl: --script \"" << options_.scriptFile << "\" is a folder, not a script file\n";
            return 2;
        }
        std::ifstream in(options_.scriptFile, std::ios::binary);
        if (!in) {
            std::cerr << "citybrawl: cannot read the script \"" << options_.scriptFile << "\"\n";
            return 2;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        if (in.bad()) {
            std::cerr << "citybrawl: cannot read the script \"" << options_.scriptFile << "\"\n";
            return 2;
        }
        std::string error;
        if (!parseScript(ss.str(), options_.scriptFile, script_, error)) {
            std::cerr << "citybrawl: " << error << "\n";
            return 2;
        }
    }

    if (!options_.recordFile.empty()) {
        // The script has been read whole by now, so recording to the same path does not lose the
        // actions to be played.
        record_ = std::fopen(options_.recordFile.c_str(), "wb");
        if (!record_) {
            std::cerr << "citybrawl: cannot write the recorded script \"" << options_.recordFile << "\"\n";
            return 2;
        }
    }
    // botStyleByName has to know the style; parseOptions lets just "careful" and "weak" through.
    // The bot shares the world's seed, so one --seed value fixes both.
    if (options_.autoplay) bot_ = std::make_unique<AutoPlayer>(*botStyleByName(*options_.autoplay), options_.seed);

    // The first scene is checked before anything is stored: a refused scene
    // leaves the settings store as it was.
    std::string sceneError;
    // The parsed scene is kept and handed to replaceScene at the end, so the scene that was
    // checked is the one that starts.
    auto firstScene = world_.sceneSource()->parse(options_.scene, sceneError);
    if (!firstScene) {
        std::cerr << "citybrawl: the scene \"" << options_.scene << "\" was refused:\n  " << sceneError << "\n";
        return 2;
    }

    // Session fields before anything else can read them.
    Constants::reset();
    for (auto& [field, value] : options_.session) {
        std::string error;
        if (!Constants::setField(field, value, error)) {
            std::cerr << "citybrawl: --session " << field << "=" << value << ": " << error << "\n";
            return 2;
        }
    }

    fs::path dataDir = resolveDataDir(options_.dataDir);
    auto opened = SettingsStore::open(settingsFilePath(dataDir));
    for (auto& w : opened.warnings) {
        std::cerr << "citybrawl: " << w << "\n";
        world_.log().warning(w);
    }
    // The store moves into its member before handlers are attached and its address is published,
    // since that address must hold until the destructor withdraws it.
    store_.emplace(std::move(opened.store));
    store_->setErrorHandler([this](const std::string& m) {
        std::cerr << "citybrawl: " << m << "\n";
        world_.log().error(m);
    });
    store_->setWriteObserver([this](const std::string& key, const std::string& valueJson) {
        if (world_.events().enabled())
            world_.events().write(world_.events().begin("store").add("key", key).addRaw("value", valueJson));
    });
    SettingsStore::setCurrent(&*store_);
    // Handlers are in place by now, so a failure while storing these is reported like one during
    // play. They are applied in command-line order, so the last value for a key wins.
    for (const PrefArg& p : options_.prefs) {
        switch (p.kind) {
            case PrefArg::Kind::Int: store_->setInt(p.key, p.intValue); break;
            case PrefArg::Kind::Float: store_->setFloat(p.key, p.floatValue); break;
            case PrefArg::Kind::String: store_->setString(p.key, p.value); break;
        }
    }

    installPlatform(*this);
    BuildSettings::of(world_);

    world_.replaceScene(options_.scene, firstScene);
    // What loading the scene logged reaches the file before the first frame.
    flushEvents();
    return 0;
}

// Applies script actions in list order and stops at the first that is not yet due, so an earlier
// time placed behind it waits too. The 1e-9 absorbs rounding: six steps of 1/60 may add up to
// slightly less than 0.1, and an action at 0.1 should still fall in the sixth frame.
void Game::applyDueActions(double upTo) {
    while (nextAction_ < script_.size() && script_[nextAction_].rt <= upTo + 1e-9) apply(script_[nextAction_++]);
}

void Game::apply(const ScriptAction& a) {
    // Every input reaches the event log the same way, whoever gave it, so a
    // recorded run and its replay log the same bytes.
    if (world_.events().enabled()) {
        // The input line is written before the action runs, so it precedes the events that the
        // action causes.
        JsonLine line = world_.events().begin("input");
        addActionFields(line, a);
        world_.events().write(line);
    }
    // Recording also comes before the action is applied, so one that then fails is still in the
    // recorded script.
    if (record_) {
        std::string text = scriptLine(a);
        std::fwrite(text.data(), 1, text.size(), record_);
        std::fputc('\n', record_);
    }
    std::string error;
    if (!applyScriptAction(*this, a, error))
        world_.log().error(options_.scriptFile + ":" + std::to_string(a.line) + ": " + error);
}

void Game::frame(double dt) {
    // upTo is the time at which this frame ends. With dt 1/60 the first frame takes actions from 0
    // up to about 0.0167, and they act before the step, so the step already sees them. Script
    // actions come before the bot's, which lets the bot decide on the state they left.
    const double upTo = world_.time().unscaledTime() + dt;
    applyDueActions(upTo);
    if (bot_)
        for (const ScriptAction& a : bot_->decide(world_, upTo)) apply(a);
    world_.step(dt);
    flushEvents();
}

int Game::runHeadless() {
    const double dt = options_.frameTime;
    const long long frames = runFrames(options_);
    // The quit flag is read between frames, so the frame that asks to quit is still finished and
    // logged.
    for (long long i = 0; i < frames && !quit_; ++i) frame(dt);
    flushEvents();
    // The record goes through a stdio buffer; flushing here puts it on disk while the Game still
    // exists.
    if (record_) std::fflush(record_);
    return 0;
}

}  // namespace cb::app
