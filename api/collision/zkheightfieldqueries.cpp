// Height queries and vertex normals of ZkHeightField.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "api/collision/zkheightfield.h"
#include "api/foundation/zkmessages.h"
#include "kcd/src/mesh/kcdrgheightfield.h"

namespace Zk {

namespace {

void heightFieldQueriesCross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

double heightFieldQueriesLength(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// v / |v|; a zero vector stays zero.
void heightFieldQueriesNormalise(double v[3])
{
    const double l = heightFieldQueriesLength(v);
    if (l > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
}

// The unit normal of (q - p) x (r - q), added to the three sums.
void addTriangleNormal(const double p[3], const double q[3], const double r[3], double *sp, double *sq, double *sr)
{
    double e[3], f[3], n[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = q[i] - p[i];
        f[i] = r[i] - q[i];
    }
    heightFieldQueriesCross(e, f, n);
    heightFieldQueriesNormalise(n);
    for (int i = 0; i < 3; ++i) {
        sp[i] += n[i];
        sq[i] += n[i];
        sr[i] += n[i];
    }
}

} // namespace

// Reads the height of the grid vertex at or below-left of (x, y), with no interpolation. For
// example, origin 0, cell size 2 and x = 5 give 2.5, truncated to column 2.
bool ZkHeightField::getHeightAtPosition(const double &x, const double &y, double &h) const
{
    // An empty field returns false with h set to 0.
    if (mHeights.empty()) {
        h = 0;
        return false;
    }
    // Truncated in double first: only a value known to lie on the grid is
    // turned into an int (NaN fails every comparison).
    const double ti = std::trunc((x - mOriginX) / mCellSizeX);
    const double tj = std::trunc((y - mOriginY) / mCellSizeY);
    if (ti >= 0 && ti < mVertexCountX && tj >= 0 && tj < mVertexCountY) {
        // Heights are stored row by row: vertex (i, j) is at i + j * mVertexCountX. For example,
        // with 5 vertices per row, (2, 3) is at 17.
        h = mHeights[size_t(ti) + size_t(tj) * mVertexCountX];
        return true;
    }
    // Off the grid the call still writes a value, the first vertex's height, but returns false.
    h = mHeights[0];
    return false;
}

// Bilinear interpolation of the four corner heights of the cell holding (x, y). On failure, h is
// left unchanged.
bool ZkHeightField::getInterpolatedHeightAtPosition(const double &x, const double &y, double &h) const
{
    if (mHeights.empty())
        return false;
    const double fx = (x - mOriginX) / mCellSizeX;
    const double fy = (y - mOriginY) / mCellSizeY;
    // On the grid rectangle, its far vertex lines included; NaN fails.
    if (!(fx >= 0 && fx <= mCellCountX && fy >= 0 && fy <= mCellCountY))
        return false;
    // fx and fy are known to be non-negative here, so int() acts as floor.
    int i = int(fx), j = int(fy);
    double tx = fx - i, ty = fy - j;
    // A point on the last vertex line belongs to the last cell.
    if (i == mCellCountX) {
        i -= 1;
        tx = 1;
    }
    if (j == mCellCountY) {
        j -= 1;
        ty = 1;
    }
    const size_t vx = size_t(mVertexCountX);
    const double h00 = mHeights[size_t(i) + size_t(j) * vx];
    const double h01 = mHeights[size_t(i) + size_t(j + 1) * vx];
    const double h10 = mHeights[size_t(i + 1) + size_t(j) * vx];
    const double h11 = mHeights[size_t(i + 1) + size_t(j + 1) * vx];
    // Each corner is weighted by the area of the opposite sub-rectangle. With tx = 0.25 and ty =
    // 0.5, h00 and h01 get 0.375 each, and h10 and h11 get 0.125 each.
    h = h00 * (1 - tx) * (1 - ty) + h01 * (1 - tx) * ty + h10 * tx * (1 - ty) + h11 * tx * ty;
    return true;
}

// Returns -DBL_MAX when there is no geometry, when even the field's lowest point is above
// maxElevation, when the lookup fails, or when the height is not strictly below maxElevation.
double ZkHeightField::getElevation(double x, double y, double *normal, double maxElevation) const
{
    if (!mLokcGeometry)
        return -DBL_MAX;
    double lowest = 0, highest = 0;
    LokcRGHeightFieldGetMinMaxElevation(mLokcGeometry, &lowest, &highest);
    // A cheap whole-field check that avoids the point lookup when no part of the field can
    // qualify.
    if (lowest > maxElevation)
        return -DBL_MAX;
    double height = 0;
    if (normal) {
        lsVec3 a, b, c;
        // Written as !(height < maxElevation), so a NaN height is also refused.
        if (!LokcRGHeightFieldGetElevationAndTriangle(mLokcGeometry, x, y, &height, &a, &b, &c) ||
            !(height < maxElevation))
            return -DBL_MAX;
        // The collision module hands the corners as (first, third, second).
        // In the grid's own order (a, c, b) they turn counter-clockwise seen
        // from +z, so (c - a) x (b - c) is the upward normal.
        const double e[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        const double f[3] = {b.x - c.x, b.y - c.y, b.z - c.z};
        heightFieldQueriesCross(e, f, normal);
        heightFieldQueriesNormalise(normal);
        return height;
    }
    if (LokcRGHeightFieldGetElevation(mLokcGeometry, x, y, &height) && height < maxElevation)
        return height;
    return -DBL_MAX;
}

// Same as the (x, y) overload, with the point as p[0], p[1].
double ZkHeightField::getElevation(const double p[2], double *normal, double maxElevation) const
{
    return getElevation(p[0], p[1], normal, maxElevation);
}

void ZkHeightField::getMinMaxElevation(double *min, double *max) const
{
    // Without geometry, *min and *max are left as the caller set them. Either pointer may be null.
    if (!mLokcGeometry)
        return;
    double lo = 0, hi = 0;
    LokcRGHeightFieldGetMinMaxElevation(mLokcGeometry, &lo, &hi);
    if (min)
        *min = lo;
    if (max)
        *max = hi;
}

bool ZkHeightField::getIndicesOfInterest(const double lo[2], const double hi[2], int *i0, int *i1, int *j0,
                                         int *j1) const
{
    if (!mLokcGeometry)
        return false;
    // The collision module takes the box as {xmin, xmax, ymin, ymax}.
    const KaReal box[4] = {lo[0], hi[0], lo[1], hi[1]};
    int a = 0, b = 0, c = 0, d = 0;
    // The outputs are written only when the module finds indices. A null pointer skips that
    // output.
    if (!LokcRGHeightFieldGetIndicesOfInterest(mLokcGeometry, box, &a, &b, &c, &d))
        return false;
    if (i0)
        *i0 = a;
    if (i1)
        *i1 = b;
    if (j0)
        *j0 = c;
    if (j1)
        *j1 = d;
    return true;
}

// Success of getIndicesOfInterest also guarantees mLokcGeometry is set for the range query below.
double ZkHeightField::getMinMaxElevation(const double lo[2], const double hi[2], double *min, double *max) const
{
    int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    if (getIndicesOfInterest(lo, hi, &i0, &i1, &j0, &j1)) {
        double low = 0, high = 0;
        LokcRGHeightFieldGetMinMaxElevationInRange(mLokcGeometry, i0, i1, j0, j1, &low, &high);
        if (min)
            *min = low;
        if (max)
            *max = high;
    }
    // When the box query fails, *max is not written, so the returned value is whatever the caller
    // stored there. A null max returns 0.
    return max ? *max : 0;
}

// Gives each grid vertex the normalised sum of the unit normals of its adjacent triangles, so
// every triangle counts equally whatever its area. The result is stored per triangle corner: six
// rows per cell.
void ZkHeightField::computeVerticesNormal()
{
    if (mCellCountX < 1 || mCellCountY < 1 || mHeights.empty())
        return;
    const size_t vx = size_t(mVertexCountX), vy = size_t(mVertexCountY);
    const size_t cells = size_t(mCellCountX) * size_t(mCellCountY);
    // The buffer is allocated once, sized from the cell counts, and reused by later calls.
    if (!mVerticesNormal) {
        mVerticesNormal = static_cast<double(*)[3]>(ZkMemory::create(cells * 6 * sizeof(double[3])));
        if (!mVerticesNormal) {
            ZkWarning(0, "ZkHeightField::computeVerticesNormal: out of memory.\n");
            return;
        }
    }
    // The scratch sums must start at zero because each triangle adds into them.
    double *sums = static_cast<double *>(ZkMemory::createZeroed(vx * vy * 3 * sizeof(double)));
    if (!sums) {
        ZkWarning(0, "ZkHeightField::computeVerticesNormal: out of memory.\n");
        return;
    }
    auto sum = [&](size_t i, size_t j) { return sums + 3 * (i + j * vx); };
    double p[3], q[3], r[3], s[3];
    for (int j = 0; j < mCellCountY; ++j) {
        for (int i = 0; i < mCellCountX; ++i) {
            _vertex(i, j, p);
            _vertex(i + 1, j, q);
            _vertex(i, j + 1, r);
            _vertex(i + 1, j + 1, s);
            // A cell splits into the triangles (i,j),(i+1,j),(i,j+1) and
            // (i+1,j),(i+1,j+1),(i,j+1). These corner orders are repeated in the output below.
            addTriangleNormal(p, q, r, sum(i, j), sum(i + 1, j), sum(i, j + 1));
            addTriangleNormal(q, s, r, sum(i + 1, j), sum(i + 1, j + 1), sum(i, j + 1));
        }
    }
    // A vertex whose sum is zero keeps a zero normal.
    for (size_t k = 0; k < vx * vy; ++k)
        heightFieldQueriesNormalise(sums + 3 * k);
    double(*out)[3] = mVerticesNormal;
    for (int j = 0; j < mCellCountY; ++j) {
        for (int i = 0; i < mCellCountX; ++i) {
            // Cells are written row by row, six rows each, so triangle t starts at row 3t. For
            // example, with 4 cells per row, cell (1, 2) is cell 9, its triangles are 18 and 19,
            // and they occupy rows 54 to 59.
            const double *corners[6] = {sum(i, j),     sum(i + 1, j),     sum(i, j + 1),
                                        sum(i + 1, j), sum(i + 1, j + 1), sum(i, j + 1)};
            for (const double *n : corners) {
                std::memcpy(*out, n, sizeof(double[3]));
                ++out;
            }
        }
    }
    ZkMemory::destroy(sums);
}

// A null argument frees the held array. With copy false, the given array replaces it and is later
// freed through ZkMemory::destroy. With copy true, cells * 6 rows are copied into the held array,
// allocating one first if needed.
void ZkHeightField::setVerticesNormal(double (*normals)[3], bool copy)
{
    if (!normals) {
        ZkMemory::destroy(mVerticesNormal);
        mVerticesNormal = nullptr;
        return;
    }
    if (normals == mVerticesNormal)
        return; // the array held already
    if (!copy) {
        ZkMemory::destroy(mVerticesNormal);
        mVerticesNormal = normals;
        return;
    }
    const size_t count = size_t(mCellCountX) * size_t(mCellCountY) * 6;
    // With no cells, nothing is copied and the held array is left as it was.
    if (count == 0)
        return;
    if (!mVerticesNormal) {
        mVerticesNormal = static_cast<double(*)[3]>(ZkMemory::create(count * sizeof(double[3])));
        if (!mVerticesNormal) {
            ZkWarning(0, "ZkHeightField::setVerticesNormal: out of memory.\n");
            return;
        }
    }
    std::memcpy(mVerticesNormal, normals, count * sizeof(double[3]));
}

bool ZkHeightField::getVerticesNormal(int triangle, double a[3], double b[3], double c[3]) const
{
    if (!mVerticesNormal)
        return false;
    // The triangle count is formed in 64 bits so that large cell counts cannot overflow int.
    if (triangle < 0 || int64_t(triangle) >= 2 * int64_t(mCellCountX) * mCellCountY) {
        reportBadIndex("ZkHeightField::getVerticesNormal");
        return false;
    }
    // Corners come back in the order computeVerticesNormal wrote them.
    const double(*n)[3] = mVerticesNormal + 3 * size_t(triangle);
    std::memcpy(a, n[0], sizeof(double[3]));
    std::memcpy(b, n[1], sizeof(double[3]));
    std::memcpy(c, n[2], sizeof(double[3]));
    return true;
}

// Blends the three corner normals at p with barycentric weights from sub-triangle areas. Because
// the areas are unsigned lengths, the weights equal barycentric coordinates only for p in the
// triangle's plane, inside the triangle or on its edges. For example, p = A gives g = 0, so w1 =
// w2 = 0, w0 = 1, and n equals the normal at A.
bool ZkHeightField::getSurfaceNormal(int triangle, const double (&p)[3], double (&n)[3]) const
{
    double n0[3], n1[3], n2[3], a[3], b[3], c[3];
    if (!getVerticesNormal(triangle, n0, n1, n2) || !getVerticesPosition(triangle, a, b, c))
        return false;
    // Area weights: w1 is the share of the triangle (p, A, C), the weight of
    // B; w2 that of (p, A, B), the weight of C.
    double e[3], f[3], g[3], t[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = a[i] - b[i];
        f[i] = a[i] - c[i];
        g[i] = a[i] - p[i];
    }
    heightFieldQueriesCross(e, f, t);
    const double twiceArea = heightFieldQueriesLength(t);
    // Also refuses a NaN area, since the comparison fails for it.
    if (!(twiceArea > 0)) {
#ifdef ZK_DEBUG
        ZkFatalError(0, "ZkHeightField::getSurfaceNormal(): triangle is degenerated. \n");
#endif
        return false;
    }
    heightFieldQueriesCross(g, f, t);
    const double w1 = heightFieldQueriesLength(t) / twiceArea;
    heightFieldQueriesCross(g, e, t);
    const double w2 = heightFieldQueriesLength(t) / twiceArea;
    const double w0 = 1 - w1 - w2;
    for (int i = 0; i < 3; ++i)
        n[i] = w0 * n0[i] + w1 * n1[i] + w2 * n2[i];
    heightFieldQueriesNormalise(n);
    return true;
}

} // namespace Zk
