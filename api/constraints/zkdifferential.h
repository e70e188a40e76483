#ifndef ZKDIFFERENTIAL_H
#define ZKDIFFERENTIAL_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

// Couples three motions by three ratios (row 0 "Primary axis angular
// velocity"); no coordinates. Slots 0-2 are the coupled parts, slots 3-5 their
// reference parts. Defaults: ratios 1, 1, 1, torque unbounded, all three
// motions angular, positional mode off, position offset mean lifetime 1/6 s,
// reference positions 0.
class ZkDifferential : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkDifferential, 284, ZkConstraint)

public:
    ZkDifferential();
    ~ZkDifferential() override;

    const char *getClassName() const override { return "ZkDifferential"; }

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
