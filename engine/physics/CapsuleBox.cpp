// Contacts of a capsule against a box. A capsule is its core segment grown by
// its radius and Bullet's box is its inner box grown by its margin, so the
// closest points of the two are those of the segment and the inner box:
// worked out exactly here (Overlap.cpp's segment-box distance), where
// Bullet's general algorithm closes in on them by GJK iterations. Only a
// segment that reaches into the inner box itself (a capsule sunk deeper
// than its radius plus the margin) goes to Bullet's GJK and penetration
// solver, as before.
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/physics/Overlap.h"

namespace cb::physics_detail {

namespace {

// Closer than this, the segment counts as reaching the inner box: the
// direction between the closest points is no longer to be trusted.
constexpr btScalar kCoreTouch = 1e-4f;

class CapsuleBoxAlgorithm : public btActivatingCollisionAlgorithm {
public:
    CapsuleBoxAlgorithm(btPersistentManifold* mf, const btCollisionAlgorithmConstructionInfo& ci,
                        const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1)
        : btActivatingCollisionAlgorithm(ci, w0, w1), manifold_(mf), own_(false) {}
    ~CapsuleBoxAlgorithm() override {
        if (own_ && manifold_) m_dispatcher->releaseManifold(manifold_);
    }

    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                          const btDispatcherInfo& info, btManifoldResult* out) override {
        if (!manifold_) {
            manifold_ = m_dispatcher->getNewManifold(w0->getCollisionObject(), w1->getCollisionObject());
            own_ = true;
        }
        out->setPersistentManifold(manifold_);
        const bool capsuleFirst = w0->getCollisionShape()->getShapeType() == CAPSULE_SHAPE_PROXYTYPE;
        const btCollisionObjectWrapper* cw = capsuleFirst ? w0 : w1;
        const btCollisionObjectWrapper* bw = capsuleFirst ? w1 : w0;
        const auto& cap = *static_cast<const btCapsuleShape*>(cw->getCollisionShape());
        const auto& box = *static_cast<const btBoxShape*>(bw->getCollisionShape());
        const btTransform& tc = cw->getWorldTransform();
        const btTransform& tb = bw->getWorldTransform();

        const btVector3 axis = tc.getBasis().getColumn(cap.getUpAxis()) * cap.getHalfHeight();
        const btVector3 p0 = tb.invXform(tc.getOrigin() - axis), p1 = tb.invXform(tc.getOrigin() + axis);
        const btVector3 h = box.getHalfExtentsWithoutMargin();
        btScalar at = 0;
        const btScalar d2 = segmentBoxDistance2(p0, p1, h, &at);
        const btScalar reach = cap.getRadius() + box.getMargin();
        const btScalar threshold = manifold_->getContactBreakingThreshold();
        if (d2 > (reach + threshold) * (reach + threshold)) {
            if (own_) out->refreshContactPoints();
            return;
        }
        const btScalar d = std::sqrt(d2);
        if (d < kCoreTouch) {
            deep(w0, w1, info, out);
        } else {
            // In the box's frame: the segment's closest point, and the inner
            // box's (the segment's point held to the box).
            const btVector3 s = p0 + (p1 - p0) * at;
            const btVector3 q(std::clamp(s.x(), -h.x(), h.x()), std::clamp(s.y(), -h.y(), h.y()),
                              std::clamp(s.z(), -h.z(), h.z()));
            const btVector3 n = tb.getBasis() * ((s - q) / d);  // from the box to the capsule
            const btVector3 onBox = tb(q) + n * box.getMargin();
            const btScalar depth = d - reach;
            if (capsuleFirst)
                out->addContactPoint(n, onBox, depth);
            else
                out->addContactPoint(-n, onBox + n * depth, depth);  // the point on the capsule
        }
        if (own_) out->refreshContactPoints();
    }

    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1;
    }

    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (manifold_ && own_) manifolds.push_back(manifold_);
    }

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* w0,
                                                       const btCollisionObjectWrapper* w1) override {
            void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(CapsuleBoxAlgorithm));
            return new (mem) CapsuleBoxAlgorithm(ci.m_manifold, ci, w0, w1);
        }
    };

private:
    // Bullet's way, for a segment sunk into the inner box.
    void deep(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, const btDispatcherInfo& info,
              btManifoldResult* out) {
        const auto* a = static_cast<const btConvexShape*>(w0->getCollisionShape());
        const auto* b = static_cast<const btConvexShape*>(w1->getCollisionShape());
        btVoronoiSimplexSolver simplex;
        btGjkEpaPenetrationDepthSolver depth;
        btGjkPairDetector gjk(a, b, &simplex, &depth);
        btGjkPairDetector::ClosestPointInput input;
        const btScalar reach = a->getMargin() + b->getMargin() + manifold_->getContactBreakingThreshold();
        input.m_maximumDistanceSquared = reach * reach;
        input.m_transformA = w0->getWorldTransform();
        input.m_transformB = w1->getWorldTransform();
        gjk.getClosestPoints(input, *out, info.m_debugDraw);
    }

    btPersistentManifold* manifold_;
    bool own_;
};

}  // namespace

void registerCapsuleBox(btCollisionDispatcher& dispatcher) {
    static CapsuleBoxAlgorithm::CreateFunc create;
    dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &create);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, &create);
}

}  // namespace cb::physics_detail
