#include "api/terrain/zktrianglebingeometry.h"

#include <limits>

namespace Zk {
namespace ZkTriangleBinGeometry {

namespace {

// Cross product of (q - p) with (r - p) in the plane.
inline ZkReal binGeometryCross(const ZkReal p[2], const ZkReal q[2], const ZkReal r[2])
{
    return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
}

// Segment p + t (q - p), t in [0, 1], against the closed rectangle: the
// parameter interval inside each slab, intersected. A segment parallel to a
// slab meets it only when p lies within the slab.
bool edgeOverlapsRectangle(const ZkReal p[2], const ZkReal q[2], const ZkReal centre[2], const ZkReal half[2])
{
    ZkReal t0 = -std::numeric_limits<ZkReal>::max(), t1 = std::numeric_limits<ZkReal>::max();
    for (int k = 0; k < 2; ++k) {
        const ZkReal lo = centre[k] - half[k], hi = centre[k] + half[k];
        const ZkReal d = q[k] - p[k];
        if (d == 0) {
            if (p[k] < lo || p[k] > hi)
                return false;
            continue;
        }
        ZkReal ta = (lo - p[k]) / d, tb = (hi - p[k]) / d;
        if (ta > tb) {
            const ZkReal s = ta;
            ta = tb;
            tb = s;
        }
        if (ta > t0)
            t0 = ta;
        if (tb < t1)
            t1 = tb;
        if (t0 > t1)
            return false;
    }
    return t0 <= 1 && t1 >= 0;
}

} // namespace

bool triangleOverlapsRectangle(const ZkReal a[2], const ZkReal b[2], const ZkReal c[2], ZkReal cx, ZkReal cy,
                               ZkReal hx, ZkReal hy)
{
    const ZkReal centre[2] = {cx, cy};
    const ZkReal half[2] = {hx, hy};
    const bool orientation = binGeometryCross(a, b, c) > 0;
    if ((binGeometryCross(a, b, centre) > 0) == orientation && (binGeometryCross(b, c, centre) > 0) == orientation &&
        (binGeometryCross(c, a, centre) > 0) == orientation)
        return true;
    return edgeOverlapsRectangle(a, b, centre, half) || edgeOverlapsRectangle(b, c, centre, half) ||
           edgeOverlapsRectangle(c, a, centre, half);
}

bool segmentMeetsBox(const ZkReal minimum[3], const ZkReal maximum[3], const ZkReal origin[3],
                     const ZkReal direction[3], ZkReal length)
{
    // Per axis: the origin left of the slab (candidate plane minimum), right
    // of it (candidate maximum) or within.
    bool inside = true;
    ZkReal candidate[3];
    bool hasCandidate[3];
    for (int k = 0; k < 3; ++k) {
        hasCandidate[k] = true;
        if (origin[k] < minimum[k]) {
            candidate[k] = minimum[k];
            inside = false;
        } else if (origin[k] > maximum[k]) {
            candidate[k] = maximum[k];
            inside = false;
        } else {
            hasCandidate[k] = false;
            candidate[k] = 0;
        }
    }
    if (inside)
        return true;
    // The farthest candidate plane along the ray is the one it enters last.
    ZkReal t[3];
    for (int k = 0; k < 3; ++k)
        t[k] = hasCandidate[k] && direction[k] != 0 ? (candidate[k] - origin[k]) / direction[k] : -1.0;
    int plane = 0;
    if (t[1] > t[plane])
        plane = 1;
    if (t[2] > t[plane])
        plane = 2;
    if (!(t[plane] >= 0))
        return false;
    for (int k = 0; k < 3; ++k) {
        if (k == plane)
            continue;
        const ZkReal x = origin[k] + t[plane] * direction[k];
        if (x < minimum[k] || x > maximum[k])
            return false;
    }
    return length >= t[plane];
}

} // namespace ZkTriangleBinGeometry
} // namespace Zk
