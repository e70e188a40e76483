#include "kcd/src/convex/convexplane.h"

#include "kcd/src/convex/convexconvex.h"
#include "kcd/src/convex/convexpairs.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/ixprimitivelinesegment.h"
#include "kcd/src/primitives/kcdplane.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

// The single-precision 0.001 widened: the feature threshold and the
// separation offset.
const KaReal kPlaneThreshold = static_cast<KaReal>(0.001f);
enum { kPlaneMaxPoints = 500 };

struct PlaneWork {
    lsVec3 points[kPlaneMaxPoints];
    lsVec3 feature[kPlaneMaxPoints];
    LokcContact contacts[kPlaneMaxPoints];
};

} // namespace

int LokcConvexPlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    static PlaneWork work;
    result->touch = 0;
    LokcIntersectResultClear(result);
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

    int featureCount = 0;
    lsVec3 faceNormal;
    bool faceFlag = false;
    const KaReal support = cnvPolyhedronSupportFeature(poly, n, kPlaneMaxPoints, &featureCount, work.feature,
                                                       kPlaneThreshold, &faceNormal, &faceFlag);
    const KaReal separation = d - support + kPlaneThreshold;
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
