// A dynamic body that has come to rest sleeps. Whatever would move it wakes
// it: code placing or pushing it, other bodies running into it or landing
// on it, gravity changing. Asleep, it still touches and is still seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "PhysicsTestSupport.h"

using namespace cb;
using namespace cb::test;

namespace {

// Settles bodies on the ground, disturbs them or leaves them alone, and compares positions,
// contacts and ray hits afterwards. RestingCrate supplies the settled state: its constructor adds
// the ground and runs the steps before a test touches the crate. The wake test builds a fresh one
// for each case, so no disturbance carries over to the next. The stack test makes its own worlds,
// because the masses and the kind of upper body vary there.
struct RestingCrate {
    World w;
    // Members are initialised in declaration order and these initialisers use earlier ones, so w
    // must stay first and crate must come before rb.
    PhysicsSystem& physics = w.systemOrAdd<PhysicsSystem>();
    // A centre at half its height puts the underside at y 0, level with the ground's top, so the
    // crate has next to nothing to fall.
    GameObject& crate = box(w, "crate", {0, 0.5f, 0}, {1, 1, 1});
    Rigidbody& rb = crate.addComponent<Rigidbody>();
    RestingCrate() {
        ground(w);
        rb.mass = 5;
        steps(w, 300);  // settled, and at rest long enough to sleep
    }
};

}  // namespace

TEST(RestingBodies, WakeForWhateverWouldMoveThem) {
    struct Case {
        const char* name;
        std::function<void(RestingCrate&)> disturb;
        int steps;
        // Only the last case needs the resting position, as it asks for any change at all; the
        // others compare with fixed coordinates.
        std::function<bool(Vec3, Vec3)> movedAsExpected;  // (where it is, where it rested)
    };
    const Case cases[] = {
        {"a velocity set by code", [](RestingCrate& c) { c.rb.setVelocity({2, 0, 0}); }, 10,
         [](Vec3 p, Vec3) { return p.x > 0.1f; }},
        {"an impulse", [](RestingCrate& c) { c.rb.addForce({0, 0, 20}, Rigidbody::ForceMode::Impulse); }, 10,
         [](Vec3 p, Vec3) { return p.z > 0.1f; }},
        {"lifted by code, it falls", [](RestingCrate& c) { c.crate.transform().setPosition({0, 3, 0}); }, 60,
         [](Vec3 p, Vec3) { return std::fabs(p.y - 0.5f) < 0.05f; }},
        {"gravity turned upward", [](RestingCrate& c) { c.physics.setGravity({0, 9.81f, 0}); }, 20,
         [](Vec3 p, Vec3) { return p.y > 0.8f; }},
        {"gravity switched off for it, then pushed",
         [](RestingCrate& c) {
             c.rb.setUseGravity(false);
             c.rb.addForce({0, 5, 0}, Rigidbody::ForceMode::VelocityChange);
         },
         20, [](Vec3 p, Vec3) { return p.y > 1.5f; }},
        {"a kinematic body driven into it",
         [](RestingCrate& c) {
             GameObject& pusher = c.w.createObject("pusher");
             pusher.transform().setPosition({-2, 0.5f, 0});
             pusher.addComponent<Rigidbody>().isKinematic = true;
             // The leading face starts at x -1.5 and the crate's near face is at -0.5. At 0.05 a
             // call, 20 calls of Drive close that gap, and 60 would bring the face to 1.5, well
             // past the 0.5 the crate must exceed.
             box(c.w, "pusherBox", {0, 0, 0}, {1, 1, 1}, false, &pusher);
             GameObject* p = &pusher;
             struct Drive : Component {
                 // Set right after the component is added and used unchecked in onPhysicsStep, so
                 // it must be filled in before the next step.
                 GameObject* what = nullptr;
                 void onPhysicsStep() override { what->transform().translate({0.05f, 0, 0}); }
             };
             c.w.createObject("driver").addComponent<Drive>().what = p;
         },
         60, [](Vec3 p, Vec3) { return p.x > 0.5f; }},
        {"a body dropped on it",
         [](RestingCrate& c) {
             // It lands 0.3 off centre, with ten times the crate's mass, after a fall of 2.5 from
             // its underside at 3.5 to the crate's top at 1.
             GameObject& falling = box(c.w, "falling", {0.3f, 4, 0}, {1, 1, 1});
             falling.addComponent<Rigidbody>().mass = 50;
         },
         120, [](Vec3 p, Vec3 rest) { return !(p == rest); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestingCrate r;
        const Vec3 rest = r.crate.transform().position();
        EXPECT_NEAR(rest.y, 0.5f, 0.02f);
        // The comparison after these steps is exact on purpose: a body that is merely quiet could
        // shift by tiny amounts and still pass a tolerance.
        steps(r.w, 10);
        EXPECT_EQ(r.crate.transform().position(), rest) << "at rest it stays exactly where it is";
        c.disturb(r);
        steps(r.w, c.steps);
        const Vec3 p = r.crate.transform().position();
        EXPECT_TRUE(c.movedAsExpected(p, rest)) << p.x << " " << p.y << " " << p.z;
    }
}

TEST(RestingBodies, AsleepTheyStillTouchAndAreSeen) {
    RestingCrate r;
    r.crate.addComponent<ContactLog>();
    // The zone spans y 0.5 to 1.5, so it overlaps the upper half of the crate without the crate
    // having to move.
    GameObject& zone = box(r.w, "zone", {0, 1, 0}, {3, 1, 3}, true);
    zone.addComponent<ContactLog>();
    // Drops whatever is logged so far, so the entries checked below come from the two steps that
    // follow.
    ContactLog::take();
    steps(r.w, 2);
    std::vector<std::string> log = ContactLog::take();
    auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    EXPECT_TRUE(has("crate=ground")) << "resting on the ground, every step";
    EXPECT_TRUE(has("zone+crate")) << "a trigger placed over it meets it";
    // The ray meets the zone's top at 1.5 before the crate's top at 1, so naming the crate also
    // shows that the trigger is passed over.
    std::optional<RaycastHit> hit = r.physics.raycast({0, 5, 0}, {0, -1, 0}, 10);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "crate");
}

// The solver stops early once its rounds change nearly nothing; what rests
// must still hold up what it carries, without sinking, sliding or creeping.
TEST(RestingBodies, StacksAndFiguresStandStill) {
    struct Case {
        const char* name;
        float lowerMass, upperMass;
        bool upperIsFigure;
    };
    const Case cases[] = {
        {"a crate on a crate", 5, 5, false},
        {"a crate ten times as heavy on a crate", 5, 50, false},
        {"a figure on a crate", 100, 70, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        ground(w);
        GameObject& lower = box(w, "lower", {0, 0.5f, 0}, {1, 1, 1});
        lower.addComponent<Rigidbody>().mass = c.lowerMass;
        // A figure's position is at its feet and a box's at its centre, hence y 1 against y 1.5
        // for standing on the same crate top.
        GameObject& upper = c.upperIsFigure ? figure(w, "upper", {0, 1, 0}, true, 0.3f, 1.8f)
                                            : box(w, "upper", {0, 1.5f, 0}, {1, 1, 1});
        // A figure comes with its Rigidbody, while a plain box has to be given one.
        Rigidbody& rb = c.upperIsFigure ? *upper.getComponent<Rigidbody>() : upper.addComponent<Rigidbody>();
        rb.mass = c.upperMass;
        steps(w, 100);
        // Taken after 100 steps, so the small shifts of settling do not count as creep.
        const Vec3 lowerAt = lower.transform().position(), upperAt = upper.transform().position();
        steps(w, 250);
        EXPECT_TRUE(near(lower.transform().position(), lowerAt, 2e-3f)) << "the lower one stays put";
        EXPECT_TRUE(near(upper.transform().position(), upperAt, 2e-3f)) << "the upper one stays put";
        // The drift checks start from the settled positions and cannot see sinking that happened
        // before then, so the height is also checked against its ideal value.
        EXPECT_NEAR(upper.transform().position().y, c.upperIsFigure ? 1.0f : 1.5f, 0.03f) << "and does not sink";
    }
}
