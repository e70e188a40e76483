/*
 * Implements the box and plane clips that are not inline: each emit function seeds the interval
 * [-1, 1], narrows it with the matching clip and passes the result to emitRange. emitRange appends
 * one or two points and advances the caller's cursor.
 */
#include "kcd/src/primitives/ixclipsegment.h"

#include <cmath>

namespace {

void emit(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, KaReal t)
{
    *cursor = start + d * t;
    ++cursor;
}

// Appends the ends of [t0, t1] that lie strictly inside (from, to), or both.
void emitRange(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, KaReal t0, KaReal t1, KaReal from,
               KaReal to, bool interiorOnly)
{
    // With interiorOnly, an end still at -1 or 1 is an original segment end and is skipped; a clip
    // to [-1, 0.4] appends only start + 0.4 d.
    if (!interiorOnly || t0 > from)
        emit(cursor, start, d, t0);
    if (!interiorOnly || t1 < to)
        emit(cursor, start, d, t1);
}

} // namespace

lsVec3 LokcClipReciprocal(const lsVec3 &d)
{
    return lsVec3(d.x != 0 ? 1 / d.x : 0, d.y != 0 ? 1 / d.y : 0, d.z != 0 ? 1 / d.z : 0);
}

bool clipSegmentToBox(KaReal &tmin, KaReal &tmax, const lsVec3 &start, const lsVec3 &d, const lsVec3 &invD,
                      const lsVec3 &halfExtents)
{
    for (int k = 0; k < 3; ++k)
        if (!LokcClipSlab(tmin, tmax, start[k], d[k], invD[k], halfExtents[k]))
            return false;
    return true;
}

bool emitBoxClipInterior(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, const lsVec3 &invD,
                         const lsVec3 &halfExtents)
{
    KaReal t0 = -1, t1 = 1;
    if (!clipSegmentToBox(t0, t1, start, d, invD, halfExtents))
        return false;
    emitRange(cursor, start, d, t0, t1, -1, 1, true);
    return true;
}

bool emitBoxClipEnds(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, const lsVec3 &invD,
                     const lsVec3 &halfExtents)
{
    KaReal t0 = -1, t1 = 1;
    if (!clipSegmentToBox(t0, t1, start, d, invD, halfExtents))
        return false;
    emitRange(cursor, start, d, t0, t1, -1, 1, false);
    return true;
}

bool clipSegmentBelowPlane(KaReal &tmin, KaReal &tmax, const lsVec3 &start, const lsVec3 &d, KaReal invDz)
{
    // For a segment parallel to the plane there is no crossing, so the start's height alone keeps
    // or drops the whole interval, and the bounds stay as given.
    if (d.z == 0)
        return !(start.z > 0);
    // For example, start.z = 0.5 and d.z = 1 give a crossing of -0.5, so [-1, 1] becomes [-1,
    // -0.5].
    const KaReal crossing = -start.z * invDz;
    if (d.z > 0) {
        if (crossing < tmax)
            tmax = crossing;
    } else if (crossing > tmin) {
        tmin = crossing;
    }
    // Equal bounds still count, keeping a segment that only touches the plane at one point.
    return tmin <= tmax;
}

bool emitPlaneClipInterior(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, KaReal invDz)
{
    KaReal t0 = -1, t1 = 1;
    if (!clipSegmentBelowPlane(t0, t1, start, d, invDz))
        return false;
    emitRange(cursor, start, d, t0, t1, -1, 1, true);
    return true;
}

bool emitPlaneClipEnds(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, KaReal invDz)
{
    KaReal t0 = -1, t1 = 1;
    if (!clipSegmentBelowPlane(t0, t1, start, d, invDz))
        return false;
    emitRange(cursor, start, d, t0, t1, -1, 1, false);
    return true;
}
