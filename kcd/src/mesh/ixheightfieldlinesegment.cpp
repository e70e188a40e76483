#include "kcd/src/mesh/ixheightfieldlinesegment.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/mesh/segmenttriangle.h"

namespace {

lsVec3 point(const KaVector3 p) { return lsVec3(p[0], p[1], p[2]); }

bool isFinite(const KaVector3 p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// An axis-aligned rectangle of the field's x-y plane, borders included.
struct Rect {
    KaReal x0, y0, x1, y1;
};

// The x-y projection of a -> b clipped to r (borders included): the
// parameter at which it enters r (0 when a lies in r); false when it misses r.
bool clipEntry(const Rect &r, const lsVec3 &a, const lsVec3 &b, KaReal *t)
{
    const KaReal lo[2] = {r.x0, r.y0}, hi[2] = {r.x1, r.y1};
    const KaReal p[2] = {a.x, a.y}, d[2] = {b.x - a.x, b.y - a.y};
    KaReal t0 = 0, t1 = 1;
    for (int i = 0; i < 2; ++i) {
        if (d[i] == 0) {
            if (!(p[i] >= lo[i] && p[i] <= hi[i]))
                return false;
            continue;
        }
        KaReal enter = (lo[i] - p[i]) / d[i], leave = (hi[i] - p[i]) / d[i];
        if (enter > leave)
            std::swap(enter, leave);
        t0 = std::fmax(t0, enter);
        t1 = std::fmin(t1, leave);
        if (!(t0 <= t1))
            return false;
    }
    *t = t0;
    return true;
}

// The cell holding grid coordinate v (in cells) of a point on the grid
// rectangle: trunc(v), limited to the grid, so that a point on the far border
// (or rounded a hair beyond a border) belongs to the nearest cell.
int cellIndex(KaReal v, int cells)
{
    if (!(v > 0))
        return 0;
    if (!(v < cells))
        return cells - 1;
    return static_cast<int>(std::trunc(v));
}

// The grid line k (coordinate origin + k step, 0 <= k <= cells) the segment's
// projection runs along on one axis, both end points within a billionth of
// a cell of it; -1 when there is none. Its cells on both sides are searched.
int lineAlong(KaReal a, KaReal b, KaReal origin, KaReal step, KaReal inverse, int cells)
{
    const KaReal k = std::nearbyint((a - origin) * inverse);
    if (!(k >= 0 && k <= cells))
        return -1;
    const KaReal line = origin + k * step, tolerance = 1e-9 * step;
    if (!(std::fabs(a - line) <= tolerance && std::fabs(b - line) <= tolerance))
        return -1;
    return static_cast<int>(k);
}

// The cell across grid line k from cell i, or i itself when line k does not
// bound it (or the cell across lies outside the grid).
int across(int i, int k, int cells)
{
    if (k < 0)
        return i;
    const int other = i == k ? k - 1 : (i == k - 1 ? k : i);
    return other >= 0 && other < cells ? other : i;
}

struct Hit {
    lsVec3 position;
    lsVec3 normal;
    KaReal distance;
    int which; // 0 lower, 1 upper
    int col, row;
};

// The segment a -> b (d = b - a, L = |d|) against the two triangles of cell
// (col, row): the nearer crossing, the lower triangle on a tie.
bool testCell(LokcGeometry *g, int col, int row, const lsVec3 &a, const lsVec3 &b, const lsVec3 &d, KaReal L,
              Hit &hit)
{
    lsVec3 A, B, C, D;
    CxRGHeightFieldGetVertex(g, A, col, row);
    CxRGHeightFieldGetVertex(g, B, col + 1, row);
    CxRGHeightFieldGetVertex(g, C, col + 1, row + 1);
    CxRGHeightFieldGetVertex(g, D, col, row + 1);
    lsVec3 lower, upper;
    (B - A).cross(D - B, lower);
    (C - D).cross(D - B, upper);
    lower.normalize();
    upper.normalize();

    KaReal lowerT = 2, upperT = 2;
    lsVec3 lowerX, upperX;
    KaReal lowerDistance, upperDistance;
    const bool lowerHit = SegmentTriangleIntersect(A, B, D, lower, a, b, d, L, &lowerT, &lowerX, &lowerDistance);
    const bool upperHit = SegmentTriangleIntersect(B, C, D, upper, a, b, d, L, &upperT, &upperX, &upperDistance) &&
                          (!lowerHit || upperT < lowerT);
    if (upperHit)
        hit = {upperX, upper, upperDistance, 1, col, row};
    else if (lowerHit)
        hit = {lowerX, lower, lowerDistance, 0, col, row};
    return lowerHit || upperHit;
}

} // namespace

int LokcRGHeightFieldLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                                 LokcLineSegmentResult *result)
{
    if (!model || !model->mGeometry || model->mGeometry->mID != kLokcGeometryRGHeightField || !model->mGlobalTM ||
        !p0 || !p1 || !result)
        return 0;
    LokcGeometry *g = model->mGeometry;
    const LokcRGHeightField *f = static_cast<LokcRGHeightField *>(g);
    result->model = model;
    if (!isFinite(p0) || !isFinite(p1)) {
        LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning,
                  "LokcRGHeightFieldLineSegment: the segment's end points are not finite numbers");
        return 0;
    }
    if (!f->mHeights)
        return 0;
    const lsTransform &tm = *lsTransformFromMatrix(model->mGlobalTM);
    lsVec3 a, b;
    tm.inverseTransformPoint(point(p0), a);
    tm.inverseTransformPoint(point(p1), b);
    if (std::fmax(a.z, b.z) < f->mMinHeight || std::fmin(a.z, b.z) > f->mMaxHeight)
        return 0;

    // Where the x-y projection enters the grid, and that point's cell (the
    // point lies on the grid rectangle, up to rounding).
    const Rect grid = {f->mX0, f->mY0, f->mX0 + f->mSizeX, f->mY0 + f->mSizeY};
    KaReal t;
    if (!clipEntry(grid, a, b, &t))
        return 0;
    t += 1e-14;
    int col = cellIndex((a.x + t * (b.x - a.x) - f->mX0) * f->mInvDx, f->mCellsX);
    int row = cellIndex((a.y + t * (b.y - a.y) - f->mY0) * f->mInvDy, f->mCellsY);
    const int sx = b.x < a.x ? -1 : 1, sy = b.y < a.y ? -1 : 1;

    // Cell by cell along the projection, always into the cell the segment
    // enters next: the one across the grid line (in x, in y, or both at a
    // corner) it reaches first. Each step moves forward in x or y, so no cell
    // comes twice and the walk ends at the grid's border or the segment's end.
    const lsVec3 d = b - a;
    const KaReal L = d.norm();
    const int64_t cellLimit = static_cast<int64_t>(f->mCellsX) + f->mCellsY + 1;
    // A segment running along a grid line meets the surface on the edges it
    // shares with the cells across that line too: those are searched as well.
    const int lineX = lineAlong(a.x, b.x, f->mX0, f->mDx, f->mInvDx, f->mCellsX);
    const int lineY = lineAlong(a.y, b.y, f->mY0, f->mDy, f->mInvDy, f->mCellsY);
    for (int64_t visited = 0; visited < cellLimit; ++visited) {
        const int cols[2] = {col, across(col, lineX, f->mCellsX)};
        const int rows[2] = {row, across(row, lineY, f->mCellsY)};
        Hit best;
        bool found = false;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                if ((i && cols[1] == col) || (j && rows[1] == row))
                    continue;
                Hit hit;
                if (testCell(g, cols[i], rows[j], a, b, d, L, hit) && (!found || hit.distance < best.distance)) {
                    best = hit;
                    found = true;
                }
            }
        if (found) {
            tm.transformPoint(best.position, result->position);
            tm.transformVector(best.normal, result->normal);
            result->distance = best.distance;
            const int64_t face = best.which + 2 * (static_cast<int64_t>(best.row) * f->mCellsX + best.col);
            result->faceIndex = face <= INT32_MAX ? static_cast<int32_t>(face) : -1;
            return 1;
        }
        const KaReal tx = d.x != 0 ? (f->mX0 + (col + (sx > 0)) * f->mDx - a.x) / d.x : HUGE_VAL;
        const KaReal ty = d.y != 0 ? (f->mY0 + (row + (sy > 0)) * f->mDy - a.y) / d.y : HUGE_VAL;
        if (!(std::fmin(tx, ty) <= 1))
            break; // the segment ends in this cell
        if (tx <= ty)
            col += sx;
        if (ty <= tx)
            row += sy;
        if (col < 0 || col >= f->mCellsX || row < 0 || row >= f->mCellsY)
            break;
    }
    return 0;
}

void LokcRGHeightFieldRegisterLineSegment(void)
{
    LokcSetLineSegmentFn(kLokcGeometryRGHeightField, LokcRGHeightFieldLineSegment);
}
