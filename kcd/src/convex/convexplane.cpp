#include "kcd/src/convex/convexplane.h"

#include <cmath>

#include "kcd/src/convex/convexconvex.h"
#include "kcd/src/convex/convexpairs.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/frame/kcdthreadwork.h"
#include "kcd/src/primitives/ixprimitivelinesegment.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

enum { kPlaneMaxPoints = 500 };

struct PlaneWork {
    lsVec3 points[kPlaneMaxPoints];
    LokcContact contacts[kPlaneMaxPoints];
};
// One record per thread (pair tests of different spaces may run at once),
// kept from the thread's first test (kcdthreadwork.h).
thread_local PlaneWork *tWork = nullptr;

} // namespace

int LokcConvexPlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    result->touch = 0;
    LokcIntersectResultClear(result);
    PlaneWork *record = LokcThreadWorkRecord(tWork, "ConvexPlane work");
    if (!record)
        return 0;
    PlaneWork &work = *record;
    if (!LokcCheckTransform(LokcModelGetTransformPtr(pair->model1)) ||
        !LokcCheckTransform(LokcModelGetTransformPtr(pair->model2)))
        return 0;
    LokcGeometry *convex = LokcModelGetGeometry(pair->model1);
    const CnvPolyhedron *poly = CxConvexGetPolyhedron(convex);
    const lsTransform &convexTm = *lsTransformFromMatrix(LokcModelGetTransformPtr(pair->model1));
    const lsTransform &planeTm = *lsTransformFromMatrix(LokcModelGetTransformPtr(pair->model2));

    // The plane's inward normal and its offset in the convex's frame. The
    // test works on the core polyhedron, so the plane is raised by the
    // fatness radius: the rounded surface reaches the plane where the core
    // reaches the raised one.
    const lsVec3 planeNormal = planeTm.axis(2);
    lsVec3 n, P;
    convexTm.inverseRotate(-planeNormal, n);
    convexTm.inverseTransformPoint(planeTm.translation(), P);
    const KaReal d = n.dot(P) - CxConvexGetFatness(convex);

    int count = 0;
    for (int f = 0; f < poly->facets.count && count < kPlaneMaxPoints; ++f) {
        const CnvFacet &facet = poly->facets.head[f];
        const int corners = facet.vertices.count;
        for (int k = 0; k < corners && count < kPlaneMaxPoints; ++k) {
            const lsVec3 &p = facet.vertices.head[k].vertex->position;
            const lsVec3 &q = facet.vertices.head[(k + 1) % corners].vertex->position;
            if (SegmentPlaneIntersect(work.points[count], n, d, p, q))
                ++count;
        }
    }

    // The one separation every contact carries is that of the deepest
    // vertex: the support value max(n.v) over the vertices. The support
    // feature's value will not do: a face within the feature threshold of
    // facing the plane (up to acos(0.999) = 0.045 rad of tilt) gives the mean
    // of two opposite corners, the depth of the face's middle, and the
    // crossing points around that middle then carry a tilted hull at that
    // depth, its lower side sunk by up to 0.045 times the face's half width.
    // Taken at the deepest vertex, the separation drives the hull up until the
    // crossing points no longer reach under its centre of mass, and it tips
    // back onto the face.
    KaReal support = -HUGE_VAL;
    for (int i = 0; i < poly->vertices.count; ++i)
        support = std::fmax(support, n.dot(poly->vertices.head[i].position));
    // The 0.001 by which every separation is raised is meant for hulls of
    // metres: a hull of a millimetre needed its whole height sunk before it
    // touched, and its contacts lay that far deeper than their separation.
    // Below a metre it shrinks with the hull (cnvLengthScale).
    const GjkKaShape hull{poly, nullptr, CxConvexGetFatness(convex),
                          2 * static_cast<CxConvex *>(convex)->boundingRadius};
    const KaReal separation = d - support + kCnvPlaneSeparationRaise * cnvLengthScale(&hull, nullptr);
    if (count == 0) {
        if (!(separation <= 0))
            return 0;
        for (int i = 0; i < poly->vertices.count && count < kPlaneMaxPoints; ++i)
            work.points[count++] = poly->vertices.head[i].position;
    }

    const LokcRequest *request = pair->request;
    if (!request) {
        LokcError(gLokcCoreErrorList, kLokcErrorPairWithoutRequest, "ConvexPlane");
        return 0;
    }
    const int wanted = request->contactMaxCount < result->contactMaxCount ? request->contactMaxCount
                                                                           : result->contactMaxCount;
    if (wanted <= 0)
        return 1;

    // The points lie on the core (on the raised plane, or the core's vertices
    // below it); the rounded surface lies the fatness further along n, where
    // the crossing points meet the plane itself.
    const lsVec3 rounding = n * CxConvexGetFatness(convex);
    for (int i = 0; i < count; ++i) {
        LokcContact &c = work.contacts[i];
        c.separation = separation;
        c.normal = planeNormal;
        convexTm.transformPoint(work.points[i] + rounding, c.position);
        c.dims = kLokcContactFace << 8;
        c.index1 = 0;
        c.index2 = 0;
        c.model1 = c.model2 = nullptr;
    }
    result->normal = planeNormal;
    LokcContactSimplify(planeNormal, work.contacts, count, result);
    result->touch = 1;
    return 1;
}

int LokcConvexPlaneRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.helloFn = LokcConvexPairHello;
    interactions.goodbyeFn = LokcConvexPairGoodbye;
    interactions.intersectFn = LokcConvexPlaneIntersect;
    LokcInteractionTableSetElement(LokcConvexMeshGetTypeId(), LokcPlaneGetTypeId(), &interactions, nullptr);
    return 1;
}
