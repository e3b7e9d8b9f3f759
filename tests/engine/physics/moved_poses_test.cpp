// Poses go into Bullet only for what moved. Every way game code can move or
// resize a shape between two casts (or steps) must still be seen: its own
// pose, a parent's, a new parent, its size, its centre, a body at rest; and
// fields set by name, as scene data sets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PhysicsTestSupport.h"

using namespace cb;
using namespace cb::test;

namespace {

// A post standing on the ground under a holder object, a kinematic cart
// with its box as a child, and a dynamic crate settled on the ground.
struct Yard {
    World w;
    PhysicsSystem& physics = w.systemOrAdd<PhysicsSystem>();
    GameObject& holder = w.createObject("holder");
    GameObject* post = nullptr;
    GameObject& cart = w.createObject("cart");
    GameObject* crate = nullptr;
    Yard() {
        ground(w);
        post = &box(w, "post", {0, 1, 0}, {1, 2, 1}, false, &holder);
        cart.transform().setPosition({0, 0, 10});
        cart.addComponent<Rigidbody>().isKinematic = true;
        box(w, "cartBox", {0, 0.5f, 0}, {2, 1, 2}, false, &cart);
        crate = &box(w, "crate", {10, 0.5f, 0}, {1, 1, 1});
        crate->addComponent<Rigidbody>().mass = 5;
        steps(w, 150);  // the crate has settled
    }
    // The name of what a ray straight down at (x, z) from 10 m up hits first.
    // Sets a field by name through the component registry.
    static void set(Component& c, const char* field, FieldValue v) { c.info()->field(field)->set(c, v); }
    static FieldValue vec(Vec3 v) {
        FieldValue f;
        f.kind = FieldKind::Vec3;
        f.v = v;
        return f;
    }
    static FieldValue flag(bool b) {
        FieldValue f;
        f.kind = FieldKind::Bool;
        f.b = b;
        return f;
    }
    std::string down(float x, float z) {
        std::optional<RaycastHit> hit = physics.raycast({x, 10, z}, {0, -1, 0}, 20);
        return hit ? hit->object->name() : "nothing";
    }
};

}  // namespace

TEST(MovedPoses, ARaySeesWhatCodeMovedOrResizedSinceTheLastCast) {
    struct Case {
        const char* name;
        std::function<void(Yard&)> change;
        Vec3 probe;             // x and z of a ray straight down
        const char* before;     // what it hits before the change
        const char* after;
    };
    const Case cases[] = {
        {"its own pose", [](Yard& y) { y.post->transform().setPosition({5, 1, 5}); }, {5, 0, 5}, "ground", "post"},
        {"its parent's pose", [](Yard& y) { y.holder.transform().setPosition({-5, 0, 0}); }, {-5, 0, 0}, "ground",
         "post"},
        {"its parent's scale", [](Yard& y) { y.holder.transform().setLocalScale({4, 1, 4}); }, {1.5f, 0, 0}, "ground",
         "post"},
        {"a new parent, local pose kept",
         [](Yard& y) {
             GameObject& elsewhere = y.w.createObject("elsewhere");
             elsewhere.transform().setPosition({-8, 0, -8});
             y.post->setParent(&elsewhere, false);
         },
         {-8, 0, -8}, "ground", "post"},
        {"its size, pose untouched", [](Yard& y) { y.post->getComponent<BoxCollider>()->setSize({5, 2, 5}); },
         {2, 0, 2}, "ground", "post"},
        {"its centre, pose untouched", [](Yard& y) { y.post->getComponent<BoxCollider>()->setCenter({3, 0, 0}); },
         {3, 0, 0}, "ground", "post"},
        {"its size, set by name", [](Yard& y) { Yard::set(*y.post->getComponent<BoxCollider>(), "size", Yard::vec({5, 2, 5})); },
         {2, 0, 2}, "ground", "post"},
        {"its centre, set by name",
         [](Yard& y) { Yard::set(*y.post->getComponent<BoxCollider>(), "center", Yard::vec({3, 0, 0})); }, {3, 0, 0},
         "ground", "post"},
        {"made a trigger", [](Yard& y) { y.post->getComponent<BoxCollider>()->setTrigger(true); }, {0, 0, 0}, "post",
         "ground"},
        {"made a trigger by name",
         [](Yard& y) { Yard::set(*y.post->getComponent<BoxCollider>(), "isTrigger", Yard::flag(true)); }, {0, 0, 0},
         "post", "ground"},
        {"a trigger resized (rays pass it by), then made solid",
         [](Yard& y) {
             auto& c = *y.post->getComponent<BoxCollider>();
             c.setTrigger(true);
             y.down(0, 0);
             c.setSize({5, 2, 5});
             y.down(2, 2);
             c.setTrigger(false);
         },
         {2, 0, 2}, "ground", "post"},
        {"moved within the body carrying it",
         [](Yard& y) { y.cart.children()[0]->transform().setLocalPosition({3, 0.5f, 0}); }, {3, 0, 10}, "ground",
         "cartBox"},
        {"the scale of the body carrying it", [](Yard& y) { y.cart.transform().setLocalScale({4, 1, 4}); },
         {3, 0, 10}, "ground", "cartBox"},
        {"a kinematic body carrying it", [](Yard& y) { y.cart.transform().setPosition({0, 0, -10}); }, {0, 0, -10},
         "ground", "cartBox"},
        {"a dynamic body at rest", [](Yard& y) { y.crate->transform().setPosition({-10, 0.5f, 10}); }, {-10, 0, 10},
         "ground", "crate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Yard y;
        EXPECT_EQ(y.down(c.probe.x, c.probe.z), c.before);
        c.change(y);
        EXPECT_EQ(y.down(c.probe.x, c.probe.z), c.after);
    }
}

TEST(MovedPoses, ABodyAtRestMovedByCodeGoesOnFromThere) {
    Yard y;
    Rigidbody& rb = *y.crate->getComponent<Rigidbody>();
    const Vec3 settled = y.crate->transform().position();
    EXPECT_TRUE(near(settled, {10, 0.5f, 0}, 0.02f)) << settled.x << " " << settled.y << " " << settled.z;
    y.crate->transform().setPosition({-10, 3, 0});
    steps(y.w, 1);
    // Placed there, and falling from there: not back where it rested.
    const Vec3 p = y.crate->transform().position();
    EXPECT_NEAR(p.x, -10, 1e-3f);
    EXPECT_LT(p.y, 3.0f);
    EXPECT_GT(p.y, 2.5f);
    EXPECT_LT(rb.velocity().y, 0.0f);
    steps(y.w, 150);
    EXPECT_TRUE(near(y.crate->transform().position(), {-10, 0.5f, 0}, 0.02f));
}

TEST(MovedPoses, AShapeOnABodyAtRestFollowsItsParentMovedByCode) {
    // A dynamic body's pose is written back each step only when Bullet moved
    // it: a parent moved by code still carries the body along.
    World w;
    auto& physics = w.systemOrAdd<PhysicsSystem>();
    ground(w);
    GameObject& rack = w.createObject("rack");
    GameObject& crate = box(w, "crate", {0, 0.5f, 0}, {1, 1, 1}, false, &rack);
    crate.addComponent<Rigidbody>().mass = 5;
    steps(w, 150);
    rack.transform().setPosition({6, 0, 6});
    std::optional<RaycastHit> hit = physics.raycast({6, 10, 6}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "crate");
    steps(w, 1);
    EXPECT_TRUE(near(crate.transform().position(), {6, 0.5f, 6}, 0.02f));
}

TEST(MovedPoses, ATriggerMovedBeforeRaysMeetsWhatItWasMovedOntoAtTheNextStep) {
    // A ray's flush passes triggers by; the step's must still move them when
    // nothing at all was written since the ray.
    World w;
    auto& physics = w.systemOrAdd<PhysicsSystem>();
    ground(w);
    GameObject& vol = box(w, "vol", {10, 5, 10}, {1, 1, 1}, true);
    vol.addComponent<ContactLog>();
    GameObject& target = box(w, "target", {0, 5, 0}, {1, 1, 1});
    target.addComponent<ContactLog>();
    steps(w, 2);
    EXPECT_EQ(ContactLog::take(), std::vector<std::string>{});
    vol.transform().setPosition({0.5f, 5, 0});
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(physics.raycast({-10, 10, -10}, {0, -1, 0}, 20));
    steps(w, 1);
    EXPECT_EQ(ContactLog::take(), (std::vector<std::string>{"vol+target", "target+vol"}));
}

TEST(MovedPoses, KinematicCartsCreepingWithinTheirBroadphaseBoundsStillMeetAndPushWhatTheyReach) {
    // Carts moving less per step than Bullet's broadphase fattens their
    // bounds are kept in place there without a tree update; several of them
    // at once share the broadphase's list of those updated, so one kept
    // wrongly would leave another unmet. Each creeps at its own pace towards
    // a crate resting 30 of its steps away, then pushes it for 30 more; a
    // ray finds each cart under its middle at every step.
    struct Case {
        const char* name;
        float perStep;  // m
    };
    const Case cases[] = {
        {"a tenth of a millimetre", 0.0001f},
        {"a millimetre", 0.001f},
        {"a centimetre", 0.01f},
        {"ten centimetres, out of its bounds each step", 0.1f},
    };
    World w;
    auto& physics = w.systemOrAdd<PhysicsSystem>();
    ground(w);
    std::vector<GameObject*> carts, crates;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const float z = -12.0f + 8.0f * static_cast<float>(i);
        GameObject& cart = w.createObject("cart" + std::to_string(i));
        cart.transform().setPosition({-1 - 30 * cases[i].perStep, 0, z});
        cart.addComponent<Rigidbody>().isKinematic = true;
        box(w, "cartBox" + std::to_string(i), {0, 0.5f, 0}, {1, 1, 1}, false, &cart);
        GameObject& crate = box(w, "crate" + std::to_string(i), {0, 0.5f, z}, {1, 1, 1});
        crate.addComponent<Rigidbody>().mass = 5;
        crate.addComponent<ContactLog>();
        carts.push_back(&cart);
        crates.push_back(&crate);
    }
    steps(w, 150);  // the crates have settled
    ContactLog::take();
    for (int step = 0; step < 60; ++step) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            Transform& t = carts[i]->transform();
            t.setPosition(t.position() + Vec3{cases[i].perStep, 0, 0});
            const Vec3 middle = t.position() + Vec3{0, 10, 0};
            std::optional<RaycastHit> hit = physics.raycast(middle, {0, -1, 0}, 20);
            ASSERT_TRUE(hit) << cases[i].name << ", step " << step;
            EXPECT_EQ(hit->object->name(), "cartBox" + std::to_string(i)) << cases[i].name << ", step " << step;
        }
        steps(w, 1);
    }
    const std::vector<std::string> log = ContactLog::take();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string enter = "crate" + std::to_string(i) + "+";
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(enter); }))
            << cases[i].name;
        EXPECT_GT(crates[i]->transform().position().x, 10 * cases[i].perStep) << cases[i].name;
    }
}
