#ifndef LINEBOXDISTANCE_H
#define LINEBOXDISTANCE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"

// Closest points of a line (or a piece of it) and a solid box centred at the
// origin with its axes along the coordinate axes (half extents h, m).
//
// The squared distance of the point P + l D from the box is, per axis, the
// square of the amount by which the coordinate leaves [-h_i, h_i]: a convex
// function of l, quadratic between the at most six parameters where a
// coordinate crosses a face plane. It is minimised exactly piece by piece.

// The squared distance (m^2) from the line P + l D (l unbounded) to the box,
// with the line parameter *lambda of a closest line point and the closest box
// point. A zero direction gives l = 0 (the point-box distance). Where a whole
// range of parameters is closest (the line runs through the box or parallel
// to a face), the smallest of them is reported.
KaReal LineBoxSqrDist(const lsVec3 &h, const lsVec3 &P, const lsVec3 &D, KaReal *lambda, lsVec3 *boxPoint);

// The same over the parameters l in [lo, hi] only (lo <= hi): the squared
// distance from the segment P + lo D .. P + hi D to the box.
KaReal SegmentBoxSqrDist(const lsVec3 &h, const lsVec3 &P, const lsVec3 &D, KaReal lo, KaReal hi, KaReal *lambda,
                         lsVec3 *boxPoint);

#endif
