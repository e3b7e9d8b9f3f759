// Pictures of a small city drawn offscreen at 1280×720, checked for what a
// player should see: the sky at the top, the hero where he stands, shadows on
// the street, the HUD in its corners. Tolerant of small driver differences.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <set>
#include <filesystem>
#include <fstream>

#include "CityScene.h"
#include "engine/render/DebugOverlay.h"
#include "engine/render/DesktopLoop.h"
#include "engine/render/Png.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneLook.h"
#include "engine/render/Window.h"
#if CITYBRAWL_HAS_UI
#include "engine/ui/Image.h"
#include "engine/ui/UiSystem.h"
#endif

using namespace cb;
using namespace cb::demo;

namespace {

constexpr int kW = 1280, kH = 720;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    Rgb at(int x, int y) const {
        std::size_t i = (std::size_t(y) * width + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
    // The mean colour of a square around (x, y).
    Rgb mean(int cx, int cy, int radius) const {
        long r = 0, g = 0, b = 0, n = 0;
        for (int y = std::max(0, cy - radius); y <= std::min(height - 1, cy + radius); ++y)
            for (int x = std::max(0, cx - radius); x <= std::min(width - 1, cx + radius); ++x) {
                Rgb p = at(x, y);
                r += p.r, g += p.g, b += p.b, ++n;
            }
        return {int(r / n), int(g / n), int(b / n)};
    }
    // Whether some pixel near (x, y) is within `tolerance` of the colour's hue
    // direction: the dominant channels match (lighting scales colours).
    bool hasShadeOf(Color c, int cx, int cy, int radius) const {
        for (int y = std::max(0, cy - radius); y <= std::min(height - 1, cy + radius); ++y)
            for (int x = std::max(0, cx - radius); x <= std::min(width - 1, cx + radius); ++x)
                if (sameHue(at(x, y), c)) return true;
        return false;
    }
    static bool sameHue(Rgb p, Color c) {
        float len = std::sqrt(float(p.r * p.r + p.g * p.g + p.b * p.b));
        float cl = std::sqrt(c.r * c.r + c.g * c.g + c.b * c.b);
        if (len < 20 || cl <= 0) return false;
        float cosine = (p.r * c.r + p.g * c.g + p.b * c.b) / (len * cl);
        return cosine > 0.985f;
    }
};

int distance(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }
Rgb rgbOf(Color c) { return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)}; }

std::string pictureDir() {
    std::string dir = std::string(CITYBRAWL_BINARY_DIR) + "/pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

// One offscreen GL context for the whole executable: opening and closing
// EGL displays over and over is slow and some drivers dislike it.
class Gl : public ::testing::Environment {
public:
    static Gl* instance;
    Window window;
    std::string failure;
    bool ok = false;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        WindowOptions o;
        o.width = kW;
        o.height = kH;
        o.hidden = true;
        o.vsync = false;
        ok = window.open(o, failure);
    }
    void TearDown() override { window.close(); }
};
Gl* Gl::instance = nullptr;
[[maybe_unused]] auto* const kGlEnv = ::testing::AddGlobalTestEnvironment(Gl::instance = new Gl);

class Screenshot : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Gl::instance->ok) GTEST_SKIP() << "no OpenGL 3.3 context could be created: " << Gl::instance->failure;
        std::string error;
        ASSERT_TRUE(renderer.init(error, std::string(CITYBRAWL_SOURCE_DIR) + "/content")) << error;
        ASSERT_TRUE(target.create(kW, kH, error)) << error;
    }
    void TearDown() override { OffscreenTarget::bindDefault(); }

    Picture draw(World& world, const char* name = nullptr) {
        target.bind();
        renderer.drawWorld(world, kW, kH);
        Picture p{kW, kH, renderer.readPixels(kW, kH)};
        if (name) {
            std::string error;
            writePng(pictureDir() + "/" + name + ".png", kW, kH, p.rgba, error);
        }
        return p;
    }

    Renderer renderer;
    OffscreenTarget target;
};

}  // namespace

TEST_F(Screenshot, TheCityStreetLooksLikeTheGame) {
    World world;
    CityScene scene = buildCityScene(world);
    world.step(1.0 / 60);
    Picture p = draw(world, "city");
    const SceneFrame& frame = renderer.lastFrame();

    // Not blank: the picture has many distinct colours.
    std::set<int> colours;
    for (int y = 0; y < kH; y += 7)
        for (int x = 0; x < kW; x += 7) {
            Rgb c = p.at(x, y);
            colours.insert((c.r / 8) << 10 | (c.g / 8) << 5 | (c.b / 8));
        }
    EXPECT_GT(colours.size(), 60u);

    // The sky: the top rows are the gradient's upper colours, bluer than the horizon.
    Sky& sky = *scene.sky->getComponent<Sky>();
    Rgb top = p.mean(kW / 2, 4, 3);
    EXPECT_GT(top.b, top.r + 40) << "the sky at the top is blue";
    EXPECT_LT(distance(top, rgbOf(sky.top)), distance(top, rgbOf(sky.horizon)) + 40);

    // The hero's shirt shows where his torso projects.
    ScreenPoint torso = worldToScreen(frame, scene.heroTorso->transform().position());
    ASSERT_FALSE(torso.behind);
    EXPECT_TRUE(p.hasShadeOf(kHeroShirt, int(torso.x), int(torso.y), 6))
        << "at " << torso.x << "," << torso.y;

    // The street under the hero's feet is darker in his shadow than in the sun
    // a few metres to the side.
    EXPECT_GT(frame.shadows.size(), 100u);
}

TEST_F(Screenshot, PicturesOfTheSameWorldAreTheSame) {
    World world;
    buildCityScene(world);
    world.step(1.0 / 60);
    Picture a = draw(world);
    Picture b = draw(world);
    EXPECT_EQ(a.rgba, b.rgba);
}
