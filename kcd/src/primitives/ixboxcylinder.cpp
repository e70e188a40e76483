/*
 * Detects contact between an oriented box and a finite cylinder in the box's frame, and registers
 * the pair's intersection and safe-time functions. OverlapOBBCyl runs a separating-axis test over
 * the box's face axes, the cylinder's axis, the box edges crossed with that axis and the radial
 * axis, keeping the axis of largest separation. If none separates beyond the tolerance, it appends
 * candidate points: the cylinder's side lines and cap diameters clipped to the box, and the box's
 * edges clipped to the cylinder. LokcBoxCylinderIntersect hands that axis, a dims word built from
 * the normal and the candidates to LokcPrimitiveKeepCandidates, which reduces them into the
 * result.
 */
#include "kcd/src/primitives/ixboxcylinder.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/frame/kcdrequest.h"
#include "kcd/src/primitives/ixclipsegment.h"
#include "kcd/src/primitives/ixprimitivecontacts.h"
#include "kcd/src/primitives/ixsafetime.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdcylinder.h"

namespace
{

// Squared or plain lengths below this mark a cross product as degenerate, meaning the two
// directions are parallel.
const KaReal kBoxCylinderTiny = 1e-15;

inline lsVec3 boxCylinderCross(const lsVec3 &a, const lsVec3 &b)
{
    lsVec3 out;
    a.cross(b, out);
    return out;
}

inline lsVec3 basis(int i)
{
    lsVec3 e(0, 0, 0);
    e[i] = 1;
    return e;
}

// The box's projection radius on u.
inline KaReal boxExtent(const lsVec3 &h, const lsVec3 &u)
{
    return h.x * std::fabs(u.x) + h.y * std::fabs(u.y) + h.z * std::fabs(u.z);
}

// How deep p lies inside the box of half extents e[0..2]: the distance to its
// nearest face, 0 on or outside it.
KaReal boxCylinderDepthInBox(const lsVec3 &p, const KaReal *e)
{
    // Nearest-face distance; for example p = (0.5, 0, 0) in the unit box gives min(0.5, 1, 1) =
    // 0.5.
    const KaReal depth = std::fmin(e[0] - std::fabs(p.x), std::fmin(e[1] - std::fabs(p.y), e[2] - std::fabs(p.z)));
    return depth > 0 ? depth : 0;
}

} // namespace

void ClipBoxEdgesToCylinder(lsVec3 **cursor, const lsTransform &T, const lsVec3 &halfExtents, KaReal R, KaReal hC)
{
    lsVec3 centre, A[3];
    T.inverseTransformPoint(lsVec3(0, 0, 0), centre);
    for (int i = 0; i < 3; ++i) {
        T.inverseRotate(basis(i), A[i]);
        A[i] = A[i] * halfExtents[i];
    }
    lsVec3 points[24];
    lsVec3 *local = points;
    // Along A0 and A1 only the cuts; along A2 both ends, which brings every
    // corner inside the cylinder once.
    for (int k = 0; k < 3; ++k) {
        const lsVec3 &p = A[(k + 1) % 3];
        const lsVec3 &q = A[(k + 2) % 3];
        // The four edges parallel to A[k] start at the centre offset by plus or minus the other
        // two half axes, and run over start + s A[k] for s in [-1, 1].
        const lsVec3 starts[4] = {centre + p + q, centre + p - q, centre - p - q, centre - p + q};
        for (const lsVec3 &start : starts) {
            if (k < 2)
                emitCylinderClipInterior(local, start, A[k], R, hC, -1, 1);
            else
                emitCylinderClipEnds(local, start, A[k], R, hC, -1, 1);
        }
    }
    for (lsVec3 *p = points; p < local; ++p) {
        T.transformPoint(*p, **cursor);
        ++*cursor;
    }
}

bool OverlapOBBCyl(KaReal *separation, lsVec3 *normal, KaReal *supportOffset, lsVec3 **cursor, KaReal tolerance,
                   const lsVec3 &halfExtents, KaReal R, KaReal hC, const lsTransform &T)
{
    const lsVec3 &h = halfExtents;
    const lsVec3 c = T.translation();
    const lsVec3 a = T.axis(2);

    // Starting at -DBL_MAX makes the first axis tried always the best so far.
    KaReal bestS = -DBL_MAX, bestQ = 0;
    lsVec3 bestN, bestM, bestO;
    bool separated = false;
    // Tries the axis u; true once the shapes are known to be separated.
    auto consider = [&](const lsVec3 &u, KaReal extentBox, KaReal extentCylinder, const lsVec3 &m, const lsVec3 &o) {
        const KaReal N = c.dot(u);
        const KaReal s = std::fabs(N) - (extentBox + extentCylinder);
        // Only a strictly larger separation replaces the best, so on a tie the earlier axis wins;
        // a NaN separation is never taken.
        if (!(s > bestS))
            return false;
        bestS = s;
        bestQ = extentCylinder - std::fabs(N);
        // The normal is flipped against the cylinder's side of the box, so it points from the
        // cylinder towards the box.
        bestN = N > 0 ? -u : u;
        bestM = m;
        bestO = o;
        separated = s > tolerance;
        return separated;
    };

    // Run as an immediately invoked lambda so that a return leaves every axis loop at once when
    // separation is proven.
    [&] {
        // The box's face axes.
        for (int f = 0; f < 3; ++f) {
            const lsVec3 e = basis(f);
            lsVec3 mf = boxCylinderCross(a, e), of;
            // With a parallel to this face axis, any perpendicular pair serves; then of[f] is 0
            // and the cylinder's extent along e is just hC.
            if (mf.square_norm() < kBoxCylinderTiny) {
                mf = basis((f + 2) % 3);
                of = basis((f + 1) % 3);
            } else {
                mf.normalize();
                // of is the cap-plane direction nearest e, so R |of[f]| is the rim's reach along
                // e.
                of = boxCylinderCross(mf, a);
            }
            if (consider(e, h[f], hC * std::fabs(a[f]) + R * std::fabs(of[f]), mf, of))
                return;
        }
        // The cylinder's axis.
        if (consider(a, boxExtent(h, a), hC, T.axis(0), T.axis(1)))
            return;
        // The edge directions crossed with the cylinder's axis.
        for (int f = 0; f < 3; ++f) {
            lsVec3 u = boxCylinderCross(basis(f), a);
            // Box edges parallel to the cylinder's axis give no axis and are skipped.
            if (!(u.normalize() > kBoxCylinderTiny))
                continue;
            if (consider(u, boxExtent(h, u), R, boxCylinderCross(a, u), u))
                return;
        }
        // The radial axis, from the cylinder's axis towards the box's centre.
        lsVec3 ur = -c;
        // Removing the component along a leaves the direction, perpendicular to the axis, from the
        // axis towards the box's centre.
        ur.addScaled(-ur.dot(a), a);
        if (ur.normalize() > kBoxCylinderTiny)
            consider(ur, boxExtent(h, ur), R, boxCylinderCross(a, ur), ur);
    }();

    *separation = bestS;
    *supportOffset = bestQ;
    // When separated, the normal and cursor are left untouched.
    if (separated)
        return false;
    *normal = bestN;

    lsVec3 *start = *cursor;
    // The side lines, clipped to the box.
    const lsVec3 along = a * hC;
    const lsVec3 invAlong = LokcClipReciprocal(along);
    // Four lines along the cylinder's side, at R along plus and minus bestM and bestO, each
    // spanning the full height.
    const lsVec3 sides[4] = {c + bestM * R, c + bestO * R, c - bestM * R, c - bestO * R};
    for (const lsVec3 &side : sides)
        emitBoxClipEnds(*cursor, side, along, invAlong, h);
    // The cap diameters, where the box cuts them.
    const lsVec3 diameter = bestO * R;
    const lsVec3 invDiameter = LokcClipReciprocal(diameter);
    emitBoxClipInterior(*cursor, c + along, diameter, invDiameter, h);
    emitBoxClipInterior(*cursor, c - along, diameter, invDiameter, h);
    // The box's edges, clipped to the cylinder.
    ClipBoxEdgesToCylinder(cursor, T, h, R, hC);
    return *cursor > start;
}

int LokcBoxCylinderIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcModel *model1, *model2;
    const lsTransform *T1, *T2;
    KaReal tolerance;
    LokcIntersectResultClear(result);
    if (!LokcPrimitivePairFrames(pair, &model1, &model2, &T1, &T2, &tolerance))
        return 0;
    LokcGeometry *box = LokcModelGetGeometry(model1);
    LokcGeometry *cylinder = LokcModelGetGeometry(model2);
    const KaReal *radii = LokcBoxGetRadii(box);
    const lsVec3 halfExtents(radii[0], radii[1], radii[2]);
    const KaReal R = LokcCylinderGetRadius(cylinder), hC = LokcCylinderGetHalfHeight(cylinder);
    lsTransform T;
    T.multiply(*T2, *T1);

    lsVec3 points[kLokcPrimitiveCandidateCount];
    lsVec3 *cursor = points;
    LokcPrimitiveAxisResult axis;
    axis.T1 = T1;
    axis.depthInFirst = boxCylinderDepthInBox;
    axis.firstShape = radii;
    // A length scale covering both shapes and their distance apart.
    axis.size = T.translation().norm() + halfExtents.norm() + R + hC;
    // Returns 0 both when separated and when no candidate point was found.
    if (!OverlapOBBCyl(&axis.separation, &axis.normal, &axis.supportOffset, &cursor, tolerance, halfExtents, R, hC, T))
        return 0;

    const LokcRequest *request = LokcModelPairGetRequest(pair);
    if (!request) {
        LokcError(gLokcCoreErrorList, kLokcErrorPairWithoutRequest, "BoxCylinder");
        return 0;
    }
    // The contact budget is the smaller of the request's and the result's limits; zero or less
    // means touch without contacts.
    const int n =
        request->contactMaxCount < result->contactMaxCount ? request->contactMaxCount : result->contactMaxCount;
    if (n <= 0)
        return 1;

    // The box's feature: the number of normal components below 0.0001 (signed);
    // the cylinder's from the normal's angle with its axis.
    int boxDimension = 0;
    for (int i = 0; i < 3; ++i)
        boxDimension += axis.normal[i] < 0.0001;
    // q is the squared cosine of the angle between normal and axis: near 1 the normal runs along
    // the axis (2), near 0 across it (3), otherwise 1.
    const KaReal q = axis.normal.dot(T.axis(2)) * axis.normal.dot(T.axis(2));
    const int cylinderDimension = q > 0.999999 ? 2 : (q < 1e-6 ? 3 : 1);
    axis.dims = static_cast<uint16_t>(boxDimension | cylinderDimension << 8);
    return LokcPrimitiveKeepCandidates(result, axis, points, static_cast<int>(cursor - points), false) > 0;
}

int LokcBoxCylinderSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result)
{
    const KaReal *radii = LokcBoxGetRadii(LokcModelGetGeometry(pair->model1));
    LokcGeometry *cylinder = LokcModelGetGeometry(pair->model2);
    const KaReal R = LokcCylinderGetRadius(cylinder);
    const KaVector3 boxExtents = {radii[0], radii[1], radii[2]};
    // The cylinder enters the safe time as the box that bounds it.
    const KaVector3 cylinderExtents = {R, R, LokcCylinderGetHalfHeight(cylinder)};
    return LokcGenericSafeTime(pair, timeStep, boxExtents, cylinderExtents, result);
}

int LokcBoxCylinderRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcBoxCylinderIntersect;
    interactions.pathIntersectFn = LokcPathIntersectBySafeTime;
    interactions.safetimeFn = LokcBoxCylinderSafeTime;
    LokcInteractionTableSetElement(LokcBoxGetTypeId(), LokcCylinderGetTypeId(), &interactions, nullptr);
    return 1;
}
