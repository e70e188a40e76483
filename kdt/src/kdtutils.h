#ifndef KDTUTILS_H
#define KDTUTILS_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdttypes.h"

// Small stateless conversions of the dynamics toolkit.
//
// Frames are rigid transforms with points as row vectors: a local point p is
// p R + t in the world, a local direction d is d R (R the rotation rows 0-2,
// t the translation row 3). A null body stands for the world frame. In the
// debug configuration a non-null body that is not valid is the fatal error
// "Invalid LokdBodyID detected in "<operation>"()." and `out` is left as is.
// `out` may be the same array as the input.

// Direction between centre-of-mass frames: v' = v R_from, out = v' R_to^T.
void KdtConvertVector(LokdBodyID from, const KaVector3 v, LokdBodyID to, KaVector3 out);
// Point between centre-of-mass frames: p' = p R_from + t_from,
// out = (p' - t_to) R_to^T.
void KdtConvertCOMPositionVector(LokdBodyID from, const KaVector3 p, LokdBodyID to, KaVector3 out);
// Direction between body frames (`transform` of each body).
void KdtConvertVectorBodyFrame(LokdBodyID from, const KaVector3 v, LokdBodyID to, KaVector3 out);
// Point between body frames.
void KdtConvertPositionVector(LokdBodyID from, const KaVector3 p, LokdBodyID to, KaVector3 out);

// Soft-constraint factors for a step of h seconds from a compliance k (1/K)
// or a stiffness K, and a damping b:
//   gamma = 1 / (k b / h + 1),  epsilon = k gamma / h^2.
// A stiffness equal to the largest double means rigid (k = 0).
void KdtConvertComplianceToEpsilonGamma(KaReal compliance, KaReal damping, KaReal *epsilon,
                                        KaReal *gamma, KaReal h);
void KdtConvertStiffnessToEpsilonGamma(KaReal stiffness, KaReal damping, KaReal *epsilon,
                                       KaReal *gamma, KaReal h);

// Inertia tensors (kg m^2) about the centre of a solid of mass m (kg):
// sphere of radius r, diagonal 0.4 m r^2; box of edges x, y, z (m), diagonal
// m/12 (y^2 + z^2), m/12 (z^2 + x^2), m/12 (x^2 + y^2).
void KdtMakeInertiaTensorSphere(KaMatrix3 out, KaReal mass, KaReal radius);
void KdtMakeInertiaTensorBox(KaMatrix3 out, KaReal mass, KaReal x, KaReal y, KaReal z);

// Keep a body's two frames consistent. UpdateCOMTransform derives
// `comTransform` (and the unit `quaternion`) from `transform`;
// UpdateTransformFromCOM derives `transform` from `comTransform`. Without a
// centre-of-mass offset the two frames are equal. Null bodies are ignored.
void KdtBodyUpdateCOMTransform(LokdBodyID body);
void KdtBodyUpdateTransformFromCOM(LokdBodyID body);

#endif
