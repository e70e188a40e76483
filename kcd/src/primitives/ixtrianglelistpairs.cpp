#include "kcd/src/primitives/ixtrianglelistpairs.h"

#include <cmath>

#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/mesh/cxtriangle.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/ixtrianglecontactbuffer.h"
#include "kcd/src/primitives/ixtrianglegenerators.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/primitives/kcdtrianglelist.h"

extern "C" {
int gLokcCylinderTriListContactBufferSize = 400;
int gLokcBoxTriListContactBufferSize = 400;
int gLokcSphereTriListContactBufferSize = 400;
int gLokcCapsuleTriListContactBufferSize = 400;
}

namespace {

// The work triangle over three corners of the test's own.
struct WorkTriangle {
    lsVec3 corners[3];
    CxTriangle triangle;
    WorkTriangle()
    {
        for (int i = 0; i < 3; ++i)
            triangle.vertex[i] = &corners[i];
    }
    // The user triangle's corners and normal mapped by T (its corners less
    // `offset`), edges, and its edge values when it has them. False when the
    // normal is zero or not a number: such a triangle is skipped.
    bool fill(const LokcUserTriangle &user, const lsTransform &T, const lsVec3 &offset)
    {
        for (int i = 0; i < 3; ++i) {
            T.transformPoint(lsVec3(user.vertex[i][0], user.vertex[i][1], user.vertex[i][2]), corners[i]);
            corners[i] = corners[i] - offset;
        }
        T.transformVector(lsVec3(user.normal[0], user.normal[1], user.normal[2]), triangle.normal);
        triangle.computeEdges();
        triangle.index = -1;
        if (user.edgeValue[0])
            for (int i = 0; i < 3; ++i) {
                triangle.edgeCosines[i] = *user.edgeValue[i];
                triangle.edgeSines[i] = *user.edgeValue[3 + i];
            }
        else {
            triangle.edgeCosines.set(-2, -2, -2);
            triangle.edgeSines.set(0, 0, 0);
        }
        return triangle.normal.square_norm() > 0;
    }
};

// Appends a generator's points (primitive frame, mapped to the world by T)
// with the normal turned to the world and their separations, while the
// buffer has room, and adds the normal to the result's.
void appendContacts(LokcIntersectResult *result, LokcTriangleContactBuffer &buffer, int &count, const lsTransform &T,
                    const lsVec3 *points, const KaReal *separations, int n, lsVec3 normal, uint16_t dims, int index1,
                    int index2)
{
    T.transformVector(normal, normal);
    for (int k = 0; k < n && count < buffer.size(); ++k) {
        LokcContact &contact = buffer.contacts()[count++];
        T.transformPoint(points[k], contact.position);
        contact.normal = normal;
        contact.separation = separations[k];
        contact.dims = dims;
        contact.index1 = index1;
        contact.index2 = index2;
    }
    result->normal += normal;
}

// The sphere's centre (the work triangle's origin) lies on the triangle's
// plane to within the rounding of the corners' coordinates: the world
// corners less the centre, each rounded to about 1e-16 of the larger of the
// two. A centre placed on a surface then lands on either side by the sign
// of that error, 1e-12 of the lengths is far above it and far below any
// penetration that matters.
bool centreOnFacePlane(const WorkTriangle &work, KaReal radius, const lsVec3 &centre)
{
    const KaReal behind = work.triangle.normal.dot(work.corners[0]);
    return std::fabs(behind) <= 1e-12 * (radius + work.corners[0].norm() + centre.norm());
}

void reportBufferFull(const char *message)
{
#ifdef ZK_DEBUG
    LokcError(gLokcCoreErrorList, kLokcErrorContextOnlyWarning, message);
#else
    (void)message;
#endif
}

// The user triangles the generator delivered, read up to the capacity.
int userTriangles(LokcTriangleList *list, LokcUserTriangle **triangles)
{
    *triangles = list->mUserTriangles;
    const int count = list->mUserTriangleCount < list->mUserTriangleCapacity ? list->mUserTriangleCount
                                                                              : list->mUserTriangleCapacity;
    return *triangles && count > 0 ? count : 0;
}

// Reduces the gathered contacts into the result; true when any remain.
int triangleListPairsFinish(LokcIntersectResult *result, LokcContact *buffer, int count, int setting,
                            const char *fullMessage, bool checkCapacity)
{
    if (count == 0)
        return 0;
    if (count >= setting)
        reportBufferFull(fullMessage);
    const lsVec3 normal = result->normal;
    result->contactCount = 0;
    const int reduced = LokcContactSimplify(normal, buffer, count, result);
    result->contactCount = reduced;
    if (checkCapacity && reduced > result->contactMaxCount)
        LokcError(gLokcCoreErrorList, kLokcErrorContactPoolFull, "");
    return reduced > 0;
}

LokcTriangleList *beginList(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    result->normal.clear();
    LokcTriangleList *list = static_cast<LokcTriangleList *>(pair->model2->mGeometry);
    list->mUserTriangleCount = 0;
    return list;
}

int triangleListPairsRegisterIntersect(int first, LokcIntersectFn intersect)
{
    LokcInteractions record;
    LokcInteractionsClear(&record);
    record.intersectFn = intersect;
    LokcInteractionTableSetElement(first, kLokcGeometryTriangleList, &record, nullptr);
    return 1;
}

} // namespace

int LokcSphereTriangleListIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcTriangleList *list = beginList(pair, result);
    if (!LokcPairHasTransforms(pair, result, true, true))
        return 0;
    const lsTransform &T1 = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    const lsTransform &T2 = *lsTransformFromMatrix(pair->model2->mGlobalTM);
    const KaReal rho = LokcSphereGetRadius(pair->model1->mGeometry);
    const KaReal tolerance = LokcPairTolerance(pair);
    const lsVec3 c = T1.translation();
    lsVec3 cl;
    T2.inverseTransformPoint(c, cl);
    const KaVector3 centre = {cl.x, cl.y, cl.z};
    list->mSphereGenerator(pair, centre, rho + tolerance, nullptr);

    const int setting = gLokcSphereTriListContactBufferSize;
    LokcTriangleContactBuffer buffer(setting, 0);
    int wanted;
    if (!LokcPairContactsWanted(pair, result, "SphereTriList", &wanted))
        return 0;
    const int requested = LokcModelPairGetRequest(pair)->contactMaxCount;
    LokcUserTriangle *users;
    const int m = userTriangles(list, &users);
    int count = 0;
    WorkTriangle work;
    for (int i = 0; i < m; ++i) {
        if (!work.fill(users[i], T2, c))
            continue;
        KaReal separation;
        lsVec3 normal, point;
        uint16_t dims;
        if (!GenerateSphereTriangleContacts(separation, normal, point, dims, tolerance, rho, work.triangle))
            continue;
        if (requested == 0) {
            LokcIntersectResultClear(result);
            return 1;
        }
        if (count >= buffer.size())
            continue;
        lsVec3 contactNormal = normal;
        if ((dims >> 8) == kLokcContactFace) {
            contactNormal = work.triangle.normal;
            if (contactNormal.dot(normal) < 0) {
                if (centreOnFacePlane(work, rho, c)) {
                    // The generator took the side from the sign of a rounding
                    // error: give the contact it gives a centre in front.
                    normal = -normal;
                    point = -point;
                } else {
                    // The centre lies |a| behind the face: the sphere leaves
                    // it on the face's side after rho + |a|, -2 rho minus the
                    // generator's |a| - rho. Only a sphere wholly behind the
                    // face (|a| > rho, near its back within the tolerance) is
                    // no contact of the face. (Dropping every value below
                    // -rho, as once, dropped every centre behind the face,
                    // and a sphere pushed past its centre through a surface
                    // went untouched.)
                    separation = -2 * rho - separation;
                    if (separation < -2 * rho)
                        continue;
                }
            }
        }
        LokcContact &contact = buffer.contacts()[count++];
        contact.position = point + c;
        contact.normal = contactNormal;
        contact.separation = separation;
        contact.dims = dims;
        contact.index1 = -1;
        contact.index2 = users[i].index;
        // The contact's own normal: the generator's, but for a centre behind
        // the face, whose contact leaves along the face's normal; the
        // generator's, pointing back through the face, would set the result
        // normal against the contact.
        result->normal += contactNormal;
    }
    return triangleListPairsFinish(result, buffer.contacts(), count, buffer.size(),
                  "Contact buffer full in SphereTriList.\n Increase the size of extern \"C\" int "
                  "gLokcSphereTriListContactBufferSize to a value larger than 400.\n",
                  true);
}

int LokcBoxTriangleListIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcTriangleList *list = beginList(pair, result);
    if (!LokcPairHasTransforms(pair, result, true, true))
        return 0;
    const lsTransform &T1 = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    const lsTransform &T2 = *lsTransformFromMatrix(pair->model2->mGlobalTM);
    const KaReal *r = LokcBoxGetRadii(pair->model1->mGeometry);
    const lsVec3 halfExtents(r[0], r[1], r[2]);
    const KaReal tolerance = LokcPairTolerance(pair);
    // The box in the list's frame, and the list in the box's.
    lsTransform boxInList, listInBox;
    boxInList.multiply(T1, T2);
    listInBox.multiply(T2, T1);
    KaVector3 min, max;
    LokcInterval interval;
    LokcGeometryGetAABB(pair->model1->mGeometry, boxInList.elements(), min, max, interval);
    if (!list->mBoxGenerator || !list->mBoxGenerator(pair, min, max, nullptr))
        return 0;

    const int setting = gLokcBoxTriListContactBufferSize;
    LokcTriangleContactBuffer buffer(setting, 0);
    int wanted;
    if (!LokcPairContactsWanted(pair, result, "BoxTriList", &wanted))
        return 0;
    const int requested = LokcModelPairGetRequest(pair)->contactMaxCount;
    LokcUserTriangle *users;
    const int m = userTriangles(list, &users);
    int count = 0;
    WorkTriangle work;
    const lsVec3 zero(0, 0, 0);
    LokcBoxRefusedEdge refused;
    bool answered = false; // a touch-only test (a request of no contacts)
    LokcWalkBoxTriangles(refused, [&]() {
        for (int i = 0; i < m; ++i) {
            if (!work.fill(users[i], listInBox, zero))
                continue;
            LokcBoxTriangleContacts c;
            if (!c.generate(tolerance, halfExtents, work.triangle, &refused))
                continue;
            if (requested == 0) {
                answered = true;
                return true;
            }
            appendContacts(result, buffer, count, T1, c.points, c.separations, c.count, c.normal, c.dims, -1,
                           users[i].index);
        }
        return count > 0;
    });
    if (answered) {
        LokcIntersectResultClear(result);
        return 1;
    }
    return triangleListPairsFinish(result, buffer.contacts(), count, buffer.size(),
                  "Contact buffer full in BoxTriList.\n Increase the size of extern \"C\" int "
                  "gLokcBoxTriListContactBufferSize to a value larger than 400.\n",
                  true);
}

int LokcCylinderTriangleListIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcTriangleList *list = beginList(pair, result);
    if (!LokcPairHasTransforms(pair, result, true, true))
        return 0;
    const lsTransform &T1 = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    const lsTransform &T2 = *lsTransformFromMatrix(pair->model2->mGlobalTM);
    LokcCylinder *cylinder = static_cast<LokcCylinder *>(pair->model1->mGeometry);
    const KaReal tolerance = LokcPairTolerance(pair);
    lsTransform cylinderInList, listInCylinder;
    cylinderInList.multiply(T1, T2);
    listInCylinder.multiply(T2, T1);
    KaVector3 min, max;
    LokcInterval interval;
    LokcGeometryGetAABB(cylinder, cylinderInList.elements(), min, max, interval);
    if (!list->mBoxGenerator)
        return 0;
    list->mBoxGenerator(pair, min, max, nullptr);
    if (list->mUserTriangleCount == 0)
        return 0;

    const int setting = gLokcCylinderTriListContactBufferSize;
    LokcTriangleContactBuffer buffer(setting, 0);
    int wanted;
    if (!LokcPairContactsWanted(pair, result, "CylTriList", &wanted))
        return 0;
    const int requested = LokcModelPairGetRequest(pair)->contactMaxCount;
    LokcUserTriangle *users;
    const int m = userTriangles(list, &users);
    int count = 0;
    WorkTriangle work;
    const lsVec3 zero(0, 0, 0);
    for (int i = 0; i < m; ++i) {
        if (!work.fill(users[i], listInCylinder, zero))
            continue;
        work.triangle.index = users[i].index;
        lsVec3 points[kLokcCylinderTriangleMaxPoints];
        KaReal separations[kLokcCylinderTriangleMaxPoints];
        lsVec3 *p = points;
        KaReal *s = separations;
        KaReal separation, reference;
        lsVec3 normal;
        uint16_t dims;
        if (!(GenerateCylinderTriangleContacts(separation, normal, reference, p, dims, tolerance / 1000,
                                               cylinder->mRadius, cylinder->mHalfHeight, work.triangle,
                                               cylinder->MaxEdgeCosForEdgeContact, cylinder->CullContactAtFlatEdge,
                                               s) &
              0xff))
            continue;
        if (requested == 0) {
            LokcIntersectResultClear(result);
            return 1;
        }
        appendContacts(result, buffer, count, T1, points, separations, static_cast<int>(p - points), normal, dims, 0,
                       users[i].index);
    }
    return triangleListPairsFinish(result, buffer.contacts(), count, buffer.size(),
                  "Contact buffer full in CylinderTriList.\n Increase the size of extern \"C\" int "
                  "gLokcCylinderTriListContactBufferSize to a value larger than 400.\n",
                  false);
}

int LokcSphereTriangleListRegister(void)
{
    return triangleListPairsRegisterIntersect(kLokcGeometrySphere, LokcSphereTriangleListIntersect);
}

int LokcBoxTriangleListRegister(void)
{
    return triangleListPairsRegisterIntersect(kLokcGeometryBox, LokcBoxTriangleListIntersect);
}

int LokcCylinderTriangleListRegister(void)
{
    return triangleListPairsRegisterIntersect(kLokcGeometryCylinder, LokcCylinderTriangleListIntersect);
}
