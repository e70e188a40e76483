/*
 * Implements the handle-level accessors of the three-part differential coupling. Each entry point
 * first passes the handle through a coupling check macro. It then reinterprets the constraint as
 * the differential record and reads or writes its ratios, reference slots, offset or torque
 * bounds. The torque setters share the ordered-bounds helpers with the gear ratio, so minTorque <=
 * maxTorque is kept. ResetPositions runs the coupling's position measurement before it sums the
 * part positions into the offset.
 */
#include "kdt/src/kdtdifferentialjoint.h"

#include "kdt/src/kdtcouplingcheck.h"
#include "kdt/src/kdtcouplingtorque.h"
#include "kdtbcl/src/kdtbclcoupling.h"

namespace {

// Unchecked cast: each caller runs the differential type check on the handle first.
LokdDifferentialJoint *differentialJointDifferentialOf(LokdConstraintID c)
{
    return reinterpret_cast<LokdDifferentialJoint *>(c);
}

} // namespace

// Binds the differential's type id and handle name to the shared coupling check; the trailing
// arguments are what the calling function returns when the check fails.
#define CHECK_DIFFERENTIAL(c, op, ...)                                                                   \
    KDT_CHECK_COUPLING(c, kLokdConstraintTypeDifferentialJoint, "LokdDifferentialJointID", op, __VA_ARGS__)

void KdtDifferentialJointUseIndependentReferenceAxes(LokdDifferentialJointID c, int flag)
{
    KDT_GUARD_COUPLING(c, kLokdConstraintTypeDifferentialJoint);
    LokdDifferentialJoint *d = differentialJointDifferentialOf(c);
    // When flag is nonzero, slot i (0-2) reads its axis against slot 3 + i, giving {3, 4, 5}; when
    // flag is zero it reads against itself, giving {0, 1, 2}.
    for (int i = 0; i < 3; ++i)
        d->referenceSlot[i] = flag ? 3 + i : i;
}

void KdtDifferentialJointResetPositions(LokdDifferentialJointID c)
{
    KDT_GUARD_COUPLING(c, kLokdConstraintTypeDifferentialJoint);
    LokdDifferentialJoint *d = differentialJointDifferentialOf(c);
    // The measurement runs before the sum, which reads partReferencePosition.
    KdtBclMeasureDifferentialPositions(&c->bclH);
    KaReal sum = 0;
    for (int i = 0; i < 3; ++i)
        sum += d->ratio[i] * d->partReferencePosition[i];
    // Negated so that the coupling sum, offset included, is zero for the present configuration;
    // with ratios (1, 1, -2) and positions (1, 3, 1) the sum is 2 and the offset becomes -2.
    d->differentialReferencePosition = -sum;
}

KaReal KdtDifferentialJointGetRatio(LokdDifferentialJointID c, int i)
{
    CHECK_DIFFERENTIAL(c, "KdtDifferentialJointGetRatio", 0);
    // Indices outside 0-2 return 0 in every configuration; only the debug build treats them as
    // fatal.
    if (i < 0 || i >= 3) {
        if (KA_DEBUG)
            KaFatalError(0, "Assertion failed: %s\n", "i>=0 && i < 3");
        return 0;
    }
    return differentialJointDifferentialOf(c)->ratio[i];
}

void KdtDifferentialJointSetRatios(LokdDifferentialJointID c, KaReal r0, KaReal r1, KaReal r2)
{
    CHECK_DIFFERENTIAL(c, "KdtDifferentialJointSetRatios");
    // All three values are checked before any is written, so a NaN in r2 also leaves r0 and r1 as
    // they were.
    KDT_REFUSE_NAN(r0, "KdtDifferentialJointSetRatios");
    KDT_REFUSE_NAN(r1, "KdtDifferentialJointSetRatios");
    KDT_REFUSE_NAN(r2, "KdtDifferentialJointSetRatios");
    LokdDifferentialJoint *d = differentialJointDifferentialOf(c);
    d->ratio[0] = r0;
    d->ratio[1] = r1;
    d->ratio[2] = r2;
}

KaReal KdtDifferentialJointGetMaxTorque(LokdDifferentialJointID c)
{
    CHECK_DIFFERENTIAL(c, "KdtDifferentialJointGetMaxTorque", 0);
    return differentialJointDifferentialOf(c)->maxTorque;
}

KaReal KdtDifferentialJointGetMinTorque(LokdDifferentialJointID c)
{
    CHECK_DIFFERENTIAL(c, "KdtDifferentialJointGetMinTorque", 0);
    return differentialJointDifferentialOf(c)->minTorque;
}

KaReal KdtDifferentialJointSetMaxTorque(LokdDifferentialJointID c, KaReal torque)
{
    CHECK_DIFFERENTIAL(c, "KdtDifferentialJointSetMaxTorque", 0);
    LokdDifferentialJoint *d = differentialJointDifferentialOf(c);
    // The third argument, the current maximum, is the value handed back when torque is NaN.
    KDT_REFUSE_NAN(torque, "KdtDifferentialJointSetMaxTorque", d->maxTorque);
    // Example: with bounds [-5, 5], a torque of -8 lies below the minimum, so the bounds become
    // [-8, -5] and -5, the old minimum, is returned.
    return KdtCouplingSetMaxTorque(d->minTorque, d->maxTorque, torque);
}

KaReal KdtDifferentialJointSetMinTorque(LokdDifferentialJointID c, KaReal torque)
{
    CHECK_DIFFERENTIAL(c, "KdtDifferentialJointSetMinTorque", 0);
    LokdDifferentialJoint *d = differentialJointDifferentialOf(c);
    KDT_REFUSE_NAN(torque, "KdtDifferentialJointSetMinTorque", d->minTorque);
    // Mirror case: with bounds [-5, 5], a torque of 9 gives [5, 9] and returns 5, the old maximum.
    return KdtCouplingSetMinTorque(d->minTorque, d->maxTorque, torque);
}
