// A capsule meets a box by the closest points of its core segment and the
// box's inner box: the contact's normal, depth and point must be those
// exactly, whichever of the two the pair names first.
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/physics/Overlap.h"

using namespace cb::physics_detail;

namespace {

struct Contact {
    btVector3 normal;  // from the box towards the capsule
    btVector3 onBox;
    btScalar depth;
};

// The deepest contact the dispatcher makes for the capsule and the box, with
// the capsule the pair's first object or its second.
std::optional<Contact> touch(const btTransform& tc, const btTransform& tb, bool capsuleFirst) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    registerCapsuleBox(dispatcher);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    btCapsuleShape cap(0.4f, 1.0f);  // segment of 1 m, 1.8 m tall
    btBoxShape box(btVector3(1, 0.5f, 1));  // margin 4 cm
    btCollisionObject oc, ob;
    oc.setCollisionShape(&cap);
    oc.setWorldTransform(tc);
    ob.setCollisionShape(&box);
    ob.setWorldTransform(tb);
    if (capsuleFirst) {
        world.addCollisionObject(&oc);
        world.addCollisionObject(&ob);
    } else {
        world.addCollisionObject(&ob);
        world.addCollisionObject(&oc);
    }
    world.performDiscreteCollisionDetection();
    std::optional<Contact> deepest;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const bool boxIsA = m->getBody0() == &ob;
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            Contact c{boxIsA ? -p.m_normalWorldOnB : p.m_normalWorldOnB,
                      boxIsA ? p.getPositionWorldOnA() : p.getPositionWorldOnB(), p.getDistance()};
            if (!deepest || c.depth < deepest->depth) deepest = c;
        }
    }
    world.removeCollisionObject(&oc);
    world.removeCollisionObject(&ob);
    return deepest;
}

btTransform at(btVector3 p, btQuaternion q = btQuaternion::getIdentity()) { return btTransform(q, p); }

}  // namespace

TEST(CapsuleBox, ContactsAreTheClosestPointsOfTheSegmentAndTheInnerBox) {
    const btScalar s = std::sqrt(0.5f);
    const btVector3 diag(s, s, 0);
    // The inner box's edge along z at x = 0.96, y = 0.46; a capsule leaning
    // out along the diagonal, its core's lower end 0.43 m off that edge.
    const btVector3 edge(0.96f, 0.46f, 0);
    const btVector3 lowEnd = edge + diag * 0.43f;
    struct Case {
        std::string name;
        btTransform capsule, box;
        btVector3 normal, onBox;
        btScalar depth;
        bool alongFace = false;  // the core lies parallel to the face: any point along it will do
    };
    const btQuaternion turned(btVector3(0, 1, 0), 0.5f);
    const std::vector<Case> cases = {
        {"standing a centimetre above the top", at({0.3f, 1.41f, -0.2f}), at({0, 0, 0}), {0, 1, 0}, {0.3f, 0.5f, -0.2f},
         0.01f},
        {"standing sunk 2 cm", at({0.3f, 1.38f, -0.2f}), at({0, 0, 0}), {0, 1, 0}, {0.3f, 0.5f, -0.2f}, -0.02f},
        {"on a box turned about the upright", at({0.3f, 1.38f, -0.2f}), at({0, 0, 0}, turned), {0, 1, 0},
         {0.3f, 0.5f, -0.2f}, -0.02f},
        {"on a box that stands elsewhere", at({5.3f, 3.38f, -0.2f}), at({5, 2, 0}), {0, 1, 0}, {5.3f, 2.5f, -0.2f},
         -0.02f},
        {"lying along the top, sunk 1 cm", at({0.5f, 0.89f, 0}, btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI)),
         at({0, 0, 0}), {0, 1, 0}, {0.5f, 0.5f, 0}, -0.01f, true},
        {"leaning over the rounded edge", at(lowEnd + diag * 0.5f, btQuaternion(btVector3(0, 0, 1), -SIMD_PI / 4)),
         at({0, 0, 0}), diag, edge + diag * 0.04f, -0.01f},
        {"against a side", at({1.39f, 0.2f, 0.1f}, btQuaternion(btVector3(1, 0, 0), SIMD_HALF_PI)), at({0, 0, 0}),
         {1, 0, 0}, {1, 0.2f, 0.1f}, -0.01f, true},
    };
    for (const Case& c : cases)
        for (bool capsuleFirst : {true, false}) {
            SCOPED_TRACE(c.name + (capsuleFirst ? ", capsule first" : ", box first"));
            const std::optional<Contact> got = touch(c.capsule, c.box, capsuleFirst);
            ASSERT_TRUE(got.has_value());
            EXPECT_NEAR(got->depth, c.depth, 1e-5f);
            EXPECT_NEAR(got->normal.distance(c.normal), 0, 1e-5f);
            if (c.alongFace) {
                EXPECT_NEAR(got->onBox.dot(c.normal), c.onBox.dot(c.normal), 1e-5f);
                EXPECT_LE(got->onBox.distance(c.onBox), 0.5f + 1e-5f) << "a point along the core";
            } else {
                EXPECT_NEAR(got->onBox.distance(c.onBox), 0, 1e-5f);
            }
        }
}

TEST(CapsuleBox, FarApartNoContactAndCoreInsideStillPushesOut) {
    for (bool capsuleFirst : {true, false}) {
        SCOPED_TRACE(capsuleFirst ? "capsule first" : "box first");
        EXPECT_FALSE(touch(at({0, 1.6f, 0}), at({0, 0, 0}), capsuleFirst).has_value()) << "10 cm above the top";
        // The core's lower half inside the inner box: pushed out the nearest
        // way, up through the top.
        const std::optional<Contact> sunk = touch(at({0, 0.6f, 0}), at({0, 0, 0}), capsuleFirst);
        ASSERT_TRUE(sunk.has_value());
        EXPECT_NEAR(sunk->depth, -(0.5f - 0.1f + 0.4f), 1e-3f);
        EXPECT_NEAR(sunk->normal.distance(btVector3(0, 1, 0)), 0, 1e-3f);
    }
}
