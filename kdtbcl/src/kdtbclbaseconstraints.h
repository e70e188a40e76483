#ifndef KDTBCLBASECONSTRAINTS_H
#define KDTBCLBASECONSTRAINTS_H

// The row builders of the joints defined by their limits, the relative
// position and orientation joint, the velocity point and the lock. Their
// declarations are the contract of kdt/src/kdtrowbuilders.h (the type table
// installs them); each is a short list of the pieces of kdtbclgeometry.h and
// kdtbcllimitrows.h between KdtBclBuildBegin and KdtBclBuildFinish.
//
// Rows, in order (Wi.k: axis k of slot i's world frame; P: point rows, L(n, p):
// linear row along n acting at slot p's point, Perp(p, q), Hinge2: two rows
// keeping the primary axes parallel, Orient: three orientation rows, Fr:
// friction rows):
//   ball and socket  P                                              Fr
//   hinge            P, Hinge2, limit 0 (angle)                     Fr
//   prismatic        L(W0.1, 1), L(W0.2, 1), Orient, limit 0        Fr
//   velocity point   P(1) with velocity terms
//   RPRO             3 linear rows to the moving target, Orient     Fr
//   universal        P, Perp(W0.0, W1.1), limits 0 and 1            Fr
//   homokinetic      P, one twist row                               Fr
//   linear 1, 2, 3   L(W1.0, 0) | L(W1.1, 0), L(W1.2, 0) [, Perp(W0.1, W1.0)]  Fr
//   angular 3        Hinge2 (rotation enabled) or Orient            Fr
//   cylindrical      L(W0.1, 1), L(W0.2, 1), Hinge2, limits 0 and 1 Fr
//   double hinge     link spring, L(W0.0, 1), 2 Perp, limits 1 and 2
//   A1P3             Hinge2, limit 0, limits 1-3 (linear)           Fr
//   A2P3             Perp(W0.0, W1.1), limits 0-4                   Fr
//   motor joint      limit 0 only, one row at most
//   lock             three linear and three perpendicular rows, interleaved
//
// A limit at a stop while locked adds a second (lock) row; the A1P3 and A2P3
// linear limits (all A2P3 limits) only while the count after the first row is
// below 15, the motor joint never. No build writes more than its type's
// maxRows (at most 16): the friction rows that do not fit are left out, last
// member first. An A2P3 joint with all five limits at a stop while locked and
// six friction members would need 17 rows and leaves out its angular friction
// about axis 2; a wheel constraint in that state would need 15 of its 14 and
// leaves out the same member.

#include "kdt/src/kdtrowbuilders.h"

#endif
