/*
 * Accessors for the screw joint's coupling record. Each one checks the generic constraint handle's
 * type, recovers the LokdScrewJoint from it, then reads or writes one field. The ratio and
 * differential setters refuse NaN before writing and return the value they replaced. The torque
 * setters pass both bounds to the shared coupling helper and return what it returns. The
 * reference-axes switch chooses which pair of slots the coupling measures its axes against.
 */
#include "kdt/src/kdtscrewjoint.h"

#include "kdt/src/kdtcouplingcheck.h"
#include "kdt/src/kdtcouplingtorque.h"

namespace {

// A plain reinterpretation of the base handle, meaningful only after CHECK_SCREW or the guard has
// confirmed the screw-joint type.
LokdScrewJoint *screwOf(LokdConstraintID c) { return reinterpret_cast<LokdScrewJoint *>(c); }

} // namespace

// The arguments after the operation name are the return value, so every accessor here that passes
// 0 returns 0 for a rejected handle.
#define CHECK_SCREW(c, op, ...)                                                                          \
    KDT_CHECK_COUPLING(c, kLokdConstraintTypeScrewJoint, "LokdScrewJointID", op, __VA_ARGS__)

void KdtScrewJointUseIndependentReferenceAxes(LokdScrewJointID c, int flag)
{
    // Uses the guard form, which takes no operation name, rather than CHECK_SCREW.
    KDT_GUARD_COUPLING(c, kLokdConstraintTypeScrewJoint);
    LokdScrewJoint *s = screwOf(c);
    // Any nonzero flag selects the reference slots 2 and 3, and zero selects the part bodies' own
    // slots 0 and 1. For example, flag -1 gives {2, 3}.
    s->referenceSlot[0] = flag ? 2 : 0;
    s->referenceSlot[1] = flag ? 3 : 1;
}

KaReal KdtScrewJointGetRatio(LokdScrewJointID c)
{
    CHECK_SCREW(c, "KdtScrewJointGetRatio", 0);
    return screwOf(c)->ratio;
}

KaReal KdtScrewJointSetRatio(LokdScrewJointID c, KaReal ratio)
{
    CHECK_SCREW(c, "KdtScrewJointSetRatio", 0);
    LokdScrewJoint *s = screwOf(c);
    KDT_REFUSE_NAN(ratio, "KdtScrewJointSetRatio", s->ratio);
    // The old ratio is read before the write so that the setter can return it.
    const KaReal previous = s->ratio;
    s->ratio = ratio;
    return previous;
}

KaReal KdtScrewJointGetMaxTorque(LokdScrewJointID c)
{
    CHECK_SCREW(c, "KdtScrewJointGetMaxTorque", 0);
    return screwOf(c)->maxTorque;
}

KaReal KdtScrewJointGetMinTorque(LokdScrewJointID c)
{
    CHECK_SCREW(c, "KdtScrewJointGetMinTorque", 0);
    return screwOf(c)->minTorque;
}

KaReal KdtScrewJointSetMaxTorque(LokdScrewJointID c, KaReal torque)
{
    CHECK_SCREW(c, "KdtScrewJointSetMaxTorque", 0);
    LokdScrewJoint *s = screwOf(c);
    KDT_REFUSE_NAN(torque, "KdtScrewJointSetMaxTorque", s->maxTorque);
    return KdtCouplingSetMaxTorque(s->minTorque, s->maxTorque, torque);
}

KaReal KdtScrewJointSetMinTorque(LokdScrewJointID c, KaReal torque)
{
    CHECK_SCREW(c, "KdtScrewJointSetMinTorque", 0);
    LokdScrewJoint *s = screwOf(c);
    KDT_REFUSE_NAN(torque, "KdtScrewJointSetMinTorque", s->minTorque);
    return KdtCouplingSetMinTorque(s->minTorque, s->maxTorque, torque);
}

KaReal KdtScrewJointGetDifferential(LokdScrewJointID c)
{
    CHECK_SCREW(c, "KdtScrewJointGetDifferential", 0);
    return screwOf(c)->differential;
}

KaReal KdtScrewJointSetDifferential(LokdScrewJointID c, KaReal differential)
{
    CHECK_SCREW(c, "KdtScrewJointSetDifferential", 0);
    LokdScrewJoint *s = screwOf(c);
    KDT_REFUSE_NAN(differential, "KdtScrewJointSetDifferential", s->differential);
    // Captured for the same reason as in the ratio setter: the caller gets the replaced
    // differential back.
    const KaReal previous = s->differential;
    s->differential = differential;
    return previous;
}
