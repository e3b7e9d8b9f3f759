// Ray casts: nearest solid shape with point, normal, object and distance;
// never a trigger, never a shape the ray starts inside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <optional>

#include "PhysicsTestSupport.h"

using namespace cb;
using namespace cb::test;

namespace {

// Ground, a wall, a trigger volume above the ground, a hero, a car whose box
// is a child of its body, a rider on a board that is part of his body, and a
// switched-off crate.
struct Street {
    World w;
    PhysicsSystem& physics = w.systemOrAdd<PhysicsSystem>();
    Street() {
        ground(w);
        box(w, "wall", {10, 5, 0}, {2, 10, 10});
        box(w, "zone", {0, 2, 0}, {4, 1, 4}, true);
        figure(w, "hero", {-5, 0, 0});
        GameObject& car = w.createObject("car");
        car.transform().setPosition({0, 0, 8});
        car.addComponent<Rigidbody>().isKinematic = true;
        box(w, "carBody", {0, 0.75f, 0}, {2, 1.5f, 4}, false, &car);
        GameObject& rider = figure(w, "rider", {-12, 0.3f, 0});
        box(w, "board", {0, -0.15f, 0}, {1, 0.1f, 1}, false, &rider);
        box(w, "crate", {0, 0.5f, -8}, {1, 1, 1}).getComponent<BoxCollider>()->setEnabled(false);
    }
};

}  // namespace

TEST(Raycast, FindsTheNearestSolidShapeWithPointNormalAndDistance) {
    struct Case {
        const char* name;
        Vec3 origin, direction;
        float maxDistance;
        const char* object;  // null: no hit
        Vec3 point, normal;
    };
    const Case cases[] = {
        {"down through a trigger volume", {1, 5, 1}, {0, -1, 0}, 10, "ground", {1, 0, 1}, {0, 1, 0}},
        {"sideways into a wall", {0, 3, 0}, {2, 0, 0}, 20, "wall", {9, 3, 0}, {-1, 0, 0}},
        {"too short to reach", {1, 5, 1}, {0, -1, 0}, 4.9f, nullptr, {}, {}},
        {"from inside a capsule, as a ground probe", {-5, 0.1f, 0}, {0, -1, 0}, 0.2f, "ground", {-5, 0, 0}, {0, 1, 0}},
        {"from inside one shape of a body onto another of its shapes", {-12, 0.4f, 0}, {0, -1, 0}, 1, "board",
         {-12, 0.2f, 0}, {0, 1, 0}},
        {"at a capsule from outside", {-8, 1, 0}, {1, 0, 0}, 10, "hero", {-5.4f, 1, 0}, {-1, 0, 0}},
        {"a body's child shape names the child", {0, 5, 8}, {0, -1, 0}, 10, "carBody", {0, 1.5f, 8}, {0, 1, 0}},
        {"a switched-off shape is not there", {0, 5, -8}, {0, -1, 0}, 10, "ground", {0, 0, -8}, {0, 1, 0}},
        {"no direction", {1, 5, 1}, {0, 0, 0}, 10, nullptr, {}, {}},
        {"no length", {1, 5, 1}, {0, -1, 0}, 0, nullptr, {}, {}},
        {"into the sky", {1, 5, 1}, {0, 1, 0}, 1e9f, nullptr, {}, {}},
    };
    Street s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<RaycastHit> hit = s.physics.raycast(c.origin, c.direction, c.maxDistance);
        if (!c.object) {
            EXPECT_FALSE(hit) << hit->object->name();
            continue;
        }
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->object->name(), c.object);
        EXPECT_EQ(hit->collider, hit->object->getComponent<Collider>());
        EXPECT_TRUE(near(hit->point, c.point)) << showVec3(hit->point);
        EXPECT_TRUE(near(hit->normal, c.normal)) << showVec3(hit->normal);
        EXPECT_NEAR(hit->distance, distance(c.origin, c.point), 1e-3f);
    }
}

TEST(Raycast, AllHitsComeNearestFirstWithoutTriggers) {
    Street s;
    box(s.w, "shelf", {0, 3, 0}, {1, 0.2f, 1});
    auto hits = s.physics.raycastAll({0, 10, 0}, {0, -1, 0}, 20);
    std::vector<std::string> names;
    for (auto& h : hits) names.push_back(h.object->name());
    EXPECT_EQ(names, (std::vector<std::string>{"shelf", "ground"}));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_LT(hits[0].distance, hits[1].distance);
}

TEST(Raycast, SeesShapesAsTheyStandNowWithoutWaitingForAStep) {
    World w;
    auto& physics = w.systemOrAdd<PhysicsSystem>();
    GameObject& floor = ground(w);
    EXPECT_TRUE(physics.raycast({0, 1, 0}, {0, -1, 0}, 2)) << "created this frame";
    floor.transform().setPosition({100, -0.5f, 0});
    EXPECT_FALSE(physics.raycast({0, 1, 0}, {0, -1, 0}, 2)) << "moved away this frame";
    GameObject& hero = figure(w, "hero", {100, 0, 0});
    auto hit = physics.raycast({100, 0.1f, 0}, {0, -1, 0}, 0.2f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, &floor);
    hero.transform().setPosition({100, 5, 0});
    hit = physics.raycast({100, 10, 0}, {0, -1, 0}, 20);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, &hero) << "a body moved by code is hit where it now stands";
}

TEST(Raycast, AKinematicBodyChangedAfterARayIsMetWhereItIsAtTheStep) {
    // A cart moved up to a trigger zone and cast a ray from, then changed
    // again before the step: the step meets it as it is then, not as the ray
    // saw it.
    struct Case {
        const char* name;
        void (*change)(GameObject& cart);
        bool meetsZone;
    };
    const Case cases[] = {
        {"left where the ray saw it", [](GameObject&) {}, false},
        {"moved into the zone", [](GameObject& cart) { cart.transform().setPosition({5, 0.5f, 0}); }, true},
        {"moved into the zone and straight back", [](GameObject& cart) {
             cart.transform().setPosition({5, 0.5f, 0});
             cart.transform().setPosition({2.5f, 0.5f, 0});
         }, false},
        {"grown into the zone", [](GameObject& cart) { cart.getComponent<BoxCollider>()->setSize({5, 1, 1}); }, true},
        {"its shape shifted into the zone",
         [](GameObject& cart) { cart.getComponent<BoxCollider>()->setCenter({3, 0, 0}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        auto& physics = w.systemOrAdd<PhysicsSystem>();
        box(w, "zone", {5, 0.5f, 0}, {1, 1, 1}, true).addComponent<ContactLog>();
        GameObject& cart = box(w, "cart", {0, 0.5f, 0}, {1, 1, 1});
        cart.addComponent<Rigidbody>().isKinematic = true;
        steps(w, 3);
        for (int i = 1; i <= 4; ++i) {  // driven along, a ray cast after each move
            cart.transform().setPosition({0.5f * i, 0.5f, 0});
            EXPECT_FALSE(physics.raycast({0, 5, 0}, {0, -1, 0}, 1).has_value());
            steps(w, 1);
        }
        cart.transform().setPosition({2.5f, 0.5f, 0});
        EXPECT_FALSE(physics.raycast({0, 5, 0}, {0, -1, 0}, 1).has_value());
        ContactLog::take();
        c.change(cart);
        steps(w, 1);
        const std::vector<std::string> log = ContactLog::take();
        EXPECT_EQ(std::find(log.begin(), log.end(), "zone+cart") != log.end(), c.meetsZone);
    }
}

// A box is hit right up to its edges and corners, where Bullet's own test
// sees it rounded off by its margin; a capsule is missed just outside its
// round. A ray that only grazes the shape's outside misses.
TEST(Raycast, BoxesAreHitUpToTheirEdgesAndCorners) {
    struct Case {
        const char* name;
        Vec3 origin, direction;
        std::optional<float> distance;  // to the hit, none for a miss
    };
    const Case cases[] = {
        {"along an edge, just inside it", {0.49f, 0.49f, -3}, {0, 0, 1}, 2.5f},
        {"along an edge, just outside it", {0.51f, 0.49f, -3}, {0, 0, 1}, std::nullopt},
        {"down onto a corner", {0.49f, 3, 0.49f}, {0, -1, 0}, 2.5f},
        {"down past the corner", {0.51f, 3, 0.49f}, {0, -1, 0}, std::nullopt},
        {"across a capsule's round, just inside it", {-5.29f, 1, -3}, {0, 0, 1}, 3 - std::sqrt(0.3f * 0.3f - 0.29f * 0.29f)},
        {"across a capsule's round, just outside it", {-5.31f, 1, -3}, {0, 0, 1}, std::nullopt},
    };
    World w;
    PhysicsSystem& physics = w.systemOrAdd<PhysicsSystem>();
    box(w, "crate", {0, 0, 0}, {1, 1, 1});
    figure(w, "hero", {-5, 0, 0}, true, 0.3f, 1.8f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<RaycastHit> hit = physics.raycast(c.origin, c.direction, 10);
        ASSERT_EQ(hit.has_value(), c.distance.has_value());
        if (hit) {
            EXPECT_NEAR(hit->distance, *c.distance, 1e-4f);
        }
    }
}
