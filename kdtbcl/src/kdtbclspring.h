#ifndef KDTBCLSPRING_H
#define KDTBCLSPRING_H

// Row builders of the spring, the distance joint and the cone limit; their
// declarations are the contract of kdt/src/kdtrowbuilders.h.
//
// Spring: one row along n = d / |d| (d = a0 - a1), on the distance x = |d|.
// Its limit is measured (position = |d|) and, unless the distance sits in an
// active stop, the row is a spring row toward the natural length L: error
// x + offset - L with the lock spring's softness, so that the implicit step
// applies f = -(x - L) / compliance - damping dx/dt, bounded by the lock
// forces. A spring without stiffness is free (no lock); with damping it is
// then a pure damper, without it a row of infinite softness. Pushed into an
// active stop the row becomes the stop's row instead. Friction rows follow.
//
// Distance joint: a rope of length L = `distance`. While |d| <= L it adds no
// row; stretched, one row on |d| - L whose force may only pull (upper bound 0).
//
// Cone limit: with c = W0.0 . W1.0 the cosine of the angle between the two
// primary axes, one angular row Perp(W0.0, W1.0) while c is below the cosine
// of the half angle, with error (half angle - angle) so that the correction
// brings the axes back inside the cone, and the partition's default softness.
// No row inside the cone. A half angle of pi (or more, taken modulo pi; a
// negative one reverses the cosine and the angle) allows every direction.

#include "kdt/src/kdtrowbuilders.h"

#endif
