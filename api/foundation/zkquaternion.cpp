/*
 * Out-of-line members of ZkQuaternion, working directly on the four reals w, x, y, z. Setters and
 * getters that take a raw array share one null guard, so a null pointer leaves the target
 * untouched. The conversions to and from axis-angle and Euler XYZ are closed-form half-angle
 * formulas. The transform conversions hand the raw array to the engine's KaQuaternionFromTM and
 * KaQuaternionToTM. The Hamilton product, division, normalisation and slerp build new values
 * through set and the scalar operator*.
 */
#include "api/foundation/zkquaternion.h"

#include <cmath>

#include "api/foundation/zkmessages.h"
#include "api/foundation/zktransform.h"
#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamathquaternion.h"

namespace Zk {

namespace {

// True when p may be read; the debug configuration reports null as fatal.
bool quaternionUsable(const void *p, const char *message)
{
    if (p)
        return true;
    // Only the debug configuration reports; the release one returns false silently and each caller
    // then skips its work.
    if (KA_DEBUG)
        ZkFatalError(0, "%s", message);
    return false;
}

} // namespace

// Delegating to the default constructor first means a null array leaves (1, 0, 0, 0) instead of
// uninitialised components.
ZkQuaternion::ZkQuaternion(const ZkReal q[4]) : ZkQuaternion()
{
    if (quaternionUsable(q, "ZkQuaternion::operator=: NULL pointer\n"))
        set(q[0], q[1], q[2], q[3]);
}

ZkQuaternion::ZkQuaternion(const ZkTransform &t) { fromTransform(t); }

void ZkQuaternion::set(const ZkReal *q)
{
    if (quaternionUsable(q, "ZkQuaternion::set: NULL pointer\n"))
        set(q[0], q[1], q[2], q[3]);
}

void ZkQuaternion::get(ZkReal *q) const
{
    if (!quaternionUsable(q, "ZkQuaternion::get: NULL pointer\n"))
        return;
    for (int i = 0; i < 4; ++i)
        q[i] = mQ[i];
}

ZkQuaternion &ZkQuaternion::operator=(const ZkReal *q)
{
    if (quaternionUsable(q, "ZkQuaternion::operator=: null pointer\n"))
        set(q[0], q[1], q[2], q[3]);
    return *this;
}

void ZkQuaternion::fromAxisAngle(ZkReal x, ZkReal y, ZkReal z, ZkReal angle)
{
    // Half-angle form: angle π about (0, 0, 1) gives s = sin(π/2) = 1 and the quaternion (0, 0, 0,
    // 1).
    const ZkReal s = std::sin(0.5 * angle);
    set(std::cos(0.5 * angle), s * x, s * y, s * z);
}

void ZkQuaternion::toAxisAngle(ZkReal &x, ZkReal &y, ZkReal &z, ZkReal &angle) const
{
    const ZkReal s = std::sqrt(mQ[1] * mQ[1] + mQ[2] * mQ[2] + mQ[3] * mQ[3]);
    // A tiny s means no usable axis, and w above 1 would make acos undefined; both fall back to
    // the identity answer.
    if (s < 1e-14 || mQ[0] > 1.0) {
        x = 0.0;
        y = 1.0;
        z = 0.0;
        angle = 0.0;
        return;
    }
    // acos is undefined below −1, which only a quaternion longer than 1 reaches.
    angle = 2.0 * std::acos(mQ[0] < -1.0 ? -1.0 : mQ[0]);
    // Example: (0.7071, 0, 0, 0.7071) gives s ≈ 0.7071, axis (0, 0, 1) and angle 2·acos(0.7071) =
    // π/2.
    x = mQ[1] / s;
    y = mQ[2] / s;
    z = mQ[3] / s;
}

void ZkQuaternion::toAxisAngle(ZkVector3 &axis, ZkReal &angle) const
{
    toAxisAngle(axis[0], axis[1], axis[2], angle);
}

void ZkQuaternion::fromTransform(const ZkTransform &t) { KaQuaternionFromTM(mQ, t.data()); }

void ZkQuaternion::toTransform(ZkTransform &t) const
{
    KaQuaternionToTM(t.data(), mQ);
    t[0][3] = 0.0;
    t[1][3] = 0.0;
    t[2][3] = 0.0;
    t[3][3] = 1.0;
    // A unit quaternion yields a valid transform and returns here, so the repair loop runs only
    // for non-unit or non-finite input.
    if (t.isValid())
        return;
    for (int row = 0; row < 3; ++row) {
        const ZkVector3 &r = t.getRow(row);
        if (!r.isZero() && r.isFinite()) {
            t.makeOrthonormal(row);
            return;
        }
    }
}

void ZkQuaternion::fromEulerXYZ(ZkReal a, ZkReal b, ZkReal c)
{
    // The three axis turns as half-angle quaternions, with their product Rz ⊗ Ry ⊗ Rx expanded
    // term by term.
    const ZkReal ca = std::cos(0.5 * a), sa = std::sin(0.5 * a);
    const ZkReal cb = std::cos(0.5 * b), sb = std::sin(0.5 * b);
    const ZkReal cc = std::cos(0.5 * c), sc = std::sin(0.5 * c);
    set(ca * cb * cc + sa * sb * sc,
        sa * cb * cc - ca * sb * sc,
        ca * sb * cc + sa * cb * sc,
        ca * cb * sc - sa * sb * cc);
}

void ZkQuaternion::toEulerXYZ(ZkReal &a, ZkReal &b, ZkReal &c) const
{
    const ZkReal w = mQ[0], x = mQ[1], y = mQ[2], z = mQ[3];
    // Check with a pure z turn (cos c/2, 0, 0, sin c/2): this is atan2(sin c, cos c) = c, and a is
    // atan2(0, w² + z²) = 0.
    c = std::atan2(2.0 * (x * y + z * w), x * x - y * y - z * z + w * w);
    a = std::atan2(2.0 * (y * z + x * w), w * w + z * z - x * x - y * y);
    // Rounding pushes the sine a little past ±1 at b = ±π/2.
    ZkReal sb = -2.0 * (x * z - y * w);
    sb = sb > 1.0 ? 1.0 : (sb < -1.0 ? -1.0 : sb);
    b = std::asin(sb);
}

ZkVector3 ZkQuaternion::rotate(const ZkVector3 &v) const
{
    const ZkReal w = mQ[0];
    const ZkVector3 p(mQ[1], mQ[2], mQ[3]);
    ZkVector3 pv;
    pv.cross(p, v);
    ZkVector3 out = v * (w * w - p.dot(p));
    out.addScaled(2.0 * p.dot(v), p);
    out.addScaled(2.0 * w, pv);
    return out;
}

ZkQuaternion ZkQuaternion::operator*(const ZkQuaternion &q) const
{
    const ZkReal w = mQ[0], x = mQ[1], y = mQ[2], z = mQ[3];
    // Not commutative: i ⊗ j, that is (0, 1, 0, 0) times (0, 0, 1, 0), gives k = (0, 0, 0, 1),
    // whereas j ⊗ i gives −k.
    return ZkQuaternion(w * q.mQ[0] - x * q.mQ[1] - y * q.mQ[2] - z * q.mQ[3],
                        w * q.mQ[1] + x * q.mQ[0] + y * q.mQ[3] - z * q.mQ[2],
                        w * q.mQ[2] + y * q.mQ[0] + z * q.mQ[1] - x * q.mQ[3],
                        w * q.mQ[3] + z * q.mQ[0] + x * q.mQ[2] - y * q.mQ[1]);
}

ZkQuaternion ZkQuaternion::operator/(ZkReal s) const
{
    if (std::fabs(s) < 1e-14) {
        ZkWarning(0, "ZkQuaternion::attempt to divide by zero.\n");
        return ZkQuaternion();
    }
    return *this * (1.0 / s);
}

ZkQuaternion &ZkQuaternion::operator/=(ZkReal s)
{
    if (std::fabs(s) < 1e-14) {
        ZkWarning(0, "ZkQuaternion::attempt to divide by zero.\n");
        return *this;
    }
    return *this *= 1.0 / s;
}

void ZkQuaternion::normalize()
{
    const ZkReal n2 = dot(*this);
    // The exact comparison only skips the square root for values already at unit length; values
    // merely close to 1 are still rescaled.
    if (n2 == 1.0)
        return;
    // A zero quaternion has no direction to keep, so the identity is used instead of dividing by
    // nearly zero.
    if (std::fabs(n2) < 1e-14) {
        set(1.0, 0.0, 0.0, 0.0);
        return;
    }
    *this *= 1.0 / std::sqrt(n2);
}

ZkQuaternion ZkQuaternion::slerp(const ZkQuaternion &q, ZkReal t) const
{
    ZkReal d = dot(q);
    // For unit inputs rounding can push the dot just past ±1, where acos would return NaN.
    d = d > 1.0 ? 1.0 : (d < -1.0 ? -1.0 : d);
    const ZkReal theta = std::acos(d);
    const ZkReal s = std::sin(theta);
    // sin θ is tiny when θ is near 0 or π; the sign of d tells the two apart.
    if (s < 1e-12) {
        if (d > 0.0)
            return *this * (1.0 - t) + q * t;
        // q = −this: every great circle through both is as short; take the
        // one through the perpendicular (−x, w, −z, y).
        const ZkReal pi = 3.14159265358979323846;
        // Its dot with this is −xw + wx − yz + zy = 0.
        const ZkQuaternion perpendicular(-mQ[1], mQ[0], -mQ[3], mQ[2]);
        return *this * std::cos(t * pi) + perpendicular * std::sin(t * pi);
    }
    // Example: at t = 0.5 both weights are sin(θ/2)/sin θ, so the result lies midway along the
    // arc.
    return *this * (std::sin((1.0 - t) * theta) / s) + q * (std::sin(t * theta) / s);
}

} // namespace Zk
