/*
 * Connects the orientation-only joint to its solver record. Each constructor creates a pool record
 * and has init name equation rows 0-2. The parts constructor then attaches both slots at their
 * part origins and sets one shared axis. The reset and rotation calls go through getLokConstraint
 * and do nothing when there is no record.
 */
#include "api/constraints/zkangular3.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtjoints.h"

namespace Zk {

ZkAngular3::ZkAngular3() : ZkConstraint(ZkJointSupport::createRecord(KdtAngular3CreateInPool), 2)
{
    init();
}

ZkAngular3::ZkAngular3(ZkPart *part0, ZkPart *part1, const ZkReal axis[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtAngular3CreateInPool), 2)
{
    init();
    setParts(part0, part1);
    setPartAttachmentPositionRel(0, 0, 0, 0);
    setPartAttachmentPositionRel(1, 0, 0, 0);
    setAxis(axis);
}

ZkAngular3::~ZkAngular3() { enable(false); }

void ZkAngular3::init()
{
    _addConstraintEquation(0, sEquationNameA0);
    _addConstraintEquation(1, sEquationNameA1);
    _addConstraintEquation(2, sEquationNameA2);
}

void ZkAngular3::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtAngular3Reset(record);
}

void ZkAngular3::setAxis(const ZkReal axis[3])
{
    ZkJointSupport::setRecordAxis(getLokConstraint(), axis, "ZkAngular3::setAxis");
}

void ZkAngular3::setRotationEnable(bool enable)
{
    if (LokdConstraintID record = getLokConstraint())
        KdtAngular3EnableRotation(record, enable ? 1 : 0);
}

bool ZkAngular3::getRotationIsEnabled() const
{
    LokdConstraintID record = getLokConstraint();
    // Without a record, rotation reads as disabled.
    return record && KdtAngular3RotationIsEnabled(record) != 0;
}

} // namespace Zk
