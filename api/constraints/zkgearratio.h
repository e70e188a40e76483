#ifndef ZKGEARRATIO_H
#define ZKGEARRATIO_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

// Couples the motions of two parts in a fixed ratio (row 0 "Primary axis
// angular velocity"); no coordinates. Slots 0 and 1 are the coupled parts,
// slots 2 and 3 their reference parts; each part's motion is measured along
// or about its slot's primary axis. Defaults: ratio 1, torque unbounded,
// differential 0, backlash 0, position offset mean lifetime 1/6 s, positional
// mode off, both motions angular, reference positions 0.
class ZkGearRatio : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkGearRatio, 287, ZkConstraint)

public:
    ZkGearRatio();
    ~ZkGearRatio() override;

    const char *getClassName() const override { return "ZkGearRatio"; }

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
