// The HUD's side of lifting and throwing a car: the lift and throw buttons,
// the hold, the release and the burnt wreck.
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/look/MeshRenderer.h"
#include "game/combat/CarLift.h"
#include "game/combat/KillEverything.h"
#include "game/level/LevelTestScene.h"

using cb::LogLevel;
using leveltest::LevelScene;

namespace {

const cb::Color kBlack{0, 0, 0, 1};
const cb::Color kRed{0.8f, 0.1f, 0.1f, 1};

// begin() builds the hands, the hold point and one car in code, and the tests then drive the HUD's
// button handlers directly. Times are measured from the press, because the lift and the throw both
// finish some time after their handler returns.
class CarLifting : public LevelScene {
protected:
    cb::GameObject* car = nullptr;
    cb::GameObject* hold = nullptr;
    cb::GameObject* hands = nullptr;

    // A liftable car in the hero's reach: its root box is what the lift
    // detector sees, child 0 is the body, child 1 the shell, and the
    // explosion volume hangs below.
    void begin(const std::string& carName = "Pickup") {
        start(2);
        hands = &world().createObject("Hands");
        hands->transform().setPosition({1, 2, 3});
        hold = &world().createObject("Hold", hands);
        // With the hands unrotated at (1, 2, 3), the hold point lies at (1, 3, 3.5). The offset
        // and the quarter turn let the test tell a car placed at the hold point from one merely
        // parented to the hands.
        hold->transform().setLocalPosition({0, 1, 0.5f});
        hold->transform().setLocalEulerAngles({0, 90, 0});
        // Off from the start, so that the release switching it on can be seen.
        hold->addComponent<cb::BoxCollider>().setEnabled(false);
        cb::GameObject& lifter = world().createObject("CarLift");
        CarLift& lift = lifter.addComponent<CarLift>();
        lift.carTransform = hold->ref();
        lift.liftCarParent = hands->ref();

        car = &world().createObject(carName);
        car->setTag("LiftCar");
        car->transform().setPosition({10, 0, 10});
        car->addComponent<cb::BoxCollider>();
        car->addComponent<cb::Rigidbody>();
        // The tests reach the body and the shell by index, so these children must be created in
        // this order.
        cb::GameObject& body = world().createObject("Body", car);
        body.addComponent<cb::MeshRenderer>().materials = {kRed, kRed};
        cb::GameObject& shell = world().createObject("Shell", car);
        shell.addComponent<cb::BoxCollider>();
        shell.addComponent<cb::MeshRenderer>().materials = {kRed, kRed};
        cb::GameObject& killer = world().createObject("Killer", car);
        killer.addComponent<cb::BoxCollider>().setTrigger(true);
        killer.addComponent<KillEverything>();
        // The car in reach is set by hand, so no test depends on the detector finding it through
        // physics.
        lift.carToBeLifted = car->ref();
        frame();
    }
    // Reads the button's own switch and ignores its parents: the briefing still keeps gameplayUI
    // off while these tests run.
    bool shown(const char* button) { return object(std::string("Canvas/gameplayUI/") + button).activeSelf(); }
    bool combatControlsShown() {
        return shown("kickBtn") && shown("punchBtn") && shown("attackbtn") && shown("jumpbtn") &&
               shown("attackbtn/attckfill");
    }
    // Checked apart from combatControlsShown(), not as its negation, so that a mix of shown and
    // hidden controls fails both.
    bool combatControlsHidden() {
        return !shown("kickBtn") && !shown("punchBtn") && !shown("attackbtn") && !shown("jumpbtn") &&
               !shown("attackbtn/attckfill");
    }
    bool boxOn(cb::GameObject& o) { return o.getComponent<cb::BoxCollider>()->enabled(); }
    bool kinematic() { return car->getComponent<cb::Rigidbody>()->isKinematic; }
    // Counts the recorded writes of the flag, not its present value, so a repeated write shows up
    // too.
    int liftingFlagSets(bool value) {
        return countEvents({"\"param\":\"isLifting\"", value ? "\"value\":true" : "\"value\":false"});
    }
};

TEST_F(CarLifting, TheLiftTakesTheCarInReachIntoTheHandsOneSecondLater) {
    begin();
    // The cover and the lift button are switched on first; otherwise finding them hidden after the
    // press would prove nothing.
    object("Canvas/gameplayUI/attackbtn/attckfill").setActive(true);
    object("Canvas/gameplayUI/LiftBtn").setActive(true);
    double pressed = now();
    hud().OnLiftingPressed();
    EXPECT_EQ(liftingFlagSets(true), 1);
    EXPECT_FALSE(shown("LiftBtn"));
    EXPECT_TRUE(Hudscript::carIsLifted);
    // The root box goes off at the press, but the shell's box stays on until the car is in the
    // hands.
    EXPECT_FALSE(boxOn(*car));
    EXPECT_TRUE(combatControlsHidden());

    // A second press while lifting changes nothing.
    hud().OnLiftingPressed();
    EXPECT_EQ(liftingFlagSets(true), 1);

    runUntil(pressed + 0.98);
    EXPECT_FALSE(shown("ThrowBtn"));
    EXPECT_EQ(car->parent(), nullptr);
    EXPECT_TRUE(boxOn(*car->child(1)));
    runUntil(pressed + 1);
    EXPECT_TRUE(shown("ThrowBtn")) << "exactly 1 s after the press";
    EXPECT_FALSE(boxOn(*car->child(1)));
    EXPECT_TRUE(kinematic());
    EXPECT_EQ(car->parent(), hands);
    cb::Vec3 d = car->transform().position() - hold->transform().position();
    EXPECT_LT(d.length(), 1e-5f);
    cb::Quat q = hold->transform().rotation(), r = car->transform().rotation();
    // A quaternion and its negative describe the same rotation, so the absolute value of their dot
    // product is compared with 1.
    EXPECT_NEAR(std::abs(q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w), 1.0f, 1e-5f);
}

TEST_F(CarLifting, TheThrowGivesTheControlsBackAtOnceAndReleasesTheCarLater) {
    begin();
    hud().OnLiftingPressed();
    // Past the one second the lift takes, so the car is in the hands before the throw.
    runFor(1.2);
    double pressed = now();
    hud().OnThrowPressed();
    EXPECT_EQ(triggers("Throw"), 1);
    EXPECT_EQ(liftingFlagSets(false), 1);
    EXPECT_FALSE(shown("ThrowBtn"));
    EXPECT_TRUE(combatControlsShown()) << "at the press, not at the release";
    // The flag outlasts the controls' return: it clears at the release, 0.3 s after the press.
    EXPECT_TRUE(Hudscript::carIsLifted);

    runUntil(pressed + 0.28);
    EXPECT_EQ(car->parent(), hands);
    runUntil(pressed + 0.3);
    EXPECT_TRUE(boxOn(*car->child(1)));
    EXPECT_FALSE(kinematic());
    EXPECT_EQ(car->parent(), nullptr);
    EXPECT_TRUE(boxOn(*hold));
    EXPECT_FALSE(Hudscript::carIsLifted);
    // This game has no ThrowingCarModule yet: the car is released all the same.
    EXPECT_TRUE(loggedContaining(LogLevel::Warning, "has no ThrowingCarModule"));

    car->findChild("Killer")->getComponent<cb::BoxCollider>()->setEnabled(true);  // as the module would arm it
    runUntil(pressed + 0.6);
    // The hold point's box is on only for a short time after the release.
    EXPECT_FALSE(boxOn(*hold));
    runUntil(pressed + 2.08);
    EXPECT_TRUE(boxOn(*car->findChild("Killer")));
    EXPECT_EQ(car->child(0)->getComponent<cb::MeshRenderer>()->materials, (std::vector<cb::Color>{kRed, kRed}));
    // The burn comes 2.1 s after the press, which is 1.8 s after the release. It disarms the
    // killer volume and blackens every material of the body, while the shell keeps its colours.
    runUntil(pressed + 2.1);
    EXPECT_FALSE(boxOn(*car->findChild("Killer")));
    EXPECT_EQ(car->child(0)->getComponent<cb::MeshRenderer>()->materials, (std::vector<cb::Color>{kBlack, kBlack}));
    EXPECT_EQ(car->child(1)->getComponent<cb::MeshRenderer>()->materials, (std::vector<cb::Color>{kRed, kRed}));
}

TEST_F(CarLifting, AMissileBlackensOnlyTheFirstMaterialOfItsShell) {
    // Only the name differs from the ordinary car, so the name alone decides which part is
    // blackened.
    begin("the_missile (2)");
    hud().OnLiftingPressed();
    runFor(1.2);
    hud().OnThrowPressed();
    runFor(2.2);
    EXPECT_EQ(car->child(0)->getComponent<cb::MeshRenderer>()->materials, (std::vector<cb::Color>{kRed, kRed}));
    EXPECT_EQ(car->child(1)->getComponent<cb::MeshRenderer>()->materials, (std::vector<cb::Color>{kBlack, kRed}));
}

TEST_F(CarLifting, ACarComingIntoReachDuringTheThrowIsNotTheOneThatBurns) {
    begin();
    hud().OnLiftingPressed();
    runFor(1.2);
    hud().OnThrowPressed();
    // Between the release at 0.3 s and the burn at 2.1 s.
    runFor(0.4);
    // Released: the detector may offer another car before the first one burns.
    cb::GameObject& other = world().createObject("Other");
    world().createObject("Body", &other).addComponent<cb::MeshRenderer>().materials = {kRed};
    world().findObjectOfType<CarLift>()->carToBeLifted = other.ref();
    // Now 2.4 s after the press. The burn must use the car remembered from the throw, not whatever
    // carToBeLifted points to by then.
    runFor(2);
    EXPECT_EQ(car->child(0)->getComponent<cb::MeshRenderer>()->materials, (std::vector<cb::Color>{kBlack, kBlack}));
    EXPECT_EQ(other.child(0)->getComponent<cb::MeshRenderer>()->materials, (std::vector<cb::Color>{kRed}));
}

}  // namespace
