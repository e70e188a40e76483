#ifndef KDTBCLWHEEL_H
#define KDTBCLWHEEL_H

// Row builders of the two wheels; their declarations are the contract of
// kdt/src/kdtrowbuilders.h (the type table installs them).
//
// Rows, in order (Wi.k: axis k of slot i's world frame, d = a0 - a1; L(n, p):
// linear row along n acting at slot p's point; Perp(p, q): p held
// perpendicular to q; Fr: friction rows):
//   car wheel        L(W0.1, 1), L(W0.2, 1), Perp(W0.0, W1.1);
//                    limit 0 (suspension, linear) with a second row at a stop
//                    while locked, limit 1 (spin), limit 2 (steering) with a
//                    second row; Fr
//   wheel constraint the wheel table moves W1 first (below); L(W0.2, 1),
//                    Perp(W0.0, W1.1); limits 0 and 1 (vertical, lateral,
//                    linear) with second rows, limit 2 (steering), limit 3
//                    (spin) with a second row; Fr
//
// The two linear rows hold the wheel centre on the steering axis and the
// perpendicular row keeps the spin axis at right angles to it, so the wheel
// keeps three freedoms: travel along the steering axis (suspension), turning
// about it (steering) and spinning about its axle; the limits make springs,
// locks, motors and stops of them.
//
// Every row a build may write fits the rows the packing reserved (`maxRows`,
// 14): the wheel constraint could otherwise reach 15 (nine geometric and limit
// rows with every limit at a stop while locked, then six friction rows); the
// friction rows that do not fit are left out for the step.
//
// Wheel table (wheel constraint with `tableRows` >= 2): with T = W1 seen from
// W0, its Euler angles (e1, e2, e3) and translation (t0, t1, t2), the six
// columns are interpolated linearly at the key t0 (the first or last segment
// extended outside the key range) to y1..y5; t1 += y1, t2 += y2, e1..e3 +=
// y3..y5, and W1 becomes (R(e), t) followed by W0. All rows of the build, and
// the separation d, use the moved W1; the lever arms stay.

#include "kdt/src/kdtrowbuilders.h"

#endif
