/*
 * Detects contact between a cylinder and a plane: LokcCylinderPlaneIntersect takes the cylinder's
 * transform in the plane's frame, lets OverlapCylPlane measure the lowest point's height and
 * collect candidate points below the plane, then turns the points that are deep enough into world
 * contacts with the plane's normal and reduces them. The plane's own z is the signed distance
 * throughout, so each point's z is its separation.
 */
#include "kcd/src/primitives/ixcylinderplane.h"

#include <cmath>

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/primitives/ixaxiscross.h"
#include "kcd/src/primitives/ixreducecontacts.h"
#include "kcd/src/primitives/ixclipsegment.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/kcdcylinder.h"
#include "kcd/src/primitives/kcdplane.h"

namespace {

const char kCylinderPlaneContext[] = "CylinderPlane";

inline KaReal reciprocalZ(const lsVec3 &d) { return d.z != 0 ? 1 / d.z : 0; }

} // namespace

bool OverlapCylPlane(double &separation, lsVec3 *&cursor, double tolerance, double R, double h, const lsTransform &T)
{
    const lsVec3 c = T.translation(), a = T.axis(2);
    lsVec3 p, l;
    lsVec3CrossAxis(p, a, 2);
    // An axis nearly along z leaves the cross product near zero; fixed horizontal directions then
    // serve, and l_z = 0 leaves only h |a_z| in the depth.
    if (p.square_norm() < 1e-15) {
        p.set(0, 1, 0);
        l.set(1, 0, 0);
    } else {
        p.normalize();
        p.cross(a, l);
    }
    // Example: a cylinder lying flat (a_z = 0, |l_z| = 1) with c.z = 0.3 and R = 0.5 gives
    // separation -0.2.
    separation = c.z - (h * std::fabs(a.z) + R * std::fabs(l.z));
    if (tolerance < separation)
        return false;
    const lsVec3 d = p * R, e = l * R, f = a * h;
    lsVec3 *const start = cursor;
    const lsVec3 sides[4] = {c + d, c + e, c - d, c - e};
    for (const lsVec3 &side : sides)
        emitPlaneClipEnds(cursor, side, f, reciprocalZ(f));
    emitPlaneClipInterior(cursor, c + f, e, reciprocalZ(e));
    emitPlaneClipInterior(cursor, c - f, e, reciprocalZ(e));
    // No point came from the clips, so one lowest point is chosen by the axis: the lower cap
    // centre when nearly upright, the bottom of the side when lying, else the rim point c - e on
    // the lower cap.
    if (cursor == start) {
        const double az2 = a.z * a.z;
        if (az2 > 0.9999999999)
            *cursor++ = a.z < 0 ? c + f : c - f;
        else if (az2 < 1e-10)
            *cursor++ = c - lsVec3(0, 0, R);
        else
            *cursor++ = a.z < 0 ? c - e + f : c - e - f;
    }
    return true;
}

int LokcCylinderPlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    if (!LokcPairHasTransforms(pair, result, true, false))
        return 0;
    const KaReal *planeTM = LokcModelGetTransformPtr(pair->model2);
    const lsTransform T = LokcPairFirstInSecond(pair);
    LokcGeometry *cylinder = pair->model1->mGeometry;

    lsVec3 points[kLokcCylinderPlaneMaxPoints];
    lsVec3 *cursor = points;
    double separation;
    if (!OverlapCylPlane(separation, cursor, LokcPairTolerance(pair), LokcCylinderGetRadius(cylinder),
                         LokcCylinderGetHalfHeight(cylinder), T))
        return 0;
    int wanted;
    if (!LokcPairTouchWantsContacts(pair, result, kCylinderPlaneContext, &wanted))
        return 1;

    if (planeTM)
        result->normal = lsTransformFromMatrix(planeTM)->axis(2);
    else
        result->normal.set(0, 0, 1);
    // The cylinder's dims come from its tilt: a_z^2 above 0.999999 gives 2 and below 1e-6 gives 3;
    // 0x0200 sets the plane's 2.
    const double q = T.axis(2).z * T.axis(2).z;
    const int cylinderDimension = q > 0.999999 ? 2 : (q < 1e-6 ? 3 : 1);
    const uint16_t dims = static_cast<uint16_t>(cylinderDimension | 0x0200);

    LokcContact contacts[kLokcCylinderPlaneMaxPoints];
    int count = 0;
    for (const lsVec3 *p = points; p < cursor && count < result->contactMaxCount; ++p) {
        // With separation -0.2 only points below z = -0.002 are kept, dropping those that merely
        // graze the plane.
        if (!(p->z < 0.01 * separation))
            continue;
        LokcContact &contact = contacts[count++];
        if (planeTM)
            lsTransformFromMatrix(planeTM)->transformPoint(*p, contact.position);
        else
            contact.position = *p;
        contact.separation = p->z;
        contact.normal = result->normal;
        contact.dims = dims;
        contact.index1 = contact.index2 = 0;
    }
    // Overlap without a point deep enough counts as no touch.
    if (count == 0)
        return 0;
    return LokcReduceLocalContacts(result, contacts, count);
}

int LokcCylinderPlaneRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcCylinderPlaneIntersect;
    LokcInteractionTableSetElement(LokcCylinderGetTypeId(), LokcPlaneGetTypeId(), &interactions, nullptr);
    return 1;
}
