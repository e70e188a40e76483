/*
 * Implements the accessors of the two-body gear coupling. Each entry point passes the handle
 * through a coupling check macro and reinterprets the constraint as the gear record. It then reads
 * or writes the ratio, reference slots, offset, torque bounds or prescribed rate. The setters
 * return the previous value. The torque setters share the ordered-bounds helpers, which keep
 * minTorque <= maxTorque.
 */
#include "kdt/src/kdtgearratio.h"

#include "kdt/src/kdtcouplingcheck.h"
#include "kdt/src/kdtcouplingtorque.h"
#include "kdtbcl/src/kdtbclcoupling.h"

namespace {

// Unchecked cast: each caller runs the gear type check on the handle first.
LokdGearRatio *gearJointGearOf(LokdConstraintID c) { return reinterpret_cast<LokdGearRatio *>(c); }

} // namespace

// Binds the gear type id and handle name to the shared coupling check; the trailing arguments are
// the failure return value of the calling function.
#define CHECK_GEAR(c, op, ...)                                                                           \
    KDT_CHECK_COUPLING(c, kLokdConstraintTypeGearRatio, "LokdGearRatioID", op, __VA_ARGS__)

void KdtGearRatioUseIndependentReferenceAxes(LokdGearRatioID c, int flag)
{
    KDT_GUARD_COUPLING(c, kLokdConstraintTypeGearRatio);
    LokdGearRatio *g = gearJointGearOf(c);
    // With a nonzero flag, slot 0 is measured against slot 2 and slot 1 against slot 3; with zero,
    // each slot is measured against itself.
    g->referenceSlot[0] = flag ? 2 : 0;
    g->referenceSlot[1] = flag ? 3 : 1;
}

void KdtGearRatioResetPositions(LokdGearRatioID c)
{
    KDT_GUARD_COUPLING(c, kLokdConstraintTypeGearRatio);
    LokdGearRatio *g = gearJointGearOf(c);
    // Measured before the offset is formed, because the offset line reads both part positions;
    // with ratio 2, p0 = 1 and p1 = 3 the offset becomes -(2 x 3 + 1) = -7.
    KdtBclMeasureGearRatioPositions(&c->bclH);
    // The coupling error e = p0 + ratio p1 + offset vanishes for the present
    // positions when the offset takes the rest.
    g->differentialReferencePosition = -(g->ratio * g->partReferencePosition[1] + g->partReferencePosition[0]);
}

KaReal KdtGearRatioGetRatio(LokdGearRatioID c)
{
    CHECK_GEAR(c, "KdtGearRatioGetRatio", 0);
    return gearJointGearOf(c)->ratio;
}

KaReal KdtGearRatioSetRatio(LokdGearRatioID c, KaReal ratio)
{
    CHECK_GEAR(c, "KdtGearRatioSetRatio", 0);
    LokdGearRatio *g = gearJointGearOf(c);
    // The current ratio is passed as the value handed back when ratio is NaN, so a refused call
    // reports the ratio still in place.
    KDT_REFUSE_NAN(ratio, "KdtGearRatioSetRatio", g->ratio);
    // Read after the NaN check, so the returned value is the one actually replaced.
    const KaReal previous = g->ratio;
    g->ratio = ratio;
    return previous;
}

KaReal KdtGearRatioGetMaxTorque(LokdGearRatioID c)
{
    CHECK_GEAR(c, "KdtGearRatioGetMaxTorque", 0);
    return gearJointGearOf(c)->maxTorque;
}

KaReal KdtGearRatioGetMinTorque(LokdGearRatioID c)
{
    CHECK_GEAR(c, "KdtGearRatioGetMinTorque", 0);
    return gearJointGearOf(c)->minTorque;
}

KaReal KdtGearRatioSetMaxTorque(LokdGearRatioID c, KaReal torque)
{
    CHECK_GEAR(c, "KdtGearRatioSetMaxTorque", 0);
    LokdGearRatio *g = gearJointGearOf(c);
    KDT_REFUSE_NAN(torque, "KdtGearRatioSetMaxTorque", g->maxTorque);
    // Example: with bounds [0, 10], a torque of 4 gives [0, 4] and returns 10; a torque of -2
    // gives [-2, 0] and returns 0, the old minimum.
    return KdtCouplingSetMaxTorque(g->minTorque, g->maxTorque, torque);
}

KaReal KdtGearRatioSetMinTorque(LokdGearRatioID c, KaReal torque)
{
    CHECK_GEAR(c, "KdtGearRatioSetMinTorque", 0);
    LokdGearRatio *g = gearJointGearOf(c);
    KDT_REFUSE_NAN(torque, "KdtGearRatioSetMinTorque", g->minTorque);
    // A torque of 12 on [0, 10] crosses the maximum: the bounds become [10, 12] and 10, the old
    // maximum, is returned.
    return KdtCouplingSetMinTorque(g->minTorque, g->maxTorque, torque);
}

KaReal KdtGearRatioGetDifferential(LokdGearRatioID c)
{
    CHECK_GEAR(c, "KdtGearRatioGetDifferential", 0);
    return gearJointGearOf(c)->differential;
}

KaReal KdtGearRatioSetDifferential(LokdGearRatioID c, KaReal differential)
{
    CHECK_GEAR(c, "KdtGearRatioSetDifferential", 0);
    LokdGearRatio *g = gearJointGearOf(c);
    // Refused like the ratio: a NaN rate leaves differential unchanged.
    KDT_REFUSE_NAN(differential, "KdtGearRatioSetDifferential", g->differential);
    const KaReal previous = g->differential;
    g->differential = differential;
    return previous;
}
