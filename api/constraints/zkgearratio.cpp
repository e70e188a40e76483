#include "api/constraints/zkgearratio.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

ZkGearRatio::ZkGearRatio() : ZkConstraint(ZkJointSupport::createRecord(KdtGearRatioCreateInPool), 4) { init(); }

ZkGearRatio::~ZkGearRatio() { enable(false); }

void ZkGearRatio::init() { _addConstraintEquation(0, sEquationNameW0); }

void ZkGearRatio::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtGearRatioReset(record);
}

} // namespace Zk
