#include "kcd/src/primitives/ixclipsegment.h"

#include <cmath>

namespace {

// Radial and axial parallel thresholds of the cylinder clip.
const KaReal kRadialParallelSquared = 1e-16;
const KaReal kAxialParallel = 1e-8;

void emit(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, KaReal t)
{
    *cursor = start + d * t;
    ++cursor;
}

// Appends the ends of [t0, t1] that lie strictly inside (from, to), or both.
void emitRange(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, KaReal t0, KaReal t1, KaReal from,
               KaReal to, bool interiorOnly)
{
    if (!interiorOnly || t0 > from)
        emit(cursor, start, d, t0);
    if (!interiorOnly || t1 < to)
        emit(cursor, start, d, t1);
}

// Narrows [tmin, tmax] to [a, b] (a <= b), noting which end moved.
void narrow(KaReal &tmin, KaReal &tmax, KaReal a, KaReal b, int code, int &endMin, int &endMax)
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
    if (d.z == 0)
        return !(start.z > 0);
    const KaReal crossing = -start.z * invDz;
    if (d.z > 0) {
        if (crossing < tmax)
            tmax = crossing;
    } else if (crossing > tmin) {
        tmin = crossing;
    }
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

bool clipSegmentToCylinder(KaReal &tmin, KaReal &tmax, const lsVec3 &start, const lsVec3 &d, KaReal R, KaReal H,
                           int &endMin, int &endMax)
{
    endMin = endMax = kLokcClipEndFree;
    const KaReal a = d.x * d.x + d.y * d.y;
    const KaReal c = start.x * start.x + start.y * start.y - R * R;
    if (a < kRadialParallelSquared) {
        if (c > 0)
            return false;
    } else {
        // |start_xy + t d_xy|^2 - R^2 = a t^2 + b t + c <= 0 between the roots.
        const KaReal b = 2 * (start.x * d.x + start.y * d.y);
        const KaReal disc = b * b - 4 * a * c;
        if (disc < 0)
            return false;
        const KaReal root = std::sqrt(disc);
        narrow(tmin, tmax, (-b - root) / (2 * a), (-b + root) / (2 * a), kLokcClipEndSide, endMin, endMax);
        if (tmin > tmax)
            return false;
    }
    if (d.z > -kAxialParallel && d.z < kAxialParallel) {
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
        narrow(tmin, tmax, t0, t1, kLokcClipEndCap, endMin, endMax);
    }
    return tmin <= tmax;
}

bool emitCylinderClipInterior(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, KaReal R, KaReal H,
                              KaReal tmin, KaReal tmax)
{
    KaReal t0 = tmin, t1 = tmax;
    int endMin, endMax;
    if (!clipSegmentToCylinder(t0, t1, start, d, R, H, endMin, endMax))
        return false;
    emitRange(cursor, start, d, t0, t1, tmin, tmax, true);
    return true;
}

bool emitCylinderClipEnds(lsVec3 *&cursor, const lsVec3 &start, const lsVec3 &d, KaReal R, KaReal H, KaReal tmin,
                          KaReal tmax)
{
    KaReal t0 = tmin, t1 = tmax;
    int endMin, endMax;
    if (!clipSegmentToCylinder(t0, t1, start, d, R, H, endMin, endMax))
        return false;
    emitRange(cursor, start, d, t0, t1, tmin, tmax, false);
    return true;
}
