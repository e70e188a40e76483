#ifndef ZKWINCH_H
#define ZKWINCH_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

// Couples a drum's rotation to the distance between two parts (row 0
// "Distance"); no coordinates. Slot 0 is the drum, slots 1 and 2 the parts
// whose distance is wound, slot 3 the drum's reference part. Defaults: ratio
// 1, maximum torque unbounded, minimum torque 0, differential 0, positional
// mode on, motion angular, position offset mean lifetime 1/6 s, reference
// positions 0, distance 0, minimum distance 0, maximum distance unbounded.
class ZkWinch : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkWinch, 297, ZkConstraint)

public:
    ZkWinch();
    ~ZkWinch() override;

    const char *getClassName() const override { return "ZkWinch"; }

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
