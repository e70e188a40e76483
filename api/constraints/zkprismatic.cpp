/*
 * Implements a prismatic joint on a record from the constraint pool. init registers five equation
 * rows and then the single linear coordinate. The position and axis setters hand off to the shared
 * validating helpers, and a fixed table maps each row to its friction slot.
 */
#include "api/constraints/zkprismatic.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

ZkPrismatic::ZkPrismatic() : ZkConstraint(ZkJointSupport::createRecord(KdtPrismaticCreateInPool), 2)
{
    init();
}

ZkPrismatic::ZkPrismatic(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtPrismaticCreateInPool), 2)
{
    init();
    setParts(part0, part1);
    setAttachmentPosition(position);
    setAxis(axis);
}

ZkPrismatic::~ZkPrismatic() { enable(false); }

void ZkPrismatic::init()
{
    _addConstraintEquation(0, sEquationNameP1);
    _addConstraintEquation(1, sEquationNameP2);
    _addConstraintEquation(2, sEquationNameA0);
    _addConstraintEquation(3, sEquationNameA1);
    _addConstraintEquation(4, sEquationNameA2);
    _addConstraintCoordinate(kLinearCoordinate, "Linear");
}

void ZkPrismatic::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtPrismaticReset(record);
}

bool ZkPrismatic::getConstraintEquationFrictionIndex(int row, int &slot) const
{
    // Row r maps to slot r + 1. For example, row 2, the first orientation row, maps to slot 3, the
    // first angular slot, which keeps slot 0 for travel along the axis. A row outside 0..4 returns
    // false and leaves slot untouched.
    return ZkJointSupport::findFrictionSlot({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}, row, slot);
}

void ZkPrismatic::setAttachmentPosition(const ZkReal position[3])
{
    ZkJointSupport::setRecordPosition(getLokConstraint(), position, "ZkPrismatic::setAttachmentPosition");
}

void ZkPrismatic::setAxis(const ZkReal axis[3])
{
    ZkJointSupport::setRecordAxis(getLokConstraint(), axis, "ZkPrismatic::setAxis");
}

} // namespace Zk
