#include "api/constraints/zkwinch.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

ZkWinch::ZkWinch() : ZkConstraint(ZkJointSupport::createRecord(KdtWinchJointCreateInPool), 4) { init(); }

ZkWinch::~ZkWinch() { enable(false); }

void ZkWinch::init() { _addConstraintEquation(0, sEquationNameD); }

void ZkWinch::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtWinchJointReset(record);
}

} // namespace Zk
