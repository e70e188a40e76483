/*
 * Implements rigid-transform arithmetic on a row-major 4×4 array whose rows 0-2 hold the rotation
 * and row 3 the translation, so a point maps as p·R + t. Each compound computes its rotation and
 * translation into a separate Rigid through thenOf, inverseThenOf or thenInverseOf, and only then
 * writes the destination, so a destination that is also an argument still gets the right result.
 * Orientation integration, interpolation and angular velocity go through quaternions and the
 * engine's KaQuaternion routines.
 */
#include "api/foundation/zktransform.h"

#include <cmath>

#include "api/foundation/zkmessages.h"
#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamathmatrix3.h"
#include "kaglobals/include/kamathmatrix4.h"
#include "kaglobals/include/kamathquaternion.h"

namespace Zk {

namespace {

// The rotation and translation of a transform, computed apart from the
// destination so that a destination aliasing an argument still gets the
// right result.
struct Rigid {
    ZkReal r[3][3];
    ZkReal t[3];
};

// Writes only columns 0-2 of every row, so column 3 of out keeps whatever it held; callers that
// need (0, 0, 0, 1) there go through assignRigid.
void transformStore(ZkTransform &out, const Rigid &v)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out[i][j] = v.r[i][j];
        out[3][i] = v.t[i];
    }
}

// a then b: R = Ra·Rb, t = ta·Rb + tb.
Rigid thenOf(const ZkTransform &a, const ZkTransform &b)
{
    // Example: Ra identity with ta = (1, 0, 0), and Rb the quarter turn whose row 0 is (0, 1, 0)
    // with tb = (0, 0, 2); then ta·Rb = (0, 1, 0) and t = (0, 1, 2).
    Rigid v;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            v.r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    for (int j = 0; j < 3; ++j)
        v.t[j] = a[3][0] * b[0][j] + a[3][1] * b[1][j] + a[3][2] * b[2][j] + b[3][j];
    return v;
}

// Inverse of a, then b: R = Raᵀ·Rb, t = tb − ta·R.
Rigid inverseThenOf(const ZkTransform &a, const ZkTransform &b)
{
    // The inverse of a is Raᵀ with translation −ta·Raᵀ; following it with b gives tb − ta·R, so
    // the rotation loop must finish before the translation loop reads v.r.
    Rigid v;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            v.r[i][j] = a[0][i] * b[0][j] + a[1][i] * b[1][j] + a[2][i] * b[2][j];
    for (int j = 0; j < 3; ++j)
        v.t[j] = b[3][j] - (a[3][0] * v.r[0][j] + a[3][1] * v.r[1][j] + a[3][2] * v.r[2][j]);
    return v;
}

// a, then inverse of b: R = Ra·Rbᵀ, t = (ta − tb)·Rbᵀ.
Rigid thenInverseOf(const ZkTransform &a, const ZkTransform &b)
{
    // Indexing b[j][k] instead of b[k][j] multiplies by Rbᵀ without building the transpose; this
    // stands for the inverse only when Rb is orthonormal.
    Rigid v;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            v.r[i][j] = a[i][0] * b[j][0] + a[i][1] * b[j][1] + a[i][2] * b[j][2];
    const ZkReal d[3] = {a[3][0] - b[3][0], a[3][1] - b[3][1], a[3][2] - b[3][2]};
    for (int j = 0; j < 3; ++j)
        v.t[j] = d[0] * b[j][0] + d[1] * b[j][1] + d[2] * b[j][2];
    return v;
}

// The whole transform becomes v with column 3 (0, 0, 0, 1).
ZkTransform &assignRigid(ZkTransform &out, const Rigid &v)
{
    // Starting from a default-constructed transform supplies column 3 = (0, 0, 0, 1), which
    // transformStore leaves alone; out is written only after v is complete.
    ZkTransform result;
    transformStore(result, v);
    out = result;
    return out;
}

void quaternionOf(ZkReal q[4], const ZkTransform &t) { KaQuaternionFromTM(q, t.data()); }

} // namespace

ZkTransform::ZkTransform()
    : mM{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}}
{
}

ZkTransform::ZkTransform(ZkReal m00, ZkReal m01, ZkReal m02, ZkReal m03,
                         ZkReal m10, ZkReal m11, ZkReal m12, ZkReal m13,
                         ZkReal m20, ZkReal m21, ZkReal m22, ZkReal m23,
                         ZkReal m30, ZkReal m31, ZkReal m32, ZkReal m33)
    : mM{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
{
}

ZkTransform::ZkTransform(const ZkTransform &other)
{
    if (KA_DEBUG && &other == this) {
        ZkFatalError(0, "ZkTransform copy ctor: cannot construct from self.\n");
        // Nothing to copy from: start from the identity.
        *this = ZkTransform();
        return;
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            mM[r][c] = other.mM[r][c];
}

ZkTransform::ZkTransform(const ZkVector3 &translation, const ZkVector3 &angles,
                         ZkEulerAngles::ZkEulerAnglesOrder order)
    : ZkTransform()
{
    setRotationFromEulerAngles(angles[0], angles[1], angles[2], order);
    setTranslation(translation);
}

ZkTransform ZkTransform::createIdentity() { return ZkTransform(); }

ZkTransform ZkTransform::createTranslation(const ZkVector3 &translation)
{
    ZkTransform t;
    t.setTranslation(translation);
    return t;
}

ZkTransform ZkTransform::createRotationFromEulerAngles(ZkReal a1, ZkReal a2, ZkReal a3,
                                                       ZkEulerAngles::ZkEulerAnglesOrder order)
{
    ZkTransform t;
    t.setRotationFromEulerAngles(a1, a2, a3, order);
    return t;
}

ZkTransform ZkTransform::createFromTranslationAndEulerAngles(const ZkVector3 &translation,
                                                             const ZkVector3 &angles,
                                                             ZkEulerAngles::ZkEulerAnglesOrder order)
{
    return ZkTransform(translation, angles, order);
}

// Element e goes to row e / 4, column e % 4: e = 13 lands in row 3, column 1, the translation's y.
void ZkTransform::set(const float m[16])
{
    for (int e = 0; e < 16; ++e)
        mM[e / 4][e % 4] = m[e];
}

void ZkTransform::set(const double m[16])
{
    for (int e = 0; e < 16; ++e)
        mM[e / 4][e % 4] = m[e];
}

void ZkTransform::set(const double m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            mM[r][c] = m[r][c];
}

ZkTransform &ZkTransform::makeIdentity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            mM[r][c] = r == c ? 1.0 : 0.0;
    return *this;
}

void ZkTransform::setTranslation(ZkReal x, ZkReal y, ZkReal z)
{
    mM[3][0] = x;
    mM[3][1] = y;
    mM[3][2] = z;
}

void ZkTransform::setTranslation(const ZkVector3 &t) { setTranslation(t[0], t[1], t[2]); }

void ZkTransform::setRotation(const ZkVector3 &xAxis, const ZkVector3 &yAxis, const ZkVector3 &zAxis)
{
    // Through copies: an axis may be a row of this transform.
    const ZkVector3 axes[3] = {xAxis, yAxis, zAxis};
    for (int r = 0; r < 3; ++r)
        getRow(r) = axes[r];
}

ZkTransform &ZkTransform::setRotationFromEulerAngles(ZkReal a1, ZkReal a2, ZkReal a3,
                                                     ZkEulerAngles::ZkEulerAnglesOrder order)
{
    ZkEulerAngles(a1, a2, a3, order).toZkMatrix44(*this);
    return *this;
}

ZkTransform &ZkTransform::setRotationFromEulerAngles(const double angles[3],
                                                     ZkEulerAngles::ZkEulerAnglesOrder order)
{
    return setRotationFromEulerAngles(angles[0], angles[1], angles[2], order);
}

void ZkTransform::getRotationEulerAngles(double out[3], ZkEulerAngles::ZkEulerAnglesOrder order) const
{
    const ZkEulerAngles angles(*this, order);
    for (int i = 0; i < 3; ++i)
        out[i] = angles[i];
}

bool ZkTransform::isIdentity(ZkReal tolerance) const
{
    // Written as !(… <= tolerance) so that a NaN element makes the test fail instead of passing.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (!(std::fabs(mM[r][c] - (r == c ? 1.0 : 0.0)) <= tolerance))
                return false;
    return true;
}

bool ZkTransform::isValid() const { return KaMatrix4IsValidTM(data(), 1e-7) != 0; }

bool ZkTransform::operator==(const ZkTransform &other) const
{
    // Exact floating-point comparison: a NaN element makes a transform unequal even to itself,
    // while 0.0 and -0.0 compare equal; column 3 is never read.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (mM[r][c] != other.mM[r][c])
                return false;
    return true;
}

ZkReal ZkTransform::computeDeterminant3x3(const ZkTransform &t)
{
    // The 3×3 block is packed into nine consecutive reals because rows of mM lie four reals apart.
    const ZkReal r[9] = {t[0][0], t[0][1], t[0][2], t[1][0], t[1][1], t[1][2], t[2][0], t[2][1], t[2][2]};
    return KaMatrix3Determinant(r);
}

ZkTransform ZkTransform::outerProduct3x3(const ZkVector3 &a, const ZkVector3 &b)
{
    ZkTransform t;
    // Example: a = (1, 2, 0), b = (0, 1, 0) gives row 0 = (0, 1, 0), row 1 = (0, 2, 0), row 2
    // zero; the default construction supplies column 3.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t[i][j] = a[i] * b[j];
    t.setTranslation(0.0, 0.0, 0.0);
    return t;
}

void ZkTransform::compound(const ZkTransform &a, const ZkTransform &b) { transformStore(*this, thenOf(a, b)); }

void ZkTransform::compoundInverseFirstThenSecond(const ZkTransform &a, const ZkTransform &b)
{
    if (KA_DEBUG && (this == &a || this == &b))
        ZkFatalError(0, "ZkTransform::compoundInverseFirstThenSecond: can't use this as a parameter\n");
    transformStore(*this, inverseThenOf(a, b));
}

void ZkTransform::compoundFirstThenInverseSecond(const ZkTransform &a, const ZkTransform &b)
{
    if (KA_DEBUG && (this == &a || this == &b))
        ZkFatalError(0, "ZkTransform::compoundFirstThenInverseSecond: can't use this as a parameter\n");
    transformStore(*this, thenInverseOf(a, b));
}

// thenOf reads this completely before assignRigid writes it, which is why t may be this;
// postCompound(*this) applies the transform twice.
ZkTransform &ZkTransform::postCompound(const ZkTransform &t) { return assignRigid(*this, thenOf(*this, t)); }

ZkTransform &ZkTransform::postCompoundWithInverse(const ZkTransform &t)
{
    return assignRigid(*this, thenInverseOf(*this, t));
}

ZkTransform &ZkTransform::preCompound(const ZkTransform &t) { return assignRigid(*this, thenOf(t, *this)); }

// Applies the inverse of t first, then the current transform, which undoes an earlier
// preCompound(t) when t's rotation is orthonormal.
ZkTransform &ZkTransform::preCompoundWithInverse(const ZkTransform &t)
{
    return assignRigid(*this, inverseThenOf(t, *this));
}

void ZkTransform::transform(const ZkVector3 &from, ZkVector3 &to) const
{
    if (KA_DEBUG && &from == &to)
        ZkFatalError(0, "ZkTransform::transform: Vector 'from' must differ from vector 'to'.\n");
    to = transform(from);
}

ZkVector3 ZkTransform::transform(const ZkVector3 &v) const
{
    ZkVector3 out;
    // Example: with row 0 = (0, 1, 0) and t = (1, 2, 3), v = (1, 0, 0) maps to (0, 1, 0) + t = (1,
    // 3, 3).
    for (int j = 0; j < 3; ++j)
        out[j] = v[0] * mM[0][j] + v[1] * mM[1][j] + v[2] * mM[2][j] + mM[3][j];
    return out;
}

void ZkTransform::inverseTransform(const ZkVector3 &from, ZkVector3 &to) const
{
    if (KA_DEBUG && &from == &to)
        ZkFatalError(0, "ZkTransform::inverseTransform: Vector from must differ from vector to.\n");
    to = inverseTransform(from);
}

ZkVector3 ZkTransform::inverseTransform(const ZkVector3 &v) const
{
    // Dotting with the rows multiplies by Rᵀ, the inverse only for an orthonormal R; continuing
    // the example, (1, 3, 3) − t = (0, 1, 0), whose dot with row 0 gives x = 1 back.
    const ZkVector3 d = v - getTranslation();
    return ZkVector3(d.dot(getRow(0)), d.dot(getRow(1)), d.dot(getRow(2)));
}

void ZkTransform::rotate(const ZkVector3 &from, ZkVector3 &to) const
{
    if (KA_DEBUG && &from == &to)
        ZkFatalError(0, "ZkTransform::rotate: Vector from must differ from vector to.\n");
    ZkVector3 out;
    for (int j = 0; j < 3; ++j)
        out[j] = from[0] * mM[0][j] + from[1] * mM[1][j] + from[2] * mM[2][j];
    to = out;
}

void ZkTransform::inverseRotate(const ZkVector3 &from, ZkVector3 &to) const
{
    if (KA_DEBUG && &from == &to)
        ZkFatalError(0, "ZkTransform::inverseRotate: Vector from must differ from vector to.\n");
    to = ZkVector3(from.dot(getRow(0)), from.dot(getRow(1)), from.dot(getRow(2)));
}

void ZkTransform::makeFromRotatedVector(const ZkVector3 &a, const ZkVector3 &b)
{
    ZkReal q[4];
    KaQuaternionFromTwoVectors(q, a.data(), b.data());
    KaQuaternionToTM(data(), q);
}

void ZkTransform::rotateSelf(const ZkVector3 &omega, ZkReal h)
{
    ZkReal q[4];
    quaternionOf(q, *this);
    KaQuaternionIntegrate(q, omega.data(), h);
    KaQuaternionToTM(data(), q);
}

void ZkTransform::interpolateRotation(const ZkTransform &t1, const ZkTransform &t2, ZkReal s)
{
    ZkReal q1[4], q2[4];
    // Both quaternions are taken before this is written, which is what allows t1 or t2 to be this;
    // the slerp result is stored back in q1.
    quaternionOf(q1, t1);
    quaternionOf(q2, t2);
    KaQuaternionSlerp(q1, q1, q2, s);
    KaQuaternionToTM(data(), q1);
}

void ZkTransform::interpolate(const ZkTransform &t1, const ZkTransform &t2, ZkReal s)
{
    // The blended translation is held in a local and set after the rotation is written. Example: s
    // = 0.25 between (0, 0, 0) and (4, 0, 0) gives (1, 0, 0).
    const ZkVector3 t = (1.0 - s) * t1.getTranslation() + s * t2.getTranslation();
    interpolateRotation(t1, t2, s);
    setTranslation(t);
}

void ZkTransform::makeOrthonormal(int axis)
{
    if (axis < 0 || axis > 2) {
        ZkWarning(0, "ZkTransform::makeOrthonormal: axis %d is not 0, 1 or 2; the transform is unchanged.\n", axis);
        return;
    }
    // The tolerance is 0.01 rounded to single precision.
    const ZkReal parallel = static_cast<ZkReal>(0.01f);
    // Rows are taken in cyclic order, e.g. axis = 2 gives i = 2, j = 0, k = 1, so the new row k =
    // row i × row j and row j = row k × row i keep the frame right-handed.
    const int i = axis, j = (axis + 1) % 3, k = (axis + 2) % 3;
    ZkVector3 &ri = getRow(i);
    ZkVector3 &rj = getRow(j);
    ZkVector3 &rk = getRow(k);
    ri.normalize();
    const ZkVector3 oldK = rk;
    ZkVector3 n;
    n.cross(ri, rj);
    ZkReal length;
    if (!n.normalize(parallel, length)) {
        // Row j runs along row i: build the frame from the old row k instead.
        rj = oldK;
        n.cross(ri, rj);
        n.normalize();
    }
    rk = n;
    // Row j is rebuilt from the two finished rows, so it is orthogonal to both even when the old
    // row j was not.
    n.cross(rk, ri);
    n.normalize();
    rj = n;
}

bool ZkTransform::makeRotation(const ZkVector3 &direction, ZkReal tolerance)
{
    ZkVector3 d = direction;
    ZkReal length;
    // Each failure returns before row 0 is written; only the normalisation of row 1 at the second
    // check can have changed R.
    if (!d.normalize(tolerance, length))
        return false;
    if (!getRow(1).normalize(tolerance, length))
        return false;
    // With d and row 1 of unit length, |d·row 1| near 1 means they are near parallel; d along row
    // 1 gives 1 − 1 = 0, below any positive tolerance.
    if (1.0 - std::fabs(d.dot(getRow(1))) < tolerance)
        return false;
    getRow(0) = d;
    // Row 1 is made perpendicular to d with a zero in the place of the smaller of |d[0]| and
    // |d[1]|; s is never zero because d is unit length and s is at least the larger of those two
    // magnitudes, or 1 when both are zero.
    if (std::fabs(d[1]) < std::fabs(d[0])) {
        const ZkReal s = std::sqrt(d[0] * d[0] + d[2] * d[2]);
        getRow(1).set(d[2] / s, 0.0, -d[0] / s);
    } else {
        const ZkReal s = std::sqrt(d[1] * d[1] + d[2] * d[2]);
        getRow(1).set(0.0, -d[2] / s, d[1] / s);
    }
    ZkVector3 z;
    // Example: d = (1, 0, 0) takes the first branch with s = 1, row 1 = (0, 0, −1), and row 2 =
    // row 0 × row 1 = (0, 1, 0).
    z.cross(getRow(0), getRow(1));
    getRow(2) = z;
    return true;
}

void ZkTransform::computeAngularVelocity(const ZkTransform &t1, const ZkTransform &t2, ZkReal h,
                                         ZkVector3 &out)
{
    // NaN is tested separately because NaN == 0.0 is false; an infinite h is not caught and gives
    // 1.0 / h = 0.
    if (h == 0.0 || std::isnan(h)) {
        ZkWarning(0, "ZkTransform::computeAngularVelocity: the time step is %g; the velocity is set to zero.\n", h);
        out.set(0.0, 0.0, 0.0);
        return;
    }
    ZkReal q1[4], q2[4];
    quaternionOf(q1, t1);
    quaternionOf(q2, t2);
    ZkVector3 w;
    KaQuaternionAngularVelocity(w.data(), q1, q2);
    out = w * (1.0 / h);
}

void ZkTransform::computeLinearVelocity(const ZkTransform &t1, const ZkTransform &t2, ZkReal h,
                                        ZkVector3 &out)
{
    if (h == 0.0 || std::isnan(h)) {
        ZkWarning(0, "ZkTransform::computeLinearVelocity: the time step is %g; the velocity is set to zero.\n", h);
        out.set(0.0, 0.0, 0.0);
        return;
    }
    // Example: translations (0, 0, 0) and (0, 0, 0.5) with h = 0.01 give (0, 0, 50); a negative h
    // flips the sign.
    out = (t2.getTranslation() - t1.getTranslation()) * (1.0 / h);
}

} // namespace Zk
