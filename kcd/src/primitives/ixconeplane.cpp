/*
 * Tests a cone model against a plane model. coneSupport finds the cone's farthest feature along
 * -n, the direction into the plane. The signed height of the first support point above the plane
 * decides touch. The support's kind then chooses the contacts: three base rim points, the rim
 * point and apex of a slant line, or a single point. All contacts share that separation and the
 * plane's normal.
 */
#include "kcd/src/primitives/ixconeplane.h"

#include <cmath>

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/kcdcone.h"
#include "kcd/src/primitives/kcdplane.h"

namespace {

const char kConePlaneContext[] = "ConePlane";
// This tolerance applies to the z of the direction after it is rotated into the cone's frame.
const double kSupportEpsilon = 0.001;

} // namespace

int coneSupport(LokcGeometry *cone, const lsTransform &transform, const lsVec3 &direction, lsVec3 points[2])
{
    const double a = LokcConeGetApexDistance(cone), b = LokcConeGetBaseDistance(cone);
    const double rb = LokcConeGetRadius(cone);
    // The apex is chosen only when the direction's z exceeds this stored sine by more than the
    // tolerance.
    const double sinHalf = static_cast<LokcCone *>(cone)->mSinHalfAngle;
    lsVec3 d;
    transform.inverseRotate(direction, d);
    const lsVec3 apex(0, 0, a);
    const double across = std::sqrt(d.x * d.x + d.y * d.y);
    // This is the rim point in the direction's horizontal heading. A vertical direction has no
    // heading, so +x is used.
    const lsVec3 rim = across > 0 ? lsVec3(rb * d.x / across, rb * d.y / across, -b) : lsVec3(rb, 0, -b);
    int kind;
    // The base check must come first, because d.z near -1 would also fall into the final rim
    // branch. Example with sinHalf = 0.5: d.z = 0.6 gives the apex, 0.5005 a slant line, and 0.2 a
    // rim point.
    if (std::fabs(d.z + 1) < kSupportEpsilon) {
        kind = kLokcConeSupportBase;
        transform.transformPoint(lsVec3(0, 0, -b), points[0]);
    } else if (d.z - sinHalf > kSupportEpsilon) {
        kind = kLokcConeSupportPoint;
        transform.transformPoint(apex, points[0]);
    } else if (std::fabs(d.z - sinHalf) < kSupportEpsilon) {
        kind = kLokcConeSupportLine;
        transform.transformPoint(rim, points[0]);
        transform.transformPoint(apex, points[1]);
    } else {
        kind = kLokcConeSupportPoint;
        transform.transformPoint(rim, points[0]);
    }
    return kind;
}

int LokcConePlaneIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    if (!LokcPairHasTransforms(pair, result, true, false))
        return 0;
    const lsTransform &T1 = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    LokcGeometry *cone = pair->model1->mGeometry;
    const KaReal *planeTM = LokcModelGetTransformPtr(pair->model2);
    // The plane's normal is its transform's z axis and its origin is the translation. Without a
    // transform, the plane is the world plane z = 0 with normal +z.
    const lsVec3 n = planeTM ? lsTransformFromMatrix(planeTM)->axis(2) : lsVec3(0, 0, 1);
    const lsVec3 origin = planeTM ? lsTransformFromMatrix(planeTM)->translation() : lsVec3(0, 0, 0);

    lsVec3 support[2];
    const int kind = coneSupport(cone, T1, -n, support);
    // Because the support is the lowest point along n, a positive separation places the whole cone
    // above the plane.
    const double separation = (support[0] - origin).dot(n);
    if (separation > 0)
        return 0;
    int wanted;
    // When no contacts are wanted, the call still reports touch 1 with no contacts.
    if (!LokcPairTouchWantsContacts(pair, result, kConePlaneContext, &wanted))
        return 1;

    lsVec3 points[3];
    int count = 0;
    uint16_t dims;
    if (kind == kLokcConeSupportBase) {
        const double b = LokcConeGetBaseDistance(cone), rb = LokcConeGetRadius(cone);
        // The three rim points lie 120 degrees apart. For rb = 2 they are (2, 0), (-1, 1.732) and
        // (-1, -1.732) at height -b.
        const double s = rb * std::sqrt(3.0) / 2;
        const lsVec3 rim[3] = {lsVec3(rb, 0, -b), lsVec3(-rb / 2, s, -b), lsVec3(-rb / 2, -s, -b)};
        for (const lsVec3 &p : rim)
            T1.transformPoint(p, points[count++]);
        dims = 0x0202;
    } else if (kind == kLokcConeSupportLine) {
        points[count++] = support[0];
        points[count++] = support[1];
        dims = 0x0203;
    } else {
        points[count++] = support[0];
        lsVec3 local;
        T1.inverseTransformPoint(support[0], local);
        // A lone support point above the base height is taken as the apex; otherwise it is a rim
        // point.
        dims = local.z > -LokcConeGetBaseDistance(cone) ? 0x0200 : 0x0201;
    }
    result->normal = n;
    // The loop stops at whichever is smaller: the points found (up to three) or the number of
    // contacts wanted.
    for (int i = 0; i < count && result->contactCount < wanted; ++i) {
        LokcContact &contact = result->contacts[result->contactCount++];
        contact.position = points[i];
        contact.normal = n;
        contact.separation = separation;
        contact.dims = dims;
        contact.index1 = contact.index2 = 0;
    }
    return 1;
}

int LokcConePlaneRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcConePlaneIntersect;
    LokcInteractionTableSetElement(LokcConeGetTypeId(), LokcPlaneGetTypeId(), &interactions, nullptr);
    return 1;
}
