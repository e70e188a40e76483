/*
 * Wraps a toolkit screw-joint record with four slots and one constraint equation, row 0. Each
 * setter fetches the record, checks its argument through ZkJointSupport and passes it to a Kdt
 * call. A missing record or a rejected argument leaves everything unchanged, and each getter
 * returns 0 when there is no record. The part constructor registers the equation first. It then
 * attaches the parts, writes one axis to all four slots, sets the ratio and zeroes the attachment
 * points of slots 0 and 1.
 */
#include "api/constraints/zkscrewjoint.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtscrewjoint.h"

namespace Zk {

ZkScrewJoint::ZkScrewJoint() : ZkConstraint(ZkJointSupport::createRecord(KdtScrewJointCreateInPool), 4) { init(); }

ZkScrewJoint::ZkScrewJoint(ZkPart *part0, ZkPart *part1, ZkReal ratio, const ZkReal axis[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtScrewJointCreateInPool), 4)
{
    init();
    setParts(part0, part1);
    setAxis(axis);
    setScrewJointRatio(ratio);
    // Part-relative (0, 0, 0) puts each attachment at its part's origin; slots 2 and 3 get no
    // attachment point here.
    setPartAttachmentPositionRel(0, 0, 0, 0);
    setPartAttachmentPositionRel(1, 0, 0, 0);
}

ZkScrewJoint::~ZkScrewJoint() { enable(false); }

void ZkScrewJoint::init() { _addConstraintEquation(0, "ScrewJoint equation"); }

void ZkScrewJoint::_reset()
{
    // The base reset runs first, then the record's own reset, which is skipped when there is no
    // record.
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtScrewJointReset(record);
}

void ZkScrewJoint::setAxis(const ZkReal axis[3])
{
    // Checking once here means a bad axis warns once rather than once for each of the four slots.
    if (!ZkJointSupport::checkAxis(axis, "ZkScrewJoint::setAxis"))
        return;
    for (int i = 0; i < 4; ++i)
        setAxis(i, axis);
}

void ZkScrewJoint::setAxis(int i, const ZkReal axis[3])
{
    LokdConstraintID record = getLokConstraint();
    // The slot check runs before the axis check, so both can warn; without a record nothing is
    // written, yet bad input still warns.
    if (ZkJointSupport::checkSlot(i, 4, "ZkScrewJoint::setAxis") &&
        ZkJointSupport::checkAxis(axis, "ZkScrewJoint::setAxis") && record)
        KdtConstraintBodySetAxis(record, i, axis[0], axis[1], axis[2]);
}

void ZkScrewJoint::getAxis(int i, ZkReal out[3]) const
{
    LokdConstraintID record = getLokConstraint();
    if (ZkJointSupport::checkSlot(i, 4, "ZkScrewJoint::getAxis") && out && record)
        KdtConstraintBodyGetAxis(record, i, out);
}

void ZkScrewJoint::setScrewJointRatio(ZkReal ratio)
{
    LokdConstraintID record = getLokConstraint();
    // The record is tested first, so without one a non-finite ratio is dropped without a warning.
    if (record && ZkJointSupport::checkFinite("ZkScrewJoint::setScrewJointRatio", {ratio}))
        KdtScrewJointSetRatio(record, ratio);
}

ZkReal ZkScrewJoint::getScrewJointRatio() const
{
    LokdConstraintID record = getLokConstraint();
    // Without a record this 0 cannot be told apart from a ratio set to 0.
    return record ? KdtScrewJointGetRatio(record) : 0;
}

void ZkScrewJoint::setMaxTorque(ZkReal torque)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkScrewJoint::setMaxTorque", {torque}))
        KdtScrewJointSetMaxTorque(record, torque);
}

ZkReal ZkScrewJoint::getMaxTorque() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtScrewJointGetMaxTorque(record) : 0;
}

void ZkScrewJoint::setMinTorque(ZkReal torque)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkScrewJoint::setMinTorque", {torque}))
        KdtScrewJointSetMinTorque(record, torque);
}

ZkReal ZkScrewJoint::getMinTorque() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtScrewJointGetMinTorque(record) : 0;
}

void ZkScrewJoint::setDifferential(ZkReal differential)
{
    LokdConstraintID record = getLokConstraint();
    if (record && ZkJointSupport::checkFinite("ZkScrewJoint::setDifferential", {differential}))
        KdtScrewJointSetDifferential(record, differential);
}

ZkReal ZkScrewJoint::getDifferential() const
{
    LokdConstraintID record = getLokConstraint();
    return record ? KdtScrewJointGetDifferential(record) : 0;
}

void ZkScrewJoint::useIndependentReferenceAxes(bool on)
{
    if (LokdConstraintID record = getLokConstraint())
        KdtScrewJointUseIndependentReferenceAxes(record, on ? 1 : 0);
}

} // namespace Zk
