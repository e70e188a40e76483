/*
 * Answers a segment query against a capsule by trying three candidate hits, each end sphere and
 * then the core cylinder, through shared segment-sphere and segment-cylinder helpers. The nearest
 * one along the segment is kept, and the caller's record is written only after a hit is chosen.
 */
#include "kcd/src/primitives/ixcapsulelinesegment.h"

#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/primitives/ixcylinderlinesegment.h"
#include "kcd/src/primitives/ixprimitivelinesegment.h"
#include "kcd/src/primitives/kcdcapsule.h"
#include "kcd/src/util/kasfcore.h"

int LokcCapsuleLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *result)
{
    LOKC_ASSERT(model && p0 && p1 && result);
    if (!model || !p0 || !p1 || !result)
        return 0;
    LokcGeometry *inCapsule = LokcModelGetGeometry(model);
    const KaReal *transform = LokcModelGetTransformPtr(model);
    LOKC_ASSERT(inCapsule && transform);
    if (!inCapsule || !transform)
        return 0;
    LOKC_ASSERT(((inCapsule)->mID) == LokcCapsuleGetTypeId());
    const KaReal r = LokcCapsuleGetRadius(inCapsule), h = LokcCapsuleGetHalfLength(inCapsule);
    if (h < 1e-14)
        return 0;
    const lsTransform &M = *lsTransformFromMatrix(transform);
    const lsVec3 c = M.translation(), z = M.axis(2);

    // Every candidate runs into its own record; the nearest accepted one is
    // reported, and a miss leaves the caller's record as it was.
    LokcLineSegmentResult best = *result, trial = *result;
    bool found = false;
    for (int e = 0; e < 2; ++e) {
        lsTransform sphere = M;
        // e = 0 places the sphere at the +h end and e = 1 at the -h end; only the copy's
        // translation row changes, so the sphere keeps the capsule's orientation.
        const lsVec3 centre = e == 0 ? c + z * h : c - z * h;
        sphere.m[3][0] = centre.x;
        sphere.m[3][1] = centre.y;
        sphere.m[3][2] = centre.z;
        if (!SegmentSphereIntersect(sphere, r, p0, p1, &trial))
            continue;
        // Only the outer part of an end sphere is the capsule's surface.
        if ((trial.position - c).square_norm() < h * h)
            continue;
        // The strict < keeps the earlier candidate on a tie: if both end spheres report distance
        // 2.0, the +h one stays.
        if (!found || trial.distance < best.distance) {
            best = trial;
            found = true;
        }
    }
    // The cylinder gets the raw transform with h as its half height; on a tie with an end-sphere
    // hit, the sphere hit stays.
    if (SegmentCylinderIntersect(transform, r, h, p0, p1, &trial) && (!found || trial.distance < best.distance)) {
        best = trial;
        found = true;
    }
    if (!found)
        return 0;
    // Only these three fields are copied back, so every other field of the result keeps the
    // caller's values.
    result->position = best.position;
    result->normal = best.normal;
    result->distance = best.distance;
    return 1;
}

void LokcCapsuleRegisterLineSegment(void) { LokcSetLineSegmentFn(LokcCapsuleGetTypeId(), LokcCapsuleLineSegment); }
