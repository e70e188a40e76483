#ifndef KDTBCLGEOMETRY_H
#define KDTBCLGEOMETRY_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstraint.h"
#include "kdtkor/src/kdtkorinput.h"

// The geometric row pieces the joint builders are made of. Each writes the
// Jacobians of slots 0 and 1 (J0, J1) of one or a few rows, sets the row's
// kind flags (one of linear/angular, one of position/velocity), and with
// `setError` the position error with unbounded force; it returns the rows it
// wrote. `jacobians` is the build's scratch (one buffer per slot), `arms` the
// lever arms (r0, r1), `frames` the world frames (see kdtbclrows.h).

// Sets the kind bits of a row, keeping its other flags.
void KdtBclSetRowKind(KdtKorRowView *view, int row, int kind);

// One linear row along unit n: the rate n . (velocity of body 0's point -
// velocity of body 1's point) at a common point. Acting at a0 (`atBody0`, the
// axis belongs to slot 1): s0 = r0, s1 = r1 + d; acting at a1: s0 = r0 - d,
// s1 = r1. J0 = (n, s0 x n), J1 = (-n, n x s1); error d . n. Returns 1.
int KdtBclAddLinearRow(KdtKorRowView *view, KdtKorJacobianBuffer *jacobians, int row, const KaVector3 d,
                       const KaVector3 n, const KaVector3 *arms, int atBody0, int setError);

// Three linear rows holding a0 on a1. frameIndex k >= 0: along the axes of Wk
// (acting at a0 when k != 0, at a1 when k == 0); k < 0: along the world axes,
// J0 row j = (ej, r0 x ej), J1 row j = (-ej, -(r1 x ej)), error d_j. Returns 3.
int KdtBclAddPointRows(KdtKorRowView *view, KdtKorJacobianBuffer *jacobians, int first, const KaMatrix4 *frames,
                       const KaVector3 *arms, int frameIndex, int setError);

// One angular row keeping p perpendicular to q: C = p . q, dC/dt = (p x q) .
// (w0 - w1) for p on body 0 and q on body 1. J0 = (0, p x q), J1 = (0, q x p);
// error p . q. Returns 1.
int KdtBclAddPerpendicularRow(KdtKorRowView *view, KdtKorJacobianBuffer *jacobians, int row, const KaVector3 p,
                              const KaVector3 q, int setError);

// One angular row about u: rate u . (w0 - w1). J0 = (0, u), J1 = (0, -u).
// Error, velocity term and bounds are the caller's. Returns 1.
int KdtBclAddAngularRow(KdtKorRowView *view, KdtKorJacobianBuffer *jacobians, int row, const KaVector3 u);

// One linear row along n = d / |d| ((1, 0, 0) for d = 0): C = |d| - length,
// J0 = (n, r0 x n), J1 = (-n, n x r1). Returns 1.
int KdtBclAddDistanceRow(KdtKorRowView *view, KdtKorJacobianBuffer *jacobians, int row, const KaVector3 d,
                         const KaVector3 *arms, KaReal length, int setError);

// Three angular rows holding the relative orientation of two attachments at
// a target. qA, qB: the world orientation of each attachment (body quaternion
// o then attachment quaternion p, as `attachmentFlags` and the present body
// say); q_rel = conj(qB) qA. With H(q) v = vec(conj(q) v) and G the parent
// rate matrix, the error is xi = H(q_t) q_rel (about half the rotation vector
// off target, in attachment B's axes), and since dqA/dt = G(qA)^T w0 / 2,
// dxi/dt = M (w0 - w1) / 2 with M = H(qB q_t) G(qA)^T. The velocity term is the
// target's own rate, c = H(q_t) G(q_rel)^T w / 2. Jacobians only for a slot
// with a velocity. `outRelative` (may be null) receives q_rel. Returns 3.
int KdtBclAddOrientationRows(KdtKorRowView *view, KdtKorJacobianBuffer *jacobians, int first,
                             KaReal *const *bodyVelocities, const int attachmentFlags[2],
                             const KaVector4 *attachmentQuaternions, KaReal *const *bodyOrientations,
                             const KaVector4 targetRelative, const KaVector3 targetRate, KaVector4 outRelative);

// Two angular rows keeping the primary axes of W0 and W1 parallel. Without a
// fast-spinning body: the orientation rows of the secondary and normal axes;
// with one: two perpendicular rows built on the frame of the other body (it
// does not spin, so its axes carry no fast rotation into the rows). The third
// row of the orientation triple is left all zeros. Returns 2.
int KdtBclAddHingeAngularRows(LokdBclHeader *header, KdtKorRowView *view, KdtKorJacobianBuffer *jacobians,
                              int first, const KaMatrix4 *frames);

// One row on the angle theta = atan2(u . d, v . d) of the separation in the
// plane of u (sine axis) and v (cosine axis). With c = v . d, e = u . d and
// f = 1 / (c^2 + e^2): dtheta = (c u - e v) . dd / (c^2 + e^2), so J0 = (c' u -
// e' v, c' s0 x u - e' s0 x v), J1 the negative with s1. `atBody0`: the axes
// belong to slot 1 and the row acts at a0. Error and bounds are the caller's.
// Returns 1.
int KdtBclAddAxisAngleRow(KdtKorRowView *view, KdtKorJacobianBuffer *jacobians, int row, int atBody0,
                          const KaVector3 u, const KaVector3 v, const KaVector3 *arms, const KaVector3 d);

#endif
