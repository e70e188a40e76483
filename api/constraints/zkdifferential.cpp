#include "api/constraints/zkdifferential.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

ZkDifferential::ZkDifferential() : ZkConstraint(ZkJointSupport::createRecord(KdtDifferentialJointCreateInPool), 6) { init(); }

ZkDifferential::~ZkDifferential() { enable(false); }

void ZkDifferential::init() { _addConstraintEquation(0, sEquationNameW0); }

void ZkDifferential::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtDifferentialJointReset(record);
}

} // namespace Zk
