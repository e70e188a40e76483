#ifndef ZKSCREWJOINT_H
#define ZKSCREWJOINT_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

// Couples a rotation of one part to a translation of the other (row 0
// "ScrewJoint equation"); no coordinates. Slots 0 and 1 are the coupled
// parts, slots 2 and 3 reference slots. Defaults: ratio 1, torque unbounded,
// differential 0.
class ZkScrewJoint : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkScrewJoint, 293, ZkConstraint)

public:
    ZkScrewJoint();
    ~ZkScrewJoint() override;

    const char *getClassName() const override { return "ZkScrewJoint"; }

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
