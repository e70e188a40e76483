#include "api/constraints/zkscrewjoint.h"

#include "api/constraints/zkjointsupport.h"
#include "kdt/src/kdtconstrainttypes.h"

namespace Zk {

ZkScrewJoint::ZkScrewJoint() : ZkConstraint(ZkJointSupport::createRecord(KdtScrewJointCreateInPool), 4) { init(); }

ZkScrewJoint::~ZkScrewJoint() { enable(false); }

void ZkScrewJoint::init() { _addConstraintEquation(0, "ScrewJoint equation"); }

void ZkScrewJoint::_reset()
{
    ZkConstraint::_reset();
    if (LokdConstraintID record = getLokConstraint())
        KdtScrewJointReset(record);
}

} // namespace Zk
