/*
 * Accessors for the winch joint. Each one checks the handle with CHECK_WINCH and then reads or
 * writes one field of the LokdWinchJoint record. Ratio, differential and the distance setters
 * return the previous value. The torque setters return the value held after the call. Ratio and
 * distance are tied through differentialReferencePosition: whenever either one changes,
 * matchOffsetToDistance recomputes that offset so that the stored drum reference maps to the
 * stored distance. KdtWinchJointSetDistance measures the drum before doing so.
 */
#include "kdt/src/kdtwinchjoint.h"

#include "kdt/src/kdtcouplingcheck.h"
#include "kdtbcl/src/kdtbclcoupling.h"

namespace {

LokdWinchJoint *winchJointWinchOf(LokdConstraintID c) { return reinterpret_cast<LokdWinchJoint *>(c); }

// distance = (drum position + offset) x ratio, solved for the offset; a
// ratio of 0 ties no length to the drum, so the offset only cancels the drum.
void matchOffsetToDistance(LokdWinchJoint *w)
{
    // Worked example: distance 2, ratio 0.5 and drum 1 give an offset of 2 / 0.5 - 1 = 3, and (1 +
    // 3) x 0.5 = 2. With ratio 0 and drum 1 the offset is -1.
    w->differentialReferencePosition = w->ratio != 0 ? w->distance / w->ratio - w->firstPartReferencePosition
                                                     : -w->firstPartReferencePosition;
}

} // namespace

#define CHECK_WINCH(c, op, ...)                                                                          \
    KDT_CHECK_COUPLING(c, kLokdConstraintTypeWinchJoint, "LokdWinchJointID", op, __VA_ARGS__)

void KdtWinchJointUseIndependentReferenceAxes(LokdWinchJointID c, int flag)
{
    KDT_GUARD_COUPLING(c, kLokdConstraintTypeWinchJoint);
    // Any nonzero flag stores slot 3 and zero stores slot 0.
    winchJointWinchOf(c)->referenceSlot = flag ? 3 : 0;
}

KaReal KdtWinchJointGetRatio(LokdWinchJointID c)
{
    CHECK_WINCH(c, "KdtWinchJointGetRatio", 0);
    return winchJointWinchOf(c)->ratio;
}

KaReal KdtWinchJointSetRatio(LokdWinchJointID c, KaReal ratio)
{
    CHECK_WINCH(c, "KdtWinchJointSetRatio", 0);
    LokdWinchJoint *w = winchJointWinchOf(c);
    // Comes before any write, so if the macro returns early the ratio and offset stay as they
    // were.
    KDT_REFUSE_NAN(ratio, "KdtWinchJointSetRatio", w->ratio);
    const KaReal previous = w->ratio;
    w->ratio = ratio;
    // Does not measure the drum first, unlike SetDistance, so it works from whatever
    // firstPartReferencePosition already holds.
    matchOffsetToDistance(w);
    return previous;
}

KaReal KdtWinchJointGetMaxTorque(LokdWinchJointID c)
{
    CHECK_WINCH(c, "KdtWinchJointGetMaxTorque", 0);
    return winchJointWinchOf(c)->maxTorque;
}

KaReal KdtWinchJointGetMinTorque(LokdWinchJointID c)
{
    CHECK_WINCH(c, "KdtWinchJointGetMinTorque", 0);
    return winchJointWinchOf(c)->minTorque;
}

KaReal KdtWinchJointSetMaxTorque(LokdWinchJointID c, KaReal torque)
{
    CHECK_WINCH(c, "KdtWinchJointSetMaxTorque", 0);
    LokdWinchJoint *w = winchJointWinchOf(c);
    // Only positive values are taken. For example, with a maximum of 10, a call with -5 or 0 keeps
    // 10 and returns 10.
    if (torque > 0)
        w->maxTorque = torque;
    return w->maxTorque;
}

KaReal KdtWinchJointSetMinTorque(LokdWinchJointID c, KaReal torque)
{
    CHECK_WINCH(c, "KdtWinchJointSetMinTorque", 0);
    LokdWinchJoint *w = winchJointWinchOf(c);
    // Same rule as the maximum; the minimum is not compared with the maximum here.
    if (torque > 0)
        w->minTorque = torque;
    return w->minTorque;
}

KaReal KdtWinchJointGetDifferential(LokdWinchJointID c)
{
    CHECK_WINCH(c, "KdtWinchJointGetDifferential", 0);
    return winchJointWinchOf(c)->differential;
}

KaReal KdtWinchJointSetDifferential(LokdWinchJointID c, KaReal differential)
{
    CHECK_WINCH(c, "KdtWinchJointSetDifferential", 0);
    LokdWinchJoint *w = winchJointWinchOf(c);
    KDT_REFUSE_NAN(differential, "KdtWinchJointSetDifferential", w->differential);
    const KaReal previous = w->differential;
    // The differential is stored as given, with no recomputation of the offset.
    w->differential = differential;
    return previous;
}

KaReal KdtWinchJointSetDistance(LokdWinchJointID c, KaReal distance)
{
    CHECK_WINCH(c, "KdtWinchJointSetDistance", 0);
    LokdWinchJoint *w = winchJointWinchOf(c);
    KDT_REFUSE_NAN(distance, "KdtWinchJointSetDistance", w->distance);
    // Measures the drum before matchOffsetToDistance reads firstPartReferencePosition below.
    KdtBclMeasureWinchDrumPosition(&c->bclH);
    const KaReal previous = w->distance;
    w->distance = distance;
    matchOffsetToDistance(w);
    return previous;
}

KaReal KdtWinchJointGetDistance(LokdWinchJointID c)
{
    CHECK_WINCH(c, "KdtWinchJointGetDistance", 0);
    return winchJointWinchOf(c)->distance;
}

KaReal KdtWinchJointSetMaxDistance(LokdWinchJointID c, KaReal distance)
{
    CHECK_WINCH(c, "KdtWinchJointSetMaxDistance", 0);
    LokdWinchJoint *w = winchJointWinchOf(c);
    KDT_REFUSE_NAN(distance, "KdtWinchJointSetMaxDistance", w->maxDistance);
    const KaReal previous = w->maxDistance;
    // Stored as given, with no ordering against the minimum and no change to the offset.
    w->maxDistance = distance;
    return previous;
}

KaReal KdtWinchJointSetMinDistance(LokdWinchJointID c, KaReal distance)
{
    CHECK_WINCH(c, "KdtWinchJointSetMinDistance", 0);
    LokdWinchJoint *w = winchJointWinchOf(c);
    KDT_REFUSE_NAN(distance, "KdtWinchJointSetMinDistance", w->minDistance);
    const KaReal previous = w->minDistance;
    w->minDistance = distance;
    return previous;
}

KaReal KdtWinchJointGetMaxDistance(LokdWinchJointID c)
{
    CHECK_WINCH(c, "KdtWinchJointGetMaxDistance", 0);
    return winchJointWinchOf(c)->maxDistance;
}

KaReal KdtWinchJointGetMinDistance(LokdWinchJointID c)
{
    CHECK_WINCH(c, "KdtWinchJointGetMinDistance", 0);
    return winchJointWinchOf(c)->minDistance;
}
