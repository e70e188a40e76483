/*
 * Casts a world line segment against a triangle list whose triangles the host's generators write
 * into the list's user-triangle buffer. Both ends are taken into the list's frame and the search
 * runs there. A hinted triangle may be tried first, then the clipped segment is walked piece by
 * piece. Each piece asks the segment generator for triangles, and each one is tested against the
 * whole segment through a shared `best` value. The kept hit is taken back to the world by
 * `report`.
 */
#include "kcd/src/primitives/ixtrianglelistlinesegment.h"

#include <cmath>

#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/mesh/segmenttriangle.h"
#include "kcd/src/primitives/ixprimitivelinesegment.h"
#include "kcd/src/primitives/kcdtrianglelist.h"

namespace {

lsVec3 triangleListSegmentPoint(const KaReal *p) { return lsVec3(p[0], p[1], p[2]); }

// Null for any missing input or a geometry that is not a triangle list; callers then return 0 and
// leave the result untouched.
LokcTriangleList *listOf(LokcModel *model, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *result)
{
    if (!model || !model->mGeometry || model->mGeometry->mID != kLokcGeometryTriangleList || !model->mGlobalTM ||
        !p0 || !p1 || !result)
        return nullptr;
    return static_cast<LokcTriangleList *>(model->mGeometry);
}

int deliveredCount(const LokcTriangleList *list)
{
    if (!list->mUserTriangles)
        return 0;
    const int count = list->mUserTriangleCount;
    // A generator may announce more triangles than the buffer holds, so only the filled part, up
    // to the capacity, is read.
    return count < list->mUserTriangleCapacity ? count : list->mUserTriangleCapacity;
}

// The best hit so far, in the list's frame.
struct TriangleListSegmentHit {
    bool found = false;
    lsVec3 position{0, 0, 0};
    lsVec3 normal{0, 0, 0};
    KaReal distance = 0;
    int32_t face = -1;
};

// The segment a -> b (d = b - a, L = |d|) against one user triangle; a hit
// nearer than `best` replaces `hit`.
bool testTriangle(const LokcUserTriangle &t, const lsVec3 &a, const lsVec3 &b, const lsVec3 &d, KaReal L,
                  KaReal *best, TriangleListSegmentHit &hit)
{
    lsVec3 X;
    KaReal distance;
    const lsVec3 n = triangleListSegmentPoint(t.normal);
    // `best` is passed by pointer, so every test compares against and lowers the same value; the
    // hit's fields are written only when this test succeeds.
    if (!SegmentTriangleIntersect(triangleListSegmentPoint(t.vertex[0]), triangleListSegmentPoint(t.vertex[1]),
                                  triangleListSegmentPoint(t.vertex[2]), n, a, b, d, L, best, &X, &distance))
        return false;
    hit.found = true;
    hit.position = X;
    hit.normal = n;
    hit.distance = distance;
    hit.face = t.index;
    return true;
}

int report(const lsTransform &tm, const TriangleListSegmentHit &hit, LokcLineSegmentResult *result)
{
    // Hits are kept in the list's frame and mapped back here; returns 1 so callers can return its
    // value directly.
    tm.transformPoint(hit.position, result->position);
    tm.transformVector(hit.normal, result->normal);
    result->distance = hit.distance;
    result->faceIndex = hit.face;
    return 1;
}

} // namespace

int LokcTriangleListLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                                LokcLineSegmentResult *result)
{
    LokcTriangleList *list = listOf(model, p0, p1, result);
    if (!list)
        return 0;
    const lsTransform &tm = *lsTransformFromMatrix(model->mGlobalTM);
    lsVec3 a, b;
    tm.inverseTransformPoint(triangleListSegmentPoint(p0), a);
    tm.inverseTransformPoint(triangleListSegmentPoint(p1), b);
    lsVec3 d = b - a;
    KaReal L = d.norm();
    // A degenerate segment misses without clearing the result's face index.
    if (L < 1e-14)
        return 0;
    lsVec3 u = d;
    u /= L;
    // `best` starts at 2, so the walk's `best <= 1` test ends it only once some test has lowered
    // it.
    KaReal best = 2;
    TriangleListSegmentHit hit;
    const bool acceptFirst = result->acceptFirstHit > 0;

    // The generators see a pair whose second model is the list's model.
    LokcModelPair pair;
    LokcModelPairInit(&pair, nullptr, model);

    // The hinted triangle, usually the one hit by the previous query.
    if (result->model == model && result->faceIndex >= 0 && list->mIndexGenerator) {
        const int index = result->faceIndex;
        // The count is reset before each generator call, so triangles left from an earlier call
        // are never read as this call's.
        list->mUserTriangleCount = 0;
        if (list->mIndexGenerator(&pair, 1, &index, list) == 1 && deliveredCount(list) >= 1 &&
            testTriangle(list->mUserTriangles[0], a, b, d, L, &best, hit)) {
            if (acceptFirst)
                return report(tm, hit, result);
            // Look only for hits before the hinted one, which now ends the segment.
            b = hit.position;
            d = b - a;
            L = d.norm();
            if (L < 1e-14)
                return report(tm, hit, result);
            u = d;
            u /= L;
            // The hinted hit sits at the new end, so `best` restarts at 1; the walk then stops
            // after its first piece even without a further hit.
            best = 1;
        } else {
            // A hint that gave no hit is dropped, so the next query does not try it again.
            result->faceIndex = -1;
        }
    }

    // Clip to the list's box grown by 0.1 on every side.
    const lsVec3 lo(list->mMin[0] - 0.1, list->mMin[1] - 0.1, list->mMin[2] - 0.1);
    const lsVec3 hi(list->mMax[0] + 0.1, list->mMax[1] + 0.1, list->mMax[2] + 0.1);
    lsVec3 s, sEnd;
    KaReal e1 = 0, e2 = 0;
    uint16_t face = 0;
    // Entry from `a` along `u` and from `b` back along `-u`; an entry farther than `L` means the
    // segment ends before the box.
    if (!RayBoxIntersect(lo, hi, a, u, s, e1, face) || e1 > L ||
        !RayBoxIntersect(lo, hi, b, -u, sEnd, e2, face)) {
        if (hit.found)
            return report(tm, hit, result);
        result->faceIndex = -1;
        return 0;
    }
    const KaReal ell = (s - sEnd).norm();
    // The part inside the box. For example, L = 5 with e1 = e2 = 1 leaves 3; with a smallest
    // extent of 0.5, floor(3 / 0.5) = 6 is raised to 10 pieces. A part of 1 or less is searched as
    // one piece.
    const KaReal inside = L - (e1 + e2);
    int n = 1;
    if (inside > 1.0) {
        KaReal w = list->mSegmentStep;
        // Also true for a NaN step, which then falls back to the box's smallest extent.
        if (!(w > 0)) {
            w = hi.x - lo.x;
            if (hi.y - lo.y < w)
                w = hi.y - lo.y;
            if (hi.z - lo.z < w)
                w = hi.z - lo.z;
        }
        const KaReal pieces = std::floor(ell / w);
        n = pieces < 10 ? 10 : (pieces > 100 ? 100 : static_cast<int>(pieces));
    }
    const KaReal step = ell / n;
    lsVec3 q0 = s, q1 = s;
    q1.addScaled(step, u);

    for (int j = 0; j < n && list->mSegmentGenerator; ++j) {
        list->mUserTriangleCount = 0;
        const KaVector3 g0 = {q0.x, q0.y, q0.z}, g1 = {q1.x, q1.y, q1.z};
        list->mSegmentGenerator(&pair, g0, g1, nullptr);
        const int count = deliveredCount(list);
        // Each piece's triangles are tested against the whole segment a -> b, not the piece, so
        // distances and `best` keep one scale across pieces.
        for (int k = 0; k < count; ++k)
            if (testTriangle(list->mUserTriangles[k], a, b, d, L, &best, hit) && acceptFirst)
                break;
        if (best <= 1)
            break;
        q0.addScaled(step, u);
        q1.addScaled(step, u);
    }
    if (!hit.found) {
        result->faceIndex = -1;
        return 0;
    }
    return report(tm, hit, result);
}

int LokcTriangleListTriangleLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, int i,
                                        LokcLineSegmentResult *result)
{
    LokcTriangleList *list = listOf(model, p0, p1, result);
    if (!list || i < 0 || i >= deliveredCount(list))
        return 0;
    const lsTransform &tm = *lsTransformFromMatrix(model->mGlobalTM);
    lsVec3 a, b;
    tm.inverseTransformPoint(triangleListSegmentPoint(p0), a);
    tm.inverseTransformPoint(triangleListSegmentPoint(p1), b);
    const lsVec3 d = b - a;
    const KaReal L = d.norm();
    if (L < 1e-14)
        return 0;
    KaReal best = 2;
    TriangleListSegmentHit hit;
    const LokcUserTriangle &t = list->mUserTriangles[i];
    // Written before the test, so it is set even when the triangle is missed.
    result->faceIndex = t.index;
    if (!testTriangle(t, a, b, d, L, &best, hit))
        return 0;
    return report(tm, hit, result);
}

void LokcTriangleListRegisterLineSegment(void)
{
    LokcSetLineSegmentFn(kLokcGeometryTriangleList, LokcTriangleListLineSegment);
}
