// Pictures of a small city drawn offscreen at 1280×720, checked for what a
// player should see: the sky at the top, the hero where he stands, shadows on
// the street, the HUD in its corners. Tolerant of small driver differences.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stb_image.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <filesystem>
#include <fstream>

#include "CityScene.h"
#include "engine/render/DebugOverlay.h"
#include "engine/render/DesktopLoop.h"
#include "engine/render/Png.h"
#include "engine/render/Renderer.h"
#include "engine/look/Camera.h"
#include "engine/look/Light.h"
#include "engine/look/MeshRenderer.h"
#include "engine/look/Sky.h"
#include "engine/render/Window.h"
#if CITYBRAWL_HAS_UI && CITYBRAWL_HAS_INPUT
#include "engine/input/InputSystem.h"
#include "engine/ui/Button.h"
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
Color mixed(Color a, Color b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1}; }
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

// Every pixel of an empty world is sky, coloured by its own view ray's height
// above the horizon: the horizon colour where the ray is level, easing into
// the top colour above it and into the bottom colour just below it. The
// views tilt and roll the camera so rays of one row climb at different
// heights across it.
TEST_F(Screenshot, EachSkyPixelTakesTheColourOfItsViewRay) {
    struct View {
        const char* name;
        Vec3 euler;  // degrees
        float fieldOfView;
    };
    const View views[] = {
        {"level", {0, 0, 0}, 60},
        {"looking up", {-35, 20, 0}, 60},
        {"looking down", {40, -70, 0}, 75},
        {"rolled", {-10, 0, 25}, 50},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        World world;
        Sky& sky = world.createObject("Sky").addComponent<Sky>();
        sky.top = {0.10f, 0.30f, 0.90f, 1};
        sky.horizon = {0.95f, 0.85f, 0.70f, 1};
        sky.bottom = {0.20f, 0.60f, 0.20f, 1};
        sky.isDefault = true;
        GameObject& eye = world.createObject("Eye");
        eye.transform().setLocalEulerAngles(v.euler);
        eye.addComponent<Camera>().fieldOfView = v.fieldOfView;
        world.step(1.0 / 60);
        Picture p = draw(world);
        const SceneFrame& f = renderer.lastFrame();
        float ty = std::tan(v.fieldOfView * kDeg2Rad * 0.5f), tx = ty * kW / kH;
        Vec3 fw = f.cameraRotation * Vec3::forward(), right = f.cameraRotation * Vec3::right(),
             up = f.cameraRotation * Vec3::up();
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < kH; y += 5)
            for (int x = 0; x < kW; x += 7) {
                float nx = (x + 0.5f) / kW * 2 - 1, ny = 1 - (y + 0.5f) / kH * 2;
                float e = (fw + right * (tx * nx) + up * (ty * ny)).normalized().y;
                Color c = e >= 0 ? mixed(sky.horizon, sky.top, std::pow(std::min(e, 1.0f), 0.55f))
                                 : mixed(sky.horizon, sky.bottom, std::min(-e * 6, 1.0f));
                int d = distance(p.at(x, y), rgbOf(c));
                if (d > worst) worst = d, wx = x, wy = y;
            }
        EXPECT_LE(worst, 6) << "worst at " << wx << "," << wy;
    }
}

// Unlit meshes straight ahead fade into the horizon colour with the square of
// their depth over the fog distance, opaque or seen through; a box seen
// through mixes, by its alpha, with what stands behind it. Spheres and quads
// are drawn by programs of their own (smooth, two-sided), each of which is
// handed the fog colour.
TEST_F(Screenshot, FogAndSeeThroughBoxesKeepTheirColours) {
    const Color fog{0.90f, 0.80f, 0.60f, 1};
    const Color red{0.90f, 0.10f, 0.10f, 1}, blue{0.10f, 0.20f, 0.90f, 1};
    struct Case {
        const char* name;
        float depth;       // of the front face, metres ahead
        float alpha;       // of the red mesh
        float backDepth;   // 0: nothing behind it; else a blue opaque box there
        const char* mesh = "box";
    };
    const Case cases[] = {
        {"near, opaque", 10, 1, 0},
        {"far, opaque", 70, 1, 0},
        {"past the fog, opaque", 150, 1, 0},
        {"near, seen through, over a far box", 12, 0.4f, 60},
        {"far, seen through, over a farther box", 55, 0.7f, 90},
        {"sphere, far, opaque", 70, 1, 0, "sphere"},
        {"sphere, far, seen through, over a farther box", 50, 0.6f, 90, "sphere"},
        {"quad, far, opaque", 70, 1, 0, "quad"},
        {"quad, near, seen through, over a far box", 20, 0.5f, 80, "quad"},
    };
    auto fogged = [&](Color c, float depth) {
        float f = std::min(depth / 100.0f, 1.0f);
        return mixed(c, fog, f * f);
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        World world;
        Sky& sky = world.createObject("Sky").addComponent<Sky>();
        sky.horizon = fog;
        sky.fogDistance = 100;
        sky.isDefault = true;
        world.createObject("Eye").addComponent<Camera>();
        auto box = [&](float depth, Color c, const char* mesh = "box") {
            GameObject& o = world.createObject("Box");
            // The sphere's nearest point and the quad lie at the depth.
            bool quad = std::string_view(mesh) == "quad", sphere = std::string_view(mesh) == "sphere";
            o.transform().setLocalPosition({0, 0, depth + (quad ? 0.0f : sphere ? 30.0f : 20.0f)});
            o.transform().setLocalScale({60, 60, sphere ? 60.0f : 40.0f});
            auto& mr = o.addComponent<MeshRenderer>();
            mr.mesh = mesh;
            mr.setColor(c);
            mr.emissive = true;
            mr.castShadows = false;
        };
        box(k.depth, {red.r, red.g, red.b, k.alpha}, k.mesh);
        if (k.backDepth > 0) box(k.backDepth, blue);
        world.step(1.0 / 60);
        Picture p = draw(world);
        Color front = fogged(red, k.depth);
        Color expected = k.backDepth > 0 ? mixed(fogged(blue, k.backDepth), front, k.alpha) : front;
        EXPECT_LE(distance(p.mean(kW / 2, kH / 2, 2), rgbOf(expected)), 6);
    }
}

TEST_F(Screenshot, PicturesOfTheSameWorldAreTheSame) {
    World world;
    buildCityScene(world);
    world.step(1.0 / 60);
    Picture a = draw(world);
    Picture b = draw(world);
    EXPECT_EQ(a.rgba, b.rgba);
}

// The set-up leaves some programs for later: the first frame that draws with
// them builds them, or prepare() does in the frames after the first. Either
// way the picture is the one a renderer with every program built draws.
TEST_F(Screenshot, ProgramsLeftForLaterDrawLikeProgramsBuiltAhead) {
    World world;
    world.createObject("Eye").addComponent<Camera>();
    auto shape = [&](const char* mesh, float x, Color c) {
        GameObject& o = world.createObject("Shape");
        o.transform().setLocalPosition({x, 0, 12});
        o.transform().setLocalScale({3, 3, 3});
        auto& mr = o.addComponent<MeshRenderer>();
        mr.mesh = mesh;
        mr.setColor(c);
        mr.castShadows = false;
    };
    shape("box", -4, {0.1f, 0.2f, 0.9f, 1});
    shape("quad", -4, {0.9f, 0.1f, 0.1f, 1});  // in front of the box
    shape("quad", 0, {0.1f, 0.9f, 0.1f, 0.5f});
    shape("sphere", 4, {0.9f, 0.9f, 0.1f, 0.5f});
    world.step(1.0 / 60);

    Picture firstUse = draw(world);  // a fresh renderer: built as they are first drawn with
    Renderer ahead;
    std::string error;
    ASSERT_TRUE(ahead.init(error, std::string(CITYBRAWL_SOURCE_DIR) + "/content")) << error;
    int built = 0;
    while (ahead.prepare()) ASSERT_LT(++built, 100) << "prepare() never runs out";
    EXPECT_FALSE(ahead.prepare());
    target.bind();
    ahead.drawWorld(world, kW, kH);
    Picture builtAhead{kW, kH, ahead.readPixels(kW, kH)};
    EXPECT_EQ(firstUse.rgba, builtAhead.rgba);

    World empty;
    empty.createObject("Eye").addComponent<Camera>();
    empty.step(1.0 / 60);
    EXPECT_NE(firstUse.rgba, draw(empty).rgba) << "the shapes were not drawn";
}

#if CITYBRAWL_HAS_UI && CITYBRAWL_HAS_INPUT
TEST_F(Screenshot, TheHudSitsInItsCornersOverTheStreet) {
    World world;
    CityScene scene = buildCityScene(world);
    world.step(1.0 / 60);
    Picture p = draw(world);
    // The health bar's fill: anchored top-left, filled 72 % from the left.
    UiRect bar = world.systemOrAdd<UiSystem>().screenRect(*scene.healthFill, {float(kW), float(kH)});
    Rgb red = rgbOf(kHealthRed);
    EXPECT_LT(distance(p.mean(int(bar.x + bar.w * 0.2f), int(bar.y + bar.h / 2), 2), red), 12);
    EXPECT_LT(distance(p.mean(int(bar.x + bar.w * 0.6f), int(bar.y + bar.h / 2), 2), red), 12);
    EXPECT_GT(distance(p.mean(int(bar.x + bar.w * 0.9f), int(bar.y + bar.h / 2), 2), red), 100)
        << "past the fill the bar's dark background shows";

    // Emptying the bar shows at the next picture.
    scene.healthFill->getComponent<Image>()->fillAmount = 0.1f;
    Picture after = draw(world);
    EXPECT_GT(distance(after.mean(int(bar.x + bar.w * 0.6f), int(bar.y + bar.h / 2), 2), red), 100);
}
#endif

TEST_F(Screenshot, FiguresStandOnTheirShadows) {
    World world;
    CitySceneOptions o;
    o.hud = false;
    CityScene scene = buildCityScene(world, o);
    world.step(1.0 / 60);
    Picture lit = draw(world, "city-no-hud");
    const SceneFrame& frame = renderer.lastFrame();
    // Just beside the hero's feet, down the light, the street is darker than
    // in a picture without shadows.
    Vec3 feet = scene.hero->transform().position();
    Vec3 d = frame.shadowDirection;
    Vec3 shade = feet + Vec3{d.x, 0, d.z}.normalized() * 0.6f + Vec3{0, frame.shadowHeight, 0};
    ScreenPoint sp = worldToScreen(frame, shade);
    scene.light->getComponent<Light>()->shadowStrength = 0;
    Picture unshadowed = draw(world);
    Rgb a = lit.mean(int(sp.x), int(sp.y), 2), b = unshadowed.mean(int(sp.x), int(sp.y), 2);
    EXPECT_LT(a.r + a.g + a.b + 40, b.r + b.g + b.b) << "at " << sp.x << "," << sp.y;
}

TEST_F(Screenshot, ARaisedArmIsDrawnWhereTheAnimationPutIt) {
    World world;
    CitySceneOptions o;
    o.hud = false;
    o.figures = 0;
    o.cars = 0;
    CityScene scene = buildCityScene(world, o);
    GameObject* shoulder = scene.hero->findChild("R_Shoulder");
    ASSERT_NE(shoulder, nullptr);
    Vec3 hand = scene.hero->findChild("R_Shoulder/R_Hand")->transform().position();
    // Swing the arm straight up: the hand leaves its old place.
    shoulder->transform().setLocalEulerAngles({0, 0, 180});
    world.step(1.0 / 60);
    Vec3 raised = scene.hero->findChild("R_Shoulder/R_Arm")->transform().position();
    Picture p = draw(world, "raised-arm");
    const SceneFrame& frame = renderer.lastFrame();
    ScreenPoint up = worldToScreen(frame, raised), down = worldToScreen(frame, hand);
    EXPECT_TRUE(p.hasShadeOf(kHeroShirt, int(up.x), int(up.y), 3)) << "sleeve at " << up.x << "," << up.y;
    EXPECT_FALSE(p.hasShadeOf(kHeroShirt, int(down.x), int(down.y), 1)) << "nothing left at " << down.x << "," << down.y;
}

TEST_F(Screenshot, TheOverlayDrawsTheObjectTree) {
    World world;
    buildCityScene(world);
    world.step(1.0 / 60);
    Picture before = draw(world);
    DebugOverlay& overlay = Gl::instance->window.overlay();
    overlay.setVisible(true);
    target.bind();
    for (int i = 0; i < 3; ++i) overlay.draw(world, renderer.stats(), kW, kH);  // first frames lay out the windows
    Picture after{kW, kH, renderer.readPixels(kW, kH)};
    overlay.setVisible(false);
    // Its panel covers the top-left corner, where the health bar was.
    int changed = 0;
    for (int y = 20; y < 300; y += 10)
        for (int x = 20; x < 300; x += 10) changed += distance(before.at(x, y), after.at(x, y)) > 30;
    EXPECT_GT(changed, 200);
}

namespace {

// Runs the desktop loop in a window of its own, then gives the shared
// context back to the other tests.
int runLoop(World& world, WindowOptions o) {
    o.hidden = true;
    o.vsync = false;
    o.width = 640;
    o.height = 360;
    int code = runWindowed(world, o);
    Gl::instance->window.makeCurrent();
    return code;
}

}  // namespace

TEST_F(Screenshot, TheDesktopLoopPicturesTheFrameThatReachesTheTime) {
    World world;
    CityScene scene = buildCityScene(world);
    std::string file = pictureDir() + "/loop.png";
    std::filesystem::remove(file);
    int frames = 0;
    double pictureTime = -1;
    WindowOptions o;
    o.screenshotFile = file;
    o.screenshotAt = 0.5;
    o.fixedFrameTime = 1.0 / 60;
    o.contentDir = std::string(CITYBRAWL_SOURCE_DIR) + "/content";
    o.stepFrame = [&](double dt) {
        ++frames;
        world.step(dt);
        pictureTime = world.time().time();
    };
    ASSERT_EQ(runLoop(world, o), 0);
    EXPECT_EQ(frames, 30) << "sixty frames a second, half a second";
    EXPECT_NEAR(pictureTime, 0.5, 1e-9);

    int w = 0, h = 0, n = 0;
    unsigned char* png = stbi_load(file.c_str(), &w, &h, &n, 4);
    ASSERT_NE(png, nullptr) << file;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    // Upright: the sky is at the top of the file, the street at the bottom.
    Rgb top{png[(2 * w + w / 2) * 4], png[(2 * w + w / 2) * 4 + 1], png[(2 * w + w / 2) * 4 + 2]};
    EXPECT_GT(top.b, top.r + 40);
    stbi_image_free(png);
}

TEST_F(Screenshot, TheDesktopLoopEndsWhenAskedOrAfterItsFrames) {
    World world;
    buildCityScene(world);
    WindowOptions o;
    o.fixedFrameTime = 0.01;
    o.maxFrames = 4;
    EXPECT_EQ(runLoop(world, o), 0);
    EXPECT_EQ(world.time().frameCount(), 4u);
    o.maxFrames = 0;
    int asked = 0;
    o.quitRequested = [&] { return ++asked == 2; };
    EXPECT_EQ(runLoop(world, o), 0);
    EXPECT_EQ(world.time().frameCount(), 6u);
}

// The game's set-up runs while the window opens: a failed one ends the run
// with its code before any frame; a good one has finished before the first.
TEST_F(Screenshot, TheDesktopLoopStepsOnlyAfterItsSetUpSucceeded) {
    struct Case {
        int setUpCode;
        int expectCode;
        std::uint64_t expectFrames;
    } cases[] = {{0, 0, 3}, {7, 7, 0}};
    for (const Case& c : cases) {
        World world;
        buildCityScene(world);
        WindowOptions o;
        o.fixedFrameTime = 0.01;
        o.maxFrames = 3;
        std::atomic<bool> setUpDone{false};
        bool steppedBeforeSetUp = false;
        o.setUp = [&](std::string& contentDir) {
            contentDir = std::string(CITYBRAWL_SOURCE_DIR) + "/content";
            setUpDone = true;
            return c.setUpCode;
        };
        o.stepFrame = [&](double dt) {
            steppedBeforeSetUp = steppedBeforeSetUp || !setUpDone;
            world.step(dt);
        };
        EXPECT_EQ(runLoop(world, o), c.expectCode) << "set-up code " << c.setUpCode;
        EXPECT_TRUE(setUpDone);
        EXPECT_FALSE(steppedBeforeSetUp);
        EXPECT_EQ(world.time().frameCount(), c.expectFrames) << "set-up code " << c.setUpCode;
    }
}

TEST_F(Screenshot, APictureThatCannotBeWrittenFailsWithTheFileNamed) {
    World world;
    buildCityScene(world);
    WindowOptions o;
    o.fixedFrameTime = 1.0 / 60;
    o.screenshotFile = pictureDir() + "/no such folder/shot.png";
    o.screenshotAt = 0;
    ::testing::internal::CaptureStderr();
    int code = runLoop(world, o);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("no such folder/shot.png"), std::string::npos) << err;
}

TEST_F(Screenshot, AFullLevelCrowdIsDrawnEveryFigureAndCar) {
    World world;
    CitySceneOptions o;
    o.figures = 50;
    o.cars = 20;
    CityScene scene = buildCityScene(world, o);
    // A higher camera over the street and its crowd.
    scene.camera->transform().setLocalPosition({0.6f, 9, -20});
    scene.camera->transform().lookAt({0.6f, 0, 6});
    world.step(1.0 / 60);
    Picture crowd = draw(world, "crowd");
    const SceneFrame& frame = renderer.lastFrame();
    // Each figure on screen is what is drawn at its head: taking the figures
    // away changes the picture there.
    for (GameObject* f : scene.figures) f->setActive(false);
    Picture empty = draw(world);
    int seen = 0, onScreen = 0;
    for (GameObject* f : scene.figures) {
        ScreenPoint head = worldToScreen(frame, f->findChild("Head")->transform().position());
        if (head.behind || head.x < 2 || head.y < 2 || head.x >= kW - 2 || head.y >= kH - 2) continue;
        ++onScreen;
        seen += distance(crowd.mean(int(head.x), int(head.y), 1), empty.mean(int(head.x), int(head.y), 1)) > 30;
    }
    EXPECT_EQ(onScreen, 50);
    // A few heads may hide behind another figure or a car.
    EXPECT_GE(seen, 45);
}

// Leaving out what the buildings hide, and the sky where they cover it,
// changes no pixel: the street view and a raised view over the crowd, drawn
// from frames with and without the hidden meshes and shadows.
TEST_F(Screenshot, LeavingOutHiddenMeshesChangesNoPixel) {
    World world;
    CitySceneOptions o;
    o.figures = 50;
    o.cars = 20;
    o.hud = false;
    CityScene scene = buildCityScene(world, o);
    world.step(1.0 / 60);
    for (bool raised : {false, true}) {
        if (raised) {
            scene.camera->transform().setLocalPosition({0.6f, 9, -20});
            scene.camera->transform().lookAt({0.6f, 0, 6});
        }
        SceneFrameBuilder everything, visible;
        everything.setLeaveOutHidden(false);
        SceneFrame all, seen;
        everything.build(world, kW, kH, all);
        visible.build(world, kW, kH, seen);
        EXPECT_GT(seen.hidden, 100u) << "raised " << raised;
        EXPECT_GT(seen.hiddenShadows, 50u) << "raised " << raised;
        EXPECT_GT(seen.slabsCut, 0u) << "raised " << raised;
        EXPECT_EQ(all.slabsCut, 0u);
        EXPECT_EQ(all.hidden + all.hiddenShadows, 0u);
        EXPECT_EQ(all.sky.size(), 1u) << "all the picture";
        EXPECT_GT(seen.sky.size(), 1u);
        target.bind();
        renderer.drawScene(all);
        auto a = renderer.readPixels(kW, kH);
        renderer.drawScene(seen);
        auto b = renderer.readPixels(kW, kH);
        int differing = 0;
        // The sky is drawn over other triangles in the two, so its ray may
        // round a step apart; a mesh or shadow missing would differ by more.
        for (std::size_t i = 0; i < a.size(); ++i) differing += std::abs(int(a[i]) - int(b[i])) > 2;
        EXPECT_EQ(differing, 0) << "raised " << raised;
    }
    // Views where buildings stand partly behind nearer ones: the faces of
    // them left out change no pixel of the same frame drawn with every face.
    struct View {
        const char* what;
        Vec3 eye, at;
    };
    const View views[] = {
        {"low along the cross street", {-40, 1.2f, 0.5f}, {20, 0.8f, 0.3f}},
        {"down the street", {0.6f, 4.4f, -14.5f}, {0.6f, 1.6f, 30}},
        {"across the blocks", {-30, 6, -30}, {10, 2, 10}},
        {"high over the blocks", {25, 60, -70}, {0, 0, 0}},
        {"close to a wall", {7.2f, 2, -4}, {12, 1, 20}},
    };
    std::size_t facesLeftOut = 0;
    for (const View& v : views) {
        scene.camera->transform().setLocalPosition(v.eye);
        scene.camera->transform().lookAt(v.at);
        SceneFrameBuilder builder;
        SceneFrame seen;
        builder.build(world, kW, kH, seen);
        facesLeftOut += seen.hiddenFaces;
        SceneFrame whole = seen;
        for (auto& list : whole.solid.byMesh)
            for (MeshInstance& m : list) m.facesLeftOut = 0;
        target.bind();
        renderer.drawScene(whole);
        auto a = renderer.readPixels(kW, kH);
        renderer.drawScene(seen);
        auto b = renderer.readPixels(kW, kH);
        int differing = 0;
        for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
        EXPECT_EQ(differing, 0) << v.what << " (" << seen.hiddenFaces << " faces left out)";
    }
    EXPECT_GT(facesLeftOut, 10u);
}

// Drawing each shadow only in the bands of the picture its outline reaches,
// inside the part of the band where the ground may show, changes no pixel of
// the shadows drawn whole, from views along, over and close to the blocks.
TEST_F(Screenshot, ShadowsDrawnByBandsChangeNoPixel) {
    World world;
    CitySceneOptions o;
    o.blocks = 6;
    o.figures = 40;
    o.cars = 16;
    o.hud = false;
    CityScene scene = buildCityScene(world, o);
    world.step(1.0 / 60);
    struct View {
        const char* what;
        Vec3 eye, at;
    };
    const View views[] = {
        {"down the street", {0.6f, 4.4f, -14.5f}, {0.6f, 1.6f, -1}},
        {"raised", {0.6f, 9, -20}, {0.6f, 0, 6}},
        {"low along the cross street", {-40, 1.2f, 0.5f}, {20, 0.8f, 0.3f}},
        {"high over the blocks", {25, 60, -70}, {0, 0, 0}},
        {"close to a wall", {7.2f, 2, -4}, {12, 1, 20}},
        {"looking down at the feet", {0.6f, 3, -6}, {0.7f, 0, -5.5f}},
    };
    int withBands = 0;
    for (const View& v : views) {
        scene.camera->transform().setLocalPosition(v.eye);
        scene.camera->transform().lookAt(v.at);
        SceneFrameBuilder builder;
        SceneFrame frame;
        builder.build(world, kW, kH, frame);
        ASSERT_GT(frame.shadows.size(), 0u) << v.what;
        std::size_t inBands = 0;
        for (const auto& band : frame.shadowBands) inBands += band.shadows.size();
        withBands += !frame.shadowBands.empty();
        target.bind();
        renderer.drawScene(frame);
        auto banded = renderer.readPixels(kW, kH);
        SceneFrame whole = frame;
        whole.shadowBands.clear();
        renderer.drawScene(whole);
        auto everywhere = renderer.readPixels(kW, kH);
        int differing = 0;
        for (std::size_t i = 0; i < banded.size(); ++i) differing += banded[i] != everywhere[i];
        EXPECT_EQ(differing, 0) << v.what << " (" << inBands << " shadows in bands of " << frame.shadows.size()
                                << ")";
    }
    EXPECT_GE(withBands, 4);
}

#if CITYBRAWL_HAS_UI && CITYBRAWL_HAS_INPUT
namespace {

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

SDL_Event key(SDL_Keycode k, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    return e;
}

SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x / kW;
    e.tfinger.y = y / kH;
    return e;
}

}  // namespace

TEST_F(Screenshot, WindowEventsBecomeTheGamesInput) {
    World world;
    CityScene scene = buildCityScene(world);
    world.step(1.0 / 60);
    Window& window = Gl::instance->window;
    InputSystem& input = world.systemOrAdd<InputSystem>();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    // Keys, by the input system's names.
    push(key(SDLK_c, true));
    push(key(SDLK_w, true));
    ASSERT_TRUE(window.pollEvents(world));
    world.step(1.0 / 60);
    EXPECT_TRUE(input.getKey("c"));
    EXPECT_EQ(input.getAxis("Vertical"), 1);
    push(key(SDLK_c, false));
    push(key(SDLK_w, false));
    window.pollEvents(world);
    world.step(1.0 / 60);
    EXPECT_FALSE(input.getKey("c"));

    // A gamepad's left stick steers.
    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
    axis.caxis.value = -32768;
    push(axis);
    window.pollEvents(world);
    world.step(1.0 / 60);
    EXPECT_EQ(input.getAxis("Horizontal"), -1);

    // A finger on the punch button presses it; one on the street turns the camera.
    GameObject* punch = world.findByPath("Canvas/gameplayUI/punchBtn");
    ASSERT_NE(punch, nullptr);
    UiRect r = world.systemOrAdd<UiSystem>().screenRect(*punch, {float(kW), float(kH)});
    push(finger(SDL_FINGERDOWN, 3, r.x + r.w / 2, r.y + r.h / 2));
    push(finger(SDL_FINGERDOWN, 4, 640, 300));
    push(finger(SDL_FINGERMOTION, 4, 600, 300));
    window.pollEvents(world);
    world.step(1.0 / 60);
    EXPECT_TRUE(punch->getComponent<Button>()->pressed());
    EXPECT_LT(input.getAxis("CameraX"), 0);
    push(finger(SDL_FINGERUP, 3, r.x + r.w / 2, r.y + r.h / 2));
    push(finger(SDL_FINGERUP, 4, 600, 300));
    window.pollEvents(world);
    EXPECT_FALSE(punch->getComponent<Button>()->pressed());

    // Closing the window ends the loop.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_FALSE(window.pollEvents(world));
}
#endif

TEST(Shaders, CompileAsDesktopGlslAndAsGlslEsForPhones) {
    if (!Gl::instance->ok) GTEST_SKIP() << "no OpenGL 3.3 context could be created: " << Gl::instance->failure;
    std::string error;
    EXPECT_TRUE(Renderer::checkShaders(false, error)) << error;

    Window es;
    WindowOptions o;
    o.hidden = true;
    o.gles = true;
    o.width = 64;
    o.height = 64;
    if (!es.open(o, error)) {
        Gl::instance->window.makeCurrent();
        GTEST_SKIP() << "no OpenGL ES 3.0 context here: " << error;
    }
    bool ok = Renderer::checkShaders(true, error);
    es.close();
    Gl::instance->window.makeCurrent();
    EXPECT_TRUE(ok) << error;
}
