/*
 * Implements the constant-velocity joint on a two-slot record with four equation rows and no
 * coordinates. The constructor places each part with the same point and axis through
 * setPartAndAttachment. The point setter writes the record directly through
 * KdtConstraintSetPosition, not through each slot's attachment as the hinge does.
 */
#include "api/constraints/zkhomokinetic.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

ZkHomokinetic::ZkHomokinetic()
    : ZkConstraint(ZkJointSupport::createRecord(KdtHomokineticCreateInPool), 2)
{
    init();
}

ZkHomokinetic::ZkHomokinetic(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtHomokineticCreateInPool), 2)
{
    init();
    setPartAndAttachment(0, part0, position, axis, nullptr);
    setPartAndAttachment(1, part1, position, axis, nullptr);
}

ZkHomokinetic::~ZkHomokinetic() { enable(false); }

void ZkHomokinetic::init()
{
    _addConstraintEquation(0, sEquationNameP0);
    _addConstraintEquation(1, sEquationNameP1);
    _addConstraintEquation(2, sEquationNameP2);
    _addConstraintEquation(3, sEquationNameA1);
}

void ZkHomokinetic::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtHomokineticReset(record);
}

bool ZkHomokinetic::getConstraintEquationFrictionIndex(int row, int &slot) const
{
    // Each of the four rows uses the friction slot of the same number; a row outside 0-3 returns
    // false.
    return ZkJointSupport::findFrictionSlot({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, row, slot);
}

void ZkHomokinetic::setAttachmentPosition(const ZkReal position[3])
{
    ZkJointSupport::setRecordPosition(getLokConstraint(), position, "ZkHomokinetic::setAttachmentPosition");
}

void ZkHomokinetic::setLinearAxisReferencePartIndex(LinearAxisReferencePartIndex index)
{
    // An index outside -1..1 warns first; a valid index is then stored in this record's field,
    // which the support code finds by the record's type id.
    ZkJointSupport::setLinearAxisReference(getLokConstraint(), index,
                                           "ZkHomokinetic::setLinearAxisReferencePartIndex");
}

ZkHomokinetic::LinearAxisReferencePartIndex ZkHomokinetic::getLinearAxisReferencePartIndex() const
{
    return static_cast<LinearAxisReferencePartIndex>(ZkJointSupport::getLinearAxisReference(getLokConstraint()));
}

} // namespace Zk
