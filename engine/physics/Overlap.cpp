/*
 * Decides whether two placed shapes overlap by measuring how far apart they are. shapesOverlap
 * picks the test by shape type: two boxes get a separating axis test, while a capsule is reduced
 * to its core segment, so that its tests compare a squared distance with a squared reach. Tests
 * with a box run in a box's own frame, two capsules in world space. No state is kept between
 * calls.
 */
#include "engine/physics/Overlap.h"

#include <algorithm>
#include <cmath>

namespace cb::physics_detail {

namespace {

// Squared distance from p to the box of half extents h at the origin. Axes on which p lies within
// the slab add nothing, so a point inside gives 0.
btScalar outside2(const btVector3& p, const btVector3& h) {
    btScalar sum = 0;
    for (int i = 0; i < 3; ++i) {
        btScalar d = std::fabs(p[i]) - h[i];
        if (d > 0) sum += d * d;
    }
    return sum;
}

// Separating axis test of two boxes of half extents ha and hb; r turns b's
// frame into a's and t is b's centre in a's frame.
bool boxesOverlap(const btVector3& ha, const btVector3& hb, const btMatrix3x3& r, const btVector3& t) {
    // Parallel edges make the cross-product axes degenerate; the small
    // addition keeps them from rejecting a real overlap.
    constexpr btScalar kParallel = 1e-6f;
    btScalar ar[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ar[i][j] = std::fabs(r[i][j]) + kParallel;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(t[i]) > ha[i] + hb[0] * ar[i][0] + hb[1] * ar[i][1] + hb[2] * ar[i][2]) return false;
    for (int j = 0; j < 3; ++j) {
        btScalar along = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(along) > ha[0] * ar[0][j] + ha[1] * ar[1][j] + ha[2] * ar[2][j] + hb[j]) return false;
    }
    // The nine axes made by crossing an edge of a with an edge of b. Such an axis is not unit
    // length, but both sides of the comparison scale with it. It is perpendicular to a's axis i,
    // so only i1 and i2 enter.
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            btScalar ra = ha[i1] * ar[i2][j] + ha[i2] * ar[i1][j];
            btScalar rb = hb[j1] * ar[i][j2] + hb[j2] * ar[i][j1];
            btScalar along = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            if (std::fabs(along) > ra + rb) return false;
        }
    }
    return true;
}

// A capsule's core segment in world space.
void capsuleSegment(const btCapsuleShape& c, const btTransform& t, btVector3& p0, btVector3& p1) {
    // getHalfHeight leaves out the round caps: the ends are the cap centres, and callers must add
    // the radius.
    btVector3 axis = t.getBasis().getColumn(c.getUpAxis()) * c.getHalfHeight();
    p0 = t.getOrigin() - axis;
    p1 = t.getOrigin() + axis;
}

bool boxCapsuleOverlap(const btBoxShape& box, const btTransform& tb, const btCapsuleShape& cap, const btTransform& tc) {
    btVector3 p0, p1;
    capsuleSegment(cap, tc, p0, p1);
    btScalar reach = box.getMargin() + cap.getRadius();
    // invXform undoes rotation and translation only, so lengths in the box's frame equal world
    // lengths and reach needs no conversion.
    return segmentBoxDistance2(tb.invXform(p0), tb.invXform(p1), box.getHalfExtentsWithoutMargin()) <= reach * reach;
}

}  // namespace

btScalar segmentBoxDistance2(const btVector3& p0, const btVector3& p1, const btVector3& h, btScalar* at) {
    // The squared distance along the segment is convex and, between the
    // points where the segment crosses a face plane, one quadratic: its least
    // value is at one of those points or at a quadratic's own minimum.
    const btVector3 d = p1 - p0;
    // Room for the two ends plus two face crossings on each of three axes.
    btScalar cuts[8];
    int n = 0;
    cuts[n++] = 0;
    cuts[n++] = 1;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-12f) continue;
        for (btScalar side : {-h[i], h[i]}) {
            btScalar t = (side - p0[i]) / d[i];
            if (t > 0 && t < 1) cuts[n++] = t;
        }
    }
    for (int k = 1; k < n; ++k)  // a handful: insertion sort
        for (int m = k; m > 0 && cuts[m] < cuts[m - 1]; --m) std::swap(cuts[m], cuts[m - 1]);
    btScalar best = BT_LARGE_FLOAT, bestAt = 0;
    auto consider = [&](btScalar t) {
        const btScalar d2 = outside2(p0 + d * t, h);
        // Strictly less, so of equally near points the first one tried stays in bestAt.
        if (d2 < best) {
            best = d2;
            bestAt = t;
        }
    };
    for (int k = 0; k < n; ++k) consider(cuts[k]);
    for (int k = 0; k + 1 < n; ++k) {
        const btScalar lo = cuts[k], hi = cuts[k + 1];
        // A segment through a box edge crosses two faces at the same t, which leaves an empty
        // interval.
        if (!(hi > lo)) continue;
        const btVector3 mid = p0 + d * ((lo + hi) * 0.5f);
        btScalar a = 0, b = 0;
        for (int i = 0; i < 3; ++i) {
            // Inside this slab all the way between the cuts: no distance along i.
            if (std::fabs(mid[i]) <= h[i]) continue;
            const btScalar face = mid[i] > 0 ? h[i] : -h[i];
            // With h = (1,1,1), p0 = (0,3,0) and p1 = (3,0,0), the cuts are 0, 1/3, 2/3 and 1.
            // Between 1/3 and 2/3 both x and y are outside, so a = 18, b = -9 and the minimum is
            // at t = 0.5, with squared distance 0.5.
            a += d[i] * d[i];
            b += d[i] * (p0[i] - face);
        }
        // The distance is constant over this interval, and its ends were already considered.
        if (a <= 0) continue;
        consider(std::clamp(-b / a, lo, hi));
    }
    if (at) *at = bestAt;
    return best;
}

btScalar segmentSegmentDistance2(const btVector3& p0, const btVector3& p1, const btVector3& q0, const btVector3& q1) {
    const btVector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
    const btScalar a = d1.length2(), e = d2.length2(), f = d2.dot(r);
    constexpr btScalar kPoint = 1e-12f;
    btScalar s = 0, t = 0;
    if (a <= kPoint && e <= kPoint) return r.length2();
    if (a <= kPoint) {
        t = std::clamp(f / e, btScalar(0), btScalar(1));
    } else {
        const btScalar c = d1.dot(r);
        if (e <= kPoint) {
            s = std::clamp(-c / a, btScalar(0), btScalar(1));
        } else {
            const btScalar b = d1.dot(d2), denom = a * e - b * b;
            // Parallel segments have no single best s, so 0 will do: t follows from it, and s is
            // solved again if t leaves its range. For (0,0,0)..(2,0,0) and (3,1,0)..(5,1,0), t =
            // -1.5 becomes 0, s becomes 1 and the result is 2.
            s = denom > kPoint ? std::clamp((b * f - c * e) / denom, btScalar(0), btScalar(1)) : 0;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, btScalar(0), btScalar(1));
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, btScalar(0), btScalar(1));
            }
        }
    }
    return ((p0 + d1 * s) - (q0 + d2 * t)).length2();
}

bool shapesOverlap(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b, const btTransform& tb) {
    // Whatever is not a box is cast to a capsule unchecked, so another kind of shape needs its own
    // branch before those casts.
    const bool boxA = a.getShapeType() == BOX_SHAPE_PROXYTYPE, boxB = b.getShapeType() == BOX_SHAPE_PROXYTYPE;
    if (boxA && boxB) {
        const btMatrix3x3 r = ta.getBasis().transposeTimes(tb.getBasis());
        const btVector3 t = ta.invXform(tb.getOrigin());
        return boxesOverlap(static_cast<const btBoxShape&>(a).getHalfExtentsWithMargin(),
                            static_cast<const btBoxShape&>(b).getHalfExtentsWithMargin(), r, t);
    }
    if (boxA) return boxCapsuleOverlap(static_cast<const btBoxShape&>(a), ta, static_cast<const btCapsuleShape&>(b), tb);
    if (boxB) return boxCapsuleOverlap(static_cast<const btBoxShape&>(b), tb, static_cast<const btCapsuleShape&>(a), ta);
    const auto& ca = static_cast<const btCapsuleShape&>(a);
    const auto& cb = static_cast<const btCapsuleShape&>(b);
    btVector3 p0, p1, q0, q1;
    capsuleSegment(ca, ta, p0, p1);
    capsuleSegment(cb, tb, q0, q1);
    const btScalar reach = ca.getRadius() + cb.getRadius();
    return segmentSegmentDistance2(p0, p1, q0, q1) <= reach * reach;
}

}  // namespace cb::physics_detail
