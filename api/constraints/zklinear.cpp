/*
 * Implements three joints that constrain only position, each built on a record that
 * ZkJointSupport::createRecord takes from the frame's constraint pool, with two part slots. Every
 * constructor first runs init, which registers the names of the equation rows. The full
 * constructors then set the parts, the attachment position and, for ZkLinear1 and ZkLinear2, the
 * axis. The setters hand off to the shared support helpers, which validate their input and do
 * nothing for a null record. _reset clears the base state before the record's own state, and each
 * destructor disables the constraint.
 */
#include "api/constraints/zklinear.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

// ---- ZkLinear1 ------------------------------------------------------------------

ZkLinear1::ZkLinear1() : ZkConstraint(ZkJointSupport::createRecord(KdtLinear1CreateInPool), 2)
{
    // Only the row names are registered here, so a default-built joint has no parts, position or
    // axis until they are set.
    init();
}

ZkLinear1::ZkLinear1(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtLinear1CreateInPool), 2)
{
    init();
    setParts(part0, part1);
    // A refused position or axis warns and leaves that setting unchanged, but the parts set just
    // before it stay set.
    setAttachmentPosition(position);
    setAxis(axis);
}

// Disabling here takes the constraint out of use before the base destructor runs.
ZkLinear1::~ZkLinear1() { enable(false); }

// A single equation row, row 0, holds the position along the primary axis.
void ZkLinear1::init() { _addConstraintEquation(0, sEquationNameP0); }

void ZkLinear1::_reset()
{
    ZkConstraint::_reset();
    // The record is null when the pool could not supply one; in that case only the base state is
    // reset.
    if (LokdConstraintID record = getLokConstraint())
        KdtLinear1Reset(record);
}

void ZkLinear1::setAttachmentPosition(const ZkReal position[3])
{
    ZkJointSupport::setRecordPosition(getLokConstraint(), position, "ZkLinear1::setAttachmentPosition");
}

void ZkLinear1::setAxis(const ZkReal axis[3])
{
    ZkJointSupport::setRecordAxis(getLokConstraint(), axis, "ZkLinear1::setAxis");
}

// ---- ZkLinear2 ------------------------------------------------------------------

ZkLinear2::ZkLinear2() : ZkConstraint(ZkJointSupport::createRecord(KdtLinear2CreateInPool), 2)
{
    init();
}

ZkLinear2::ZkLinear2(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtLinear2CreateInPool), 2)
{
    init();
    setParts(part0, part1);
    setAttachmentPosition(position);
    setAxis(axis);
}

ZkLinear2::~ZkLinear2() { enable(false); }

void ZkLinear2::init()
{
    // Two rows, one for each of the two axes across the line of travel.
    _addConstraintEquation(0, sEquationNameP1);
    _addConstraintEquation(1, sEquationNameP2);
}

void ZkLinear2::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtLinear2Reset(record);
}

void ZkLinear2::setAttachmentPosition(const ZkReal position[3])
{
    ZkJointSupport::setRecordPosition(getLokConstraint(), position, "ZkLinear2::setAttachmentPosition");
}

void ZkLinear2::setAxis(const ZkReal axis[3])
{
    ZkJointSupport::setRecordAxis(getLokConstraint(), axis, "ZkLinear2::setAxis");
}

// ---- ZkLinear3 ------------------------------------------------------------------

ZkLinear3::ZkLinear3() : ZkConstraint(ZkJointSupport::createRecord(KdtLinear3CreateInPool), 2)
{
    init();
}

// The axis parameter is unnamed and ignored, because this joint needs a primary and a secondary
// axis that only setAxes can give.
ZkLinear3::ZkLinear3(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal /*axis*/[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtLinear3CreateInPool), 2)
{
    init();
    setParts(part0, part1);
    // No axis is set here, so setAxes must be called before the joint has its orientation frame.
    setAttachmentPosition(position);
}

ZkLinear3::~ZkLinear3() { enable(false); }

void ZkLinear3::init()
{
    _addConstraintEquation(0, sEquationNameP1);
    _addConstraintEquation(1, sEquationNameP2);
    _addConstraintEquation(2, sEquationNameA0);
}

void ZkLinear3::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtLinear3Reset(record);
}

void ZkLinear3::setAttachmentPosition(const ZkReal position[3])
{
    ZkJointSupport::setRecordPosition(getLokConstraint(), position, "ZkLinear3::setAttachmentPosition");
}

void ZkLinear3::setAxes(const ZkReal primary[3], const ZkReal secondary[3])
{
    const char *where = "ZkLinear3::setAxes";
    // All three checks run before either slot is touched, so a refused pair changes neither slot.
    if (!ZkJointSupport::checkAxis(primary, where) || !ZkJointSupport::checkAxis(secondary, where) ||
        !ZkJointSupport::checkNotParallel(primary, secondary, where))
        return;
    // Both slots receive the same world axes, so the attachment frames start out aligned.
    setPartAttachmentAxes(0, primary, secondary);
    setPartAttachmentAxes(1, primary, secondary);
}

} // namespace Zk
