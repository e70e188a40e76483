#include "kcd/src/primitives/ixcapsulecapsule.h"

#include <cmath>

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/ixaxiscross.h"
#include "kcd/src/primitives/ixreducecontacts.h"
#include "kcd/src/primitives/ixcapsulesphere.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/ixsafetime.h"
#include "kcd/src/primitives/kcdcapsule.h"

namespace {

const char kCapsuleCapsuleContext[] = "CapsuleCapsule";
const short kSideOnSide = 0x0303;

inline lsVec3 capsuleCapsuleCross(const lsVec3 &a, const lsVec3 &b)
{
    lsVec3 out;
    a.cross(b, out);
    return out;
}

// LokcDepthInCapsule for the capsule about the frame's own z axis (centre 0,
// axis e_z): the same value with the products by 0 and 1 left out (equal for
// finite p; a zero's sign may differ, which the square hides).
inline double depthInAxisCapsule(const lsVec3 &p, double r, double h)
{
    const double t = p.z < -h ? -h : (p.z > h ? h : p.z);
    const double dz = p.z - t;
    return r - std::sqrt(p.x * p.x + p.y * p.y + dz * dz);
}

} // namespace

int CapsuleCapsuleContacts(double separations[4], lsVec3 normals[4], lsVec3 positions[4], short dims[4],
                           double tolerance, double r1, double h1, double r2, double h2, const lsTransform &T,
                           int firstIndices[4], int secondIndices[4])
{
    const lsVec3 c = T.translation(), a = T.axis(2);
    const lsVec3 b0 = c - a * h2, b1 = c + a * h2;

    // Crossing axes: the nearest points of the two lines, when they lie within
    // both segments, give the one contact of the pair. Lines b0 + s D and
    // (0, 0, -h1) + u E: with o = b0 - (0, 0, -h1) and L = D x E,
    // s = ((E x o) . L) / |L|^2 and u = ((D x o) . L) / |L|^2.
    const lsVec3 D = a * (2 * h2), E(0, 0, 2 * h1);
    const lsVec3 L = capsuleCapsuleCross(D, E);
    const double L2 = L.square_norm();
    if (L2 > 0) {
        const lsVec3 o = b0 - lsVec3(0, 0, -h1);
        const double s = capsuleCapsuleCross(E, o).dot(L) / L2;
        const double u = capsuleCapsuleCross(D, o).dot(L) / L2;
        const lsVec3 q = b0 + D * s;
        if (InClosedRange(s, 0, 1) && InClosedRange(u, 0, 1)) {
            lsVec3 v(q.x, q.y, 0);
            const double d = v.normalize();
            if (d - (r1 + r2) < 0) {
                if (!(d > tolerance)) {
                    // The axes (nearly) meet: the horizontal offset gives no
                    // reliable direction, the common perpendicular does (it is
                    // horizontal, and parallel to the offset otherwise).
                    v = L * (1 / std::sqrt(L2));
                    if (v.dot(q) < 0)
                        v = -v;
                }
                separations[0] = d - (r1 + r2);
                positions[0].set(v.x * r1, v.y * r1, q.z);
                normals[0].set(-v.x, -v.y, 0);
                dims[0] = kSideOnSide;
                firstIndices[0] = secondIndices[0] = 0;
                return 1;
            }
        }
    }

    // Capsule 2's end spheres against capsule 1.
    int count = 0;
    const lsVec3 ends[2] = {b0, b1};
    for (int e = 0; e < 2; ++e) {
        int index = 0;
        if (OverlapCapsuleSphere(separations[count], normals[count], positions[count], dims[count], tolerance, r1,
                                 h1, r2, ends[e], index)) {
            firstIndices[count] = index;
            secondIndices[count] = e == 0 ? -1 : 1;
            ++count;
        }
    }
    if (count == 2)
        return count;

    // Capsule 1's end spheres against capsule 2's side, in capsule 2's frame.
    for (int e = 0; e < 2; ++e) {
        lsVec3 end;
        T.inverseTransformPoint(lsVec3(0, 0, e == 0 ? -h1 : h1), end);
        lsVec3 normal, position;
        if (OverlapCapsuleSphereSide(separations[count], normal, position, dims[count], tolerance, r2, h2, r1,
                                     end)) {
            T.transformVector(-normal, normals[count]);
            T.transformPoint(position, positions[count]);
            firstIndices[count] = e == 0 ? -1 : 1;
            secondIndices[count] = 0;
            ++count;
        }
    }
    return count;
}

int LokcCapsuleCapsuleIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    result->contactCount = 0;
    result->groupCount = 0;
    const LokcModel *model1 = pair->model1, *model2 = pair->model2;
    if (!model1->mGlobalTM || !model2->mGlobalTM) {
        LokcPairHasTransforms(pair, result, true, true); // reports the missing transform
        return 0;
    }
    const lsTransform &T1 = *lsTransformFromMatrix(model1->mGlobalTM);
    const lsTransform &T2 = *lsTransformFromMatrix(model2->mGlobalTM);
    LokcGeometry *g1 = model1->mGeometry, *g2 = model2->mGeometry;
    lsTransform T;
    T.multiply(T2, T1);

    const double r1 = LokcCapsuleGetRadius(g1), h1 = LokcCapsuleGetHalfLength(g1);
    const double r2 = LokcCapsuleGetRadius(g2), h2 = LokcCapsuleGetHalfLength(g2);
    double separations[4];
    lsVec3 normals[4], positions[4];
    short dims[4];
    int first[4], second[4];
    const int count =
        CapsuleCapsuleContacts(separations, normals, positions, dims,
                               model1->mContactTolerance + model2->mContactTolerance, r1, h1, r2, h2, T, first, second);
    if (count == 0)
        return 0;
    // The shared check, called only where it reports or the pair touches
    // without contacts.
    const LokcRequest *request = pair->request;
    if (!request || request->contactMaxCount <= 0 || result->contactMaxCount < 1) {
        int wanted;
        if (!LokcPairTouchWantsContacts(pair, result, kCapsuleCapsuleContext, &wanted))
            return 1;
    }

    // An end sphere's point may lie deep inside the other capsule's body (or
    // inside its own, on the sphere's inner half) when one capsule is sunk in
    // the other: such a contact is at least as deep as its point lies in
    // either capsule.
    const lsVec3 c2 = T.translation(), a2 = T.axis(2);
    LokcContact contacts[4];
    for (int i = 0; i < count; ++i) {
        LokcContact &contact = contacts[i];
        T1.transformVector(normals[i], contact.normal);
        T1.transformPoint(positions[i], contact.position);
        const double in1 = depthInAxisCapsule(positions[i], r1, h1);
        const double in2 = LokcDepthInCapsule(positions[i], c2, a2, r2, h2);
        // The larger of the two as std::fmax gives it (the second on a tie,
        // the number where one is NaN), without the library call.
        const double inside = in1 > in2 || in2 != in2 ? in1 : in2;
        contact.separation = -inside < separations[i] ? -inside : separations[i];
        contact.dims = static_cast<uint16_t>(dims[i]);
        contact.index1 = first[i];
        contact.index2 = second[i];
    }
    result->normal = contacts[0].normal;
    return LokcReduceLocalContacts(result, contacts, count);
}

int LokcCapsuleCapsuleSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result)
{
    LokcGeometry *g1 = LokcModelGetGeometry(pair->model1), *g2 = LokcModelGetGeometry(pair->model2);
    const KaReal r1 = LokcCapsuleGetRadius(g1), r2 = LokcCapsuleGetRadius(g2);
    const KaVector3 box1 = {r1, r1, LokcCapsuleGetHalfLength(g1) + r1};
    const KaVector3 box2 = {r2, r2, LokcCapsuleGetHalfLength(g2) + r2};
    return LokcGenericSafeTime(pair, timeStep, box1, box2, result);
}

int LokcCapsuleCapsuleRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcCapsuleCapsuleIntersect;
    interactions.pathIntersectFn = LokcPathIntersectBySafeTime;
    interactions.safetimeFn = LokcCapsuleCapsuleSafeTime;
    LokcInteractionTableSetElement(LokcCapsuleGetTypeId(), LokcCapsuleGetTypeId(), &interactions, nullptr);
    return 1;
}
