#include "kcd/src/convex/convextrianglelist.h"

#include "kcd/src/convex/convexpairs.h"
#include "kcd/src/convex/convextriangle.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/frame/kcdthreadwork.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"
#include "kcd/src/primitives/kcdtrianglelist.h"

namespace {

enum { kTriangleListMaxContacts = 400 };

// The contacts gathered triangle by triangle: one record per thread (pair
// tests of different spaces may run at once), kept from the thread's first
// test (kcdthreadwork.h).
struct Collected {
    LokcContact contacts[kTriangleListMaxContacts];
};
thread_local Collected *tCollected = nullptr;

lsVec3 vectorOf(const KaReal *v) { return lsVec3(v[0], v[1], v[2]); }

} // namespace

int LokcConvexTriangleListIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    result->normal.clear();
    Collected *work = LokcThreadWorkRecord(tCollected, "ConvexTriList contacts");
    if (!work)
        return 0;
    LokcContact *collected = work->contacts;
    const LokcRequest *request = pair->request;
    if (!request) {
        LokcError(gLokcCoreErrorList, kLokcErrorPairWithoutRequest, "ConvexTriList");
        return 0;
    }
    if (!LokcCheckTransform(LokcModelGetTransformPtr(pair->model1)) ||
        !LokcCheckTransform(LokcModelGetTransformPtr(pair->model2)))
        return 0;
    LokcGeometry *convex = LokcModelGetGeometry(pair->model1);
    LokcGeometry *list = LokcModelGetGeometry(pair->model2);
    const lsTransform &convexTm = *lsTransformFromMatrix(LokcModelGetTransformPtr(pair->model1));
    const lsTransform &listTm = *lsTransformFromMatrix(LokcModelGetTransformPtr(pair->model2));
    lsTransform T; // the convex in the list's frame
    T.multiply(convexTm, listTm);
    T.m[0][3] = T.m[1][3] = T.m[2][3] = 0;
    T.m[3][3] = 1;

    KaVector3 centreLocal;
    KaReal rho = 0;
    CxShapeGetCenterAndRadius(convex, centreLocal, &rho);
    lsVec3 c;
    T.transformPoint(vectorOf(centreLocal), c);

    LokcTriangleList *triangles = static_cast<LokcTriangleList *>(list);
    triangles->mUserTriangleCount = 0;
    KaVector3 min, max;
    LokcInterval interval;
    LokcGeometryGetAABB(convex, T.elements(), min, max, interval);
    if (triangles->mBoxGenerator)
        triangles->mBoxGenerator(pair, min, max, nullptr);

    // Triangles whose plane lies within the convex's bounding radius of its
    // centre, on either side: a triangle with the centre just behind it may
    // still cut deep into the shape (the centre is the vertices' mean, not a
    // point the shape is built about), and a test with contacts must find
    // the overlap that a touch-only test finds.
    const int wanted = request->contactMaxCount;
    const KaReal lowest = -rho;
    const int available = triangles->mUserTriangleCount < triangles->mUserTriangleCapacity
                              ? triangles->mUserTriangleCount
                              : triangles->mUserTriangleCapacity;
    int count = 0;
    lsVec3 normalSum(0, 0, 0);
    for (int i = 0; i < available && count < kTriangleListMaxContacts && triangles->mUserTriangles; ++i) {
        const LokcUserTriangle &t = triangles->mUserTriangles[i];
        const lsVec3 corners[3] = {vectorOf(t.vertex[0]), vectorOf(t.vertex[1]), vectorOf(t.vertex[2])};
        const lsVec3 normal = vectorOf(t.normal);
        const KaReal g = normal.dot(c - corners[0]);
        if (!(lowest <= g && g <= rho))
            continue;
        int room = kTriangleListMaxContacts - count;
        if (wanted < room)
            room = wanted < 0 ? 0 : wanted;
        int made = 0;
        if (!convexTriangleIntersectCorners(convex, T.elements(), corners, normal, room, collected + count, &made))
            continue;
        if (wanted == 0)
            return 1;
        for (int k = count; k < count + made; ++k) {
            collected[k].index1 = -1;
            collected[k].index2 = t.index;
            normalSum += collected[k].normal;
        }
        count += made;
    }
    if (count == 0)
        return 0;

    // The caller's array bounds the reduction as well as the request.
    LokcConvexFinishSurfaceContacts(normalSum, collected, count, result, "ConvexTriList", listTm);
    return 1;
}

int LokcConvexTriangleListRegister(void)
{
    return LokcConvexRegisterSurfacePair(LokcTriangleListGetTypeId(), LokcConvexTriangleListIntersect);
}
