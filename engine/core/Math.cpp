/*
 * Builds rotations and 4x4 matrices, multiplies them and takes them apart again. Matrices are
 * stored by column, with row r of column c at m[c * 4 + r], so a translation sits in 12 to 14 and
 * a product applies its right-hand factor first. ortho() and lookAt() write only some elements and
 * depend on a new Mat4 starting as the identity for the rest, such as the 1 in m[15].
 */
#include "engine/core/Math.h"

#include <algorithm>
#include <iterator>

namespace cb {

Quat Quat::euler(float xDeg, float yDeg, float zDeg) {
    // The rightmost factor acts first: z, then x, then y. eulerAngles() is derived from this
    // order, so the two must change together.
    return angleAxis(yDeg, Vec3::up()) * angleAxis(xDeg, Vec3::right()) * angleAxis(zDeg, Vec3::forward());
}

Quat Quat::lookRotation(Vec3 dir, Vec3 up) {
    Vec3 f = dir.normalized();
    if (f.lengthSquared() < 1e-10f) return {};
    Vec3 r = cross(up, f).normalized();
    // An up vector parallel to dir gives a zero cross product, as when looking straight up; the
    // forward axis then takes its place.
    if (r.lengthSquared() < 1e-10f) r = cross(Vec3::forward(), f).normalized();
    Vec3 u = cross(f, r);
    // Rotation matrix with columns r, u, f converted to a quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quat q;
    // Each branch takes the root for a component that is not near zero, so the division by s, four
    // times that component, stays well conditioned. The identity has trace 3, so s = 4 and w = 1.
    // A half turn about y has diagonal -1, 1, -1 and trace -1, and reaches the m11 branch with s =
    // 4 and y = 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Vec3 Quat::eulerAngles() const {
    // Inverse of euler(): R = Ry * Rx * Rz.
    Vec3 f = (*this) * Vec3::forward();
    Vec3 u = (*this) * Vec3::up();
    Vec3 r = (*this) * Vec3::right();
    float sx = -f.y;
    // Rounding can push the value just past 1, where asin would give NaN.
    sx = std::clamp(sx, -1.0f, 1.0f);
    float ex = std::asin(sx);
    float ey, ez;
    // Beyond roughly 89.2 degrees of x either way, the y and z turns share nearly the same axis
    // and cannot be told apart, so z is set to 0 and y takes the whole turn.
    if (std::fabs(sx) < 0.9999f) {
        ey = std::atan2(f.x, f.z);
        ez = std::atan2(r.y, u.y);
    } else {
        ey = std::atan2(-r.z, r.x);
        ez = 0;
    }
    auto wrap = [](float deg) {
        float d = std::fmod(deg, 360.0f);
        if (d < 0) d += 360.0f;
        // fmod keeps the sign, so -30 becomes 330. A tiny negative angle plus 360 rounds to
        // exactly 360 in a float, and this brings it back to 0.
        if (d >= 360.0f) d -= 360.0f;
        return d;
    };
    return {wrap(ex * kRad2Deg), wrap(ey * kRad2Deg), wrap(ez * kRad2Deg)};
}

Mat4 Mat4::trs(Vec3 t, Quat q, Vec3 s) {
    Mat4 out;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    float* m = out.m;
    // Each column is a rotated axis times its own scale, so points are scaled first, then rotated,
    // then moved. The formula holds only for a unit quaternion.
    m[0] = (1 - 2 * (yy + zz)) * s.x;
    m[1] = (2 * (xy + wz)) * s.x;
    m[2] = (2 * (xz - wy)) * s.x;
    m[3] = 0;
    m[4] = (2 * (xy - wz)) * s.y;
    m[5] = (1 - 2 * (xx + zz)) * s.y;
    m[6] = (2 * (yz + wx)) * s.y;
    m[7] = 0;
    m[8] = (2 * (xz + wy)) * s.z;
    m[9] = (2 * (yz - wx)) * s.z;
    m[10] = (1 - 2 * (xx + yy)) * s.z;
    m[11] = 0;
    m[12] = t.x;
    m[13] = t.y;
    m[14] = t.z;
    m[15] = 1;
    return out;
}

Mat4 Mat4::perspective(float fovYDeg, float aspect, float n, float f) {
    Mat4 out;
    float t = 1.0f / std::tan(fovYDeg * kDeg2Rad * 0.5f);
    std::fill(std::begin(out.m), std::end(out.m), 0.0f);
    out.m[0] = t / aspect;
    out.m[5] = t;
    out.m[10] = (f + n) / (n - f);
    // View space looks down -z, and the -1 below puts -z into w. After the division by w, z = -n
    // lands at depth -1 and z = -f at 1.
    out.m[11] = -1;
    out.m[14] = 2 * f * n / (n - f);
    return out;
}

Mat4 Mat4::ortho(float l, float r, float b, float t, float n, float f) {
    Mat4 out;
    // Maps l to r onto -1 to 1: with l = 0 and r = 800, x = 200 gives 0.25 * 2 - 1 = -0.5.
    // Opposite bounds must differ, or this divides by zero.
    out.m[0] = 2 / (r - l);
    out.m[5] = 2 / (t - b);
    out.m[10] = -2 / (f - n);
    out.m[12] = -(r + l) / (r - l);
    out.m[13] = -(t + b) / (t - b);
    out.m[14] = -(f + n) / (f - n);
    return out;
}

Mat4 Mat4::lookAt(Vec3 eye, Vec3 target, Vec3 up) {
    // Right-handed view matrix looking down -Z in view space.
    Vec3 f = (target - eye).normalized();
    // up must not be parallel to the line of sight, or there is no side vector to build the view
    // from.
    Vec3 s = cross(f, up).normalized();
    Vec3 u = cross(s, f);
    Mat4 out;
    out.m[0] = s.x; out.m[4] = s.y; out.m[8] = s.z;
    out.m[1] = u.x; out.m[5] = u.y; out.m[9] = u.z;
    out.m[2] = -f.x; out.m[6] = -f.y; out.m[10] = -f.z;
    out.m[12] = -dot(s, eye);
    out.m[13] = -dot(u, eye);
    out.m[14] = dot(f, eye);
    return out;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float v = 0;
            for (int k = 0; k < 4; ++k) v += m[k * 4 + r] * o.m[c * 4 + k];
            out.m[c * 4 + r] = v;
        }
    return out;
}

Vec3 Mat4::transformPoint(Vec3 p) const {
    // The bottom row is ignored and nothing is divided by w, so this suits affine matrices, not
    // perspective().
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Mat4 Mat4::inverseAffine() const {
    // General 3x3 inverse of the linear part, then the translation.
    const float* a = m;
    float det = a[0] * (a[5] * a[10] - a[9] * a[6]) - a[4] * (a[1] * a[10] - a[9] * a[2]) +
                a[8] * (a[1] * a[6] - a[5] * a[2]);
    Mat4 out;
    // A linear part too flat to invert returns the new matrix untouched. For an even scale the
    // limit is about 0.0001, whose cube is 1e-12.
    if (std::fabs(det) < 1e-12f) return out;
    float id = 1.0f / det;
    float* o = out.m;
    o[0] = (a[5] * a[10] - a[9] * a[6]) * id;
    o[4] = -(a[4] * a[10] - a[8] * a[6]) * id;
    o[8] = (a[4] * a[9] - a[8] * a[5]) * id;
    o[1] = -(a[1] * a[10] - a[9] * a[2]) * id;
    o[5] = (a[0] * a[10] - a[8] * a[2]) * id;
    o[9] = -(a[0] * a[9] - a[8] * a[1]) * id;
    o[2] = (a[1] * a[6] - a[5] * a[2]) * id;
    o[6] = -(a[0] * a[6] - a[4] * a[2]) * id;
    o[10] = (a[0] * a[5] - a[4] * a[1]) * id;
    Vec3 t{a[12], a[13], a[14]};
    // Undoing "linear part, then translation" needs the old offset passed through the inverse and
    // negated: scale 2 with offset 4 inverts to scale 0.5 with offset -2.
    o[12] = -(o[0] * t.x + o[4] * t.y + o[8] * t.z);
    o[13] = -(o[1] * t.x + o[5] * t.y + o[9] * t.z);
    o[14] = -(o[2] * t.x + o[6] * t.y + o[10] * t.z);
    o[3] = o[7] = o[11] = 0;
    o[15] = 1;
    return out;
}

}  // namespace cb
