#ifndef ZKTRIANGLEBINGEOMETRY_H
#define ZKTRIANGLEBINGEOMETRY_H

#include <cmath>

#include "api/foundation/zkreal.h"

// Small geometric pieces shared by the triangle bin's build and queries.
namespace Zk {
namespace ZkTriangleBinGeometry {

// floor((x - origin) × inverse) as a cell index clamped to [-1, count], so
// that "below the grid" and "past the grid" survive the conversion to int
// (which would be undefined for NaN or values beyond the int range). False
// for a NaN coordinate. An inverse of 0 (a grid of zero extent along the
// axis) puts every coordinate in cell 0.
inline bool cellIndex(ZkReal x, ZkReal origin, ZkReal inverse, int count, int *index)
{
    if (std::isnan(x))
        return false;
    ZkReal f = inverse == 0 ? 0.0 : std::floor((x - origin) * inverse);
    if (std::isnan(f))
        return false;
    if (f < -1.0)
        f = -1.0;
    else if (f > static_cast<ZkReal>(count))
        f = static_cast<ZkReal>(count);
    *index = static_cast<int>(f);
    return true;
}

// The rounding allowance added to a cell's half extent along one axis (m):
// a few units in the last place of the grid's coordinates, so that a
// triangle touching a cell edge is listed on both sides, and a segment
// through a shared cell edge meets a cell, whichever way rounding went.
inline ZkReal roundingAllowance(ZkReal cellSize, ZkReal lo, ZkReal hi)
{
    return 1e-9 * cellSize + 1e-12 * (std::fabs(lo) + std::fabs(hi));
}

// Whether the triangle (a, b, c), given by its coordinates in the plane of
// the grid, overlaps the closed rectangle of centre (cx, cy) and half
// extents (hx, hy): the centre lies inside the triangle (each edge's cross
// product with the centre has the sign of the triangle's orientation), or
// one of the three edges meets the rectangle (slab test).
bool triangleOverlapsRectangle(const ZkReal a[2], const ZkReal b[2], const ZkReal c[2], ZkReal cx, ZkReal cy,
                               ZkReal hx, ZkReal hy);

// Woo's test of the segment that starts at origin and runs length along the
// unit direction against the box [minimum, maximum]: an origin inside is a
// hit; otherwise the candidate plane farthest along the ray decides.
bool segmentMeetsBox(const ZkReal minimum[3], const ZkReal maximum[3], const ZkReal origin[3],
                     const ZkReal direction[3], ZkReal length);

} // namespace ZkTriangleBinGeometry
} // namespace Zk

#endif
