#include "kcd/src/convex/convexheightfield.h"

#include "kcd/src/convex/convexpairs.h"
#include "kcd/src/convex/convextriangle.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/frame/kcdthreadwork.h"
#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/mesh/heightfieldground.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

enum { kHeightFieldMaxContacts = 400 };

// The contacts gathered cell triangle by cell triangle: one record per thread
// (pair tests of different spaces may run at once), kept from the thread's
// first test (kcdthreadwork.h).
struct Collected {
    LokcContact contacts[kHeightFieldMaxContacts];
};
thread_local Collected *tCollected = nullptr;

// The hull's lowest point in the field's frame (T: hull in field), or
// beyond the grid that of its part over the grid; false when no part lies
// over the grid. The core's lowest vertex lowered by the fatness is the
// fat hull's support point along the down axis; beyond the grid, the core's
// lowest point over the grid (its facets' fans) lowered by the fatness, a
// point of the fat hull over the grid.
bool convexFieldGround(LokcGeometry *convex, const lsTransform &T, const LokcRGHeightField *f, lsVec3 *low)
{
    const CxConvex *hull = static_cast<const CxConvex *>(convex);
    const CnvPolyhedron *poly = hull->polyhedron;
    if (!poly || poly->vertices.count == 0)
        return false;
    const lsVec3 down(0, 0, -hull->fatness);
    for (int i = 0; i < poly->vertices.count; ++i) {
        lsVec3 p;
        T.transformPoint(poly->vertices.head[i].position, p);
        if (i == 0 || p.z < low->z)
            *low = p;
    }
    *low += down;
    const LokcGridRect rect(f);
    if (rect.holds(low->x, low->y))
        return true;
    LokcLowestOverGrid lowest(rect);
    for (int k = 0; k < poly->facets.count; ++k) {
        const CnvFacet &facet = poly->facets.head[k];
        if (facet.vertices.count < 3)
            continue;
        lsVec3 first, previous, next;
        T.transformPoint(facet.vertices.head[0].position, first);
        T.transformPoint(facet.vertices.head[1].position, previous);
        for (int j = 2; j < facet.vertices.count; ++j, previous = next) {
            T.transformPoint(facet.vertices.head[j].position, next);
            lowest.addTriangle(first, previous, next);
        }
    }
    if (!lowest.found())
        return false;
    *low = lowest.point() + down;
    return true;
}

} // namespace

int LokcConvexRGHeightFieldIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    result->normal.clear();
    Collected *work = LokcThreadWorkRecord(tCollected, "ConvexRGHeightField contacts");
    if (!work)
        return 0;
    LokcContact *collected = work->contacts;
    const LokcRequest *request = pair->request;
    if (!request) {
        LokcError(gLokcCoreErrorList, kLokcErrorPairWithoutRequest, "ConvexMeshTriList");
        return 0;
    }
    if (!LokcCheckTransform(LokcModelGetTransformPtr(pair->model1)) ||
        !LokcCheckTransform(LokcModelGetTransformPtr(pair->model2)))
        return 0;
    LokcGeometry *convex = LokcModelGetGeometry(pair->model1);
    LokcGeometry *field = LokcModelGetGeometry(pair->model2);
    const lsTransform &convexTm = *lsTransformFromMatrix(LokcModelGetTransformPtr(pair->model1));
    const lsTransform &fieldTm = *lsTransformFromMatrix(LokcModelGetTransformPtr(pair->model2));
    lsTransform T; // the convex in the field's frame
    T.multiply(convexTm, fieldTm);
    T.m[0][3] = T.m[1][3] = T.m[2][3] = 0;
    T.m[3][3] = 1;

    KaReal extremes[4];
    CxShapeComputeAxisExtremes(convex, T.elements(), extremes);
    KaVector3 centreLocal;
    KaReal rho = 0;
    CxShapeGetCenterAndRadius(convex, centreLocal, &rho);
    lsVec3 c;
    T.transformPoint(lsVec3(centreLocal[0], centreLocal[1], centreLocal[2]), c);

    int i0, i1, j0, j1;
    if (!CxRGHeightFieldFindIndicesInBox(field, extremes, &i0, &i1, &j0, &j1))
        return 0;

    // The request's count decides between touch only and contacts; the
    // reduction below never writes past the result's capacity.
    const int wanted = request->contactMaxCount;
    const int columns = static_cast<const LokcRGHeightField *>(field)->mNx;
    int count = 0;
    lsVec3 normalSum(0, 0, 0);
    lsVec3 v00, v10, v01, v11;
    for (int a = j0; a < j1 && count < kHeightFieldMaxContacts; ++a) {
        for (int b = i0; b < i1 && count < kHeightFieldMaxContacts; ++b) {
            CxRGHeightFieldGetVertex(field, v00, b, a);
            CxRGHeightFieldGetVertex(field, v10, b + 1, a);
            CxRGHeightFieldGetVertex(field, v01, b, a + 1);
            CxRGHeightFieldGetVertex(field, v11, b + 1, a + 1);
            const int number = 2 * ((columns - 1) * a + b);
            CxTriangle cell[2];
            cell[0].vertex[0] = &v00;
            cell[0].vertex[1] = &v10;
            cell[0].vertex[2] = &v01;
            cell[1].vertex[0] = &v10;
            cell[1].vertex[1] = &v11;
            cell[1].vertex[2] = &v01;
            const lsVec3 e = c - v10; // shared corner of both triangles
            for (int which = 0; which < 2 && count < kHeightFieldMaxContacts; ++which) {
                CxTriangle &t = cell[which];
                t.update();
                t.setEdgeFlags();
                t.setIndex(number + which);
                const KaReal g = t.normal.dot(e);
                if (!(-rho < g && g < rho))
                    continue;
                int room = kHeightFieldMaxContacts - count;
                if (wanted < room)
                    room = wanted < 0 ? 0 : wanted;
                int made = 0;
                if (!LokcConvexTriangleIntersect(pair->model1, T.elements(), t, room, collected + count, &made))
                    continue;
                if (wanted <= 0)
                    return 1;
                for (int k = count; k < count + made; ++k) {
                    collected[k].index2 = t.index;
                    normalSum += collected[k].normal;
                }
                count += made;
            }
        }
    }
    if (count == 0) {
        // No cell triangle touches: the hull may still lie in the ground
        // below the surface (the field's bounds reach below it), an overlap
        // all the same. Its lowest point, the support point along the
        // field's down axis, or beyond the grid the lowest point of the part
        // of the hull over the grid, against the surface above it.
        const LokcRGHeightField *f = static_cast<const LokcRGHeightField *>(field);
        lsVec3 low(0, 0, 0);
        if (c.z - rho >= f->mMaxHeight || !convexFieldGround(convex, T, f, &low))
            return 0;
        KaReal h;
        if (!LokcRGHeightFieldGetHeightAt(field, low.x, low.y, &h))
            return 0;
        const KaReal d = low.z - h;
        if (!(d < 0 && (f->mUseExtendedBounds || d > -f->mSurfaceThickness)))
            return 0;
        if (wanted <= 0)
            return 1;
        LokcContact &k = collected[0];
        k.position.set(low.x, low.y, h);
        k.normal.set(0, 0, 1);
        k.separation = d;
        k.dims = 513;
        k.index1 = 0;
        k.index2 = -1;
        normalSum = k.normal;
        count = 1;
    }

    // The caller's array bounds the reduction as well as the request.
    LokcConvexFinishSurfaceContacts(normalSum, collected, count, result, "ConvexMeshTriList", fieldTm);
    return 1;
}

int LokcConvexRGHeightFieldRegister(void)
{
    return LokcConvexRegisterSurfacePair(LokcRGHeightFieldGetTypeId(), LokcConvexRGHeightFieldIntersect);
}
