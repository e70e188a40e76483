/*
 * Finds contacts between a cylinder (model 1) and a capsule (model 2) in the cylinder's frame. T's
 * translation and z axis serve as the capsule's centre and axis. CylinderCapsuleContacts runs
 * three stages in order: each capsule end sphere against the cylinder, then the capsule segment
 * crossing the cylinder's axis segment, then the cylinder against the capsule's core via
 * OverlapCylCyl. The intersect carries the gathered contacts to the world and passes them to
 * LokcReduceLocalContacts. Safe time works from bounding half-extents. Registration installs the
 * intersect, the safe-time path intersect and the safe time.
 */
#include "kcd/src/primitives/ixcylindercapsule.h"

#include <cmath>

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/primitives/ixaxiscross.h"
#include "kcd/src/primitives/ixcapsulesphere.h"
#include "kcd/src/primitives/ixreducecontacts.h"
#include "kcd/src/primitives/ixcylindercylinder.h"
#include "kcd/src/primitives/ixcylindersphere.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/ixsafetime.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/primitives/kcdcylinder.h"

namespace {

const char kCylinderCapsuleContext[] = "CylinderCapsule";

inline lsVec3 cylinderCapsuleCross(const lsVec3 &a, const lsVec3 &b)
{
    lsVec3 out;
    a.cross(b, out);
    return out;
}

} // namespace

int CylinderCapsuleContacts(double separations[], lsVec3 normals[], lsVec3 positions[], uint16_t &dims,
                            double tolerance, double R, double H, double r, double h, const lsTransform &T,
                            int secondIndices[])
{
    const lsVec3 c = T.translation(), a = T.axis(2);
    // The end-sphere centres lie h along the axis on either side of the capsule centre, so h acts
    // as a half length.
    const lsVec3 e0 = c - a * h, e1 = c + a * h;
    dims = 0;
    int count = 0;

    // End spheres, each kept only on its outer half: the inner half lies
    // inside the core, which the steps below handle.
    for (int e = 0; e < 2; ++e) {
        const lsVec3 &end = e == 0 ? e0 : e1;
        double separation, featureRadius;
        lsVec3 normal, position;
        short word;
        if (!OverlapCylSphere(separation, normal, position, word, featureRadius, tolerance, R, H, r, end))
            continue;
        const double along = (position - end).dot(a);
        // The contact must lie beyond its end along the outward axis direction (-a for e0, +a for
        // e1), within the tolerance.
        if (e == 0 ? along > tolerance : along < -tolerance)
            continue;
        separations[count] = separation;
        normals[count] = normal;
        positions[count] = position;
        // Index -1 or 1 marks which end produced the contact; 0 marks the crossing and core
        // stages.
        secondIndices[count] = e == 0 ? -1 : 1;
        // When both ends hit, dims keeps the word of the second end.
        dims = static_cast<uint16_t>(word);
        ++count;
    }
    // With both end spheres touching, the later stages are skipped.
    if (count == 2)
        return count;

    // Crossing axes (as in capsule-capsule, the cylinder's axis for capsule
    // 1's). Parallel axes have no crossing: a capsule alongside the cylinder,
    // pressed into its side, is the core's case below.
    const lsVec3 D = a * (2 * h), E(0, 0, 2 * H);
    const lsVec3 L = cylinderCapsuleCross(D, E);
    const double L2 = L.square_norm();
    const lsVec3 o = e0 - lsVec3(0, 0, -H);
    // s and u are the parameters of the closest points on the two lines, with o the offset between
    // their start points. Parallel axes get -1, so the range test below fails.
    const double s = L2 > 0 ? cylinderCapsuleCross(E, o).dot(L) / L2 : -1;
    const double u = L2 > 0 ? cylinderCapsuleCross(D, o).dot(L) / L2 : -1;
    if (InClosedRange(s, 0, 1) && InClosedRange(u, 0, 1)) {
        const lsVec3 q = e0 + D * s;
        lsVec3 v(q.x, q.y, 0);
        // d is the horizontal distance of the capsule's closest point q from the cylinder axis.
        // Example: R = 1, r = 0.5 and d = 1.2 give separation -0.3.
        const double d = v.normalize();
        if (d - (R + r) < 0) {
            if (!(d > 0)) {
                // The axes meet: the common perpendicular gives the direction.
                v = L * (1 / std::sqrt(L2));
            }
            separations[count] = d - (R + r);
            // The contact sits on the cylinder's side at q's height, and its normal points towards
            // the axis.
            positions[count].set(v.x * R, v.y * R, q.z);
            normals[count].set(-v.x, -v.y, 0);
            secondIndices[count] = 0;
            ++count;
        }
        // Once the segments cross, the core stage is skipped even when no crossing contact was
        // added.
        return count;
    }

    // Otherwise the cylinder against the capsule's core.
    lsVec3 points[kLokcCylinderCapsuleMaxContacts];
    lsVec3 *cursor = points;
    double separation, Q;
    lsVec3 n;
    uint16_t word = 0;
    if (OverlapCylCyl(&separation, &n, &Q, &cursor, &word, tolerance, R, H, r, h, T)) {
        // As in cylinder-cylinder: the points a hundredth of the overlap
        // deep, each at least as deep as it lies inside the cylinder or the
        // capsule (whose end spheres reach beyond the core); when
        // the core is too thin along n for any (a needle), all of them with
        // the overlap's depth.
        const int before = count;
        for (lsVec3 *p = points; p < cursor && count < kLokcCylinderCapsuleMaxContacts; ++p) {
            // The filter keeps points deeper than a hundredth of the (negative) overlap. For
            // separation -0.2, only points with depth below -0.002 survive.
            const double depth = p->dot(n) - Q;
            if (!(depth < 0.01 * separation))
                continue;
            const double inCylinder = std::fmin(R - std::sqrt(p->x * p->x + p->y * p->y), H - std::fabs(p->z));
            const double inside = std::fmax(inCylinder, LokcDepthInCapsule(*p, c, a, r, h));
            // Each contact takes the more negative of its depth along n and its depth inside
            // either shape.
            separations[count] = -inside < depth ? -inside : depth;
            positions[count] = *p;
            ++count;
        }
        // The fallback applies only when the filter kept nothing and the overlap exceeds a
        // threshold scaled by the pair's sizes and offset.
        if (count == before && separation < -1e-12 * (c.norm() + R + H + r + h))
            for (lsVec3 *p = points; p < cursor && count < kLokcCylinderCapsuleMaxContacts; ++p) {
                separations[count] = separation;
                positions[count] = *p;
                ++count;
            }
        for (int i = before; i < count; ++i) {
            normals[i] = n;
            secondIndices[i] = 0;
        }
        // dims is replaced only when core contacts were added; otherwise any end-sphere word
        // stands.
        if (count > before)
            dims = word;
    }
    return count;
}

int LokcCylinderCapsuleIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    if (!LokcPairHasTransforms(pair, result, true, true))
        return 0;
    const lsTransform &T1 = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    const lsTransform &T2 = *lsTransformFromMatrix(pair->model2->mGlobalTM);
    LokcGeometry *cylinder = pair->model1->mGeometry, *capsule = pair->model2->mGeometry;
    lsTransform T;
    T.multiply(T2, T1);

    double separations[kLokcCylinderCapsuleMaxContacts];
    lsVec3 normals[kLokcCylinderCapsuleMaxContacts], positions[kLokcCylinderCapsuleMaxContacts];
    int second[kLokcCylinderCapsuleMaxContacts];
    uint16_t dims;
    const int count = CylinderCapsuleContacts(
        separations, normals, positions, dims, LokcPairTolerance(pair), LokcCylinderGetRadius(cylinder),
        LokcCylinderGetHalfHeight(cylinder), LokcCapsuleGetRadius(capsule), LokcCapsuleGetHalfLength(capsule), T,
        second);
    // Without contacts there is no touch, and the result stays as cleared.
    if (count == 0)
        return 0;
    int wanted;
    if (!LokcPairTouchWantsContacts(pair, result, kCylinderCapsuleContext, &wanted))
        return 1;

    LokcContact contacts[kLokcCylinderCapsuleMaxContacts];
    for (int i = 0; i < count; ++i) {
        LokcContact &contact = contacts[i];
        T1.transformVector(normals[i], contact.normal);
        T1.transformPoint(positions[i], contact.position);
        contact.separation = separations[i];
        contact.dims = dims;
        contact.index1 = 0;
        contact.index2 = second[i];
    }
    result->normal = contacts[0].normal;
    // Contacts are built in a local array of at most kLokcCylinderCapsuleMaxContacts. Their
    // reduction decides what reaches the result and gives the return value.
    return LokcReduceLocalContacts(result, contacts, count);
}

int LokcCylinderCapsuleSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result)
{
    LokcGeometry *cylinder = LokcModelGetGeometry(pair->model1), *capsule = LokcModelGetGeometry(pair->model2);
    const KaReal R = LokcCylinderGetRadius(cylinder), r = LokcCapsuleGetRadius(capsule);
    // The half-extents are R, R, H + R for the cylinder and r, r, h + r for the capsule, whose end
    // caps add r along its axis.
    const KaVector3 cylinderBox = {R, R, LokcCylinderGetHalfHeight(cylinder) + R};
    const KaVector3 capsuleBox = {r, r, LokcCapsuleGetHalfLength(capsule) + r};
    return LokcGenericSafeTime(pair, timeStep, cylinderBox, capsuleBox, result);
}

int LokcCylinderCapsuleRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcCylinderCapsuleIntersect;
    // Path queries go through safe time rather than a dedicated path test.
    interactions.pathIntersectFn = LokcPathIntersectBySafeTime;
    interactions.safetimeFn = LokcCylinderCapsuleSafeTime;
    LokcInteractionTableSetElement(LokcCylinderGetTypeId(), LokcCapsuleGetTypeId(), &interactions, nullptr);
    return 1;
}
