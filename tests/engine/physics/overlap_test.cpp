// Trigger overlaps are decided by the module's own tests of boxes and
// capsules; they must agree with Bullet's narrow phase, which decides the
// touches of solid shapes.
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "engine/physics/Overlap.h"

using namespace cb::physics_detail;

namespace {

// Shapes as the module builds them: boxes keep their outer size and round
// their corners by a margin of at most 4 cm.
std::unique_ptr<btCollisionShape> box(btVector3 half) {
    auto b = std::make_unique<btBoxShape>(half);
    b->setMargin(std::min(0.04f, half.minAxis() * 0.5f));
    return b;
}
std::unique_ptr<btCollisionShape> capsule(float radius, float height) {
    return std::make_unique<btCapsuleShape>(radius, height - 2 * radius);
}

btTransform at(btVector3 p, btQuaternion q = btQuaternion::getIdentity()) { return btTransform(q, p); }

// Whether Bullet's narrow phase has the two shapes touching.
bool bulletTouches(btCollisionShape& a, const btTransform& ta, btCollisionShape& b, const btTransform& tb) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    btCollisionObject oa, ob;
    oa.setCollisionShape(&a);
    oa.setWorldTransform(ta);
    ob.setCollisionShape(&b);
    ob.setWorldTransform(tb);
    struct Deepest : btCollisionWorld::ContactResultCallback {
        btScalar least = BT_LARGE_FLOAT;
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                                 const btCollisionObjectWrapper*, int, int) override {
            least = std::min(least, cp.getDistance());
            return 0;
        }
    } deepest;
    world.contactPairTest(&oa, &ob, deepest);
    return deepest.least <= 0;
}

}  // namespace

TEST(Overlap, BoxesAndCapsulesAtTheirEdges) {
    const btQuaternion turned(btVector3(0, 1, 0), SIMD_PI / 4);  // 45° about y
    struct Case {
        const char* name;
        std::unique_ptr<btCollisionShape> a;
        btTransform ta;
        std::unique_ptr<btCollisionShape> b;
        btTransform tb;
        bool overlap;
        // Bullet's box-box test finds an edge or corner sunk into a box up to
        // some 1.7 cm late; ours is exact there.
        bool bulletToo = true;
    };
    Case cases[] = {
        {"boxes a millimetre apart", box({1, 1, 1}), at({0, 0, 0}), box({1, 1, 1}), at({2.001f, 0, 0}), false},
        {"boxes a millimetre into each other", box({1, 1, 1}), at({0, 0, 0}), box({1, 1, 1}), at({1.999f, 0, 0}), true},
        // Sharp boxes: corners are not rounded against another box.
        {"box corner into a box face", box({1, 1, 1}), at({0, 0, 0}), box({1, 1, 1}),
         at({1 + 1.414f - 0.002f, 0, 0}, turned), true, false},
        {"box corner short of a box face", box({1, 1, 1}), at({0, 0, 0}), box({1, 1, 1}),
         at({1 + 1.4143f + 0.002f, 0, 0}, turned), false},
        // Two boxes turned 45° about different axes meet edge to edge.
        {"edges crossed, apart", box({1, 1, 1}), at({0, 0, 0}, btQuaternion(btVector3(0, 0, 1), SIMD_PI / 4)),
         box({1, 1, 1}), at({0, 2 * 1.41421f + 0.003f, 0}, btQuaternion(btVector3(1, 0, 0), SIMD_PI / 4)), false},
        {"edges crossed, touching", box({1, 1, 1}), at({0, 0, 0}, btQuaternion(btVector3(0, 0, 1), SIMD_PI / 4)),
         box({1, 1, 1}), at({0, 2 * 1.41421f - 0.003f, 0}, btQuaternion(btVector3(1, 0, 0), SIMD_PI / 4)), true,
         false},
        {"capsule side against a box face", box({1, 1, 1}), at({0, 0, 0}), capsule(0.5f, 2),
         at({1.499f, 0, 0}), true},
        {"capsule side off a box face", box({1, 1, 1}), at({0, 0, 0}), capsule(0.5f, 2), at({1.501f, 0, 0}), false},
        // Against a capsule the box is its inner box rounded by the 4 cm
        // margin: a ball that would reach the sharp corner stays off the
        // rounded one.
        {"capsule end off a rounded corner", box({1, 1, 1}), at({0, 0, 0}), capsule(0.5f, 1),
         at(btVector3(1, 1, 1) + btVector3(1, 1, 1).normalized() * 0.49f), false},
        {"capsule end into a rounded corner", box({1, 1, 1}), at({0, 0, 0}), capsule(0.5f, 1),
         at(btVector3(1, 1, 1) + btVector3(1, 1, 1).normalized() * 0.46f), true},
        {"capsule inside a box", box({1, 1, 1}), at({0, 0, 0}), capsule(0.2f, 1), at({0, 0, 0}), true},
        {"box inside a capsule", capsule(2, 6), at({0, 0, 0}), box({0.1f, 0.1f, 0.1f}), at({0, 1, 0}), true},
        {"capsules side by side, apart", capsule(0.4f, 2), at({0, 0, 0}), capsule(0.4f, 2), at({0.801f, 0, 0}), false},
        {"capsules side by side, touching", capsule(0.4f, 2), at({0, 0, 0}), capsule(0.4f, 2), at({0.799f, 0, 0}),
         true},
        {"capsules end to end", capsule(0.4f, 2), at({0, 0, 0}), capsule(0.4f, 2), at({0, 1.999f, 0}), true},
        {"capsules crossed", capsule(0.3f, 4), at({0, 0, 0}), capsule(0.3f, 4),
         at({0, 0, 0.59f}, btQuaternion(btVector3(0, 0, 1), SIMD_PI / 2)), true},
        {"capsules crossed, apart", capsule(0.3f, 4), at({0, 0, 0}), capsule(0.3f, 4),
         at({0, 0, 0.61f}, btQuaternion(btVector3(0, 0, 1), SIMD_PI / 2)), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shapesOverlap(*c.a, c.ta, *c.b, c.tb), c.overlap);
        EXPECT_EQ(shapesOverlap(*c.b, c.tb, *c.a, c.ta), c.overlap) << "either way round";
        if (c.bulletToo) {
            EXPECT_EQ(bulletTouches(*c.a, c.ta, *c.b, c.tb), c.overlap) << "Bullet sees it so too";
        }
    }
}

TEST(Overlap, AgreesWithBulletOnRandomPlacements) {
    // Placements close to touching are left out: within 2 mm the two may
    // round differently, and Bullet's box-box test is up to some 1.7 cm out
    // where an edge or corner meets a box.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0, 1);
    auto size = [&] { return 0.05f + 1.5f * unit(rng); };
    auto turn = [&] {
        btQuaternion q(unit(rng) * 2 - 1, unit(rng) * 2 - 1, unit(rng) * 2 - 1, unit(rng) * 2 - 1);
        return q.length2() > 1e-4f ? q.normalized() : btQuaternion::getIdentity();
    };
    struct Made {
        std::unique_ptr<btCollisionShape> exact, smaller, larger;
    };
    auto make = [&](bool isBox, float kSlack) {
        if (isBox) {
            btVector3 h(size(), size(), size());
            return Made{box(h), box(h - btVector3(kSlack, kSlack, kSlack)), box(h + btVector3(kSlack, kSlack, kSlack))};
        }
        float r = size() * 0.5f, height = 2 * r + size();
        return Made{capsule(r, height), capsule(r - kSlack, height - 2 * kSlack), capsule(r + kSlack, height + 2 * kSlack)};
    };
    int compared = 0, overlapping = 0;
    for (int i = 0; i < 3000; ++i) {
        const bool boxA = i % 4 < 2, boxB = i % 2 == 0;
        const float slack = boxA && boxB ? 0.02f : 0.002f;
        Made a = make(boxA, slack), b = make(boxB, slack);
        btTransform ta = at({0, 0, 0}, turn());
        btTransform tb = at(btVector3(unit(rng), unit(rng), unit(rng)) * 4 - btVector3(2, 2, 2), turn());
        bool inner = shapesOverlap(*a.smaller, ta, *b.smaller, tb);
        bool outer = shapesOverlap(*a.larger, ta, *b.larger, tb);
        if (inner != outer) continue;
        ++compared;
        overlapping += inner;
        ASSERT_EQ(shapesOverlap(*a.exact, ta, *b.exact, tb), inner) << "placement " << i;
        ASSERT_EQ(bulletTouches(*a.exact, ta, *b.exact, tb), inner) << "placement " << i;
    }
    EXPECT_GT(overlapping, compared / 10) << "the placements test both answers";
    EXPECT_LT(overlapping, compared * 9 / 10);
}

TEST(Overlap, SegmentDistancesAgreeWithSampling) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-3, 3);
    auto point = [&] { return btVector3(u(rng), u(rng), u(rng)); };
    const btVector3 h(1, 0.5f, 2);
    for (int i = 0; i < 300; ++i) {
        // Every tenth a segment of no length: a point.
        btVector3 p0 = point(), p1 = i % 10 == 0 ? p0 : point(), q0 = point(), q1 = point();
        btScalar toBox = BT_LARGE_FLOAT, toSegment = BT_LARGE_FLOAT;
        const btVector3 dq = q1 - q0;
        for (int k = 0; k <= 4000; ++k) {
            btVector3 p = p0.lerp(p1, k / 4000.0f);
            btVector3 outside(std::max(std::fabs(p.x()) - h.x(), 0.0f), std::max(std::fabs(p.y()) - h.y(), 0.0f),
                              std::max(std::fabs(p.z()) - h.z(), 0.0f));
            toBox = std::min(toBox, outside.length());
            btScalar t = std::clamp((p - q0).dot(dq) / dq.length2(), 0.0f, 1.0f);
            toSegment = std::min(toSegment, (p - (q0 + dq * t)).length());
        }
        btScalar box = std::sqrt(segmentBoxDistance2(p0, p1, h));
        btScalar segment = std::sqrt(segmentSegmentDistance2(p0, p1, q0, q1));
        EXPECT_NEAR(box, toBox, 0.01f) << "segment " << i;
        EXPECT_LE(box, toBox + 1e-4f) << "never further than a point of the segment";
        EXPECT_NEAR(segment, toSegment, 0.01f) << "segments " << i;
        EXPECT_LE(segment, toSegment + 1e-4f) << "never further than a point of the segment";
    }
}
