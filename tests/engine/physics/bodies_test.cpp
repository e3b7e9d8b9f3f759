// Bodies: falling and resting, characters upright and driven by velocity,
// kinematic on and off, forces, gravity, drag, code moving bodies, and
// runs that repeat exactly.
#include <gtest/gtest.h>

#include <cstring>

#include "PhysicsTestSupport.h"

using namespace cb;
using namespace cb::test;

namespace {

// The y of the object's unit up axis is the cosine of its tilt: 1 when upright, 0 when lying on
// its side. The limits below read that way: 0.999 allows about 2.6 degrees, 0.9 about 26.
float uprightness(const GameObject& o) { return o.transform().up().y; }

std::string numbered(char prefix, int i) {
    std::string name(1, prefix);
    name += std::to_string(i);
    return name;
}

}  // namespace

TEST(Bodies, ADynamicBoxFallsAndRestsOnStaticGround) {
    World w;
    ground(w);
    GameObject& crate = box(w, "crate", {0, 3, 0}, {1, 1, 1});
    auto& rb = crate.addComponent<Rigidbody>();
    // Ten steps are 0.2 s: by then the crate has dropped about 0.2 m and reached nearly 2 m/s, and
    // its underside, starting at 2.5 m, is still far above the ground. The limits ask for about
    // half of that.
    steps(w, 10);
    EXPECT_LT(crate.transform().position().y, 3.0f - 0.1f) << "falls";
    EXPECT_LT(rb.velocity().y, -1.0f);
    steps(w, 140);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);
    EXPECT_LT(rb.velocity().length(), 0.05f);
    EXPECT_GT(uprightness(crate), 0.999f);
}

TEST(Bodies, ACapsuleDropsOntoStaticGroundAndRestsWhereAGroundProbeFindsIt) {
    World w;
    ground(w);
    GameObject& hero = figure(w, "hero", {0, 2, 0});
    steps(w, 150);
    Vec3 feet = hero.transform().position();
    EXPECT_NEAR(feet.y, 0.0f, 0.01f);
    EXPECT_LT(hero.getComponent<Rigidbody>()->velocity().length(), 0.05f);
    // The hero's probe: from 0.1 above its feet, 0.1 long, starting inside its
    // own capsule.
    auto hit = w.systemOrAdd<PhysicsSystem>().raycast(feet + Vec3{0, 0.1f, 0}, {0, -1, 0}, 0.1f + 0.01f);
    // The ray ends 1 cm below the feet, as much as the height check above lets them hover. A hit
    // on the capsule the ray starts in would name the hero here instead of the ground.
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "ground");
}

TEST(Bodies, FreezeRotationKeepsACapsuleUprightWhereAFreeOneTips) {
    // Dropped with its foot over the edge of a ledge: the free capsule turns
    // over the edge, the frozen one slides off standing.
    for (bool freeze : {true, false}) {
        SCOPED_TRACE(freeze ? "frozen" : "free");
        World w;
        ground(w);
        // The ledge spans x from -2 to 0 with its top at y = 1. The capsule's axis comes down at x
        // = 0.15, past the edge, but its radius of 0.4 still catches the edge, so the push it gets
        // is off centre.
        box(w, "ledge", {-1, 0.5f, 0}, {2, 1, 2});
        GameObject& f = figure(w, "f", {0.15f, 1.5f, 0}, freeze);
        steps(w, 150);
        if (freeze) {
            EXPECT_GT(uprightness(f), 0.99999f);
            EXPECT_GT(f.transform().position().x, 0.3f) << "pushed off the edge";
        } else {
            EXPECT_LT(uprightness(f), 0.9f);
        }
    }
}

TEST(Bodies, AFrictionlessCapsuleMovesAtTheVelocityItIsGiven) {
    // Root motion gives a velocity once per frame; the ground must neither
    // brake it nor let it sink.
    World w;
    ground(w);
    GameObject& hero = figure(w, "hero", {0, 0, 0});
    auto* rb = hero.getComponent<Rigidbody>();
    steps(w, 20);
    for (int frame = 0; frame < 60; ++frame) {
        // Just the horizontal part is replaced; the vertical speed is handed back as it was, so
        // gravity and the ground's support keep acting on it.
        rb->setVelocity({2, rb->velocity().y, 0});
        // A frame of 1/60 s is shorter than the 0.02 s physics step, so some frames run no step.
        // Sixty frames make one second, in which 2 m/s must give 2 m.
        w.step(1.0 / 60);
    }
    EXPECT_NEAR(hero.transform().position().x, 2.0f, 0.05f);
    EXPECT_NEAR(hero.transform().position().y, 0.0f, 0.01f);
}

TEST(Bodies, KinematicBodiesFollowTheirObjectAndFallOnceReleased) {
    // A held car: kinematic and parented to a moving hand, it carries a loose
    // crate along; released, it drops from where it was held, at rest.
    World w;
    ground(w);
    GameObject& hand = w.createObject("hand");
    hand.transform().setPosition({0, 2, 0});
    GameObject& car = box(w, "car", {0, 0, 0}, {2, 1, 1}, false, &hand);
    auto& rb = car.addComponent<Rigidbody>();
    rb.isKinematic = true;
    // The crate's near side is at x = 1.1 and the car's front at 1.0, so the car meets it at about
    // the third step of 0.04 m.
    GameObject& crate = box(w, "crate", {1.6f, 2, 0}, {1, 1, 1});
    crate.addComponent<Rigidbody>().useGravity = false;
    for (int i = 0; i < 50; ++i) {
        // 0.04 m per 0.02 s step is 2 m/s; after 50 steps hand and car have gone 2 m.
        hand.transform().translate({0.04f, 0, 0});
        steps(w, 1);
    }
    EXPECT_TRUE(near(car.transform().position(), {2, 2, 0}, 1e-4f)) << "no gravity, no drift";
    EXPECT_GT(crate.transform().position().x, 2.0f + 1.0f + 0.5f - 0.05f) << "pushed ahead of the car";
    EXPECT_GT(crate.getComponent<Rigidbody>()->velocity().x, 1.0f) << "with the car's speed";

    rb.setKinematic(false);
    car.setParent(nullptr);
    EXPECT_TRUE(near(rb.velocity(), {}, 1e-6f)) << "released at rest";
    steps(w, 1);
    // One step of gravity from rest is 9.81 * 0.02 = 0.196 m/s downwards; speed left over from the
    // carrying would show in x.
    EXPECT_NEAR(rb.velocity().y, -9.81f * 0.02f, 1e-3f);
    EXPECT_NEAR(rb.velocity().x, 0.0f, 1e-4f);
    steps(w, 100);
    EXPECT_NEAR(car.transform().position().y, 0.5f, 0.02f);
    rb.setKinematic(true);
    Vec3 held = car.transform().position();
    steps(w, 20);
    EXPECT_TRUE(near(car.transform().position(), held, 1e-5f));
}

TEST(Bodies, AKinematicBodyStandingStillTakesItsVelocityFromItsMotionAgain) {
    // A kinematic block held still for a while, then given a velocity by
    // code, moved, switched dynamic and back, or left: each next step, its
    // velocity is that of its motion over the step, whatever was set.
    struct Case {
        const char* name;
        void (*disturb)(GameObject&, Rigidbody&);
        Vec3 velocity;  // after the step that follows
    };
    // Expected speeds are distance over one 0.02 s step: 0.1 m gives 5 m/s, 0.04 m gives 2 m/s.
    // Where code set a velocity or a turn but moved nothing, zero is expected.
    const Case cases[] = {
        {"left alone", [](GameObject&, Rigidbody&) {}, {0, 0, 0}},
        {"a velocity set by code", [](GameObject&, Rigidbody& rb) { rb.setVelocity({5, 0, 0}); }, {0, 0, 0}},
        {"a turn set by code", [](GameObject&, Rigidbody& rb) { rb.setAngularVelocity({0, 3, 0}); }, {0, 0, 0}},
        {"moved by code", [](GameObject& o, Rigidbody&) { o.transform().translate({0.1f, 0, 0}); }, {5, 0, 0}},
        {"switched dynamic and back",
         [](GameObject& o, Rigidbody& rb) {
             rb.setKinematic(false);
             rb.setKinematic(true);
             o.transform().translate({0, 0, 0.04f});
         },
         {0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        GameObject& block = box(w, "block", {0, 1, 0}, {1, 1, 1});
        auto& rb = block.addComponent<Rigidbody>();
        rb.isKinematic = true;
        steps(w, 10);
        EXPECT_EQ(rb.velocity(), Vec3{}) << "still";
        c.disturb(block, rb);
        steps(w, 1);
        EXPECT_TRUE(near(rb.velocity(), c.velocity, 1e-3f))
            << rb.velocity().x << " " << rb.velocity().y << " " << rb.velocity().z;
        EXPECT_TRUE(near(rb.angularVelocity(), {}, 1e-3f)) << rb.angularVelocity().y;
        // With no further move the speed must drop back to zero; a velocity kept from the step
        // before, such as the 5 m/s, would fail here.
        steps(w, 1);
        EXPECT_TRUE(near(rb.velocity(), {}, 1e-6f)) << "still again";
    }
}

TEST(Bodies, GravityDragAndForcesTable) {
    // One body in empty space for one second (50 steps).
    struct Case {
        const char* name;
        Vec3 gravity;
        bool useGravity;
        float drag;
        Vec3 startVelocity;
        Vec3 forceEachStep;  // newtons, added in every physics step
        Vec3 expectVelocity;
    };
    const float m = 2;
    // Drag is expected to divide the velocity by 1 + drag * 0.02 in each step, so 10 m/s becomes
    // 10 / 1.02^50 = 3.72 after 50 steps; a smooth exponential would give 3.68, outside the
    // tolerance of 0.02. The steady push is 4 N on 2 kg: 2 m/s² for one second.
    const Case cases[] = {
        {"free fall", {0, -9.81f, 0}, true, 0, {}, {}, {0, -9.81f, 0}},
        {"gravity off on the body", {0, -9.81f, 0}, false, 0, {}, {}, {}},
        {"world gravity changed", {0, 0, 3}, true, 0, {}, {}, {0, 0, 3}},
        {"drag", {}, true, 1, {10, 0, 0}, {}, {10 / std::pow(1.02f, 50.0f), 0, 0}},
        {"a force that holds it up", {0, -9.81f, 0}, true, 0, {}, {0, 9.81f * m, 0}, {}},
        {"a steady push", {}, true, 0, {}, {4, 0, 0}, {2, 0, 0}},
    };
    struct Pusher : Component {
        Vec3 force;
        void onPhysicsStep() override { getComponent<Rigidbody>()->addForce(force); }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.systemOrAdd<PhysicsSystem>().setGravity(c.gravity);
        GameObject& o = box(w, "o", {0, 50, 0}, {1, 1, 1});
        auto& rb = o.addComponent<Rigidbody>();
        rb.mass = m;
        rb.useGravity = c.useGravity;
        rb.drag = c.drag;
        rb.setVelocity(c.startVelocity);
        o.addComponent<Pusher>().force = c.forceEachStep;
        w.step(kStep);  // the pusher starts at the end of this frame
        // The frame above already ran a physics step, with gravity and drag but without the
        // pusher's force. Setting the velocity again discards its effect, so exactly 50 full steps
        // are measured.
        rb.setVelocity(c.startVelocity);
        steps(w, 50);
        EXPECT_TRUE(near(rb.velocity(), c.expectVelocity, 0.02f))
            << showVec3(rb.velocity()) << " wanted " << showVec3(c.expectVelocity);
    }
}

TEST(Bodies, AForceLastsForOneStepAndImpulsesActAtOnce) {
    World w;
    w.systemOrAdd<PhysicsSystem>().setGravity({});
    GameObject& o = box(w, "o", {}, {1, 1, 1});
    auto& rb = o.addComponent<Rigidbody>();
    rb.mass = 4;
    rb.addForce({8, 0, 0});  // 2 m/s² for one step: 0.04 m/s
    // Three steps run although the force acts in one: if it lasted, the speed would be 0.12 m/s.
    steps(w, 3);
    EXPECT_NEAR(rb.velocity().x, 0.04f, 1e-5f);
    rb.addForce({8, 0, 0}, Rigidbody::ForceMode::Acceleration);  // 8 m/s² for a step
    steps(w, 1);
    EXPECT_NEAR(rb.velocity().x, 0.04f + 0.16f, 1e-5f);
    rb.addForce({8, 0, 0}, Rigidbody::ForceMode::Impulse);
    EXPECT_NEAR(rb.velocity().x, 0.2f + 2.0f, 1e-5f);
    rb.addForce({1, 0, 0}, Rigidbody::ForceMode::VelocityChange);
    EXPECT_NEAR(rb.velocity().x, 3.2f, 1e-5f);
    rb.setKinematic(true);
    rb.addForce({100, 0, 0}, Rigidbody::ForceMode::Impulse);
    Vec3 at = o.transform().position();
    // Five steps are 0.1 s: the 3.2 m/s the body had before the switch would carry it 0.32 m, and
    // the impulse, if taken, would add another 2.5 m.
    steps(w, 5);
    EXPECT_TRUE(near(o.transform().position(), at, 1e-6f)) << "kinematic bodies ignore forces";
}

TEST(Bodies, CodeMovingADynamicBodyPlacesItAndKeepsItsVelocity) {
    World w;
    GameObject& o = box(w, "o", {0, 50, 0}, {1, 1, 1});
    auto& rb = o.addComponent<Rigidbody>();
    steps(w, 25);
    Vec3 v = rb.velocity();
    o.transform().setPosition({10, 80, 0});
    o.transform().setRotation(Quat::euler(0, 90, 0));
    steps(w, 1);
    EXPECT_NEAR(o.transform().position().x, 10.0f, 1e-4f);
    // Gravity changes the velocity first and the new velocity then moves the body: about -4.905 -
    // 0.196 = -5.101 m/s, which times 0.02 puts it some 0.10 m below 80.
    EXPECT_NEAR(o.transform().position().y, 80.0f + (v.y - 9.81f * 0.02f) * 0.02f, 1e-3f);
    EXPECT_NEAR(rb.velocity().y, v.y - 9.81f * 0.02f, 1e-3f);
    EXPECT_GT(dot(o.transform().forward(), {1, 0, 0}), 0.9999f);
}

TEST(Bodies, ChildShapesMoveWithTheirBodyAroundItsCentreOfMass) {
    // A car: body on the root, two wheel boxes on children. It settles on its
    // wheels; the root (no shape of its own) stays above them.
    World w;
    ground(w);
    GameObject& car = w.createObject("car");
    car.transform().setPosition({0, 2, 0});
    car.addComponent<Rigidbody>().mass = 1000;
    box(w, "front", {0, 0, 1}, {2, 0.5f, 0.5f}, false, &car);
    box(w, "back", {0, 0, -1}, {2, 0.5f, 0.5f}, false, &car);
    steps(w, 150);
    // The wheels are 0.5 high and centred at the root's height, so the root rests a quarter of a
    // metre up.
    EXPECT_NEAR(car.transform().position().y, 0.25f, 0.02f);
    EXPECT_GT(uprightness(car), 0.999f);
    EXPECT_NEAR(car.findChild("front")->transform().position().z, 1.0f, 0.02f);
}

TEST(Bodies, ABodyAddedAfterItsShapesTakesThemOver) {
    World w;
    ground(w);
    GameObject& crate = box(w, "crate", {0, 3, 0}, {1, 1, 1});
    steps(w, 5);
    EXPECT_EQ(crate.getComponent<BoxCollider>()->attachedRigidbody(), nullptr);
    auto& rb = crate.addComponent<Rigidbody>();
    steps(w, 150);
    EXPECT_EQ(crate.getComponent<BoxCollider>()->attachedRigidbody(), &rb);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);
    rb.setEnabled(false);
    // Checked without a step in between: disabling the body lets go of its shape at once.
    EXPECT_EQ(crate.getComponent<BoxCollider>()->attachedRigidbody(), nullptr) << "static again";
    crate.transform().setPosition({0, 3, 0});
    steps(w, 50);
    EXPECT_NEAR(crate.transform().position().y, 3.0f, 1e-6f);
}

TEST(Bodies, TheSameRunGivesTheSameResultsBitForBit) {
    auto run = [] {
        World w;
        ground(w);
        for (int i = 0; i < 30; ++i) {
            GameObject& c = box(w, numbered('c', i), {0.3f * (i % 5), 1.0f + 1.1f * i, 0.2f * (i % 3)}, {1, 1, 1});
            c.addComponent<Rigidbody>();
            c.addComponent<ContactLog>();
        }
        for (int i = 0; i < 5; ++i) figure(w, numbered('f', i), {-3.0f + i, 0, 3}).addComponent<ContactLog>();
        ContactLog::take();
        std::vector<float> poses;
        for (int s = 0; s < 200; ++s) {
            for (GameObject* f : w.findAllWithTag("Untagged"))
                if (f->name()[0] == 'f') f->getComponent<Rigidbody>()->setVelocity({1, 0, 0.5f});
            w.step(kStep);
        }
        for (GameObject* o : w.findAllWithTag("Untagged")) {
            Vec3 p = o->transform().position();
            Quat q = o->transform().rotation();
            poses.insert(poses.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        // The log is taken while the world still lives, so whatever its teardown might report
        // stays out of the result.
        return std::make_pair(poses, ContactLog::take());
    };
    auto [posesA, contactsA] = run();
    auto [posesB, contactsB] = run();
    ASSERT_EQ(posesA.size(), posesB.size());
    // Bytes are compared, not values, so even 0 and -0 count as different. The sizes must be equal
    // first, or memcmp could read past the shorter buffer.
    EXPECT_EQ(std::memcmp(posesA.data(), posesB.data(), posesA.size() * sizeof(float)), 0);
    EXPECT_EQ(contactsA, contactsB);
    // Two runs without contacts would match as well; this shows that there was much to compare.
    EXPECT_GT(contactsA.size(), 1000u);
}

TEST(Bodies, GroundTurnedIntoATriggerLetsBodiesFallThrough) {
    World w;
    GameObject& floor = ground(w);
    GameObject& crate = box(w, "crate", {0, 0.5f, 0}, {1, 1, 1});
    crate.addComponent<Rigidbody>();
    steps(w, 50);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.02f);
    floor.getComponent<BoxCollider>()->setTrigger(true);
    steps(w, 50);
    // One second of free fall takes the crate about 5 m down; below -2 it is clear of the slab,
    // whose underside is at -1.
    EXPECT_LT(crate.transform().position().y, -2.0f);
    EXPECT_FALSE(w.systemOrAdd<PhysicsSystem>().raycast({5, 5, 0}, {0, -1, 0}, 10)) << "rays pass triggers";
}
