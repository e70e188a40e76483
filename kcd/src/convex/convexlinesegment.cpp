/*
 * Intersects a world segment with a convex mesh's polyhedron. Both ends are brought into the
 * geometry's frame, the segment is clipped against every facet's half-space, and the nearest
 * crossing gives the hit point, the facet's normal carried back to the world, and the distance.
 */
#include "kcd/src/convex/convexlinesegment.h"

#include <cmath>

#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/util/kasfcore.h"

int LokcConvexLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *result)
{
    if (!LokcReportAssertion(model && p0 && p1 && result))
        return 0;
    LokcGeometry *geometry = LokcModelGetGeometry(model);
    const KaReal *transform = LokcModelGetTransformPtr(model);
    if (!LokcReportAssertion(geometry && transform && geometry->mID == LokcConvexMeshGetTypeId()))
        return 0;
    const lsTransform &tm = *lsTransformFromMatrix(transform);
    const CnvPolyhedron *poly = CxConvexGetPolyhedron(geometry);

    lsVec3 a, b;
    tm.inverseTransformPoint(lsVec3(p0[0], p0[1], p0[2]), a);
    tm.inverseTransformPoint(lsVec3(p1[0], p1[1], p1[2]), b);
    lsVec3 u = b - a;
    // u becomes unit, so t below is in metres along the segment and den is a cosine; the negated
    // test also rejects a NaN length.
    const KaReal length = u.normalize();
    if (!(length >= 1e-7))
        return 0;

    // The segment's parameter (m from a) where it enters every facet's
    // half-space and where it leaves the first of them.
    KaReal enter = -1e20, exit = length;
    const CnvFacet *entryFacet = nullptr, *exitFacet = nullptr;
    for (int f = 0; f < poly->facets.count; ++f) {
        const CnvFacet &facet = poly->facets.head[f];
        if (exit < enter)
            return 0;
        const lsVec3 &n = facet.normal;
        const KaReal den = n.dot(u);
        const KaReal num = n.dot(a) - n.dot(facet.vertices.head[0].position);
        // The segment runs parallel to the facet plane, and num > 0 puts it on the outer side for
        // its whole length.
        if (std::fabs(den) < 1e-14) {
            if (num > 0)
                return 0; // parallel and outside
            continue;
        }
        // Example: a = (0, 0, 2), u = (0, 0, -1), facet normal (0, 0, 1) through the origin: num =
        // 2, den = -1, t = 2, an entering crossing 2 m along.
        const KaReal t = -num / den;
        // den < 0 enters the half-space and can raise enter; den > 0 leaves it and can lower exit.
        // A crossing that empties the interval, or leaves before the start, is a miss at once.
        if (den < 0) {
            if (t > exit)
                return 0;
            if (t > enter) {
                enter = t;
                entryFacet = &facet;
            }
        } else {
            if (t < 0)
                return 0;
            if (t < exit) {
                exit = t;
                exitFacet = &facet;
            }
        }
    }
    if (exit < enter)
        return 0;

    KaReal t;
    const CnvFacet *hit;
    if (enter >= 0) {
        t = enter;
        hit = entryFacet;
    } else if (exit < length) {
        t = exit; // starts inside: where it leaves the hull
        hit = exitFacet;
    } else {
        return 0;
    }
    if (!hit)
        return 0;
    // The position is interpolated between the world ends by the fraction t/length, so no
    // transform back is needed.
    const KaReal s = t / length;
    result->position.set(p0[0] + (p1[0] - p0[0]) * s, p0[1] + (p1[1] - p0[1]) * s, p0[2] + (p1[2] - p0[2]) * s);
    tm.transformVector(hit->normal, result->normal);
    result->distance = t;
    result->model = model;
    return 1;
}

void LokcConvexRegisterLineSegment(void) { LokcSetLineSegmentFn(LokcConvexMeshGetTypeId(), LokcConvexLineSegment); }
