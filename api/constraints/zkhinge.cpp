/*
 * Implements the hinge on a two-slot constraint record. The constructor registers five equation
 * rows and one angular coordinate, then sets the parts, a shared world axis and a shared world
 * point. The axis and point setters give both slots the same value, and the linear-axis reference
 * goes through the joint support code, which finds the field by record type.
 */
#include "api/constraints/zkhinge.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

ZkHinge::ZkHinge() : ZkConstraint(ZkJointSupport::createRecord(KdtHingeCreateInPool), 2) { init(); }

ZkHinge::ZkHinge(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtHingeCreateInPool), 2)
{
    init();
    setParts(part0, part1);
    setAxis(axis);
    setAttachmentPosition(position);
}

ZkHinge::~ZkHinge() { enable(false); }

void ZkHinge::init()
{
    _addConstraintEquation(0, sEquationNameP0);
    _addConstraintEquation(1, sEquationNameP1);
    _addConstraintEquation(2, sEquationNameP2);
    _addConstraintEquation(4, sEquationNameA1);
    _addConstraintEquation(3, sEquationNameA2);
    _addConstraintCoordinate(kAngularCoordinate, "Angular");
}

void ZkHinge::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtHingeReset(record);
}

bool ZkHinge::getConstraintEquationFrictionIndex(int row, int &slot) const
{
    // Row-to-slot pairs: rows 0-2 and 4 use the slot of the same number, row 3 uses slot 5; any
    // other row returns false and leaves slot unchanged.
    return ZkJointSupport::findFrictionSlot({{0, 0}, {1, 1}, {2, 2}, {3, 5}, {4, 4}}, row, slot);
}

void ZkHinge::setAxis(const ZkReal axis[3])
{
    if (!ZkJointSupport::checkAxis(axis, "ZkHinge::setAxis"))
        return;
    // The axis is checked once before either slot changes, so a bad axis never leaves the two
    // slots with different axes.
    setPartAttachmentAxis(0, axis);
    setPartAttachmentAxis(1, axis);
}

void ZkHinge::setAttachmentPosition(const ZkReal position[3])
{
    if (!ZkJointSupport::checkPosition(position, "ZkHinge::setAttachmentPosition"))
        return;
    setPartAttachmentPosition(0, position);
    setPartAttachmentPosition(1, position);
}

void ZkHinge::setLinearAxisReferencePartIndex(LinearAxisReferencePartIndex index)
{
    ZkJointSupport::setLinearAxisReference(getLokConstraint(), index, "ZkHinge::setLinearAxisReferencePartIndex");
}

ZkHinge::LinearAxisReferencePartIndex ZkHinge::getLinearAxisReferencePartIndex() const
{
    return static_cast<LinearAxisReferencePartIndex>(ZkJointSupport::getLinearAxisReference(getLokConstraint()));
}

} // namespace Zk
