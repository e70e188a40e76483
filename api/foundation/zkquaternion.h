#ifndef ZKQUATERNION_H
#define ZKQUATERNION_H

#include "api/foundation/zkreal.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkTransform;

// A quaternion (w, x, y, z), w the scalar part, stored as four reals in that
// order (a KaVector4). A rotation by θ (radians) about the unit axis n is
// (cos θ/2, sin θ/2·n); it turns the row vector (1, 0, 0) about z towards
// (0, 1, 0), and its matrix (toTransform) follows the engine's convention, so
// rotate(v) equals v·R. The product a ⊗ b applies b first, then a.
//
// Debug configuration: a null array pointer is a fatal error at level 0 (texts
// below); in either configuration the call then leaves its target unchanged.
class ZkQuaternion {
public:
    // (1, 0, 0, 0).
    ZkQuaternion() : mQ{1.0, 0.0, 0.0, 0.0} {}
    ZkQuaternion(ZkReal w, ZkReal x, ZkReal y, ZkReal z) : mQ{w, x, y, z} {}
    // From four reals w, x, y, z. Debug: null is fatal "ZkQuaternion::operator=:
    // NULL pointer" (the quaternion is then (1, 0, 0, 0)).
    explicit ZkQuaternion(const ZkReal q[4]);
    // (cos(angle/2), sin(angle/2)·axis); the axis is not normalised.
    ZkQuaternion(const ZkVector3 &axis, ZkReal angle) { fromAxisAngle(axis, angle); }
    // The rotation part of t (fromTransform).
    explicit ZkQuaternion(const ZkTransform &t);

    void set(ZkReal w, ZkReal x, ZkReal y, ZkReal z)
    {
        mQ[0] = w;
        mQ[1] = x;
        mQ[2] = y;
        mQ[3] = z;
    }
    void set(const ZkQuaternion &q) { *this = q; }
    // Debug: null is fatal "ZkQuaternion::set: NULL pointer".
    void set(const ZkReal *q);
    // Writes w, x, y, z into q[0..3]. Debug: null is fatal "ZkQuaternion::get: NULL pointer".
    void get(ZkReal *q) const;
    void get(ZkQuaternion &q) const { q = *this; }
    void get(ZkReal &w, ZkReal &x, ZkReal &y, ZkReal &z) const
    {
        w = mQ[0];
        x = mQ[1];
        y = mQ[2];
        z = mQ[3];
    }
    // Debug: null is fatal "ZkQuaternion::operator=: null pointer".
    ZkQuaternion &operator=(const ZkReal *q);
    ZkQuaternion &operator=(const ZkQuaternion &q) = default;
    ZkQuaternion(const ZkQuaternion &q) = default;

    // Components; index 0 is w (unchecked).
    ZkReal &operator[](int i) { return mQ[i]; }
    ZkReal operator[](int i) const { return mQ[i]; }
    ZkReal &w() { return mQ[0]; }
    ZkReal &x() { return mQ[1]; }
    ZkReal &y() { return mQ[2]; }
    ZkReal &z() { return mQ[3]; }
    ZkReal w() const { return mQ[0]; }
    ZkReal x() const { return mQ[1]; }
    ZkReal y() const { return mQ[2]; }
    ZkReal z() const { return mQ[3]; }
    // The four components as a KaVector4.
    ZkReal *data() { return mQ; }
    const ZkReal *data() const { return mQ; }

    // this = (cos(angle/2), sin(angle/2)·axis), angle in radians; the axis is
    // not normalised.
    void fromAxisAngle(const ZkVector3 &axis, ZkReal angle) { fromAxisAngle(axis[0], axis[1], axis[2], angle); }
    void fromAxisAngle(ZkReal x, ZkReal y, ZkReal z, ZkReal angle);
    // With s = |(x, y, z)|: angle = 2·acos(w) (radians) about (x, y, z)/s; when
    // s < 1e-14 or w > 1, angle 0 about (0, 1, 0). A w below −1 (not a unit
    // quaternion) is taken as −1: angle 2π.
    void toAxisAngle(ZkReal &x, ZkReal &y, ZkReal &z, ZkReal &angle) const;
    void toAxisAngle(ZkVector3 &axis, ZkReal &angle) const;

    // this = the rotation of t (KaQuaternionFromTM); t must hold a rotation.
    void fromTransform(const ZkTransform &t);
    // Writes the rotation of this into the nine rotation elements of t and
    // (0, 0, 0, 1) into column 3; the translation stays. When the result is
    // not a valid transform (this is not a unit quaternion), the rotation is
    // re-orthonormalised keeping the first row that is neither zero nor
    // non-finite (ZkTransform::makeOrthonormal); without such a row it stays
    // as computed.
    void toTransform(ZkTransform &t) const;

    // this = Rz(c) ⊗ Ry(b) ⊗ Rx(a): a turn by a about x, then by b about y,
    // then by c about z (radians).
    void fromEulerXYZ(ZkReal a, ZkReal b, ZkReal c);
    // The angles of fromEulerXYZ: a and c in [−π, π], b in [−π/2, π/2] (finite
    // at b = ±π/2, where a and c share the turn).
    void toEulerXYZ(ZkReal &a, ZkReal &b, ZkReal &c) const;
    void toEulerXYZ(ZkVector3 &abc) const { toEulerXYZ(abc[0], abc[1], abc[2]); }

    // v rotated: (w² − p·p)·v + 2(p·v)·p + 2w·(p × v), p = (x, y, z).
    ZkVector3 rotate(const ZkVector3 &v) const;
    ZkVector3 operator*(const ZkVector3 &v) const { return rotate(v); }

    ZkReal dot(const ZkQuaternion &q) const
    {
        return mQ[0] * q.mQ[0] + mQ[1] * q.mQ[1] + mQ[2] * q.mQ[2] + mQ[3] * q.mQ[3];
    }
    // Hamilton product this ⊗ q.
    ZkQuaternion operator*(const ZkQuaternion &q) const;
    ZkQuaternion &operator*=(const ZkQuaternion &q) { return *this = *this * q; }
    ZkQuaternion operator*(ZkReal s) const { return ZkQuaternion(mQ[0] * s, mQ[1] * s, mQ[2] * s, mQ[3] * s); }
    ZkQuaternion &operator*=(ZkReal s) { return *this = *this * s; }
    ZkQuaternion operator+(const ZkQuaternion &q) const
    {
        return ZkQuaternion(mQ[0] + q.mQ[0], mQ[1] + q.mQ[1], mQ[2] + q.mQ[2], mQ[3] + q.mQ[3]);
    }
    // Adds q and returns a copy of the result.
    ZkQuaternion operator+=(const ZkQuaternion &q) { return *this = *this + q; }
    // Division by s. When |s| < 1e-14 warns "ZkQuaternion::attempt to divide by
    // zero." and gives (1, 0, 0, 0) (operator/) or leaves this unchanged (/=).
    ZkQuaternion operator/(ZkReal s) const;
    ZkQuaternion &operator/=(ZkReal s);

    // Conjugate: x, y, z negated (the norm is not divided out).
    void invert() { setInverse(*this); }
    void setInverse(const ZkQuaternion &q) { set(q.mQ[0], -q.mQ[1], -q.mQ[2], -q.mQ[3]); }
    ZkQuaternion getInverse() const { return ZkQuaternion(mQ[0], -mQ[1], -mQ[2], -mQ[3]); }

    // Scales to unit length: nothing when the squared norm is exactly 1;
    // (1, 0, 0, 0) when it is below 1e-14.
    void normalize();

    // Spherical interpolation from this (t = 0) to q (t = 1) along the arc the
    // two span, without choosing the shorter one: with θ = acos(this·q),
    // this·sin((1 − t)θ)/sin θ + q·sin(tθ)/sin θ. Where sin θ < 1e-12 the arc is
    // undefined: equal quaternions give the weights 1 − t and t; opposite ones
    // (q = −this) turn through a quaternion perpendicular to this,
    // (−x, w, −z, y), as this·cos(tπ) + perpendicular·sin(tπ).
    ZkQuaternion slerp(const ZkQuaternion &q, ZkReal t) const;

    bool operator==(const ZkQuaternion &q) const
    {
        return mQ[0] == q.mQ[0] && mQ[1] == q.mQ[1] && mQ[2] == q.mQ[2] && mQ[3] == q.mQ[3];
    }
    bool operator!=(const ZkQuaternion &q) const { return !(*this == q); }

private:
    ZkReal mQ[4];
};

} // namespace Zk

#endif
