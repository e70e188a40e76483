#ifndef KAMATHQUATERNION_H
#define KAMATHQUATERNION_H

#include "kaglobals/include/katypes.h"

// Rotation quaternions q = (w, x, y, z). (cos θ/2, sin θ/2·n) is the right-handed
// turn by θ (radians) about the unit axis n: for n = z its matrix
// (KaQuaternionToTM) maps the row vector (1, 0, 0) to (cos θ, sin θ, 0). The
// product a ⊗ b is "b first, then a": a parent-frame increment multiplies from
// the left. No function renormalises.

// G = the 3x4 rate matrix of q (row-major, 12 reals), rows
// (−x, w, −z, y), (−y, z, w, −x), (−z, −y, x, w). For unit q, 2·G(q)·q̇ is the
// angular velocity in the parent frame.
void KaQuaternionRateMatrix(KaReal G[12], const KaVector4 q);

// out = 2·G(q1)·(q2 − q1): the rotation vector (angular velocity × step, radians,
// parent frame) that turns q1 into q2, to first order. No sign alignment: q2 and
// −q2 give different results.
void KaQuaternionAngularVelocity(KaVector3 out, const KaVector4 q1, const KaVector4 q2);

// out = 2·G(q2)·(q2 − q1): the same rotation vector evaluated at the step's end.
void KaQuaternionAngularVelocityAtEnd(KaVector3 out, const KaVector4 q1, const KaVector4 q2);

// out = a ⊗ b (out may be a or b): the rotation b followed by the rotation a in
// the parent frame.
void KaQuaternionMultiply(KaVector4 out, const KaVector4 a, const KaVector4 b);

// Turns q in place by the angular velocity omega (rad/s, parent frame) over the
// time h (s): q = (cos(|ω|h/2), sin(|ω|h/2)·ω/|ω|) ⊗ q. ω = 0 leaves q unchanged.
void KaQuaternionIntegrate(KaVector4 q, const KaVector3 omega, KaReal h);

// q = the unit quaternion of the rotation part of tm (which must hold a
// rotation); taken from the trace when positive, else from the largest diagonal
// element. The sign of q is whatever the chosen branch gives.
void KaQuaternionFromTM(KaVector4 q, const KaMatrix4 tm);

// Writes the rotation of q into the nine rotation elements of tm; the
// translation and column 3 are untouched.
void KaQuaternionToTM(KaMatrix4 tm, const KaVector4 q);

// q = the shortest rotation turning unit vector a into unit vector b. Parallel
// vectors give the identity; opposite vectors give a half turn about the axis
// KaVector3MakeOrthogonal(a).
void KaQuaternionFromTwoVectors(KaVector4 q, const KaVector3 a, const KaVector3 b);

// out = spherical interpolation from q1 (t = 0) to q2 (t = 1) along the shorter
// arc (q2 is negated when q1·q2 < 0); linear weights when 1 − q1·q2 <= 0.05.
// The result is not renormalised. out may be q1 or q2.
void KaQuaternionSlerp(KaVector4 out, const KaVector4 q1, const KaVector4 q2, KaReal t);

#endif
