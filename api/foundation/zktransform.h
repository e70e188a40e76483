#ifndef ZKTRANSFORM_H
#define ZKTRANSFORM_H

#include "api/foundation/zkeulerangles.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

// A rigid transform: sixteen reals, row-major, with the layout of the engine's
// KaMatrix4, so data() passes to the engine math unchanged. Rows 0-2, columns
// 0-2 hold the rotation R, row i being local axis i seen from the parent; row
// 3, columns 0-2 hold the translation t; column 3 is (0, 0, 0, 1). A local
// point p is p·R + t in the parent frame, a local direction d is d·R.
// "a then b" is the transform that applies a first: R = Ra·Rb, t = ta·Rb + tb.
//
// The debug configuration reports aliasing misuse (named below) as a fatal
// error at level 0; when a host handler returns, the operation still computes
// the right result. Angles are radians, times seconds.
class ZkTransform {
public:
    // Identity rotation, zero translation, column 3 (0, 0, 0, 1).
    ZkTransform();
    // The sixteen elements in row order.
    ZkTransform(ZkReal m00, ZkReal m01, ZkReal m02, ZkReal m03,
                ZkReal m10, ZkReal m11, ZkReal m12, ZkReal m13,
                ZkReal m20, ZkReal m21, ZkReal m22, ZkReal m23,
                ZkReal m30, ZkReal m31, ZkReal m32, ZkReal m33);
    // Copies. Debug: constructing from itself is a fatal error
    // "ZkTransform copy ctor: cannot construct from self.".
    ZkTransform(const ZkTransform &other);
    ZkTransform &operator=(const ZkTransform &other) = default;
    // Translation, and rotation from the Euler angles in the given order.
    ZkTransform(const ZkVector3 &translation, const ZkVector3 &angles,
                ZkEulerAngles::ZkEulerAnglesOrder order);

    static ZkTransform createIdentity();
    static ZkTransform createTranslation(const ZkVector3 &translation);
    static ZkTransform createRotationFromEulerAngles(ZkReal a1, ZkReal a2, ZkReal a3,
                                                     ZkEulerAngles::ZkEulerAnglesOrder order);
    static ZkTransform createFromTranslationAndEulerAngles(const ZkVector3 &translation,
                                                           const ZkVector3 &angles,
                                                           ZkEulerAngles::ZkEulerAnglesOrder order);

    // Copy sixteen elements in row order (floats widened).
    void set(const float m[16]);
    void set(const double m[16]);
    void set(const double m[4][4]);

    // Element access: (*this)[r][c], unchecked.
    ZkReal *operator[](int row) { return mM[row]; }
    const ZkReal *operator[](int row) const { return mM[row]; }
    // The sixteen elements as a KaMatrix4.
    ZkReal *data() { return &mM[0][0]; }
    const ZkReal *data() const { return &mM[0][0]; }
    // Columns 0-2 of row i (0-3, unchecked) as a vector living in this
    // transform: rows 0-2 are the local axes, row 3 the translation.
    ZkVector3 &getRow(int i) { return *reinterpret_cast<ZkVector3 *>(mM[i]); }
    const ZkVector3 &getRow(int i) const { return *reinterpret_cast<const ZkVector3 *>(mM[i]); }
    const ZkVector3 &getTranslation() const { return getRow(3); }

    // Identity rotation and zero translation; column 3 is untouched.
    ZkTransform &makeIdentity();
    void setTranslation(ZkReal x, ZkReal y, ZkReal z);
    void setTranslation(const ZkVector3 &t);
    // Rows 0, 1, 2 = the three vectors as given (not orthonormalised).
    void setRotation(const ZkVector3 &xAxis, const ZkVector3 &yAxis, const ZkVector3 &zAxis);
    // Rotation from Euler angles (ZkEulerAngles::toZkMatrix44); the rest untouched.
    ZkTransform &setRotationFromEulerAngles(ZkReal a1, ZkReal a2, ZkReal a3,
                                            ZkEulerAngles::ZkEulerAnglesOrder order);
    ZkTransform &setRotationFromEulerAngles(const double angles[3],
                                            ZkEulerAngles::ZkEulerAnglesOrder order);
    // out = the Euler angles of the rotation in the given order.
    void getRotationEulerAngles(double out[3], ZkEulerAngles::ZkEulerAnglesOrder order) const;

    // |tᵢ| <= tolerance, |Rᵢᵢ − 1| <= tolerance, |Rᵢⱼ| <= tolerance (i ≠ j);
    // column 3 is not examined.
    bool isIdentity(ZkReal tolerance) const;
    // Column 3 is (0, 0, 0, 1) and R a rotation, within 1e-7 (KaMatrix4IsValidTM).
    bool isValid() const;
    // Exact comparison of columns 0-2 of the four rows.
    bool operator==(const ZkTransform &other) const;
    bool operator!=(const ZkTransform &other) const { return !(*this == other); }

    // det R.
    static ZkReal computeDeterminant3x3(const ZkTransform &t);
    // R with element (i, j) = aᵢ·bⱼ, zero translation, column 3 (0, 0, 0, 1).
    static ZkTransform outerProduct3x3(const ZkVector3 &a, const ZkVector3 &b);

    // this = a then b (column 3 not written; this may be a or b).
    void compound(const ZkTransform &a, const ZkTransform &b);
    // this = inverse of a, then b: R = Raᵀ·Rb, t = tb − ta·R (column 3 not
    // written). Debug: this being a or b is a fatal error
    // "ZkTransform::compoundInverseFirstThenSecond: can't use this as a parameter".
    void compoundInverseFirstThenSecond(const ZkTransform &a, const ZkTransform &b);
    // this = a, then inverse of b: R = Ra·Rbᵀ, t = (ta − tb)·Rbᵀ (column 3 not
    // written). Debug: this being a or b is a fatal error
    // "ZkTransform::compoundFirstThenInverseSecond: can't use this as a parameter".
    void compoundFirstThenInverseSecond(const ZkTransform &a, const ZkTransform &b);
    // this = this then t / this then inverse of t / t then this / inverse of t
    // then this. Column 3 becomes (0, 0, 0, 1); t may be this. Return this.
    ZkTransform &postCompound(const ZkTransform &t);
    ZkTransform &postCompoundWithInverse(const ZkTransform &t);
    ZkTransform &preCompound(const ZkTransform &t);
    ZkTransform &preCompoundWithInverse(const ZkTransform &t);

    // to = from·R + t. Debug: from and to the same vector is a fatal error
    // "ZkTransform::transform: Vector 'from' must differ from vector 'to'.".
    void transform(const ZkVector3 &from, ZkVector3 &to) const;
    ZkVector3 transform(const ZkVector3 &v) const;
    // to = (from − t)·Rᵀ. Debug fatal error on aliasing:
    // "ZkTransform::inverseTransform: Vector from must differ from vector to.".
    void inverseTransform(const ZkVector3 &from, ZkVector3 &to) const;
    ZkVector3 inverseTransform(const ZkVector3 &v) const;
    // to = from·R, a local direction in the parent frame. Debug fatal error on
    // aliasing: "ZkTransform::rotate: Vector from must differ from vector to.".
    void rotate(const ZkVector3 &from, ZkVector3 &to) const;
    // to = from·Rᵀ (component i = from·row i), a parent direction in local
    // axes. Debug fatal error on aliasing:
    // "ZkTransform::inverseRotate: Vector from must differ from vector to.".
    void inverseRotate(const ZkVector3 &from, ZkVector3 &to) const;

    // R = the shortest rotation turning unit vector a into unit vector b
    // (KaQuaternionFromTwoVectors); t untouched.
    void makeFromRotatedVector(const ZkVector3 &a, const ZkVector3 &b);
    // R advanced by the parent-frame angular velocity omega (rad/s) over h (s)
    // through its quaternion (KaQuaternionIntegrate); t untouched.
    void rotateSelf(const ZkVector3 &omega, ZkReal h);
    // R = KaQuaternionSlerp of the rotations of t1 (s = 0) and t2 (s = 1):
    // shorter arc, linear weights when the quaternions are within 1 − cos = 0.05.
    // t and column 3 untouched; t1 or t2 may be this.
    void interpolateRotation(const ZkTransform &t1, const ZkTransform &t2, ZkReal s);
    // interpolateRotation and t = (1 − s)·t1 + s·t2.
    void interpolate(const ZkTransform &t1, const ZkTransform &t2, ZkReal s);

    // Re-orthonormalises R keeping the direction of row axis (0-2): rows j and
    // k = axis + 1, axis + 2 (mod 3) follow from the old row j, or from the old
    // row k when row j is within 0.01 of parallel to row axis. A zero row axis
    // stays zero. An axis outside 0-2 warns and changes nothing.
    void makeOrthonormal(int axis);
    // Row 0 = direction normalised, rows 1 and 2 completing a right-handed
    // frame; returns true. Returns false, with R unchanged except that row 1 may
    // be normalised, when direction or row 1 is not longer than tolerance or
    // 1 − |direction·row 1| < tolerance (direction along row 1). t untouched.
    bool makeRotation(const ZkVector3 &direction, ZkReal tolerance);

    // out = the rotation vector turning t1 into t2 (KaQuaternionAngularVelocity,
    // no sign alignment of the quaternions) divided by h (s): rad/s. A zero or
    // NaN h warns and gives zero.
    static void computeAngularVelocity(const ZkTransform &t1, const ZkTransform &t2, ZkReal h,
                                       ZkVector3 &out);
    // out = (t2's translation − t1's translation)/h (m/s). A zero or NaN h
    // warns and gives zero.
    static void computeLinearVelocity(const ZkTransform &t1, const ZkTransform &t2, ZkReal h,
                                      ZkVector3 &out);

private:
    ZkReal mM[4][4];
};

static_assert(sizeof(ZkVector3) == 3 * sizeof(ZkReal), "a transform row holds a ZkVector3");
static_assert(sizeof(ZkTransform) == 16 * sizeof(ZkReal), "ZkTransform has the KaMatrix4 layout");

} // namespace Zk

#endif
