/*
 * Builds a two-slot cone-limit constraint whose record comes from the frame's pool, with one
 * equation handle for row 0. Each setter first fetches the record and returns quietly when there
 * is none; axis and angle values are checked before anything reaches the record.
 */
#include "api/constraints/zkconeconstraint.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtspring.h"

namespace Zk {

ZkConeConstraint::ZkConeConstraint()
    : ZkConstraint(ZkJointSupport::createRecord(KdtConeLimitCreateInPool), 2)
{
    init();
}

ZkConeConstraint::ZkConeConstraint(ZkPart *part0, ZkPart *part1, const ZkReal axis1[3], const ZkReal axis2[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtConeLimitCreateInPool), 2)
{
    init();
    setParts(part0, part1);
    setAxis1(axis1);
    setAxis2(axis2);
}

// The base destructor disables nothing itself, so the record leaves the solve here first.
ZkConeConstraint::~ZkConeConstraint() { enable(false); }

void ZkConeConstraint::init() { _addConstraintEquation(0, sEquationNameA0); }

void ZkConeConstraint::_reset()
{
    // Part slots are emptied by the base before the record's own cone state is reset.
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtConeLimitReset(record);
}

void ZkConeConstraint::setSlotAxes(int slot, const ZkReal axis[3], const char *where)
{
    LokdConstraintID record = getLokConstraint();
    // checkAxis warns under the caller's name given in where.
    if (!record || !ZkJointSupport::checkAxis(axis, where))
        return;
    ZkReal perpendicular[3];
    ZkJointSupport::conePerpendicular(axis, perpendicular);
    // Both axes go to the slot together: the given axis as primary, the derived one as secondary.
    KdtConstraintBodySetAxes(record, slot, axis[0], axis[1], axis[2], perpendicular[0], perpendicular[1],
                             perpendicular[2]);
}

void ZkConeConstraint::setAxis1(const ZkReal axis[3]) { setSlotAxes(0, axis, "ZkConeConstraint::setAxis1"); }

void ZkConeConstraint::setAxis2(const ZkReal axis[3]) { setSlotAxes(1, axis, "ZkConeConstraint::setAxis2"); }

void ZkConeConstraint::setHalfAngle(ZkReal angle)
{
    LokdConstraintID record = getLokConstraint();
    if (!record || !ZkJointSupport::checkFinite("ZkConeConstraint::setHalfAngle", {angle}))
        return;
    KdtConeLimitSetConeHalfAngle(record, angle);
    // Wakes the record's bodies so that sleeping bodies feel the new angle.
    enableBodies();
}

ZkReal ZkConeConstraint::getHalfAngle() const
{
    LokdConstraintID record = getLokConstraint();
    // 0 stands for a constraint without a record.
    return record ? KdtConeLimitGetConeHalfAngle(record) : 0;
}

} // namespace Zk
