#ifndef IXPAIRSUPPORT_H
#define IXPAIRSUPPORT_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdrequest.h"

// Pieces every primitive pair test shares: the summed contact tolerance, the
// request and the number of contacts wanted, the report of a full result and
// the group of a single-contact pair.

// The sum of both models' contact tolerances (m).
KaReal LokcPairTolerance(const LokcModelPair *pair);

// The model's linear velocity (m/s, world); zero without a velocity vector.
lsVec3 LokcPairLinearVelocity(const LokcModel *model);

// True when the models that need one have a transform; otherwise the result
// is cleared and, in the debug configuration, fatal error 3 ("lsTransform")
// is reported: the test does not touch.
// Inline: every pair test asks this once per call, and the models nearly
// always have their transforms; the report lives out of line.
inline bool LokcPairHasTransforms(const LokcModelPair *pair, LokcIntersectResult *result, bool first, bool second);

// The first model's transform in the second model's frame (T1 · T2⁻¹), or
// the first model's world transform when the second has none (a plane left
// at the origin). The first model must have a transform.
lsTransform LokcPairFirstInSecond(const LokcModelPair *pair);

// The number of contacts the pair test may write: the smaller of the
// request's and the result's contactMaxCount. False for a pair without
// request, which is never read: the debug configuration reports it as fatal
// error 23 with `context` (the test's name); the test then touches without
// contacts.
bool LokcPairContactsWanted(LokcModelPair *pair, const LokcIntersectResult *result, const char *context,
                            int *wanted);

// For a pair test whose models touch: the number of contacts it may write
// (as LokcPairContactsWanted) and true when that is above 0. False when the
// test touches without contacts (it returns 1): a pair without request
// (error 23 in the debug configuration), a request asking for none, or a
// request asking for contacts and a result without room for one (capacity
// below 1), which is warning 27 in both configurations.
// Inline: a request asking for contacts and a result with room is the
// common case; the others go to the out-of-line reports.
inline bool LokcPairTouchWantsContacts(LokcModelPair *pair, const LokcIntersectResult *result, const char *context,
                                       int *wanted);

// Warning 27 ("Internal error: Ran out of contact in pool, ", empty context),
// in both configurations: a result that cannot hold the test's contacts.
void LokcPairReportResultFull();

// The group of a pair test that writes one contact (the result's first):
// when the request asks for groups, group 0 holds it with its normal as the
// group normal, and the group count is 1. Its surface is 1 unless the request
// asks for surfaces; then it is `surface` (m^2).
inline void LokcPairWriteSingleGroup(const LokcModelPair *pair, LokcIntersectResult *result, KaReal surface);

// The contact patch of a sphere of radius R sunk to the depth
// d = max(-separation, tolerance) into a flat surface: pi r^2 with
// r^2 = d (2R - d), the circle the surface cuts from the sphere, at least
// pi tolerance^2; pi R^2 when that gives nothing (a sphere sunk whole with no
// tolerance). Non-negative; above 0 for R > 0.
inline KaReal LokcSpherePatchArea(KaReal R, KaReal separation, KaReal tolerance);

// ---- Inline bodies and their out-of-line halves ----

// The missing-transform half of LokcPairHasTransforms: the debug report and
// the cleared result; false.
bool LokcPairReportMissingTransform(LokcIntersectResult *result);

// LokcPairTouchWantsContacts for every case but a request asking for
// contacts with a result holding at least one.
bool LokcPairTouchWantsContactsReport(LokcModelPair *pair, const LokcIntersectResult *result, const char *context,
                                      int *wanted);

inline bool LokcPairHasTransforms(const LokcModelPair *pair, LokcIntersectResult *result, bool first, bool second)
{
    if ((!first || pair->model1->mGlobalTM) && (!second || pair->model2->mGlobalTM))
        return true;
    return LokcPairReportMissingTransform(result);
}

inline bool LokcPairTouchWantsContacts(LokcModelPair *pair, const LokcIntersectResult *result, const char *context,
                                       int *wanted)
{
    const LokcRequest *request = pair->request;
    if (request && request->contactMaxCount > 0 && result->contactMaxCount >= 1) {
        // Both counts at least 1: the smaller is too.
        *wanted = request->contactMaxCount < result->contactMaxCount ? request->contactMaxCount
                                                                     : result->contactMaxCount;
        return true;
    }
    return LokcPairTouchWantsContactsReport(pair, result, context, wanted);
}

inline void LokcPairWriteSingleGroup(const LokcModelPair *pair, LokcIntersectResult *result, KaReal surface)
{
    const LokcRequest *request = pair->request;
    if (!request || request->groupMaxCount <= 0 || result->contactCount < 1)
        return;
    LokcContactGroup &group = result->groups[0];
    group.contactCount = 1;
    group.normal = result->contacts[0].normal;
    group.surface = request->computeGroupSurface ? surface : 1;
    result->groupCount = 1;
}

inline KaReal LokcSpherePatchArea(KaReal R, KaReal separation, KaReal tolerance)
{
    const KaReal d = -separation > tolerance ? -separation : tolerance;
    KaReal r2 = d * (2 * R - d);
    if (r2 < tolerance * tolerance)
        r2 = tolerance * tolerance;
    if (!(r2 > 0))
        r2 = R * R;
    return 3.14159265358979323846 * r2;
}

#endif
