#pragma once
// Private to the physics module: whether two placed shapes overlap, for
// trigger volumes. A trigger only needs a yes or no, so this skips Bullet's
// contact generation (penetration depth, manifolds) and answers with the
// same geometry Bullet's narrow phase uses: boxes against boxes as sharp
// boxes, a box against a capsule as Bullet sees the box there (its inner box
// rounded by its margin), capsules as capsules. Touching counts.
#include <btBulletCollisionCommon.h>

namespace cb::physics_detail {

// a and b are boxes or capsules, placed at ta and tb.
bool shapesOverlap(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b, const btTransform& tb);

// The smallest squared distance between the segment p0..p1 and the box of
// half extents h centred at the origin (all in the box's frame); 0 when they
// meet. `at`, if given, gets where along the segment (0 at p0, 1 at p1) the
// closest point is (the first found, where they meet).
btScalar segmentBoxDistance2(const btVector3& p0, const btVector3& p1, const btVector3& h, btScalar* at = nullptr);

// Has the dispatcher meet capsules and boxes with the algorithm of
// CapsuleBox.cpp instead of Bullet's general one.
void registerCapsuleBox(btCollisionDispatcher& dispatcher);

// The smallest squared distance between the segments p0..p1 and q0..q1.
btScalar segmentSegmentDistance2(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1);

}  // namespace cb::physics_detail
