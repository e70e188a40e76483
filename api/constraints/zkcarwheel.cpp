#include "api/constraints/zkcarwheel.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

ZkCarWheel::ZkCarWheel() : ZkConstraint(ZkJointSupport::createRecord(KdtCarWheel2CreateInPool), 2)
{
    _init();
}

ZkCarWheel::~ZkCarWheel() { enable(false); }

void ZkCarWheel::_init()
{
    _addConstraintEquation(0, sEquationNameP1);
    _addConstraintEquation(1, sEquationNameP2);
    _addConstraintEquation(2, sEquationNameA2);
    _addConstraintCoordinate(kSuspensionCoordinate, "Suspension");
    _addConstraintCoordinate(kSteeringCoordinate, "Steering");
    _addConstraintCoordinate(kWheelCoordinate, "Wheel");
}

void ZkCarWheel::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtCarWheel2Reset(record);
}

bool ZkCarWheel::getConstraintEquationFrictionIndex(int row, int &slot) const
{
    return ZkJointSupport::findFrictionSlot({{0, 1}, {1, 2}, {2, 5}}, row, slot);
}

} // namespace Zk
