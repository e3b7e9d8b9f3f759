// The level's controls as a player meets them in the shipped scene: every
// on-screen control answers its key and its gamepad button, each control's
// centre reaches that control at a phone's and a desktop's screen size, the
// special attack's cool-down cover keeps the button from firing, and the
// city's border stops the hero.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/Options.h"
#include "engine/input/InputSystem.h"
#include "engine/look/Camera.h"
#include "engine/ui/TouchButton.h"
#include "engine/ui/UiSystem.h"
#include "game/combat/CarLift.h"
#include "game/combat/ThirdPersonCharacter.h"
#include "game/state/Constants.h"

using namespace cb;
namespace fs = std::filesystem;

namespace {

// Mission level 1 in the shipped content, played up to the end of its
// briefing, when the controls come on.
class Level : public ::testing::Test {
public:
    fs::path dir;
    std::unique_ptr<app::Game> game;
    std::vector<std::string> events;

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("cb-controls-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        app::Options o;
        std::string error;
        ASSERT_TRUE(app::parseOptions({"--headless", "--scene", "GamePlay", "--content",
                                       CITYBRAWL_SOURCE_DIR "/content", "--data-dir", (dir / "data").string(),
                                       "--pref-int", "Mode=2", "--session", "selectedLevel=1", "--seed", "5"},
                                      o, error))
            << error;
        game = std::make_unique<app::Game>(o);
        ASSERT_EQ(game->setUp(""), 0);
        world().events().setSink([this](const std::string& line) { events.push_back(line); });
        ASSERT_TRUE(runUntil(30, [&] { return object("Canvas/gameplayUI").activeInHierarchy(); }))
            << "the briefing never ended";
        // The level's fighters come straight for the hero once the briefing
        // ends; these tests are about the controls, so they are sent away.
        for (GameObject* enemy : world().findAllWithTag("Enemy")) enemy->setActive(false);
        frames(2);
    }
    void TearDown() override {
        game.reset();
        fs::remove_all(dir);
    }

    World& world() { return game->world(); }
    InputSystem& input() { return world().systemOrAdd<InputSystem>(); }
    UiSystem& ui() { return world().systemOrAdd<UiSystem>(); }
    GameObject& object(const std::string& path) {
        GameObject* o = world().findByPath(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    GameObject& hero() { return *world().findWithTag("Player"); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) game->frame(1.0 / 60);
    }
    void run(double seconds) { frames(static_cast<int>(seconds * 60 + 0.5)); }
    bool runUntil(double seconds, const std::function<bool()>& done) {
        for (int i = 0, n = static_cast<int>(seconds * 60); i < n; ++i) {
            game->frame(1.0 / 60);
            if (done()) return true;
        }
        return false;
    }
    int count(const std::string& text) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    int triggers(const std::string& name) const { return count("\"param\":\"" + name + "\",\"value\":true"); }
    // A finger: down and up again on the point, a frame apart.
    void tap(Vec2 at) {
        ui().pointerDown(at, 7);
        frames(1);
        ui().pointerUp(at, 7);
        frames(1);
    }
    Vec2 centre(const std::string& path) { return ui().screenRect(object(path)).center(); }
};

// How one control is worked from each device: the keyboard key and the
// gamepad button (SDL's names), and what the level shows once it acted.
struct Control {
    const char* name;
    const char* key;
    const char* pad;
    std::function<void(Level&)> before;  // puts the level where the control is offered
    std::function<bool()> acted;
};

}  // namespace

TEST_F(Level, EveryOnScreenControlAnswersItsKeyAndItsGamepadButton) {
    for (const char* device : {"keyboard", "gamepad"}) {
        SCOPED_TRACE(device);
        if (std::string(device) == "gamepad") {
            TearDown();  // a fresh level: a full jump meter, no car in the hands
            SetUp();
        }
        CarLift* reach = world().findObjectOfType<CarLift>();
        GameObject* parked = world().findWithTag("LiftCar");
        auto* tpc = hero().getComponent<ThirdPersonCharacter>();
        ASSERT_TRUE(reach && parked && tpc);
        const std::vector<Control> controls = {
            {"JUMP", "space", "a", nullptr, [&] { return tpc->jumpPressed; }},
            {"PUNCH", "j", "x", nullptr, [&] { return triggers("punch") > 0; }},
            {"KICK", "k", "b", nullptr, [&] { return triggers("kickR") + triggers("kickL") > 0; }},
            {"SPECIAL", "l", "y", nullptr, [&] { return triggers("SpecialAttack") > 0; }},
            {"ROLL", "left shift", "leftshoulder", nullptr, [&] { return triggers("Roll") > 0; }},
            {"LIFT", "e", "rightshoulder",
             [&](Level& l) {
                 // A parked car in reach, as the hero's reach reports one.
                 reach->carToBeLifted = parked->ref();
                 l.object("Canvas/gameplayUI/LiftBtn").setActive(true);
             },
             [&] { return count("\"param\":\"isLifting\",\"value\":true") > 0; }},
            {"THROW", "e", "rightshoulder", [&](Level& l) { l.run(1.2); }, [&] { return triggers("Throw") > 0; }},
            {"PAUSE", "escape", "start", nullptr, [&] { return object("Canvas/pauseScreen").activeSelf(); }},
        };
        const bool keyboard = std::string(device) == "keyboard";
        for (const Control& c : controls) {
            SCOPED_TRACE(c.name);
            if (c.before) c.before(*this);
            events.clear();
            if (keyboard) input().keyEvent(c.key, true);
            else input().gamepadButton(c.pad, true);
            frames(2);
            if (keyboard) input().keyEvent(c.key, false);
            else input().gamepadButton(c.pad, false);
            EXPECT_TRUE(runUntil(3, c.acted));
            run(1.5);  // a strike, the roll or the jump plays out
        }
    }
}

TEST_F(Level, TheCentreOfEveryControlReachesThatControlOnPhoneAndDesktopScreens) {
    struct Case {
        const char* path;
        const char* touchButton;  // the input button a touch kit control holds, if it is one
    };
    const Case cases[] = {
        {"Canvas/TouchControls/Joystick", nullptr}, {"Canvas/gameplayUI/jumpbtn", "Jump"},
        {"Canvas/gameplayUI/punchBtn", nullptr},    {"Canvas/gameplayUI/kickBtn", nullptr},
        {"Canvas/gameplayUI/attackbtn", nullptr},   {"Canvas/gameplayUI/rollBtn", nullptr},
        {"Canvas/gameplayUI/LiftBtn", nullptr},     {"Canvas/gameplayUI/ThrowBtn", nullptr},
        {"Canvas/gameplayUI/PauseBtn", nullptr},
    };
    for (Vec2 screen : {Vec2{1280, 720}, Vec2{2400, 1080}}) {
        SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
        ui().setScreenSize(screen);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            GameObject& control = object(c.path);
            const bool wasShown = control.activeSelf();
            control.setActive(true);  // the lift and throw buttons take turns in one place
            GameObject* target = ui().touchTarget(ui().screenRect(control).center());
            EXPECT_EQ(target, &control) << "reached " << (target ? target->path() : "nothing");
            if (c.touchButton) {
                TouchButton* kit = target ? target->getComponent<TouchButton>() : nullptr;
                ASSERT_NE(kit, nullptr) << "a finger there must hold the kit's button";
                EXPECT_EQ(kit->button, c.touchButton);
            }
            control.setActive(wasShown);
        }
    }
}

TEST_F(Level, AFingerOnJumpJumps) {
    auto& tpc = *hero().getComponent<ThirdPersonCharacter>();
    ui().pointerDown(centre("Canvas/gameplayUI/jumpbtn"), 3);
    EXPECT_TRUE(runUntil(0.5, [&] { return tpc.jumpPressed; }));
    ui().pointerUp(centre("Canvas/gameplayUI/jumpbtn"), 3);
}

TEST_F(Level, WhileTheCoolDownCoverIsUpTheSpecialAttackTakesNoPress) {
    const std::string button = "Canvas/gameplayUI/attackbtn";
    tap(centre(button));
    EXPECT_EQ(triggers("SpecialAttack"), 1);
    GameObject& cover = object("Canvas/gameplayUI/attckfill");
    ASSERT_TRUE(cover.activeSelf());
    // Twenty tries, by finger and by key, while the cover runs down.
    for (int i = 0; i < 10; ++i) {
        tap(centre(button));
        input().keyEvent("l", true);
        frames(1);
        input().keyEvent("l", false);
        run(1);
    }
    EXPECT_TRUE(cover.activeSelf());
    EXPECT_EQ(triggers("SpecialAttack"), 1);
    ASSERT_TRUE(runUntil(10, [&] { return !cover.activeSelf(); })) << "the cool-down never ended";
    tap(centre(button));
    EXPECT_EQ(triggers("SpecialAttack"), 2) << "ready again after the cool-down";
}

TEST_F(Level, TheCityIsClosedByWallsAtItsBorder) {
    struct Case {
        Vec3 at;
        Vec3 outwards;
    };
    // On the outer roads, a few metres from the edge, walking straight out.
    const Case cases[] = {
        {{96, 0.1f, 80}, {1, 0, 0}}, {{-96, 0.1f, -80}, {-1, 0, 0}},
        {{80, 0.1f, 96}, {0, 0, 1}}, {{-80, 0.1f, -96}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.outwards.x) + "," + std::to_string(c.outwards.z));
        hero().transform().setPosition(c.at);
        for (int i = 0; i < 4 * 60; ++i) {
            Camera* cam = Camera::main(world());
            ASSERT_NE(cam, nullptr);
            Vec3 f = cam->transform().forward(), r = cam->transform().right();
            f.y = r.y = 0;
            input().setScriptAxis("Vertical", dot(c.outwards, f.normalized()));
            input().setScriptAxis("Horizontal", dot(c.outwards, r.normalized()));
            frames(1);
        }
        const Vec3 p = hero().transform().position();
        EXPECT_LT(std::max(std::fabs(p.x), std::fabs(p.z)), 100.0f) << "still inside the city";
        EXPECT_GT(p.y, -0.5f) << "on the ground, not falling";
        input().setScriptAxis("Vertical", 0);
        input().setScriptAxis("Horizontal", 0);
    }
}

TEST_F(Level, TheCoverShownWithTheControlsAfterAThrowHidesWhenNoCoolDownRuns) {
    GameObject& cover = object("Canvas/gameplayUI/attckfill");
    ASSERT_FALSE(cover.activeSelf());
    cover.setActive(true);  // as the throw press brings back every combat control
    frames(1);
    EXPECT_FALSE(cover.activeSelf());
    tap(centre("Canvas/gameplayUI/attackbtn"));
    EXPECT_EQ(triggers("SpecialAttack"), 1) << "the attack is ready";
}
