#ifndef IXDEEPESTPOINT_H
#define IXDEEPESTPOINT_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"

// The deepest points of a triangle edge inside a box or a cylinder, for the
// triangle contact generators. Everything is in the primitive's frame: a box
// of half extents r centred at the origin along the axes, or a cylinder of
// radius R and half height H about the z axis. The edge is P + t e, t in
// [0, 1]; `normal` is the contact normal (from the triangle towards the
// primitive). The depth of a point inside the solid is how far the primitive
// must move along the normal to leave it: the exit parameter tau of the line
// from the point along -normal S (S = r0 + r1 + r2, or R + H), clipped to the
// solid over [-1, 1], gives the separation -tau S. The searches compare the
// depths scaled by the depth factor 0.9999, which scales all of them alike;
// the points are reported with their own depths, since 0.9999 of a depth
// would put a point 1e-4 of it deeper in the solid than its separation says.
//
// Points are appended at the point cursor and their separations at the
// separation cursor, both advanced; at most three points per call.

// The single-precision value of the searches' depth factor 0.9999.
const KaReal kLokcDeepestPointDepthFactor = static_cast<KaReal>(0.9999f);

// The edge clipped to the box over [0, 1]: the points where the box cuts it
// (a parameter above 0, below 1) are appended with their depths (0 when their
// depth line misses the box or tau <= 1e-14, and the search then runs over the
// clipped part). An edge that the box does not cut (it misses the box or
// lies within it) while its start lies strictly inside is searched over
// [0, 1]. The search walks the range from its start
// + 1e-7 in steps of a quarter of it, reversing and halving the step after the
// first recorded depth whenever a point is not deeper (at most 16 depths, 5
// reversals), and appends the deepest point found.
void deepestPointInBox(lsVec3 *&points, KaReal *&separations, const lsVec3 &P, const lsVec3 &e,
                       const lsVec3 &halfExtents, const lsVec3 &normal);
// The box and the depth line of one normal (the line's direction -normal S
// and its reciprocal), built once for the edges of one triangle.
struct LokcBoxDepthLine {
    lsVec3 halfExtents;
    KaReal S;
    lsVec3 down, invDown;
    LokcBoxDepthLine(const lsVec3 &halfExtents, const lsVec3 &normal);
};
// deepestPointInBox with the line built.
void deepestPointInBox(lsVec3 *&points, KaReal *&separations, const lsVec3 &P, const lsVec3 &e,
                       const LokcBoxDepthLine &line);
// The edge clipped to the cylinder over [0, 1]; only when an end was cut more
// than 1e-7 inside the range is the clipped part searched as for the box (no
// cut points are appended).
void deepestPointInCylinder(lsVec3 *&points, KaReal *&separations, const lsVec3 &P, const lsVec3 &e, KaReal R,
                            KaReal H, const lsVec3 &normal);
// deepestPointInCylinder with the edge's clip made by the caller:
// clipSegmentToCylinder over [0, 1] gave `clipped` and the interval
// [t0, t1].
void deepestPointInCylinder(lsVec3 *&points, KaReal *&separations, const lsVec3 &P, const lsVec3 &e, KaReal R,
                            KaReal H, const lsVec3 &normal, bool clipped, KaReal t0, KaReal t1);
// Whether that clip is searched at all (an end cut more than 1e-7 inside
// [0, 1]); when it is not, deepestPointInCylinder appends nothing.
inline bool deepestPointInCylinderSearches(bool clipped, KaReal t0, KaReal t1)
{
    return clipped && (t0 > 1e-7 || t1 < 1 - 1e-7);
}

#endif
