#ifndef SEGMENTTRIANGLE_H
#define SEGMENTTRIANGLE_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"

// The segment p0 -> p1 against the triangle (a, b, c) with the unit normal n,
// all in one frame; d = p1 - p0 and length = |d| (m). `best` is the segment
// parameter of the best hit so far (start above 1): a hit must lie at a
// parameter t in [0, 1] not beyond it. The crossing of the triangle's plane
// at t is tested inside the triangle in the projection that drops the axis of
// n's largest component, with a margin of 1e-14 on the barycentric
// coordinates. On a hit: *best = t, *hit = p0 + t d, *distance = t length (m),
// and true. A segment parallel to the plane (|d . n| < 1e-14), a triangle
// without area in the projection, or a normal that is not a number, misses.
bool SegmentTriangleIntersect(const lsVec3 &a, const lsVec3 &b, const lsVec3 &c, const lsVec3 &n, const lsVec3 &p0,
                              const lsVec3 &p1, const lsVec3 &d, KaReal length, KaReal *best, lsVec3 *hit,
                              KaReal *distance);

#endif
