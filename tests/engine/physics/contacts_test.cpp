// Contact reports: entry once, stay every step, exit on parting or switching
// off, to both sides, in a fixed order.
#include <gtest/gtest.h>

#include <functional>

#include "PhysicsTestSupport.h"

using namespace cb;
using namespace cb::test;

namespace {

using Lines = std::vector<std::string>;

// A trigger volume and a static target overlapping it, both logging.
struct VolumeOnTarget {
    World w;
    GameObject* holder;
    GameObject* vol;
    GameObject* target;
    // vol covers x from -0.5 to 0.5 and target from 0 to 1, so they overlap from the start. vol
    // gets its shape first and is therefore reported first.
    VolumeOnTarget() {
        holder = &w.createObject("holder");
        vol = &box(w, "vol", {0, 0, 0}, {1, 1, 1}, true, holder);
        vol->addComponent<ContactLog>();
        target = &box(w, "target", {0.5f, 0, 0}, {1, 1, 1});
        target->addComponent<ContactLog>();
        // The log is static and shared by the tests, so lines left by an earlier one are dropped
        // here.
        ContactLog::take();
    }
};

}  // namespace

TEST(Contacts, EntryOnceThenStayEveryStepThenExitWhenParted) {
    VolumeOnTarget s;
    steps(s.w, 1);
    EXPECT_EQ(ContactLog::take(), (Lines{"vol+target", "target+vol"}));
    steps(s.w, 2);
    EXPECT_EQ(ContactLog::take(), (Lines{"vol=target", "target=vol", "vol=target", "target=vol"}));
    s.target->transform().setPosition({5, 0, 0});
    steps(s.w, 1);
    EXPECT_EQ(ContactLog::take(), (Lines{"vol-target", "target-vol"}));
    steps(s.w, 3);
    EXPECT_EQ(ContactLog::take(), Lines{});
}

TEST(Contacts, FramesWithoutAPhysicsStepReportNothing) {
    VolumeOnTarget s;
    s.w.step(0.01);  // half a fixed step
    EXPECT_EQ(ContactLog::take(), Lines{});
    // The two halves add up to one fixed step of 0.02 s, and the overlap that has been there all
    // along is reported only now.
    s.w.step(0.01);
    EXPECT_EQ(ContactLog::take(), (Lines{"vol+target", "target+vol"}));
    s.w.setTimeScale(0);
    // A whole second at time scale 0 advances the physics by nothing, although the two still
    // overlap.
    s.w.step(1.0);
    EXPECT_EQ(ContactLog::take(), Lines{}) << "paused: no steps, no stays";
}

TEST(Contacts, SwitchingAShapeOffReportsExitToBothSidesAndOnAgainReportsEntry) {
    struct Case {
        const char* name;
        std::function<void(VolumeOnTarget&)> off;
        std::function<void(VolumeOnTarget&)> on;  // null: gone for good
        // What the log holds after the switch and one more step together; it cannot tell which of
        // the two wrote a line. The next test separates them.
        Lines afterOffAndOneStep;
    };
    const Lines exits{"vol-target", "target-vol"};
    const Lines staysThenExits{"vol=target", "target=vol", "vol-target", "target-vol"};
    // The lambdas take auto&, which makes the type of s dependent inside them; hence the template
    // keyword before getComponent.
    std::vector<Case> cases{
        {"disable the collider", [](auto& s) { s.vol->template getComponent<BoxCollider>()->setEnabled(false); },
         [](auto& s) { s.vol->template getComponent<BoxCollider>()->setEnabled(true); }, exits},
        {"deactivate its object", [](auto& s) { s.vol->setActive(false); }, [](auto& s) { s.vol->setActive(true); },
         exits},
        {"deactivate a parent", [](auto& s) { s.holder->setActive(false); },
         [](auto& s) { s.holder->setActive(true); }, exits},
        {"disable the other side", [](auto& s) { s.target->template getComponent<BoxCollider>()->setEnabled(false); },
         [](auto& s) { s.target->template getComponent<BoxCollider>()->setEnabled(true); }, exits},
        // Destruction happens at the end of the frame, after that frame's step.
        {"destroy its object", [](auto& s) { s.w.destroy(*s.vol); }, nullptr, staysThenExits},
        {"destroy a parent", [](auto& s) { s.w.destroy(*s.holder); }, nullptr, staysThenExits},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeOnTarget s;
        steps(s.w, 2);
        ContactLog::take();
        c.off(s);
        steps(s.w, 1);
        EXPECT_EQ(ContactLog::take(), c.afterOffAndOneStep);
        steps(s.w, 2);
        EXPECT_EQ(ContactLog::take(), Lines{}) << "no stays once off";
        // After a destroy there is nothing to switch on again, and the pointers to what was
        // destroyed must not be used.
        if (!c.on) continue;
        c.on(s);
        EXPECT_EQ(ContactLog::take(), Lines{}) << "entry waits for the next step";
        steps(s.w, 1);
        EXPECT_EQ(ContactLog::take(), (Lines{"vol+target", "target+vol"}));
    }
}

TEST(Contacts, ExitOnSwitchOffComesAtOnceNotAtTheNextStep) {
    VolumeOnTarget s;
    steps(s.w, 1);
    ContactLog::take();
    s.vol->getComponent<BoxCollider>()->setEnabled(false);
    // No step lies between the switch and this read, so the exits come from within setEnabled
    // itself, to both sides.
    EXPECT_EQ(ContactLog::take(), (Lines{"vol-target", "target-vol"}));
}

TEST(Contacts, ReportsFollowTheOrderObjectsGotTheirShapes) {
    World w;
    box(w, "target", {0, 0, 0}, {1, 1, 1}).addComponent<ContactLog>();
    box(w, "b", {0.2f, 0, 0}, {1, 1, 1}, true).addComponent<ContactLog>();
    box(w, "a", {-0.2f, 0, 0}, {1, 1, 1}, true).addComponent<ContactLog>();
    ContactLog::take();
    // All three overlap, giving three pairs and six lines. The listeners and, for each of them,
    // the others follow the order of creation, which is target, b, a, and not their names or
    // places.
    steps(w, 1);
    // Triggers meet each other too.
    EXPECT_EQ(ContactLog::take(), (Lines{"target+b", "target+a", "b+target", "b+a", "a+target", "a+b"}));
}

TEST(Contacts, AShapeOfABodyReportsToItsOwnObjectAndToTheBodysObjectOnce) {
    // A car: the body on the root, two solid boxes on children; a blast volume
    // overlapping both boxes.
    World w;
    GameObject& car = w.createObject("car");
    car.addComponent<Rigidbody>().isKinematic = true;
    car.addComponent<ContactLog>();
    box(w, "door", {0.4f, 0, 0}, {0.5f, 1, 1}, false, &car).addComponent<ContactLog>();
    box(w, "hood", {-0.4f, 0, 0}, {0.5f, 1, 1}, false, &car).addComponent<ContactLog>();
    box(w, "blast", {0, 0, 0}, {2, 1, 1}, true).addComponent<ContactLog>();
    ContactLog::take();
    steps(w, 1);
    // The body's object hears of blast once although two of its shapes touch it. blast hears of
    // the shapes' own objects, so it gets door and hood but not car.
    EXPECT_EQ(ContactLog::take(), (Lines{"car+blast", "door+blast", "hood+blast", "blast+door", "blast+hood"}));
    car.findChild("door")->getComponent<BoxCollider>()->setEnabled(false);
    EXPECT_EQ(ContactLog::take(), (Lines{"door-blast", "blast-door"})) << "the car still touches through its hood";
    car.findChild("hood")->getComponent<BoxCollider>()->setEnabled(false);
    // The hood was the last shape touching, so now the car's own contact ends too, and its exit
    // comes first.
    EXPECT_EQ(ContactLog::take(), (Lines{"car-blast", "hood-blast", "blast-hood"}));
}

TEST(Contacts, SolidShapesReportWhenABodyIsInvolved) {
    World w;
    ground(w).addComponent<ContactLog>();
    // The crate starts 2 cm above the ground, so the entry falls within the ten steps and stays
    // fill the rest.
    GameObject& crate = box(w, "crate", {0, 0.52f, 0}, {1, 1, 1});
    crate.addComponent<Rigidbody>();
    crate.addComponent<ContactLog>();
    // Static and kinematic shapes resting on each other say nothing.
    GameObject& slab = box(w, "slab", {5, 0.5f, 0}, {1, 1, 1});
    slab.addComponent<ContactLog>();
    GameObject& lift = box(w, "lift", {-5, 0.5f, 0}, {1, 1, 1});
    lift.addComponent<Rigidbody>().isKinematic = true;
    lift.addComponent<ContactLog>();
    ContactLog::take();
    steps(w, 10);
    Lines log = ContactLog::take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "ground+crate");
    EXPECT_EQ(log[1], "crate+ground");
    // After the entry, just stays between these two may follow; a line from slab or lift, or an
    // exit from a bounce, fails here.
    for (std::size_t i = 2; i < log.size(); ++i) EXPECT_TRUE(log[i] == "ground=crate" || log[i] == "crate=ground") << log[i];
    EXPECT_EQ(std::count(log.begin(), log.end(), "crate=ground"), std::count(log.begin(), log.end(), "ground=crate"));
    crate.transform().setPosition({0, 5, 0});
    // With its speed cleared, one step of gravity moves the crate only about 4 mm, so it is still
    // well clear of the ground.
    crate.getComponent<Rigidbody>()->setVelocity({});
    steps(w, 1);
    EXPECT_EQ(ContactLog::take(), (Lines{"ground-crate", "crate-ground"}));
}

TEST(Contacts, AFiguresOwnLimbVolumesDoNotReportItsOwnShapes) {
    struct Case {
        const char* name;
        bool withBody;
    };
    for (Case c : {Case{"body on the root", true}, Case{"no body", false}}) {
        SCOPED_TRACE(c.name);
        World w;
        GameObject& hero = w.createObject("hero");
        if (c.withBody) hero.addComponent<Rigidbody>().isKinematic = true;
        hero.addComponent<CapsuleCollider>().setCenter({0, 1, 0});
        hero.addComponent<ContactLog>();
        GameObject& fist = box(w, "fist", {0.3f, 1, 0}, {0.3f, 0.3f, 0.3f}, true, &hero);
        fist.addComponent<ContactLog>();
        GameObject& foe = box(w, "foe", {0.6f, 1, 0}, {0.4f, 2, 0.4f});
        foe.addComponent<ContactLog>();
        ContactLog::take();
        steps(w, 1);
        // With a body the fist is one of its shapes, so hero hears of foe as well; without one
        // just the fist does. In neither case do fist and hero report each other.
        Lines expected = c.withBody ? Lines{"hero+foe", "fist+foe", "foe+fist"} : Lines{"fist+foe", "foe+fist"};
        EXPECT_EQ(ContactLog::take(), expected);
    }
}

TEST(Contacts, ACallbackThatSwitchesTheVolumeOffEndsThePairForBothSides) {
    // A weapon that switches its own volume off on its first hit: the target
    // never hears of an entry, so it hears of no exit either.
    struct OneHit : Component {
        // Runs while the entry is being delivered, so the pair ends in the middle of its own
        // report.
        void onContactEnter(GameObject&) override { getComponent<BoxCollider>()->setEnabled(false); }
    };
    World w;
    GameObject& fist = box(w, "fist", {0, 0, 0}, {1, 1, 1}, true);
    fist.addComponent<ContactLog>();
    fist.addComponent<OneHit>();
    box(w, "target", {0.5f, 0, 0}, {1, 1, 1}).addComponent<ContactLog>();
    ContactLog::take();
    steps(w, 1);
    // The fist hears its entry and its exit within the same step, because switching off reports at
    // once.
    EXPECT_EQ(ContactLog::take(), (Lines{"fist+target", "fist-target"}));
    steps(w, 2);
    EXPECT_EQ(ContactLog::take(), Lines{});
}

TEST(Contacts, LimbVolumesOnAFigureMovedByCodeEnterAStaticTarget) {
    // The figure is moved by code each physics step, as animation or a
    // navigation agent would; its fist is a child volume. The fist's far side
    // is at 0.04 k + 0.6 at step k, the target's near side at 2.5: they first
    // overlap at step 48.
    struct Walker : Component {
        void onPhysicsStep() override { transform().translate({0.04f, 0, 0}); }
    };
    struct Case {
        const char* name;
        bool kinematicBody;
        Lines atEntry;
    };
    // With a body on the figure the fist counts as that body's shape, so figure hears of target
    // too, ahead of the fist.
    for (const Case& c : {Case{"no body", false, {"fist+target", "target+fist"}},
                          Case{"kinematic body", true, {"figure+target", "fist+target", "target+fist"}}}) {
        SCOPED_TRACE(c.name);
        World w;
        GameObject& figure = w.createObject("figure");
        if (c.kinematicBody) figure.addComponent<Rigidbody>().isKinematic = true;
        figure.addComponent<Walker>();
        figure.addComponent<ContactLog>();
        GameObject& fist = box(w, "fist", {0.5f, 1, 0}, {0.2f, 0.2f, 0.2f}, true, &figure);
        fist.addComponent<ContactLog>();
        box(w, "target", {3, 1, 0}, {1, 3, 1}).addComponent<ContactLog>();
        ContactLog::take();
        w.step(kStep);  // the walker starts this frame; it moves from the next step on
        ASSERT_EQ(ContactLog::take(), Lines{});
        // After step 47 the fist's far side is at 1.88 + 0.6 = 2.48, a gap of 2 cm to the target;
        // after step 48 it is at 2.52, 2 cm inside.
        steps(w, 47);
        EXPECT_EQ(ContactLog::take(), Lines{}) << "not yet overlapping";
        steps(w, 1);
        EXPECT_EQ(ContactLog::take(), c.atEntry);
        steps(w, 1);
        EXPECT_EQ(ContactLog::take().size(), c.atEntry.size()) << "stays";
    }
}

TEST(Contacts, ShapeFieldsChangedAtRunTimeTakeEffectAtTheNextStep) {
    World w;
    GameObject& vol = box(w, "vol", {0, 0, 0}, {1, 1, 1}, true);
    vol.addComponent<ContactLog>();
    box(w, "target", {3, 0, 0}, {1, 1, 1}).addComponent<ContactLog>();
    ContactLog::take();
    steps(w, 1);
    ASSERT_EQ(ContactLog::take(), Lines{});
    vol.getComponent<BoxCollider>()->setSize({6, 1, 1});  // now reaches x = 3, into the target
    steps(w, 1);
    EXPECT_EQ(ContactLog::take(), (Lines{"vol+target", "target+vol"}));
    // The shape moves within an unmoved object: it now covers x from -6 to 0 and leaves the
    // target, which begins at 2.5.
    vol.getComponent<BoxCollider>()->setCenter({-3, 0, 0});
    steps(w, 1);
    EXPECT_EQ(ContactLog::take(), (Lines{"vol-target", "target-vol"}));
}

TEST(Contacts, AThrownCarsBoxesTouchingAnOpponentReachTheCarTheBoxAndTheOpponent) {
    struct Case {
        const char* name;
        bool kinematicBody, movedByCode;
    };
    for (Case c : {Case{"opponent with a kinematic body", true, false},
                   Case{"opponent without a body, walking", false, true},
                   Case{"opponent without a body, standing", false, false}}) {
        SCOPED_TRACE(c.name);
        World w;
        GameObject& car = w.createObject("car");
        auto& rb = car.addComponent<Rigidbody>();
        rb.useGravity = false;
        car.addComponent<ContactLog>();
        box(w, "shell", {0, 0.5f, 0}, {2, 1, 1}, false, &car).addComponent<ContactLog>();
        GameObject& foe = w.createObject("foe");
        foe.transform().setPosition({3, 0, 0});
        if (c.kinematicBody) foe.addComponent<Rigidbody>().isKinematic = true;
        foe.addComponent<CapsuleCollider>().setCenter({0, 1, 0});
        foe.addComponent<ContactLog>();
        ContactLog::take();
        // 5 m/s is 0.1 m per step and the car's front starts at x = 1, so the 50 steps allowed are
        // more than enough to reach foe at 3.
        rb.setVelocity({5, 0, 0});
        Lines first;
        for (int i = 0; i < 50 && first.empty(); ++i) {
            // A millimetre a step, sideways to the car's path, makes foe a shape moved by code
            // while hardly changing where they meet.
            if (c.movedByCode) foe.transform().translate({0, 0, 0.001f});
            steps(w, 1);
            // The loop ends at the first step that logs anything, so first holds exactly that
            // step's lines.
            first = ContactLog::take();
        }
        // The same in all three cases: car and shell each hear of foe, while foe hears of the
        // shell alone. Where foe has a body, the body's object and the shape's object are one, so
        // it still hears just once.
        EXPECT_EQ(first, (Lines{"car+foe", "shell+foe", "foe+shell"}));
    }
}

namespace {
// Hears only one phase of contact, by its own override or one it inherits
// from a class between it and Component; built by type and from the
// registry.
class EnterOnly : public Component {
public:
    // Writes in the form ContactLog uses, and into its list, so take() returns these lines too.
    void onContactEnter(GameObject& other) override { ContactLog::lines().push_back(gameObject().name() + "+" + other.name()); }
};
// Has no override of its own; the one in its base must still be found when it is added by type.
class InheritsEnter : public EnterOnly {};
class ExitOnly : public Component {
public:
    void onContactExit(GameObject& other) override { ContactLog::lines().push_back(gameObject().name() + "-" + other.name()); }
};
REGISTER_COMPONENT(ExitOnly);
}  // namespace

TEST(Contacts, AComponentHearsThePhasesItOverridesHoweverItWasAdded) {
    World w;
    GameObject& vol = box(w, "vol", {0, 0, 0}, {1, 1, 1}, true);
    vol.addComponent<InheritsEnter>();
    GameObject& target = box(w, "target", {0.5f, 0, 0}, {1, 1, 1});
    target.addComponent(*Registry::instance().find("ExitOnly"));
    ContactLog::take();
    steps(w, 3);
    // Three steps bring an entry and two stays to both sides, but vol hears entries only and
    // target exits only, so a single line remains.
    EXPECT_EQ(ContactLog::take(), (Lines{"vol+target"}));
    target.transform().setPosition({5, 0, 0});
    steps(w, 1);
    EXPECT_EQ(ContactLog::take(), (Lines{"target-vol"}));
}

TEST(Contacts, AListenerAddedWhileAContactGoesOnHearsItStayAndEndButNeverEnter) {
    World w;
    box(w, "vol", {0, 0, 0}, {1, 1, 1}, true);
    GameObject& target = box(w, "target", {0.5f, 0, 0}, {1, 1, 1});
    ContactLog::take();
    steps(w, 2);
    EXPECT_EQ(ContactLog::take(), Lines{}) << "nobody listens yet";
    // The pair is two steps old by now; the new listener joins it as it stands, and no entry is
    // made up for it.
    target.addComponent<ContactLog>();
    steps(w, 1);
    EXPECT_EQ(ContactLog::take(), (Lines{"target=vol"})) << "the entry was made before it came";
    target.transform().setPosition({5, 0, 0});
    steps(w, 1);
    EXPECT_EQ(ContactLog::take(), (Lines{"target-vol"}));
}
