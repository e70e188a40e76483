#include "kcd/src/primitives/ixcapsuleplane.h"

#include <cmath>

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/primitives/ixaxiscross.h"
#include "kcd/src/primitives/ixreducecontacts.h"
#include "kcd/src/primitives/ixclipsegment.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdplane.h"

namespace {

const char kCapsulePlaneContext[] = "CapsulePlane";

// Both ends of the part of start + t d, t in [-1, 1], at or below z = 0,
// tagged. Returns whether anything was appended.
bool addBelow(lsVec3 *&cursor, int *tags, lsVec3 *base, const lsVec3 &start, const lsVec3 &d, int tag)
{
    lsVec3 *const from = cursor;
    emitPlaneClipEnds(cursor, start, d, d.z != 0 ? 1 / d.z : 0);
    for (lsVec3 *p = from; p < cursor; ++p)
        tags[p - base] = tag;
    return cursor > from;
}

} // namespace

bool CapsulePlaneContactPoints(double &separation, lsVec3 *&cursor, double tolerance, double r, double h,
                               const lsTransform &T, int tags[])
{
    const lsVec3 c = T.translation(), a = T.axis(2);
    lsVec3 b, u;
    lsVec3CrossAxis(b, a, 2);
    if (b.square_norm() < 1e-15) {
        b.set(0, 1, 0);
        u.set(1, 0, 0);
    } else {
        b.normalize();
        b.cross(a, u);
    }
    separation = c.z - (std::fabs(a.z) * h + r);
    if (separation > tolerance)
        return false;
    lsVec3 *const base = cursor;
    const lsVec3 diameter(0, 0, r);
    const bool top = addBelow(cursor, tags, base, c + a * h, diameter, 1);
    const bool bottom = addBelow(cursor, tags, base, c - a * h, diameter, -1);
    if (top && bottom)
        return true;
    addBelow(cursor, tags, base, c + u * r, a * h, 0);
    addBelow(cursor, tags, base, c - u * r, a * h, 0);
    return true;
}

int LokcCapsulePlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    if (!LokcPairHasTransforms(pair, result, true, false))
        return 0;
    const KaReal *planeTM = LokcModelGetTransformPtr(pair->model2);
    const lsTransform T = LokcPairFirstInSecond(pair);
    LokcGeometry *capsule = pair->model1->mGeometry;
    const double r = LokcCapsuleGetRadius(capsule), h = LokcCapsuleGetHalfLength(capsule);

    lsVec3 points[kLokcCapsulePlaneMaxPoints];
    int tags[kLokcCapsulePlaneMaxPoints];
    lsVec3 *cursor = points;
    double separation;
    if (!CapsulePlaneContactPoints(separation, cursor, LokcPairTolerance(pair), r, h, T, tags))
        return 0;
    int wanted;
    if (!LokcPairTouchWantsContacts(pair, result, kCapsulePlaneContext, &wanted))
        return 1;

    if (planeTM)
        result->normal = lsTransformFromMatrix(planeTM)->axis(2);
    else
        result->normal.set(0, 0, 1);
    const double g = T.axis(2).z * T.axis(2).z;
    const int capsuleDimension = g > 0.999999 ? 2 : (g < 1e-6 ? 3 : 1);
    const uint16_t dims = static_cast<uint16_t>(0x0200 | capsuleDimension);

    // Every point deep enough is a candidate: the reduction keeps the deepest
    // when the result has less room than there are points. An end sphere's
    // vertical diameter has one end towards the other end of the axis (the
    // upper end's lowest point on a tilted capsule), inside the core: when it
    // lies deeper in the capsule (r less its distance from the axis segment)
    // than below the plane, it is no point where the surfaces meet, and its
    // separation would not free it.
    const lsVec3 c = T.translation(), a = T.axis(2);
    const double rounding = 1e-9 * (r + h);
    LokcContact contacts[kLokcCapsulePlaneMaxPoints];
    int count = 0;
    for (const lsVec3 *p = points; p < cursor; ++p) {
        if (!(p->z < 0.01 * separation))
            continue;
        if (tags[p - points] != 0) {
            const lsVec3 w = *p - c;
            const double along = std::fmin(h, std::fmax(-h, w.dot(a)));
            if (r - (w - a * along).norm() > rounding - p->z)
                continue;
        }
        LokcContact &contact = contacts[count++];
        if (planeTM)
            lsTransformFromMatrix(planeTM)->transformPoint(*p, contact.position);
        else
            contact.position = *p;
        contact.dims = dims;
        contact.separation = p->z;
        contact.index1 = tags[p - points];
        contact.index2 = 0;
        contact.normal = result->normal;
    }
    if (count == 0)
        return 0;
    return LokcReduceLocalContacts(result, contacts, count);
}

int LokcCapsulePlaneRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcCapsulePlaneIntersect;
    LokcInteractionTableSetElement(LokcCapsuleGetTypeId(), LokcPlaneGetTypeId(), &interactions, nullptr);
    return 1;
}
