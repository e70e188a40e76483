#include "api/constraints/zkwheelconstraint.h"

#include <cfloat>

#include "api/constraints/zkjointsupport.h"
#include "api/foundation/zkmemory.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtwheelconstraint.h"

namespace Zk {

ZkWheelConstraint::ZkWheelConstraint()
    : ZkConstraint(ZkJointSupport::createRecord(KdtWheelConstraintCreateInPool), 2),
      mRowCount(0), mColumns{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}
{
    init();
}

ZkWheelConstraint::~ZkWheelConstraint()
{
    if (mRowCount != 0)
        for (ZkReal *&column : mColumns) {
            ZkMemory::destroy(column);
            column = nullptr;
        }
    enable(false);
}

void ZkWheelConstraint::init()
{
    _addConstraintEquation(1, sEquationNameP2);
    _addConstraintEquation(2, sEquationNameA2);
    _addConstraintCoordinate(kVerticalCoordinate, "Vertical");
    _addConstraintCoordinate(kLateralCoordinate, "Lateral");
    _addConstraintCoordinate(kSteeringCoordinate, "Steering");
    _addConstraintCoordinate(kPitchCoordinate, "Pitch");
    if (LokdConstraintID record = getLokConstraint())
        KdtWheelConstraintSetTable(record, mRowCount, mColumns);
    // The largest double as stiffness makes the lock spring rigid.
    for (int i = kVerticalCoordinate; i <= kSteeringCoordinate; ++i) {
        setLockParameters(i, 0, DBL_MAX, DBL_MAX, 0, 0);
        setControl(i, kControlLocked);
    }
}

void ZkWheelConstraint::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtWheelConstraintReset(record);
}

bool ZkWheelConstraint::getConstraintEquationFrictionIndex(int row, int &slot) const
{
    return ZkJointSupport::findFrictionSlot({{1, 2}, {2, 5}}, row, slot);
}

} // namespace Zk
