// The shipped level scene's HUD as a player meets it: the minimap with the
// hero and the opponents still standing, the opponents' bars turned to the
// camera, and end panels that say what happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Options.h"
#include "engine/look/Camera.h"
#include "engine/platform/MinimapView.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/combat/HealthController.h"
#include "game/hud/Hudscript.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

// Plays the level scene headless at 1/60 s a frame and checks the HUD from what the UI system
// would draw and from the transforms and texts of the scene's objects. Each test first calls
// open() with a mode and level, which builds the game and runs two frames; the other helpers need
// that game. Tests then change the scene directly, by dealing damage, turning figures or switching
// the controls on, and step frames before they look at the result.
class ShippedLevel : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("cb-hud-" + std::to_string(::getpid()));
    std::unique_ptr<app::Game> game;

    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The game goes first, since its data directory lies inside the one removed next.
        game.reset();
        fs::remove_all(dir);
    }
    void open(int mode, int level = 1) {
        app::Options o;
        std::string error;
        // An ASSERT that fails here returns from open() only; the calling test carries on,
        // possibly with no game.
        ASSERT_TRUE(app::parseOptions({"--headless", "--scene", "GamePlay", "--content", CITYBRAWL_SOURCE_DIR "/content",
                                       "--data-dir", (dir / "data").string(), "--pref-int",
                                       "Mode=" + std::to_string(mode), "--session",
                                       "selectedLevel=" + std::to_string(level), "--seed", "5"},
                                      o, error))
            << error;
        game = std::make_unique<app::Game>(o);
        ASSERT_EQ(game->setUp(""), 0);
        frames(2);
    }
    World& world() { return game->world(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(1.0 / 60);
    }
    Hudscript& hud() { return *world().findObjectOfType<Hudscript>(); }
    // Selects by health rather than by presence, because a dead opponent's object can still be in
    // the scene. Every object tagged Enemy must have a HealthController, as the pointer is not
    // checked.
    std::vector<GameObject*> standing() {
        std::vector<GameObject*> out;
        for (GameObject* o : world().findAllWithTag("Enemy"))
            if (!o->getComponent<HealthController>()->dead()) out.push_back(o);
        return out;
    }

    // The minimap's dots as drawn at 1280×720: what it draws over its own background.
    std::vector<UiDrawItem> minimapDots() {
        MinimapView* view = world().findObjectOfType<MinimapView>();
        if (!view) return {};
        std::vector<UiDrawItem> dots;
        // Keeps the draw order, which the minimap test relies on to find the hero's dot at the
        // back. The result is empty when there is no view as well as when nothing of it is drawn.
        for (const UiDrawItem& item : world().systemOrAdd<UiSystem>().drawList(1280, 720))
            if (item.object == view->gameObject().handle()) dots.push_back(item);
        if (!dots.empty()) dots.erase(dots.begin());  // the background
        return dots;
    }
};

TEST_F(ShippedLevel, TheMinimapShowsTheHeroAndTheOpponentsStillStanding) {
    open(2, 6);
    // The minimap is shown together with the controls, so they are switched on by hand instead of
    // playing the level up to that point.
    hud().DisplayGameplayUI(true);
    frames(1);
    std::vector<GameObject*> left = standing();
    ASSERT_GE(left.size(), 3u);
    auto dots = minimapDots();
    ASSERT_EQ(dots.size(), left.size() + 1) << "the hero and every opponent";
    // The hero sits in the middle, drawn last, on top of the rest.
    UiRect map = world().systemOrAdd<UiSystem>().screenRect(world().findObjectOfType<MinimapView>()->gameObject());
    Vec2 middle = dots.back().rect.center();
    EXPECT_NEAR(middle.x, map.center().x, 1.0f);
    EXPECT_NEAR(middle.y, map.center().y, 1.0f);
    for (const UiDrawItem& dot : dots) {
        EXPECT_GE(dot.rect.x, map.x);
        EXPECT_LE(dot.rect.x + dot.rect.w, map.x + map.w + 0.01f) << "far opponents wait on the rim";
    }
    // A dead opponent's marker goes at its death, not when its body is cleared away.
    for (std::size_t killed = 1; killed < left.size(); ++killed) {
        left[killed - 1]->getComponent<HealthController>()->HealthDeduct(1000);
        frames(1);
        EXPECT_EQ(minimapDots().size(), left.size() + 1 - killed);
    }
    hud().DisplayGameplayUI(false);
    frames(1);
    EXPECT_TRUE(minimapDots().empty()) << "it goes with the controls";
}

// A box mesh's faces nearest to and farthest from the camera, as distances along its view.
struct Depths {
    float nearest, farthest;
};
// Projects the box onto the view direction: each axis adds its scale times how far it points along
// the view, and half the sum is the half depth. This holds for a unit cube centred on its origin.
// A box scaled (1, 0.1, 0.2) with its z axis along the view, centred 5 away, spans 4.9 to 5.1;
// turned 90 degrees about y it spans 4.5 to 5.5.
Depths depthsOf(const GameObject& box, const Transform& eye) {
    Vec3 f = eye.forward();
    Vec3 s = box.transform().lossyScale();
    Quat q = box.transform().rotation();
    float half = 0.5f * (std::fabs(dot(q * Vec3{1, 0, 0}, f)) * s.x + std::fabs(dot(q * Vec3{0, 1, 0}, f)) * s.y +
                         std::fabs(dot(q * Vec3{0, 0, 1}, f)) * s.z);
    float centre = dot(box.transform().position() - eye.position(), f);
    return {centre - half, centre + half};
}

TEST_F(ShippedLevel, OpponentsBarsFaceTheCameraAndShowTheirFillWhicheverWayTheyTurn) {
    open(2);
    const Transform& eye = Camera::main(world())->transform();
    std::vector<GameObject*> figures = world().findAllWithTag("Enemy");
    ASSERT_FALSE(figures.empty());
    const float turns[] = {0, 90, 180, 270, 33};
    for (float yaw : turns) {
        SCOPED_TRACE(yaw);
        // Facing the camera, away from it, side-on.
        Vec3 camYaw = eye.eulerAngles();
        // The turn is added to the camera's own yaw, so 0 means the same heading as the camera
        // wherever it looks. The frame after it lets the bars follow before they are measured.
        for (GameObject* o : figures) o->transform().setEulerAngles({0, camYaw.y + yaw, 0});
        frames(1);
        for (GameObject* o : figures) {
            SCOPED_TRACE(o->name());
            GameObject* root = o->findChild("HealthBarRoot");
            ASSERT_NE(root, nullptr);
            // Both vectors have length one, so 0.999 allows an angle of about 2.5 degrees.
            EXPECT_GT(dot(root->transform().forward(), eye.forward()), 0.999f) << "square to the view";
            Depths back = depthsOf(*root->findChild("Back"), eye);
            Depths fill = depthsOf(*root->findChild("Bar")->findChild("Fill"), eye);
            // Sticking out on both sides keeps the fill from being hidden inside the background
            // box, whichever face is towards the camera.
            EXPECT_LT(fill.nearest, back.nearest) << "the fill stands out in front of its background";
            EXPECT_GT(fill.farthest, back.farthest) << "and behind it";
        }
    }
}

// The texts on a panel that are neither its title nor a button's label.
std::vector<std::string> panelLines(GameObject& panel) {
    std::vector<std::string> out;
    // A local struct, since the walk has to call itself for the children.
    struct Walk {
        std::vector<std::string>& out;
        void visit(GameObject& o) {
            // Returns before the children are visited, which leaves out the label under the button
            // too.
            if (o.getComponent<Button>()) return;
            if (Text* t = o.getComponent<Text>(); t && o.name() != "Title") out.push_back(t->text);
            for (GameObject* ch : o.children()) visit(*ch);
        }
    } walk{out};
    walk.visit(panel);
    return out;
}

TEST_F(ShippedLevel, TheFailedAndTimeUpPanelsSayWhatHappened) {
    open(2);
    // Both panels are read straight after loading, without losing the level, so this covers the
    // texts the scene starts with.
    std::vector<std::string> failed = panelLines(*world().findByPath("Canvas/levelFailedScreen"));
    std::vector<std::string> timeUp = panelLines(*world().findByPath("Canvas/timesUpScreen"));
    ASSERT_EQ(failed.size(), 1u);
    ASSERT_EQ(timeUp.size(), 1u);
    EXPECT_FALSE(failed[0].empty());
    EXPECT_FALSE(timeUp[0].empty());
    EXPECT_NE(failed[0], timeUp[0]);
}

TEST_F(ShippedLevel, TheCompletePanelShowsTheCoinsTheLevelEarnedAndLeavesTheHeroInView) {
    open(2);
    // standing() returns its own list, so the kills do not disturb the loop. With nobody left the
    // level is won, and the four seconds of frames that follow give the panel time to open.
    for (GameObject* o : standing()) o->getComponent<HealthController>()->HealthDeduct(1000);
    frames(60 * 4);
    GameObject& panel = *world().findByPath("Canvas/levelCompleteScreen");
    ASSERT_TRUE(panel.activeInHierarchy());
    std::vector<std::string> lines = panelLines(panel);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Coins earned: " + std::to_string(hud().reward));
    EXPECT_GT(hud().reward, 0);
    // The victory camera closes in on the middle of the screen: the panel's box keeps clear of it.
    UiRect box = world().systemOrAdd<UiSystem>().screenRect(*panel.findChild("Box"));
    // The point is the middle of a 1280×720 screen only, so the check depends on the UI being laid
    // out at that size.
    EXPECT_FALSE(box.contains({640, 360})) << "the hero is drawn in the middle of the screen";
}

}  // namespace
