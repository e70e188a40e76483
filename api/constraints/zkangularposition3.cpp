/*
 * Builds the two joints that hold only part of the relative orientation and expose the rest, plus
 * the three position directions, as coordinates. Both follow one pattern: the constructor creates
 * a pool record of its own kind, and init names the held equation rows and the coordinates in
 * index order. The five-argument constructor attaches both slots with the same world position and
 * axes. _reset clears the base state first, then the record's. getConstraintEquationFrictionIndex
 * maps each held row to its friction slot.
 */
#include "api/constraints/zkangularposition3.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

// ---- ZkAngular1Position3 --------------------------------------------------------

ZkAngular1Position3::ZkAngular1Position3()
    : ZkConstraint(ZkJointSupport::createRecord(KdtA1P3JointCreateInPool), 2)
{
    init();
}

ZkAngular1Position3::ZkAngular1Position3(ZkPart *part0, ZkPart *part1, const ZkReal position[3],
                                         const ZkReal primary[3], const ZkReal secondary[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtA1P3JointCreateInPool), 2)
{
    init();
    setPartAndAttachment(0, part0, position, primary, secondary);
    setPartAndAttachment(1, part1, position, primary, secondary);
}

ZkAngular1Position3::~ZkAngular1Position3() { enable(false); }

void ZkAngular1Position3::init()
{
    _addConstraintEquation(0, sEquationNameA1);
    _addConstraintEquation(1, sEquationNameA2);
    // The indices passed here are the kAngularCoordinate and kLinearCoordinate constants, so
    // callers address each coordinate by those names.
    _addConstraintCoordinate(kAngularCoordinate, "Angular");
    _addConstraintCoordinate(kLinearCoordinate0, "Linear0");
    _addConstraintCoordinate(kLinearCoordinate1, "Linear1");
    _addConstraintCoordinate(kLinearCoordinate2, "Linear2");
}

void ZkAngular1Position3::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtA1P3JointReset(record);
}

bool ZkAngular1Position3::getConstraintEquationFrictionIndex(int row, int &slot) const
{
    // Pairs are (row, slot): row 0 uses friction slot 4 and row 1 uses slot 5, the two orientation
    // rows this joint holds.
    return ZkJointSupport::findFrictionSlot({{0, 4}, {1, 5}}, row, slot);
}

// ---- ZkAngular2Position3 --------------------------------------------------------

ZkAngular2Position3::ZkAngular2Position3()
    : ZkConstraint(ZkJointSupport::createRecord(KdtA2P3JointCreateInPool), 2)
{
    init();
}

ZkAngular2Position3::ZkAngular2Position3(ZkPart *part0, ZkPart *part1, const ZkReal position[3],
                                         const ZkReal primary[3], const ZkReal secondary[3])
    : ZkConstraint(ZkJointSupport::createRecord(KdtA2P3JointCreateInPool), 2)
{
    init();
    setPartAndAttachment(0, part0, position, primary, secondary);
    setPartAndAttachment(1, part1, position, primary, secondary);
}

ZkAngular2Position3::~ZkAngular2Position3() { enable(false); }

void ZkAngular2Position3::init()
{
    _addConstraintEquation(0, sEquationNameA2);
    // Angular0 and Angular1 take indices 0 and 1, ahead of the three linear coordinates, matching
    // the header constants.
    _addConstraintCoordinate(kAngularCoordinate0, "Angular0");
    _addConstraintCoordinate(kAngularCoordinate1, "Angular1");
    _addConstraintCoordinate(kLinearCoordinate0, "Linear0");
    _addConstraintCoordinate(kLinearCoordinate1, "Linear1");
    _addConstraintCoordinate(kLinearCoordinate2, "Linear2");
}

void ZkAngular2Position3::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtA2P3JointReset(record);
}

bool ZkAngular2Position3::getConstraintEquationFrictionIndex(int row, int &slot) const
{
    // Only row 0 is held, mapped to friction slot 5.
    return ZkJointSupport::findFrictionSlot({{0, 5}}, row, slot);
}

} // namespace Zk
