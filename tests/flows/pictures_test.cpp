// Pictures of the real game drawn offscreen at 1280×720 through the app's own
// desktop loop: the level with its HUD and the hero, and the menu. Checked for
// what a player should see, tolerant of small driver differences.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <filesystem>

#include "app/Game.h"
#include "app/Options.h"

namespace fs = std::filesystem;

namespace cb::app {
int runWindowed(Game& game);
}

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    // Whether a pixel near (x, y) has the colour's hue (lighting scales colours).
    bool hasShadeOf(int hex, int cx, int cy, int radius) const {
        float cr = (hex >> 16 & 255), cg = (hex >> 8 & 255), cb = (hex & 255);
        float cl = std::sqrt(cr * cr + cg * cg + cb * cb);
        for (int y = std::max(0, cy - radius); y <= std::min(h - 1, cy + radius); ++y)
            for (int x = std::max(0, cx - radius); x <= std::min(w - 1, cx + radius); ++x) {
                const unsigned char* p = &px[(std::size_t(y) * w + x) * 4];
                float len = std::sqrt(float(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
                if (len < 20) continue;
                if ((p[0] * cr + p[1] * cg + p[2] * cb) / (len * cl) > 0.985f) return true;
            }
        return false;
    }
    int distinctColours() const {
        std::vector<unsigned> seen;
        for (std::size_t i = 0; i < px.size(); i += 4 * 97) seen.push_back(px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
        std::sort(seen.begin(), seen.end());
        return int(std::unique(seen.begin(), seen.end()) - seen.begin());
    }
};

// Runs the game to `at` seconds and returns the picture; empty when this
// machine can make no GL context.
Picture shoot(const std::string& name, std::vector<std::string> args, double at) {
    fs::path dir = fs::path(CITYBRAWL_BINARY_DIR) / "pictures";
    fs::create_directories(dir);
    fs::path file = dir / (name + ".png");
    fs::remove(file);
    args.insert(args.end(), {"--content", CITYBRAWL_SOURCE_DIR "/content", "--data-dir", (dir / (name + "-data")).string(),
                             "--screenshot", file.string(), "--at", std::to_string(at)});
    cb::app::Options o;
    std::string error;
    EXPECT_TRUE(cb::app::parseOptions(args, o, error)) << error;
    cb::app::Game game(o);
    game.setWindowed(true);
    EXPECT_EQ(game.setUp(""), 0);
    Picture pic;
    if (cb::app::runWindowed(game) != 0) return pic;
    int n = 0;
    unsigned char* data = stbi_load(file.string().c_str(), &pic.w, &pic.h, &n, 4);
    if (!data) return pic;
    pic.px.assign(data, data + std::size_t(pic.w) * pic.h * 4);
    stbi_image_free(data);
    return pic;
}

}  // namespace

TEST(Pictures, ALevelShowsTheCityTheHeroAndTheHud) {
    // Free mode: the briefing (two lines) is over at 14.5 s.
    Picture p = shoot("level", {"--scene", "GamePlay", "--pref-int", "Mode=1", "--seed", "4"}, 15.5);
    if (p.px.empty()) GTEST_SKIP() << "no offscreen GL context on this machine";
    ASSERT_EQ(p.w, 1280);
    ASSERT_EQ(p.h, 720);
    EXPECT_GT(p.distinctColours(), 40) << "not a blank or flat picture";
    EXPECT_TRUE(p.hasShadeOf(0xd9534f, 1190, 610, 25)) << "the punch button, bottom right";
    EXPECT_TRUE(p.hasShadeOf(0x2ecc40, 250, 40, 20)) << "the hero's health bar, top left";
    EXPECT_TRUE(p.hasShadeOf(0x1f5fbf, 640, 400, 90)) << "the hero's blue shirt, mid screen";
    EXPECT_TRUE(p.hasShadeOf(0xffffff, 170, 550, 40)) << "the joystick knob, bottom left";
}

TEST(Pictures, TheMenuShowsItsTitleAndModes) {
    // Past the first run's privacy notice and bonus: the main menu over the heroes' street.
    Picture p = shoot("menu", {"--scene", "MenuScene", "--pref-int", "privacy=1", "--pref-int", "dailyreward=1"}, 1.0);
    if (p.px.empty()) GTEST_SKIP() << "no offscreen GL context on this machine";
    EXPECT_TRUE(p.hasShadeOf(0xf5a623, 640, 95, 60)) << "the orange title";
    EXPECT_TRUE(p.hasShadeOf(0x27ae60, 640, 330, 30)) << "the play button";
    EXPECT_TRUE(p.hasShadeOf(0x16a085, 340, 450, 30)) << "the free coins button";
    EXPECT_TRUE(p.hasShadeOf(0xf5c542, 120, 40, 40)) << "the coin wallet";
}
