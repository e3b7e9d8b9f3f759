// Ray casts: Bullet's broadphase finds the candidates, and each is then hit
// exactly on its boxes and capsules, skipping shapes the ray starts inside.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "engine/physics/PhysicsInternal.h"

namespace cb {

using namespace physics_detail;

namespace {

constexpr float kLongestRay = 1e5f;

btTransform leafTransform(const btCollisionObject* o, int childIndex) {
    const btCollisionShape* s = o->getCollisionShape();
    if (s->isCompound() && childIndex >= 0)
        return o->getWorldTransform() * static_cast<const btCompoundShape*>(s)->getChildTransform(childIndex);
    return o->getWorldTransform();
}

// Whether a point lies strictly inside a box or capsule placed at t.
bool inside(const btCollisionShape* s, const btTransform& t, const btVector3& worldPoint) {
    btVector3 p = t.invXform(worldPoint);
    if (s->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        btVector3 h = static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin();
        return std::fabs(p.x()) < h.x() && std::fabs(p.y()) < h.y() && std::fabs(p.z()) < h.z();
    }
    if (s->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        auto* c = static_cast<const btCapsuleShape*>(s);
        btScalar hh = c->getHalfHeight();
        btVector3 axis(0, std::clamp(p.y(), -hh, hh), 0);
        return (p - axis).length2() < c->getRadius() * c->getRadius();
    }
    return false;
}

// Exact entry of the segment from..to into a box or capsule placed at t:
// the fraction along the segment and the world normal there. Bullet's own
// convex ray test is a few millimetres off on curved shapes.
struct SegmentHit {
    btScalar fraction;
    btVector3 normal;
};
std::optional<SegmentHit> enter(const btCollisionShape* s, const btTransform& t, const btVector3& from,
                                const btVector3& to) {
    btVector3 o = t.invXform(from);
    btVector3 d = t.getBasis().transpose() * (to - from);
    std::optional<SegmentHit> best;
    auto consider = [&](btScalar f, btVector3 localNormal) {
        if (f >= 0 && f <= 1 && (!best || f < best->fraction)) best = SegmentHit{f, t.getBasis() * localNormal.normalized()};
    };
    if (s->getShapeType() == BOX_SHAPE_PROXYTYPE) {
        btVector3 h = static_cast<const btBoxShape*>(s)->getHalfExtentsWithMargin();
        btScalar tNear = -BT_LARGE_FLOAT, tFar = BT_LARGE_FLOAT;
        btVector3 n(0, 0, 0);
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(d[i]) < 1e-9f) {
                if (std::fabs(o[i]) > h[i]) return std::nullopt;
                continue;
            }
            btScalar t1 = (-h[i] - o[i]) / d[i], t2 = (h[i] - o[i]) / d[i];
            btVector3 face(0, 0, 0);
            face[i] = t1 < t2 ? -1 : 1;
            if (std::min(t1, t2) > tNear) {
                tNear = std::min(t1, t2);
                n = face;
            }
            tFar = std::min(tFar, std::max(t1, t2));
        }
        if (tNear <= tFar && n.length2() > 0) consider(tNear, n);
        return best;
    }
    if (s->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        auto* c = static_cast<const btCapsuleShape*>(s);
        btScalar r = c->getRadius(), hh = c->getHalfHeight();
        // The side of the cylinder between the two end centres...
        btScalar a = d.x() * d.x() + d.z() * d.z();
        if (a > 1e-12f) {
            btScalar b = o.x() * d.x() + o.z() * d.z();
            btScalar cc = o.x() * o.x() + o.z() * o.z() - r * r;
            btScalar disc = b * b - a * cc;
            if (disc >= 0) {
                btScalar f = (-b - std::sqrt(disc)) / a;
                btVector3 p = o + d * f;
                if (std::fabs(p.y()) <= hh) consider(f, btVector3(p.x(), 0, p.z()));
            }
        }
        // ...and the two end balls.
        for (btScalar y : {hh, -hh}) {
            btVector3 m = o - btVector3(0, y, 0);
            btScalar aa = d.length2(), b = m.dot(d), cc = m.length2() - r * r;
            btScalar disc = b * b - aa * cc;
            if (disc < 0 || aa < 1e-12f) continue;
            btScalar f = (-b - std::sqrt(disc)) / aa;
            consider(f, m + d * f);
        }
    }
    return best;
}

struct RayCollector : btCollisionWorld::RayResultCallback {
    btVector3 from, to;
    bool all = false;
    std::vector<std::pair<float, RaycastHit>> hits;

    // Every shape is a box or a capsule, which enter() hits exactly: each
    // object the broadphase finds along the ray is tested here, shape by
    // shape, and Bullet's own (approximate) test of it is left out. A shape
    // the ray starts inside is never hit: an object whose every shape holds
    // the start, such as the body of a figure probing the ground below its
    // own feet, yields nothing.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (RayResultCallback::needsCollision(proxy))
            const_cast<RayCollector*>(this)->test(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return false;
    }

    void test(const btCollisionObject* o) {
        const btCollisionShape* s = o->getCollisionShape();
        const int shapes = s->isCompound() ? static_cast<const btCompoundShape*>(s)->getNumChildShapes() : 1;
        for (int i = 0; i < shapes; ++i) {
            const int child = s->isCompound() ? i : -1;
            ColliderRecord* rec = leafRecord(o, child);
            if (!rec) continue;
            const btTransform at = leafTransform(o, child);
            if (inside(rec->btShape.get(), at, from)) continue;
            std::optional<SegmentHit> exact = enter(rec->btShape.get(), at, from, to);
            if (!exact) continue;
            if (!all && !hits.empty() && exact->fraction >= hits.front().first) continue;
            RaycastHit hit;
            hit.object = rec->object;
            hit.collider = rec->collider;
            hit.point = fromBt(from.lerp(to, exact->fraction));
            hit.normal = fromBt(exact->normal);
            hit.distance = exact->fraction * (to - from).length();
            if (!all) {
                hits.clear();
                m_closestHitFraction = exact->fraction;
                m_collisionObject = o;
            }
            hits.emplace_back(exact->fraction, hit);
        }
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult&, bool) override { return m_closestHitFraction; }
};

}  // namespace

std::vector<RaycastHit> PhysicsSystem::Impl::cast(Vec3 origin, Vec3 direction, float maxDistance, bool all) {
    std::vector<RaycastHit> out;
    Vec3 dir = direction.normalized();
    if (!(maxDistance > 0) || dir.lengthSquared() == 0 || !finite(origin)) return out;
    flush(true);
    RayCollector rc;
    rc.all = all;
    rc.from = toBt(origin);
    rc.to = toBt(origin + dir * std::min(maxDistance, kLongestRay));
    rc.m_collisionFilterGroup = kGroupQuery;
    rc.m_collisionFilterMask = kMaskRay;
    dyn.rayTest(rc.from, rc.to, rc);
    std::stable_sort(rc.hits.begin(), rc.hits.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& h : rc.hits) out.push_back(h.second);
    return out;
}

// --- PhysicsSystem ----------------------------------------------------------

std::optional<RaycastHit> PhysicsSystem::raycast(Vec3 origin, Vec3 direction, float maxDistance) {
    auto hits = impl_->cast(origin, direction, maxDistance, false);
    if (hits.empty()) return std::nullopt;
    return hits.front();
}

std::vector<RaycastHit> PhysicsSystem::raycastAll(Vec3 origin, Vec3 direction, float maxDistance) {
    return impl_->cast(origin, direction, maxDistance, true);
}

}  // namespace cb
