#ifndef KAMATHMATRIX4_H
#define KAMATHMATRIX4_H

#include "kaglobals/include/katypes.h"

// 4x4 row-major rigid transforms: rotation R in rows 0-2, columns 0-2,
// translation t in row 3, columns 0-2, column 3 = (0, 0, 0, 1). A local point p
// maps to p·R + t. "a then b" means the point is first mapped by a, then by b.
// Every operation tolerates out being one of its inputs.

void KaMatrix4Copy(KaMatrix4 out, const KaMatrix4 m);
void KaMatrix4MakeIdentity(KaMatrix4 m);
// General 4x4 product out = a·b (for rigid transforms: a then b).
void KaMatrix4Multiply(KaMatrix4 out, const KaMatrix4 a, const KaMatrix4 b);

// Writes the rotation part of tm as KaMatrix3FromEulerAngles(a1, a2, a3)
// (radians); the translation and column 3 are untouched. Returns tm.
KaReal *KaMatrix4FromEulerAngles(KaMatrix4 tm, KaReal a1, KaReal a2, KaReal a3);
// out = the Euler angles of the rotation part of tm (KaMatrix3ToEulerAngles).
void KaMatrix4ToEulerAngles(const KaMatrix4 tm, KaVector3 out);

// 1 when every element equals the identity's within tol (KaRealEqualWithin), else 0.
int KaMatrix4IsIdentity(const KaMatrix4 tm, KaReal tol);
// 1 when element (3,3) equals 1 within tol, elements (0,3), (1,3), (2,3) are each
// of magnitude below tol and the rotation part is a valid orientation within tol.
int KaMatrix4IsValidTM(const KaMatrix4 tm, KaReal tol);

// Inverts the rigid transform in place: R becomes Rᵀ and t becomes −t·Rᵀ
// (component i = −(row i of R)·t). Column 3 is untouched.
void KaMatrix4TMInvert(KaMatrix4 tm);

// out = a then b: R = Ra·Rb, t = ta·Rb + tb, column 3 = (0, 0, 0, 1). Returns out.
KaReal *KaMatrix4TMCompose(KaMatrix4 out, const KaMatrix4 a, const KaMatrix4 b);
// R = Ra·Rb and column 3 = (0, 0, 0, 1); the translation of out is left as it was.
void KaMatrix4TMComposeRotations(KaMatrix4 out, const KaMatrix4 a, const KaMatrix4 b);
// out = a·b⁻¹ (a seen from b): R = Ra·Rbᵀ, t = (ta − tb)·Rbᵀ; column 3 of out is
// left as it was.
void KaMatrix4TMRelative(KaMatrix4 out, const KaMatrix4 a, const KaMatrix4 b);
// R = Ra·Rbᵀ and column 3 = (0, 0, 0, 1); the translation of out is left as it was.
void KaMatrix4TMRelativeRotation(KaMatrix4 out, const KaMatrix4 a, const KaMatrix4 b);
// out = v·R: the local direction v in the parent frame.
void KaMatrix4TMRotate(KaVector3 out, const KaMatrix4 tm, const KaVector3 v);
// out = p·R + t: the local point p in the parent frame.
void KaMatrix4TMTransformPoint(KaVector3 out, const KaMatrix4 tm, const KaVector3 p);

// First-order step of a rigid transform over the time h (s) with the linear
// velocity v (m/s) and the parent-frame angular velocity omega (rad/s): the
// rotation is the quaternion q (or, when q is null, KaQuaternionFromTM(tm))
// integrated by KaQuaternionIntegrate and written back as a matrix; the
// translation is t + h·v. tol is accepted and not used. q is not changed.
// Column 3 of out is not written (pass a valid transform).
void KaMatrix4TMIntegrate(KaMatrix4 out, KaReal tol, KaReal h, const KaVector3 v,
                          const KaVector3 omega, const KaMatrix4 tm, const KaVector4 q);

// KaMatrix4TMIntegrate turning about a body point: after the step the
// translation becomes t + h·v − p·R(tm) + p·R(out). p is the negated local
// position of the turning point c (p = −c, as the collision module stores its
// centre-of-mass offset): c moves by exactly h·v and the body turns about it.
void KaMatrix4TMIntegrateAboutPoint(KaMatrix4 out, KaReal tol, KaReal h, const KaVector3 v,
                                    const KaVector3 omega, const KaMatrix4 tm,
                                    const KaVector4 q, const KaVector3 p);

// Step over the time h (s) with constant linear acceleration a (m/s²) and
// constant angular acceleration alpha (rad/s²): translation = t + h·v + h²·a/2.
// omega and alpha are in the body (local) frame. The rotation turns with the
// angular velocity at the end of the step, w = ω + h·α: R' = D·R(tm) with D
// the rotation by the angle h·|w| about w. When h < tol or |ω| + h·|α| < tol
// the rotation is copied from tm; otherwise column 3 of out is set to
// (0, 0, 0, 1).
void KaMatrix4TMIntegrateWithAcceleration(KaMatrix4 out, KaReal tol, KaReal h, const KaVector3 v,
                                          const KaVector3 a, const KaVector3 omega,
                                          const KaVector3 alpha, const KaMatrix4 tm);

#endif
