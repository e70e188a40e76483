/*
 * Implements the regular-grid height field: nx by ny samples stored row by row, spaced dx and dy
 * apart from the origin (x0, y0). Each cell is split along its diagonal into a lower triangle (u +
 * v <= 1) and an upper one. The field keeps the caller's height pointer, and Destroy frees only
 * the field itself. Creation validates the parameters and caches cell counts, sizes, inverse
 * spacings and the height range. The range follows later height changes only when
 * LokcRGHeightFieldUpdate recomputes it. Point lookups locate a cell and interpolate on its
 * triangle, and index searches turn xy boxes into sample ranges. Bounds, bounding sphere and
 * extreme point all come from one local box.
 */
#include "kcd/src/mesh/kcdrgheightfield.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "kaglobals/include/kamemory.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

// Stays -1 until LokcRGHeightFieldRegisterType stores the registry's id.
int16_t sHeightFieldTypeId = -1;

LokcRGHeightField *asField(LokcGeometry *g) { return static_cast<LokcRGHeightField *>(g); }

// Every refusal is a warning with the message as its context; the caller then returns without
// creating or changing anything.
void rgHeightFieldRefuse(const char *context) { LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning, context); }

void computeHeightRange(LokcRGHeightField *f)
{
    // Sentinels that any real sample replaces; a field always has at least 4 samples.
    KaReal low = 1e30, high = -1e30;
    const long count = static_cast<long>(f->mNx) * f->mNy;
    for (long k = 0; k < count; ++k) {
        low = std::min(low, f->mHeights[k]);
        high = std::max(high, f->mHeights[k]);
    }
    f->mMinHeight = low;
    f->mMaxHeight = high;
}

KaReal boundsBottom(const LokcRGHeightField *f)
{
    // For example, a 10 by 4 field with lowest sample 1 has its bottom at 1 - 5 = -4 with extended
    // bounds, and at 1 minus the thickness without them.
    if (f->mUseExtendedBounds)
        return f->mMinHeight - std::max(f->mSizeX / 2, f->mSizeY / 2);
    return f->mMinHeight - f->mSurfaceThickness;
}

// trunc(v) limited to [lo, hi] before the conversion, so that far-away or
// huge coordinates never overflow an int.
int clampedTrunc(KaReal v, int lo, int hi)
{
    // Written with negations so that NaN falls into the first branch and gives lo. For example,
    // with lo = 0 and hi = 9, the value 3.7 gives 3 and -0.5 gives 0.
    if (!(v > lo))
        return lo;
    if (!(v < hi))
        return hi;
    return static_cast<int>(std::trunc(v));
}

bool boxIsNumber(const KaReal box[4])
{
    return !std::isnan(box[0]) && !std::isnan(box[1]) && !std::isnan(box[2]) && !std::isnan(box[3]);
}

// The placed bounding box: centre and local half extents.
void localBox(const LokcRGHeightField *f, lsVec3 &centre, KaReal half[3])
{
    const KaReal bottom = boundsBottom(f);
    // The box spans the grid's xy extent and reaches from boundsBottom up to the highest sample.
    centre.set(f->mX0 + f->mSizeX / 2, f->mY0 + f->mSizeY / 2, (bottom + f->mMaxHeight) / 2);
    half[0] = f->mSizeX / 2;
    half[1] = f->mSizeY / 2;
    half[2] = (f->mMaxHeight - bottom) / 2;
}

// The cell and in-cell coordinates of (x, y); false outside the grid or for
// coordinates that are not numbers.
bool locate(const LokcRGHeightField *f, KaReal x, KaReal y, int &col, int &row, KaReal &u, KaReal &v)
{
    const KaReal ux = x - f->mX0, vy = y - f->mY0;
    // The negated conjunction also rejects NaN coordinates, because every comparison with NaN is
    // false.
    if (!(ux >= 0 && ux <= f->mSizeX && vy >= 0 && vy <= f->mSizeY))
        return false;
    const KaReal fx = ux * f->mInvDx, fy = vy * f->mInvDy;
    // Clamping to cellsX - 1 puts a point on the far edge into the last cell. For example, with
    // sizeX 10 and dx 1, ux = 10 gives col 9 and u = 1.
    col = clampedTrunc(std::floor(fx), 0, f->mCellsX - 1);
    row = clampedTrunc(std::floor(fy), 0, f->mCellsY - 1);
    u = fx - col;
    v = fy - row;
    return true;
}

} // namespace

LokcGeometry *LokcRGHeightFieldCreate(KaReal *heights, int nx, int ny, KaReal dx, KaReal dy, KaReal x0, KaReal y0)
{
    if (!heights) {
        rgHeightFieldRefuse("LokcRGHeightFieldCreate: no heights\n");
        return nullptr;
    }
    if (nx < 2 || ny < 2) {
        rgHeightFieldRefuse("LokcRGHeightFieldCreate: a height field needs at least 2 samples along x and along y\n");
        return nullptr;
    }
    // The sample count must fit an int, because samples are indexed by int arithmetic (col + row
    // nx).
    if (static_cast<long>(nx) * ny > INT_MAX) {
        rgHeightFieldRefuse("LokcRGHeightFieldCreate: too many samples\n");
        return nullptr;
    }
    // Triangle 2 (row cellsX + col) + 1 is the largest number the pair tests
    // and line segments give a contact: every one must be an int.
    if (2 * (static_cast<long>(nx) - 1) * (ny - 1) > INT_MAX) {
        rgHeightFieldRefuse(
            "LokcRGHeightFieldCreate: too many triangles (2 (nx - 1) (ny - 1) must not exceed 2147483647)\n");
        return nullptr;
    }
    // The negated form also rejects a NaN spacing.
    if (!(dx > 0 && dy > 0 && std::isfinite(dx) && std::isfinite(dy))) {
        rgHeightFieldRefuse("LokcRGHeightFieldCreate: the grid spacing must be positive and finite\n");
        return nullptr;
    }
    if (!std::isfinite(x0) || !std::isfinite(y0)) {
        rgHeightFieldRefuse("LokcRGHeightFieldCreate: the origin must be finite\n");
        return nullptr;
    }
    const long count = static_cast<long>(nx) * ny;
    // Every sample is checked, so no NaN height ever reaches the range or the interpolation.
    for (long k = 0; k < count; ++k)
        if (std::isnan(heights[k])) {
            rgHeightFieldRefuse("LokcRGHeightFieldCreate: a height is not a number\n");
            return nullptr;
        }
    // An allocation failure returns null without any report.
    LokcRGHeightField *f = static_cast<LokcRGHeightField *>(KaMemoryAPI_create(sizeof(LokcRGHeightField)));
    if (!f)
        return nullptr;
    LokcGeometryInitObject(f, kLokcGeometryRGHeightField);
    f->mHeights = heights;
    f->mNx = nx;
    f->mNy = ny;
    f->mDx = dx;
    f->mDy = dy;
    f->mX0 = x0;
    f->mY0 = y0;
    // The cached sizes and inverse spacings serve locate and the index searches; SetOrigin changes
    // only the origin and leaves them as they are.
    f->mCellsX = nx - 1;
    f->mCellsY = ny - 1;
    f->mSizeX = f->mCellsX * dx;
    f->mSizeY = f->mCellsY * dy;
    f->mInvDx = 1 / dx;
    f->mInvDy = 1 / dy;
    computeHeightRange(f);
    // Defaults: no normal tolerance, extended bounds on, and zero surface thickness.
    f->mForceTriangleNormalTolerance = 0;
    f->mUseExtendedBounds = 1;
    f->mSurfaceThickness = 0;
    return f;
}

void LokcRGHeightFieldGetParameters(LokcGeometry *g, KaReal **heights, int *nx, int *ny, KaReal *dx, KaReal *dy,
                                    KaReal *x0, KaReal *y0)
{
    const LokcRGHeightField *f = asField(g);
    // Each output pointer is optional, and null ones are skipped.
    if (heights)
        *heights = f->mHeights;
    if (nx)
        *nx = f->mNx;
    if (ny)
        *ny = f->mNy;
    if (dx)
        *dx = f->mDx;
    if (dy)
        *dy = f->mDy;
    if (x0)
        *x0 = f->mX0;
    if (y0)
        *y0 = f->mY0;
}

// Only the pointer is swapped; the cached height range stays stale until LokcRGHeightFieldUpdate
// is called.
void LokcRGHeightFieldSetHeights(LokcGeometry *g, KaReal *heights) { asField(g)->mHeights = heights; }

KaReal *LokcRGHeightFieldGetHeights(LokcGeometry *g) { return asField(g)->mHeights; }

void LokcRGHeightFieldUpdate(LokcGeometry *g) { computeHeightRange(asField(g)); }

void LokcRGHeightFieldSetUseExtendedBounds(LokcGeometry *g, int useExtendedBounds)
{
    // The flag is stored as 0 or 1 whatever nonzero value is passed.
    asField(g)->mUseExtendedBounds = useExtendedBounds ? 1 : 0;
}

bool LokcRGHeightFieldGetUseExtendedBounds(LokcGeometry *g) { return asField(g)->mUseExtendedBounds != 0; }

void LokcRGHeightFieldSetSurfaceThickness(LokcGeometry *g, KaReal thickness)
{
    // The value is not checked, and it only matters while extended bounds are off.
    asField(g)->mSurfaceThickness = thickness;
}

KaReal LokcRGHeightFieldGetSurfaceThickness(LokcGeometry *g) { return asField(g)->mSurfaceThickness; }

void LokcRGHeightFieldSetOrigin(LokcGeometry *g, KaReal x0, KaReal y0)
{
    asField(g)->mX0 = x0;
    asField(g)->mY0 = y0;
}

void LokcRGHeightFieldSetForceTriangleNormalTolerance(LokcGeometry *g, KaReal tolerance)
{
    // The negated range test also refuses NaN, and a refusal keeps the previous tolerance.
    if (!(tolerance >= 0 && tolerance <= 1)) {
        rgHeightFieldRefuse("LokcRGHeightFieldSetForceTriangleNormalTolerance: tolerance must be between 0 and 1\n");
        return;
    }
    asField(g)->mForceTriangleNormalTolerance = tolerance;
}

KaReal LokcRGHeightFieldGetForceTriangleNormalTolerance(LokcGeometry *g)
{
    return asField(g)->mForceTriangleNormalTolerance;
}

void LokcRGHeightFieldSetMinMaxElevation(LokcGeometry *g, KaReal low, KaReal high)
{
    // The override holds until the next LokcRGHeightFieldUpdate, which recomputes the range from
    // the samples.
    asField(g)->mMinHeight = low;
    asField(g)->mMaxHeight = high;
}

void LokcRGHeightFieldGetMinMaxElevation(LokcGeometry *g, KaReal *low, KaReal *high)
{
    *low = asField(g)->mMinHeight;
    *high = asField(g)->mMaxHeight;
}

void LokcRGHeightFieldGetMinMaxElevationInRange(LokcGeometry *g, int i0, int i1, int j0, int j1, KaReal *low,
                                                KaReal *high)
{
    const LokcRGHeightField *f = asField(g);
    KaReal lo = 1e30, hi = -1e30;
    // The indices are sample indices, inclusive at both ends and clamped to the grid. An empty
    // range (i0 > i1) leaves the sentinels 1e30 and -1e30 in the outputs.
    i0 = std::max(i0, 0);
    j0 = std::max(j0, 0);
    i1 = std::min(i1, f->mNx - 1);
    j1 = std::min(j1, f->mNy - 1);
    for (int row = j0; row <= j1; ++row)
        for (int col = i0; col <= i1; ++col) {
            const KaReal h = f->mHeights[col + row * f->mNx];
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
    *low = lo;
    *high = hi;
}

bool LokcRGHeightFieldGetIndicesOfInterest(LokcGeometry *g, const KaReal box[4], int *i0, int *i1, int *j0, int *j1)
{
    // The same search as CxRGHeightFieldFindIndicesInBox.
    return CxRGHeightFieldFindIndicesInBox(g, box, i0, i1, j0, j1);
}

bool LokcRGHeightFieldGetElevation(LokcGeometry *g, KaReal x, KaReal y, KaReal *height)
{
    return LokcRGHeightFieldGetHeightAt(g, x, y, height);
}

bool LokcRGHeightFieldGetElevationAndTriangle(LokcGeometry *g, KaReal x, KaReal y, KaReal *height, lsVec3 *a,
                                              lsVec3 *b, lsVec3 *c)
{
    // The corners are handed on as (a, c, b), so b receives the triangle's third corner and c its
    // second, the opposite winding to LokcRGHeightFieldGetHeightAndTriangleAt.
    return LokcRGHeightFieldGetHeightAndTriangleAt(g, x, y, height, a, c, b);
}

namespace {

// The surface height at a located point: the plane of its cell triangle.
KaReal heightIn(const LokcRGHeightField *f, int col, int row, KaReal u, KaReal v)
{
    const KaReal *h = f->mHeights;
    const int k = col + row * f->mNx;
    const KaReal h00 = h[k], h10 = h[k + 1], h01 = h[k + f->mNx], h11 = h[k + f->mNx + 1];
    // Lower triangle through samples 00, 10 and 01. For example, h00 = 0, h10 = 2, h01 = 4, u =
    // 0.5 and v = 0.25 give 0 + 1 + 1 = 2.
    if (u + v <= 1)
        return h00 + u * (h10 - h00) + v * (h01 - h00);
    // Upper triangle: the plane through samples 10, 01 and 11. It gives h10 at (1, 0), h01 at (0,
    // 1) and h11 at (1, 1).
    return h10 + h01 - h11 + u * (h11 - h01) + v * (h11 - h10);
}

} // namespace

bool LokcRGHeightFieldGetHeightAt(LokcGeometry *g, KaReal x, KaReal y, KaReal *height)
{
    const LokcRGHeightField *f = asField(g);
    int col, row;
    KaReal u, v;
    if (!locate(f, x, y, col, row, u, v))
        return false;
    *height = heightIn(f, col, row, u, v);
    return true;
}

bool LokcRGHeightFieldGetHeightAndTriangleAt(LokcGeometry *g, KaReal x, KaReal y, KaReal *height, lsVec3 *p0,
                                             lsVec3 *p1, lsVec3 *p2)
{
    const LokcRGHeightField *f = asField(g);
    int col, row;
    KaReal u, v;
    if (!locate(f, x, y, col, row, u, v))
        return false;
    *height = heightIn(f, col, row, u, v);
    // The corners are those of the triangle heightIn interpolated on, in the same lower and upper
    // split.
    if (u + v <= 1) {
        CxRGHeightFieldGetVertex(g, *p0, col, row);
        CxRGHeightFieldGetVertex(g, *p1, col + 1, row);
        CxRGHeightFieldGetVertex(g, *p2, col, row + 1);
    } else {
        CxRGHeightFieldGetVertex(g, *p0, col + 1, row);
        CxRGHeightFieldGetVertex(g, *p1, col + 1, row + 1);
        CxRGHeightFieldGetVertex(g, *p2, col, row + 1);
    }
    return true;
}

void CxRGHeightFieldGetVertex(LokcGeometry *g, lsVec3 &vertex, int col, int row)
{
    const LokcRGHeightField *f = asField(g);
    // No bounds check is done: col must lie in [0, nx - 1] and row in [0, ny - 1].
    vertex.set(f->mX0 + col * f->mDx, f->mY0 + row * f->mDy, f->mHeights[col + row * f->mNx]);
}

bool CxRGHeightFieldFindIndicesInBox(LokcGeometry *g, const KaReal box[4], int *i0, int *i1, int *j0, int *j1)
{
    const LokcRGHeightField *f = asField(g);
    if (!boxIsNumber(box))
        return false;
    // Boxes that miss the grid give false. Otherwise the outputs are inclusive sample ranges
    // covering the cells the box reaches. For example, with origin 0, dx 1, 10 cells and x range
    // [2.5, 4.2], i0 = 2 and i1 = min(10, 4 + 1) = 5.
    if (f->mX0 > box[1] || box[0] > f->mX0 + f->mSizeX || box[3] < f->mY0 || box[2] > f->mY0 + f->mSizeY)
        return false;
    *i0 = clampedTrunc((box[0] - f->mX0) * f->mInvDx, 0, f->mCellsX);
    *i1 = std::min(f->mCellsX, clampedTrunc((box[1] - f->mX0) * f->mInvDx, -1, f->mCellsX) + 1);
    *j0 = clampedTrunc((box[2] - f->mY0) * f->mInvDy, 0, f->mCellsY);
    *j1 = std::min(f->mCellsY, clampedTrunc((box[3] - f->mY0) * f->mInvDy, -1, f->mCellsY) + 1);
    return true;
}

bool CxRGHeightFieldFindIndicesOfInterest(LokcGeometry *g, const lsVec3 &p, KaReal r, int *i0, int *i1, int *j0,
                                          int *j1)
{
    // A sphere whose bottom lies above the highest sample cannot reach the surface.
    if (p.z - r > asField(g)->mMaxHeight)
        return false;
    const KaReal box[4] = {p.x - r, p.x + r, p.y - r, p.y + r};
    return CxRGHeightFieldFindIndicesInBox(g, box, i0, i1, j0, j1);
}

bool CxRGHeightFieldFindIndicesNearBox(LokcGeometry *g, const KaReal box[4], int *i0, int *i1, int *j0, int *j1)
{
    const LokcRGHeightField *f = asField(g);
    const KaReal origin[2] = {f->mX0, f->mY0};
    const KaReal size[2] = {f->mSizeX, f->mSizeY};
    const KaReal inverse[2] = {f->mInvDx, f->mInvDy};
    const int cells[2] = {f->mCellsX, f->mCellsY};
    int *lo[2] = {i0, j0};
    int *hi[2] = {i1, j1};
    for (int a = 0; a < 2; ++a) {
        const KaReal bmin = box[2 * a], bmax = box[2 * a + 1];
        // A box wholly before the grid on this axis gets its first cell, and one wholly past the
        // end gets its last, so a range is always produced.
        if (origin[a] > bmax) {
            *lo[a] = 0;
            *hi[a] = 1;
        } else if (bmin > origin[a] + size[a]) {
            *lo[a] = cells[a] - 1;
            *hi[a] = cells[a];
        } else {
            // NaN bounds fall through to here and give the whole axis.
            *lo[a] = clampedTrunc((bmin - origin[a]) * inverse[a], 0, cells[a]);
            *hi[a] = std::min(cells[a], clampedTrunc((bmax - origin[a]) * inverse[a], -1, cells[a]) + 1);
            if (std::isnan(bmin) || std::isnan(bmax)) {
                *lo[a] = 0;
                *hi[a] = cells[a];
            }
        }
    }
    // Every axis always receives a range, so the answer is true.
    return true;
}

void LokcRGHeightFieldDestroy(LokcGeometry *g)
{
    if (g)
        KaMemoryAPI_destroy(g);
}

void LokcRGHeightFieldGetBounds(LokcGeometry *g, const KaReal *transform, KaVector3 min, KaVector3 max,
                                LokcInterval interval)
{
    // A failed transform check leaves min and max unwritten.
    if (!LokcCheckTransform(transform))
        return;
    const lsTransform &T = *lsTransformFromMatrix(transform);
    lsVec3 centre;
    KaReal half[3];
    localBox(asField(g), centre, half);
    // The centre is placed in the world, and the half extents rotated by T give the world box
    // around it.
    T.transformPoint(centre, centre);
    LokcWriteCentredBounds(centre, LokcRotatedHalfExtents(T, half), min, max, interval);
}

void LokcRGHeightFieldGetXYBounds(LokcGeometry *g, const KaReal *transform, KaReal bounds[4])
{
    KaVector3 min, max;
    LokcInterval interval;
    // A null transform is passed to LokcCheckTransform only so that it is reported; no bounds are
    // written.
    if (!transform) {
        LokcCheckTransform(transform);
        return;
    }
    LokcRGHeightFieldGetBounds(g, transform, min, max, interval);
    // The output order is xmin, xmax, ymin, ymax, the same layout the index searches read.
    bounds[0] = min[0];
    bounds[1] = max[0];
    bounds[2] = min[1];
    bounds[3] = max[1];
}

void LokcRGHeightFieldGetBSphere(LokcGeometry *g, KaVector3 centre, KaReal *radius)
{
    lsVec3 c;
    KaReal half[3];
    // The sphere is in the field's local frame and encloses the local box: its radius is the box's
    // half diagonal.
    localBox(asField(g), c, half);
    centre[0] = c.x;
    centre[1] = c.y;
    centre[2] = c.z;
    *radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
}

void LokcRGHeightFieldGetExtremePoint(LokcGeometry *g, const KaReal *transform, const KaVector3 direction,
                                      KaVector3 point)
{
    const LokcRGHeightField *f = asField(g);
    const lsTransform &T = *lsTransformFromMatrix(transform);
    lsVec3 d(direction[0], direction[1], direction[2]);
    // The direction is brought into the field's frame so that the box corner can be chosen axis by
    // axis.
    T.inverseRotate(d, d);
    // With extended bounds, this box's bottom lies 100 below the lowest sample, unlike
    // boundsBottom's half size.
    const KaReal b = f->mUseExtendedBounds ? f->mMinHeight - 100 : f->mMinHeight - f->mSurfaceThickness;
    // On each axis the sign of the local direction picks the low or the high face of the box.
    lsVec3 p(f->mX0 + f->mSizeX / 2 + LokcSign(d.x) * f->mSizeX / 2,
             f->mY0 + f->mSizeY / 2 + LokcSign(d.y) * f->mSizeY / 2,
             (f->mMaxHeight + b) / 2 + LokcSign(d.z) * (f->mMaxHeight - b) / 2);
    T.transformPoint(p, p);
    point[0] = p.x;
    point[1] = p.y;
    point[2] = p.z;
}

int16_t LokcRGHeightFieldGetMassProperties(LokcGeometry *, KaReal *comTransform, KaReal *inertia, KaReal *volume)
{
    // Fixed values whatever the field: an identity frame, unit diagonal inertia and volume 1.
    LokcWriteIdentity(comTransform);
    LokcWriteDiagonalInertia(inertia, 1, 1, 1);
    *volume = 1;
    return 1;
}

int16_t LokcRGHeightFieldRegisterType(void)
{
    // The id returned by the registry is kept for LokcRGHeightFieldGetTypeId.
    sHeightFieldTypeId = LokcGeometryRegisterType(
        kLokcGeometryRGHeightField, "RGHeightField", LokcRGHeightFieldDestroy, LokcRGHeightFieldGetBounds,
        LokcRGHeightFieldGetXYBounds, LokcRGHeightFieldGetBSphere, LokcRGHeightFieldGetExtremePoint,
        LokcRGHeightFieldGetMassProperties);
    return sHeightFieldTypeId;
}

int16_t LokcRGHeightFieldGetTypeId(void) { return sHeightFieldTypeId; }
