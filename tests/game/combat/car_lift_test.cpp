// The hero's reach for cars and a whole lift and throw in the level scene:
// which car is in reach, the lift button, what lifting and holding ignore,
// the timeline of a throw, its flight and the burnt wreck.
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "game/combat/CarLift.h"
#include "game/combat/HealthController.h"
#include "game/combat/LiftCar.h"
#include "game/combat/FightFixture.h"
#include "game/level/LevelTestScene.h"

using lift::kBlack;
using lift::kGlass;
using lift::kRed;
using lift::LiftCar;

namespace {

const cb::Vec3 kReach{60, 3, 60};
const cb::Vec3 kAway{90, 3, 90};

class CarReach : public leveltest::LevelScene {
protected:
    CarLift* lift = nullptr;
    cb::GameObject* reach = nullptr;
    cb::GameObject* hold = nullptr;

    void begin() {
        start(2);
        reach = &world().createObject("CarReach");
        reach->transform().setPosition(kReach);
        auto& volume = reach->addComponent<cb::BoxCollider>();
        volume.setTrigger(true);
        volume.setCenter({0, 1, 0});
        volume.setSize({6, 3, 6});
        hold = &world().createObject("HoldPoint", reach);
        hold->transform().setLocalPosition({0, 3, 0});
        hold->addComponent<cb::BoxCollider>().setEnabled(false);
        lift = &reach->addComponent<CarLift>();
        lift->carTransform = hold->ref();
        lift->liftCarParent = reach->ref();
        runFor(1);  // the hero has landed: his landing hides the lift button once
    }
    LiftCar car(const std::string& name, cb::Vec3 at = kReach) { return lift::makeLiftCar(world(), name, at); }
    // One frame holding exactly one physics step.
    void step() { world().step(0.02); }
    bool liftShown() { return object("Canvas/gameplayUI/LiftBtn").activeSelf(); }
    bool throwShown() { return object("Canvas/gameplayUI/ThrowBtn").activeSelf(); }
    bool punchShown() { return object("Canvas/gameplayUI/punchBtn").activeSelf(); }
    bool inReach(const LiftCar& c) { return lift->carToBeLifted.get() == c.root; }
    void moveAway(const LiftCar& c, cb::Vec3 to = kAway) { c.root->transform().setPosition(to); }
};

TEST_F(CarReach, ACarInReachShowsTheButtonAndGoingOutOfReachHidesIt) {
    begin();
    cb::GameObject& crate = world().createObject("Crate");  // not a liftable car
    crate.transform().setPosition(kReach);
    crate.addComponent<cb::BoxCollider>();
    crate.addComponent<cb::Rigidbody>().useGravity = false;
    step();
    step();
    EXPECT_FALSE(lift->carToBeLifted);
    EXPECT_FALSE(liftShown());

    LiftCar a = car("CarA");
    step();
    step();
    EXPECT_TRUE(inReach(a));
    EXPECT_TRUE(liftShown());
    // Hidden by someone else, it is back at the next step.
    object("Canvas/gameplayUI/LiftBtn").setActive(false);
    step();
    EXPECT_TRUE(liftShown());

    moveAway(a);
    step();
    EXPECT_FALSE(lift->carToBeLifted);
    EXPECT_FALSE(liftShown());
    step();
    EXPECT_FALSE(liftShown());
}

TEST_F(CarReach, WithTwoCarsInReachTheLastReportedIsTakenAndTheButtonComesBackForTheOther) {
    begin();
    LiftCar a = car("CarA");
    LiftCar b = car("CarB", kReach + cb::Vec3{0, 0, 0.5f});
    step();
    step();
    EXPECT_TRUE(inReach(b)) << "reported after the car that was made first";
    EXPECT_TRUE(liftShown());

    moveAway(b);
    step();
    // The car leaving hides the button although the other is still there ...
    EXPECT_FALSE(liftShown());
    EXPECT_FALSE(lift->carToBeLifted);
    step();
    // ... and the other's next report brings it back.
    EXPECT_TRUE(liftShown());
    EXPECT_TRUE(inReach(a));
}

TEST_F(CarReach, LiftingAndHoldingIgnoreCarsComingAndGoing) {
    begin();
    LiftCar a = car("CarA");
    LiftCar b = car("CarB", kReach + cb::Vec3{0, 0, 0.5f});
    step();
    step();
    ASSERT_TRUE(inReach(b));
    hud().OnLiftingPressed();
    for (double until : {0.5, 1.5}) {  // lifting, then holding
        SCOPED_TRACE(until);
        runUntil(now() + until);
        object("Canvas/gameplayUI/LiftBtn").setActive(true);  // as if shown by mistake
        moveAway(a, kAway + cb::Vec3{static_cast<float>(until) * 10, 0, 0});
        step();
        step();
        EXPECT_TRUE(liftShown()) << "nothing is hidden";
        EXPECT_TRUE(inReach(b));
        object("Canvas/gameplayUI/LiftBtn").setActive(false);
        moveAway(a, kReach);  // and back into reach
        step();
        step();
        EXPECT_FALSE(liftShown()) << "nothing is shown";
        EXPECT_TRUE(inReach(b));
    }
    EXPECT_TRUE(throwShown());
    EXPECT_EQ(b.root->parent(), reach);
    EXPECT_EQ(a.root->parent(), nullptr);
}

TEST_F(CarReach, AThrowFromPressToWreck) {
    begin();
    LiftCar c = car("Pickup");
    step();
    step();
    ASSERT_TRUE(inReach(c));

    const double lifted = now();
    hud().OnLiftingPressed();
    EXPECT_FALSE(c.rootBox().enabled());
    EXPECT_FALSE(punchShown());
    // Pressing again while lifting does nothing, even for another car in reach.
    LiftCar other = car("Other", kReach + cb::Vec3{0, 0, 0.5f});
    hud().OnLiftingPressed();
    EXPECT_TRUE(other.rootBox().enabled());
    EXPECT_EQ(countEvents({"\"param\":\"isLifting\"", "\"value\":true"}), 1);

    while (now() < lifted + 1 - 1e-6) {
        EXPECT_FALSE(throwShown()) << "at " << now() - lifted;
        frame();
    }
    EXPECT_TRUE(throwShown()) << "exactly 1.0 s after the press";
    EXPECT_LT(cb::distance(hold->transform().position(), c.root->transform().position()), 1e-5f);

    runFor(0.5);
    const double thrown = now();
    hud().OnThrowPressed();
    EXPECT_TRUE(punchShown()) << "the controls are back at the press";
    EXPECT_FALSE(throwShown());
    while (now() < thrown + 0.3 - 1e-6) frame();
    EXPECT_TRUE(c.module->thisCarIsThrown);
    EXPECT_FALSE(c.killerBox().enabled()) << "armed by the car's own update, in the next frame";
    EXPECT_FALSE(Hudscript::carIsLifted);
    frame();
    // Released at rest (this reach throws with no speed): it is down already.
    EXPECT_TRUE(c.killerBox().enabled());
    EXPECT_TRUE(c.fire->activeSelf()) << "flames with the blast";
    EXPECT_EQ(sounds(c.explosion->path(), "play"), 1);
    const double armed = now();
    EXPECT_FALSE(other.module->thisCarIsThrown);

    while (now() < armed + c.module->blastSeconds - 1e-6) {
        EXPECT_TRUE(c.killerBox().enabled());
        frame();
    }
    EXPECT_FALSE(c.killerBox().enabled()) << "the blast is brief";
    while (now() < thrown + 2.1 - 1e-6) frame();
    EXPECT_FALSE(c.killerBox().enabled());
    EXPECT_EQ(c.colors(0), (std::vector<cb::Color>{kBlack, kBlack}));
    EXPECT_EQ(c.colors(1), (std::vector<cb::Color>{kRed, kGlass}));
    EXPECT_FALSE(c.rootBox().enabled()) << "a thrown car is never offered again";

    // Long after, an opponent walking into the wreck still takes 100.
    runFor(5);
    cb::GameObject& thug = world().createObject("Thug");
    thug.setTag("Enemy");
    thug.addComponent<cb::BoxCollider>().setSize({0.8f, 2, 0.8f});
    auto& health = thug.addComponent<HealthController>();
    health.power = 250;
    health.healthBar = world().createObject("Bar", &thug).ref();
    health.deathSound = c.explosion->componentRef<cb::AudioSource>();
    auto& ai = thug.addComponent<AnimalAI>();  // a dog: bleeds through its behaviour
    ai.setEnabled(false);
    ai.mouth = thug.ref();
    ai.bloodSplashEffect = fight::namedTemplate("BloodSplash");
    frame();
    thug.transform().setPosition(c.root->transform().position());
    runFor(0.2);
    EXPECT_FLOAT_EQ(health.power, 150);
}

TEST_F(CarReach, TheMissileBlackensOnlyTheFirstMaterialOfItsShell) {
    struct Case {
        const char* name;
        std::vector<cb::Color> body, shell;
    };
    const Case cases[] = {
        {"the_missile (2)", {kRed, kGlass}, {kBlack, kGlass}},
        {"Pickup", {kBlack, kBlack}, {kRed, kGlass}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        begin();
        LiftCar c = car(k.name);
        step();
        step();
        hud().OnLiftingPressed();
        runFor(1.2);
        hud().OnThrowPressed();
        runFor(2.2);
        EXPECT_EQ(c.colors(0), k.body);
        EXPECT_EQ(c.colors(1), k.shell);
    }
}

}  // namespace
