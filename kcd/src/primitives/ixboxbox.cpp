#include "kcd/src/primitives/ixboxbox.h"

#include <cfloat>
#include <cmath>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/frame/kcdcontactsimplify.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdpathintersect.h"
#include "kcd/src/primitives/ixclipsegment.h"
#include "kcd/src/primitives/ixpairsupport.h"
#include "kcd/src/primitives/ixsafetime.h"
#include "kcd/src/primitives/kcdbox.h"

namespace {

const char kContext[] = "BoxBox";

// Twelve edges of each box, two points each at most.
enum { kMaxPoints = 48 };

const int kNoAxis = 15;
// An axis counts as perpendicular to a face below this direction cosine.
const KaReal kParallel = 0.0001;
// Only points deeper than this fraction of the penetration are contacts.
const KaReal kDepthFraction = 0.01;

const short kEdgeEdge = 0x0101;

// A separation within this fraction of the pair's size of zero is an exact
// touch (faces, edges or corners that meet), whatever sign rounding gave it.
const KaReal kRoundingFraction = 1e-12;

// How deep p lies inside the box of half extents a: the distance to its
// nearest face, 0 on or outside it.
KaReal depthInBox(const lsVec3 &p, const lsVec3 &a)
{
    KaReal depth = a[0] - std::fabs(p[0]);
    for (int k = 1; k < 3; ++k)
        depth = std::fmin(depth, a[k] - std::fabs(p[k]));
    return depth > 0 ? depth : 0;
}

// Appends the points of box `inner`'s edges inside box `outer` (half extents
// `outer`), `placement` putting `inner` in `outer`'s frame: its vertices inside
// once, and the crossings of its edges with `outer`'s faces.
void clipEdges(lsVec3 *&cursor, const lsVec3 &inner, const lsVec3 &outer, const lsTransform &placement)
{
    const lsVec3 centre = placement.translation();
    for (int k = 0; k < 3; ++k) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        const lsVec3 d = placement.axis(k) * inner[k];
        const lsVec3 invD = LokcClipReciprocal(d);
        for (int corner = 0; corner < 4; ++corner) {
            lsVec3 start = centre;
            start.addScaled((corner & 1) ? inner[i] : -inner[i], placement.axis(i));
            start.addScaled((corner & 2) ? inner[j] : -inner[j], placement.axis(j));
            if (k == 2)
                emitBoxClipEnds(cursor, start, d, invD, outer);
            else
                emitBoxClipInterior(cursor, start, d, invD, outer);
        }
    }
}

// The inverse of a rigid transform.
lsTransform inverse(const lsTransform &tm)
{
    lsTransform out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = tm.m[j][i];
    lsVec3 t;
    tm.inverseRotate(tm.translation(), t);
    for (int j = 0; j < 3; ++j) {
        out.m[3][j] = -t[j];
        out.m[j][3] = 0;
    }
    out.m[3][3] = 1;
    return out;
}

// The candidate points of the pair in box 1's frame, from `points` on
// (returns one past the last): box 2's edges clipped to box 1 grown by
// `grow`, then box 1's edges clipped to box 2 grown by `grow` (in box 2's
// frame) carried back.
lsVec3 *clipBoth(lsVec3 *points, const lsVec3 &a, const lsVec3 &b, const lsTransform &rel, double grow)
{
    const lsVec3 g(grow, grow, grow);
    lsVec3 *cursor = points;
    clipEdges(cursor, b, grow != 0 ? a + g : a, rel);
    lsVec3 *second = cursor;
    clipEdges(cursor, a, grow != 0 ? b + g : b, inverse(rel));
    for (lsVec3 *p = second; p < cursor; ++p)
        rel.transformPoint(*p, *p);
    return cursor;
}

} // namespace

bool OverlapOBBOBB(double &separation, lsVec3 &normal, double &reference, short &dims, const double &tolerance,
                   const lsVec3 &a, const lsVec3 &b, const lsTransform &rel)
{
    // B[j] is box 2's axis j and R[j][i] = B_j . e_i, both in box 1's frame.
    lsVec3 B[3];
    double absR[3][3];
    for (int j = 0; j < 3; ++j) {
        B[j] = rel.axis(j);
        for (int i = 0; i < 3; ++i)
            absR[j][i] = std::fabs(B[j][i]);
    }
    const lsVec3 t = rel.translation();

    double largest = -DBL_MAX;
    double ref = 0;
    double sign = 0;
    int code = kNoAxis;
    double L = 1;

    // Box 1's faces.
    for (int i = 0; i < 3; ++i) {
        const double d = std::fabs(t[i]) - (a[i] + b[0] * absR[0][i] + b[1] * absR[1][i] + b[2] * absR[2][i]);
        if (d > largest) {
            largest = d;
            ref = -a[i] - d;
            sign = t[i];
            code = 12 | i;
            if (d > tolerance)
                return false;
        }
    }
    // Box 2's faces.
    for (int j = 0; j < 3; ++j) {
        const double A = t.dot(B[j]);
        const double d = std::fabs(A) - (b[j] + a[0] * absR[j][0] + a[1] * absR[j][1] + a[2] * absR[j][2]);
        if (d > largest) {
            largest = d;
            ref = b[j] - std::fabs(A);
            sign = A;
            code = (j << 2) | 3;
            if (d > tolerance)
                return false;
        }
    }
    bool penetrating = largest < 0;

    // Edge pairs e_i x B_j, unnormalised: |e_i x B_j|^2 = 1 - R_ji^2.
    const double tolSq = tolerance * tolerance;
    for (int j = 0; j < 3; ++j) {
        const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        for (int i = 0; i < 3; ++i) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
            const double G = 1 - B[j][i] * B[j][i];
            if (!(G > 10 * tolSq))
                continue;
            const double C = t[i2] * B[j][i1] - t[i1] * B[j][i2];
            const double rho1 = a[i1] * absR[j][i2] + a[i2] * absR[j][i1];
            const double rho2 = b[j1] * absR[j2][i] + b[j2] * absR[j1][i];
            const double I = std::fabs(C) - rho1 - rho2;
            bool take;
            if (I < 0) {
                take = penetrating && G * largest * largest > I * I;
            } else {
                if (I * I > 10 * tolSq * G)
                    return false;
                take = penetrating || I * I > G * largest * largest;
                if (take)
                    penetrating = false;
            }
            if (take) {
                L = 1 / std::sqrt(G);
                largest = I * L;
                ref = L * (rho2 - std::fabs(C));
                sign = C;
                code = (j << 2) | i;
            }
        }
    }

    if (code == kNoAxis) {
        if (KA_DEBUG)
            LokcError(gLokcCoreErrorList, kLokcErrorBoxBoxInvalidTransform, "");
        return false;
    }
    separation = largest;
    reference = ref;
    normal.clear();
    if ((code & 12) == 12) {
        const int i = code & 3;
        normal[i] = sign >= 0 ? -1 : 1;
        int n = 0;
        for (int k = 0; k < 3; ++k)
            n += absR[k][i] < kParallel;
        dims = static_cast<short>(256 * n + 2);
    } else if ((code & 3) == 3) {
        const int j = code >> 2;
        normal = sign > 0 ? -B[j] : B[j];
        int n = 0;
        for (int k = 0; k < 3; ++k)
            n += absR[j][k] < kParallel;
        dims = static_cast<short>(n | 512);
    } else {
        const int i = code & 3, j = code >> 2;
        lsVec3 e(0, 0, 0);
        e[i] = 1;
        if (sign < 0)
            lsCross(e, B[j], normal);
        else
            lsCross(B[j], e, normal);
        normal = normal * L;
        dims = kEdgeEdge;
    }
    return true;
}

int LokcBoxBoxIntersect(LokcModelPair *pair, LokcIntersectResult *result)
{
    LokcIntersectResultClear(result);
    if (!LokcPairHasTransforms(pair, result, true, true))
        return 0;
    const lsTransform &tm1 = *lsTransformFromMatrix(pair->model1->mGlobalTM);
    const lsTransform &tm2 = *lsTransformFromMatrix(pair->model2->mGlobalTM);
    const KaReal *r1 = LokcBoxGetRadii(pair->model1->mGeometry);
    const KaReal *r2 = LokcBoxGetRadii(pair->model2->mGeometry);
    const lsVec3 a(r1[0], r1[1], r1[2]), b(r2[0], r2[1], r2[2]);
    lsTransform rel;
    rel.multiply(tm2, tm1);
    const double tolerance = LokcPairTolerance(pair);

    double separation, reference;
    lsVec3 normal;
    short dims;
    if (!OverlapOBBOBB(separation, normal, reference, dims, tolerance, a, b, rel))
        return 0;

    int wanted;
    if (!LokcPairTouchWantsContacts(pair, result, kContext, &wanted))
        return 1;

    // Candidates in box 1's frame: box 2's edges clipped to box 1, then box
    // 1's edges clipped to box 2 (in box 2's frame) carried back.
    lsVec3 points[kMaxPoints];
    lsVec3 *cursor = clipBoth(points, a, b, rel, 0);

    lsVec3 worldNormal;
    tm1.transformVector(normal, worldNormal);
    result->normal = worldNormal;

    LokcContact raw[kMaxPoints];
    int count = 0;
    const auto keep = [&](const lsVec3 &p, double depth) {
        LokcContact &c = raw[count++];
        c = LokcContact{};
        tm1.transformPoint(p, c.position);
        c.normal = worldNormal;
        c.separation = depth;
        c.dims = static_cast<uint16_t>(dims);
    };
    // A point's depth below box 2's extreme plane is at least its distance
    // to box 2's surface; a point of box 2 deep inside box 1 may lie farther
    // from box 1's surface than that, and then that distance is its depth.
    for (lsVec3 *p = points; p < cursor; ++p) {
        const double diff = p->dot(normal) - reference;
        if (diff < kDepthFraction * separation)
            keep(*p, std::fmin(diff, -depthInBox(*p, a)));
    }
    const double rounding = kRoundingFraction * (rel.translation().norm() + a.norm() + b.norm());
    if (count == 0 && separation < -rounding) {
        // Box 2 thinner along the normal than a hundredth of the depth (a
        // plate, a needle through box 1, a small box deep inside it) leaves
        // no point that deep below its extreme plane, though the boxes
        // overlap. Every point then lies in both boxes, within the depth of
        // both surfaces, and carries the depth.
        for (lsVec3 *p = points; p < cursor; ++p)
            keep(*p, separation);
    } else if (count == 0 && separation <= rounding) {
        // Boxes that exactly touch (separation 0 to rounding, whichever sign
        // rounding gave it) have no point below that plane. The points the
        // clipping found are where they meet; when rounding put the faces
        // that meet a hair apart and it found none, their edges clipped to
        // the boxes grown by the rounding give them. Each is a contact of
        // that separation. Without them a box resting exactly on another
        // would get its contact only once it had fallen into it.
        if (cursor == points)
            cursor = clipBoth(points, a, b, rel, rounding);
        for (lsVec3 *p = points; p < cursor; ++p)
            keep(*p, separation);
    }
    if (count == 0)
        return 0;
    LokcContactSimplify(worldNormal, raw, count, result);
    if (result->contactCount > result->contactMaxCount)
        LokcPairReportResultFull();
    return 1;
}

int LokcBoxBoxSafeTime(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result)
{
    return LokcGenericSafeTime(pair, timeStep, LokcBoxGetRadii(pair->model1->mGeometry),
                               LokcBoxGetRadii(pair->model2->mGeometry), result);
}

int LokcBoxBoxRegister(void)
{
    LokcInteractions interactions;
    LokcInteractionsClear(&interactions);
    interactions.intersectFn = LokcBoxBoxIntersect;
    interactions.pathIntersectFn = LokcPathIntersectBySafeTime;
    interactions.safetimeFn = LokcBoxBoxSafeTime;
    LokcInteractionTableSetElement(LokcBoxGetTypeId(), LokcBoxGetTypeId(), &interactions, nullptr);
    return 1;
}
