// The terrain's surface queries: elevation under a point, the height range
// over a box, the triangles in a box and the smoothed surface normal.
#include <cfloat>
#include <cmath>

#include "api/collision/zktrianglemeshdata.h"
#include "api/foundation/zkmessages.h"
#include "api/terrain/zkterrain.h"
#include "api/terrain/zkterrainqueries.h"
#include "api/terrain/zktrianglebin.h"
#include "kcd/src/mesh/segmenttriangle.h"

namespace Zk {

namespace {

// The margin of the column lookup and the clearance above and below a
// cell's height range of the vertical probe segment (m).
const double kColumnMargin = 0.01;

// Copies a terrain vertex into the vector type that SegmentTriangleIntersect takes.
lsVec3 terrainElevationVec(const ZkVector3 &v) { return lsVec3(v[0], v[1], v[2]); }

} // namespace

// Picks the two horizontal coordinates out of a full point by the bin's axes and hands them to the
// planar overload. An uncreated terrain, a bin without an up axis or a null point returns
// maxHeight untouched.
double ZkTerrain::getElevation(const double point[3], double *normal, int *triangle, double maxHeight) const
{
    const ZkTriangleBin *bin = getZkTriangleBin();
    if (!isCreated() || bin->getUpAxis() < 0 || !point) {
        ZkWarning(0, "ZkTerrain::getElevation: terrain not created.");
        return maxHeight;
    }
    return getElevation(point[bin->getAxisA()], point[bin->getAxisB()], normal, triangle, maxHeight);
}

// Only the one cell under (a, b) is searched, so a triangle must be listed in that cell, with its
// margin, to be found. An uncreated terrain returns maxHeight; no cell under the point returns
// -DBL_MAX and leaves triangle and normal unwritten.
double ZkTerrain::getElevation(double a, double b, double *normal, int *triangle, double maxHeight) const
{
    const ZkTriangleBin *bin = getZkTriangleBin();
    if (!isCreated() || bin->getUpAxis() < 0) {
        ZkWarning(0, "ZkTerrain::getElevation: terrain not created.");
        return maxHeight;
    }
    int cell = -1, count = 0;
    const int *list = nullptr;
    if (!bin->getColumnCell(a, b, -DBL_MAX, kColumnMargin, &cell, &list, &count))
        return -DBL_MAX;
    ZkReal lowest = 0, highest = 0;
    // The cell's stored height range bounds the probe, so the segment stays short even on tall
    // terrain.
    bin->getCellHeight(cell, &lowest, &highest);
    const int up = bin->getUpAxis();
    // A vertical segment from just above the cell's highest point (or from
    // maxHeight, when lower) down to just below its lowest point: the first
    // triangle it meets carries the highest surface at or below maxHeight.
    const double bottom = lowest - kColumnMargin;
    double top = highest + kColumnMargin;
    if (maxHeight < top)
        top = maxHeight;
    lsVec3 p0(0, 0, 0);
    p0[bin->getAxisA()] = a;
    p0[bin->getAxisB()] = b;
    p0[up] = top;
    lsVec3 p1 = p0;
    p1[up] = bottom;
    const lsVec3 d = p1 - p0;
    const KaReal length = std::fabs(top - bottom);

    // best starts above 1 and is passed by address to every test; a final value at most 1 is read
    // as a hit. Hit and distance go to the same test in the same way.
    KaReal best = 1.100000023841858;
    lsVec3 hit(0, 0, 0);
    int found = -1;
    // found and normal are overwritten on each triangle the test reports, so they end with the
    // last one reported; the normal copied is the face normal, not a smoothed one.
    for (int i = 0; i < count; ++i) {
        const unsigned t = static_cast<unsigned>(list[i]);
        ZkVector3 *v[3];
        mMeshData->getTriangleVertexPointers(t, &v[0], &v[1], &v[2]);
        if (!v[0])
            continue;
        const ZkVector3 &n = mMeshData->getTriangleNormal(t);
        KaReal distance = 0;
        if (SegmentTriangleIntersect(terrainElevationVec(*v[0]), terrainElevationVec(*v[1]), terrainElevationVec(*v[2]),
                                     terrainElevationVec(n), p0, p1, d, length, &best, &hit, &distance)) {
            found = list[i];
            if (normal)
                for (int k = 0; k < 3; ++k)
                    normal[k] = n[k];
        }
    }
    // On a miss, -1 is written here.
    if (triangle)
        *triangle = found;
    // The height is read along the up axis of the hit point; any other result means no surface lay
    // on the segment.
    return best <= 1 ? hit[up] : -DBL_MAX;
}

// Gathers the height ranges of the cells the box covers; cells without triangles are skipped,
// since their stored range stays reversed. With no cell, a null box or an uncreated terrain,
// lowest is DBL_MAX and highest and the return are -DBL_MAX.
double ZkTerrain::getMinMaxElevation(const double minimum[3], const double maximum[3], double *lowest,
                                     double *highest) const
{
    double lo = DBL_MAX, hi = -DBL_MAX;
    ZkTriangleBin *bin = const_cast<ZkTriangleBin *>(getZkTriangleBin());
    if (isCreated() && minimum && maximum) {
        // Only the horizontal extent of the box selects cells.
        const int up = bin->getUpAxis();
        ZkReal m[3] = {minimum[0], minimum[1], minimum[2]}, M[3] = {maximum[0], maximum[1], maximum[2]};
        m[up] = -DBL_MAX;
        M[up] = DBL_MAX;
        ZkArray<int> &cells = bin->getQueryCells();
        int sum = 0;
        // sum is filled but unused here; the cell indices land in the bin's shared query array.
        const int n = bin->getBoxCells(m, M, cells, &sum);
        for (int i = 0; i < n; ++i) {
            ZkReal cellLow, cellHigh;
            if (bin->getCellCount(cells[i]) <= 0 || !bin->getCellHeight(cells[i], &cellLow, &cellHigh))
                continue;
            if (cellLow < lo)
                lo = cellLow;
            if (cellHigh > hi)
                hi = cellHigh;
        }
    }
    if (lowest)
        *lowest = lo;
    if (highest)
        *highest = hi;
    return hi;
}

// The sphere is widened to its bounding cube, and the cube's extent along up is then dropped by
// the box overload, so only the horizontal square around the centre counts.
double ZkTerrain::getMinMaxElevation(const double centre[3], double radius, double *lowest, double *highest) const
{
    if (!centre)
        return getMinMaxElevation(nullptr, nullptr, lowest, highest);
    const double m[3] = {centre[0] - radius, centre[1] - radius, centre[2] - radius};
    const double M[3] = {centre[0] + radius, centre[1] + radius, centre[2] + radius};
    return getMinMaxElevation(m, M, lowest, highest);
}

// Runs the collision box query on the terrain's own triangle list and reads the triangle indices
// back out of the list's user-triangle buffer. Indices are appended to the array without clearing
// it; the count is returned even when the array is null.
int ZkTerrain::intersectWithAABB(const double minimum[3], const double maximum[3], ZkArray<int> *triangles) const
{
    if (!isCreated() || !minimum || !maximum)
        return 0;
    const int n = ZkTerrainQueries::box(nullptr, minimum, maximum, mLokcGeometry);
    LokcUserTriangle *buffer = nullptr;
    LokcTriangleListGetUserTriangles(mLokcGeometry, &buffer, nullptr, nullptr);
    if (triangles)
        for (int i = 0; i < n; ++i)
            triangles->push_back(buffer[i].index);
    return n;
}

// Vertex normals are stored three per triangle, at 3 × i + corner, in corner order. When none
// exist yet, this const query warns and computes them with a threshold of 0, then fails if fewer
// than 3 per triangle came out.
bool ZkTerrain::getVerticesNormal(int i, double *first, double *second, double *third) const
{
    if (!mMeshData || i < 0 || static_cast<unsigned>(i) >= mMeshData->getTriangleCount() || !first || !second ||
        !third) {
        ZkWarning(0, "ZkTerrain::getVerticesNormal: invalid triangle index %d.\n", i);
        return false;
    }
    if (mMeshData->getVertexNormals().empty()) {
        ZkWarning(0, "The vertex normals were not computed @see ZkTerrain::computeVertexNormals to choose the "
                     "hard-edge threshold.\n");
        mMeshData->computeVertexNormals(0);
        if (mMeshData->getVertexNormals().size() < 3 * static_cast<size_t>(mMeshData->getTriangleCount()))
            return false;
    }
    const ZkArray<ZkVector3> &normals = mMeshData->getVertexNormals();
    double *out[3] = {first, second, third};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            out[c][k] = normals[3 * static_cast<size_t>(i) + c][k];
    return true;
}

// Blends the three corner normals of triangle i by the point's barycentric weights and normalises
// the sum. Corners on an edge sharper than hardEdgeThreshold use the face normal instead, so a
// hard edge is not smoothed over.
bool ZkTerrain::getSurfaceNormal(int i, const double point[3], double normal[3], double hardEdgeThreshold) const
{
    if (!mMeshData || i < 0 || static_cast<unsigned>(i) >= mMeshData->getTriangleCount() || !point || !normal) {
        ZkWarning(0, "ZkTerrain::getSurfaceNormal: invalid triangle index %d.\n", i);
        return false;
    }
    const unsigned t = static_cast<unsigned>(i);
    // One cosine per edge of the triangle; edge k runs from corner k to corner k + 1.
    const double c0 = mMeshData->getCosine(t, 0), c1 = mMeshData->getCosine(t, 1), c2 = mMeshData->getCosine(t, 2);
    ZkVector3 *v[3];
    mMeshData->getTriangleVertexPointers(t, &v[0], &v[1], &v[2]);
    const ZkVector3 face = mMeshData->getTriangleNormal(t);
    ZkVector3 corner[3];
    if (!getVerticesNormal(i, corner[0].data(), corner[1].data(), corner[2].data()))
        return false;
    // A corner on an edge sharper than the threshold keeps the face normal:
    // corner k lies on edges k and k - 1.
    if (hardEdgeThreshold > c0 || hardEdgeThreshold > c2)
        corner[0] = face;
    if (hardEdgeThreshold > c0 || hardEdgeThreshold > c1)
        corner[1] = face;
    if (hardEdgeThreshold > c1 || hardEdgeThreshold > c2)
        corner[2] = face;

    // Barycentric weights from the areas of the sub-triangles opposite each
    // corner: w1 = |d × e2| / (2 area), w2 = |d × e1| / (2 area).
    const ZkVector3 e1 = *v[1] - *v[0], e2 = *v[2] - *v[0];
    const ZkVector3 d(point[0] - (*v[0])[0], point[1] - (*v[0])[1], point[2] - (*v[0])[2]);
    ZkVector3 n;
    n.cross(e1, e2);
    const double twiceArea = n.length();
    if (!(twiceArea > 0)) {
#ifdef ZK_DEBUG
        ZkWarning(0, "ZkTerrain::getSurfaceNormal(): triangle is degenerated. \n");
#endif
        return false;
    }
    ZkVector3 a, b;
    a.cross(d, e2);
    b.cross(d, e1);
    // Example: corners (0,0,0), (1,0,0), (0,1,0) and point (0.25,0.25,0) give twice the area 1, |d
    // × e2| = 0.25 and |d × e1| = 0.25, so w1 = w2 = 0.25 and w0 = 0.5. The lengths are unsigned,
    // so a point outside the triangle still gets positive w1 and w2.
    const double w1 = a.length() / twiceArea, w2 = b.length() / twiceArea, w0 = 1 - w1 - w2;
    ZkVector3 s = corner[0] * w0 + corner[1] * w1 + corner[2] * w2;
    const double length = s.length();
    // Opposed corner normals can cancel to zero length, which gives no direction to return.
    if (!(length > 0))
        return false;
    s = s / length;
    for (int k = 0; k < 3; ++k)
        normal[k] = s[k];
    return true;
}

} // namespace Zk
