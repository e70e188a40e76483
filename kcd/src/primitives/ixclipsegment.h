#ifndef IXCLIPSEGMENT_H
#define IXCLIPSEGMENT_H

#include <cmath>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"

// Clipping of a segment x(t) = start + t d against a solid centred at the
// origin of the frame the arguments are given in: an axis-aligned box, the
// half-space z <= 0, and a cylinder about the z axis. The pair tests and the
// triangle contact generators collect candidate contact points this way: the
// edges of one shape clipped to the other give the vertices that lie inside
// it and the points where its edges cross the surface.
//
// The clip functions narrow [tmin, tmax] (in/out) to the part of the segment
// inside the solid and return false, leaving the interval partly narrowed, when
// nothing remains. The emit functions clip over [-1, 1] (the box and the
// plane) or over the caller's interval (the cylinder) and append points at the
// cursor, which they advance: the *ClipInterior ones only the ends the solid
// cut (strictly inside the interval), so that a shape's vertex shared by
// several edges is emitted once, the *ClipEnds ones both ends of the clipped
// part. They return whether anything of the segment lies inside. The caller
// sizes the point buffer (at most two points per call).

// Direction components within +-kLokcClipParallel of 0 count as parallel to
// a box slab.
const KaReal kLokcClipParallel = 1e-6;
// A segment parallel to a slab lies in it while its start is within the
// half extent plus this fraction of it: a segment lying in a face plane of
// the box (the side edges of equal boxes stacked face to face) is kept
// whichever way rounding put its start.
const KaReal kLokcClipFacePlaneSlack = 1e-9;

// 1 / d per component, 0 for a zero component (those are never divided by).
lsVec3 LokcClipReciprocal(const lsVec3 &d);

// One slab |x| <= h (m) of a segment whose component along the slab's axis
// starts at `start` with direction component d (invD = 1 / d): false when the
// segment misses the slab or nothing of [tmin, tmax] remains.
inline bool LokcClipSlab(KaReal &tmin, KaReal &tmax, KaReal start, KaReal d, KaReal invD, KaReal h)
{
    if (d >= -kLokcClipParallel && d <= kLokcClipParallel) {
        const KaReal reach = h + kLokcClipFacePlaneSlack * h;
        return !(start < -reach || start > reach);
    }
    KaReal t0 = (-h - start) * invD;
    KaReal t1 = (h - start) * invD;
    if (t0 > t1) {
        const KaReal swap = t0;
        t0 = t1;
        t1 = swap;
    }
    if (t0 > tmin)
        tmin = t0;
    if (t1 < tmax)
        tmax = t1;
    return !(tmin > tmax);
}

// Slab by slab against |x_k| <= halfExtents_k (m): a direction component within
// +-1e-6 is parallel, and the segment is dropped (false) when start lies
// outside that slab by more than kLokcClipFacePlaneSlack of its half extent;
// otherwise the entry and exit parameters, computed with
// invD = 1 / d, tighten the interval. False as soon as tmin > tmax.
bool clipSegmentToBox(KaReal &tmin, KaReal &tmax, const lsVec3 &start, const lsVec3 &d, const lsVec3 &invD,
                      const lsVec3 &halfExtents);
// Over [-1, 1]: appends start + tmin d when tmin > -1 and start + tmax d when
// tmax < 1.
bool emitBoxClipInterior(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, const lsVec3 &invD,
                         const lsVec3 &halfExtents);
// Over [-1, 1]: appends both ends of the clipped part.
bool emitBoxClipEnds(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, const lsVec3 &invD,
                     const lsVec3 &halfExtents);

// Keeps z <= 0: the crossing t = -start_z / d_z (invDz = 1 / d_z) bounds t
// from above when d_z > 0 and from below when d_z < 0. With d_z exactly 0 the
// segment is dropped when start_z > 0 and kept whole otherwise.
bool clipSegmentBelowPlane(KaReal &tmin, KaReal &tmax, const lsVec3 &start, const lsVec3 &d, KaReal invDz);
bool emitPlaneClipInterior(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, KaReal invDz);
bool emitPlaneClipEnds(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, KaReal invDz);

// What bounds an end of the clipped interval of a cylinder clip.
enum LokcCylinderClipEnd {
    kLokcClipEndFree = -1, // the caller's interval
    kLokcClipEndSide = 0,  // the curved side
    kLokcClipEndCap = 1,   // a cap plane
};

// Radial and axial parallel thresholds of the cylinder clip.
const KaReal kLokcClipRadialParallelSquared = 1e-16;
const KaReal kLokcClipAxialParallel = 1e-8;

// Narrows [tmin, tmax] to [a, b] (a <= b), noting which end moved.
inline void LokcClipNarrow(KaReal &tmin, KaReal &tmax, KaReal a, KaReal b, int code, int &endMin, int &endMax)
{
    if (a > tmin) {
        tmin = a;
        endMin = code;
    }
    if (b < tmax) {
        tmax = b;
        endMax = code;
    }
}

// Against the solid cylinder of radius R and half height H (m) about the z
// axis: the side from the quadratic |start_xy + t d_xy|^2 = R^2, the caps from
// z = -+H. A direction with |d_xy|^2 < 1e-16 is bounded by the caps only
// (false when start lies outside the radius); |d_z| < 1e-8 by the side only
// (false when |start_z| > H). endMin and endMax receive what bounds each end.
// Always inline, with the two emit functions below: the cylinder pair tests
// clip a dozen segments a call (and the rims' polygons up to 64), and the
// call costs about as much as the clip.
inline __attribute__((always_inline)) bool clipSegmentToCylinder(KaReal &tmin, KaReal &tmax, const lsVec3 &start,
                                                                  const lsVec3 &d, KaReal R, KaReal H, int &endMin,
                                                                  int &endMax)
{
    endMin = endMax = kLokcClipEndFree;
    const KaReal a = d.x * d.x + d.y * d.y;
    const KaReal c = start.x * start.x + start.y * start.y - R * R;
    if (a < kLokcClipRadialParallelSquared) {
        if (c > 0)
            return false;
    } else {
        // |start_xy + t d_xy|^2 - R^2 = a t^2 + b t + c <= 0 between the roots.
        const KaReal b = 2 * (start.x * d.x + start.y * d.y);
        const KaReal disc = b * b - 4 * a * c;
        if (disc < 0)
            return false;
        const KaReal root = std::sqrt(disc);
        LokcClipNarrow(tmin, tmax, (-b - root) / (2 * a), (-b + root) / (2 * a), kLokcClipEndSide, endMin, endMax);
        if (tmin > tmax)
            return false;
    }
    if (d.z > -kLokcClipAxialParallel && d.z < kLokcClipAxialParallel) {
        if (start.z > H || start.z < -H)
            return false;
    } else {
        KaReal t0 = (-H - start.z) / d.z;
        KaReal t1 = (H - start.z) / d.z;
        if (t0 > t1) {
            const KaReal swap = t0;
            t0 = t1;
            t1 = swap;
        }
        LokcClipNarrow(tmin, tmax, t0, t1, kLokcClipEndCap, endMin, endMax);
    }
    return tmin <= tmax;
}

// Over [tmin, tmax] given by the caller: appends the ends of the part the
// cylinder keeps; with kInteriorOnly only those the cylinder cut (strictly
// inside the given interval).
template <bool kInteriorOnly>
inline __attribute__((always_inline)) bool emitCylinderClip(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d,
                                                            KaReal R, KaReal H, KaReal tmin, KaReal tmax)
{
    KaReal t0 = tmin, t1 = tmax;
    int endMin, endMax;
    if (!clipSegmentToCylinder(t0, t1, start, d, R, H, endMin, endMax))
        return false;
    if (!kInteriorOnly || t0 > tmin)
        *cursor++ = start + d * t0;
    if (!kInteriorOnly || t1 < tmax)
        *cursor++ = start + d * t1;
    return true;
}

// Over [tmin, tmax]: appends the ends the cylinder cut (strictly inside).
inline __attribute__((always_inline)) bool emitCylinderClipInterior(lsVec3 *&cursor, const lsVec3 &start,
                                                                     const lsVec3 &d, KaReal R, KaReal H, KaReal tmin,
                                                                     KaReal tmax)
{
    return emitCylinderClip<true>(cursor, start, d, R, H, tmin, tmax);
}

// Over [tmin, tmax]: appends both ends of the clipped part.
inline __attribute__((always_inline)) bool emitCylinderClipEnds(lsVec3 *&cursor, const lsVec3 &start,
                                                                 const lsVec3 &d, KaReal R, KaReal H, KaReal tmin,
                                                                 KaReal tmax)
{
    return emitCylinderClip<false>(cursor, start, d, R, H, tmin, tmax);
}

#endif
