// One level of the shipped content run in-process: the game set up from the
// command line with its own data folder, frames on demand, and a look at the
// hero, the opponents and the traffic between them.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Options.h"
#include "engine/core/World.h"
#include "game/hud/instructions.h"
#include "game/level/SceneSearch.h"

namespace flows {

class LevelRun {
public:
    // mode 1 free, 2 mission, 3 story.
    LevelRun(int mode, int level, std::vector<std::string> extra = {})
        : mode_(mode), level_(level), dir_(std::filesystem::temp_directory_path() /
               ("cb-levelrun-" + std::to_string(::getpid()) + "-" + std::to_string(mode) + "-" + std::to_string(level))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::vector<std::string> args = {"--headless", "--scene", "GamePlay", "--content", CITYBRAWL_SOURCE_DIR "/content",
                                         "--data-dir", (dir_ / "data").string(), "--pref-int",
                                         "Mode=" + std::to_string(mode), "--session",
                                         "selectedLevel=" + std::to_string(level)};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string error;
        ok_ = cb::app::parseOptions(args, options_, error);
        EXPECT_TRUE(ok_) << error;
        game_ = std::make_unique<cb::app::Game>(options_);
        ok_ = ok_ && game_->setUp("") == 0;
        EXPECT_TRUE(ok_);
    }
    ~LevelRun() {
        game_.reset();
        std::filesystem::remove_all(dir_);
    }
    LevelRun(const LevelRun&) = delete;
    LevelRun& operator=(const LevelRun&) = delete;

    bool ok() const { return ok_; }
    cb::World& world() { return game_->world(); }
    double now() { return world().time().time(); }
    void frame() { game_->frame(1.0 / 60); }
    void runUntil(double t) {
        while (now() < t - 1e-9) frame();
    }
    cb::GameObject* hero() { return world().findWithTag("Player"); }
    std::vector<cb::GameObject*> opponents() { return world().findAllWithTag("Enemy"); }
    std::vector<cb::GameObject*> cars() { return world().findAllWithTag("Car"); }
    // When the briefing hands over to play: 0.5 s and 7 s a line after the first frame.
    double briefingEnd() {
        auto* ins = scene::findInScene<instructions>(world());
        return 1.0 / 60 + 0.5 + 7.0 * static_cast<double>(ins->mainString.size());
    }
    std::string label() const {
        return "mode " + std::to_string(mode_) + " level " + std::to_string(level_);
    }

private:
    int mode_, level_;
    std::filesystem::path dir_;
    cb::app::Options options_;
    std::unique_ptr<cb::app::Game> game_;
    bool ok_ = false;
};

}  // namespace flows
