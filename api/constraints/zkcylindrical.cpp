/*
 * Builds a two-slot cylindrical joint on a record taken from the toolkit pool. Every constructor
 * calls `init` first to register the four equations and two coordinates. Only after that does it
 * set parts, axis and attachment positions, so those setters work on a fully described joint.
 * `_reset` chains the base reset with the toolkit's cylindrical reset. The friction lookup maps
 * equation rows to friction slots.
 */
#include "api/constraints/zkcylindrical.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

ZkCylindrical::ZkCylindrical()
    : ZkConstraint(ZkJointSupport::createRecord(KdtCylindricalCreateInPool), 2)
{
    init();
}

ZkCylindrical::ZkCylindrical(ZkPart *part0, ZkPart *part1, const ZkReal axis[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtCylindricalCreateInPool), 2)
{
    init();
    setParts(part0, part1);
    setAxis(axis);
    // Zero part-relative positions attach each slot at its part's origin.
    setPartAttachmentPositionRel(0, 0, 0, 0);
    setPartAttachmentPositionRel(1, 0, 0, 0);
}

ZkCylindrical::ZkCylindrical(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtCylindricalCreateInPool), 2)
{
    init();
    setParts(part0, part1);
    setAxis(axis);
    // The shared world point is set after the axis, as the last step of construction.
    ZkJointSupport::setRecordPosition(getLokConstraint(), position, "ZkCylindrical::ZkCylindrical");
}

ZkCylindrical::~ZkCylindrical() { enable(false); }

void ZkCylindrical::init()
{
    _addConstraintEquation(0, sEquationNameP1);
    _addConstraintEquation(1, sEquationNameP2);
    // Row 3 is registered before row 2, matching the header's row names: row 3 is "Secondary axis
    // orientation" and row 2 is "Third axis orientation".
    _addConstraintEquation(3, sEquationNameA1);
    _addConstraintEquation(2, sEquationNameA2);
    _addConstraintCoordinate(kLinearCoordinate, "Linear");
    _addConstraintCoordinate(kAngularCoordinate, "Angular");
}

void ZkCylindrical::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtCylindricalReset(record);
}

bool ZkCylindrical::getConstraintEquationFrictionIndex(int row, int &slot) const
{
    // Pairs map an equation row to a friction slot. For example, row 2 maps to slot 5 and row 3 to
    // slot 4. Slots 0 and 3 stay with the Linear and Angular coordinates.
    return ZkJointSupport::findFrictionSlot({{0, 1}, {1, 2}, {2, 5}, {3, 4}}, row, slot);
}

void ZkCylindrical::setAxis(const ZkReal axis[3])
{
    ZkJointSupport::setRecordAxis(getLokConstraint(), axis, "ZkCylindrical::setAxis");
}

void ZkCylindrical::getAxis(int i, ZkReal out[3]) const
{
    // The output is zeroed first, so a missing record or a bad slot still leaves a defined zero
    // axis.
    out[0] = out[1] = out[2] = 0;
    if (LokdConstraintID record = getLokConstraint())
        if (ZkJointSupport::checkSlot(i, getMaxPartCount(), "ZkCylindrical::getAxis"))
            KdtConstraintBodyGetAxis(record, i, out);
}

} // namespace Zk
