#ifndef ZKCYLINDRICAL_H
#define ZKCYLINDRICAL_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// A cylindrical joint: the parts slide along and turn about one shared axis.
// Equations: rows 0-1 "Secondary/Third axis position", row 3 "Secondary axis
// orientation", row 2 "Third axis orientation"; coordinates "Linear" (friction
// slot 0) and "Angular" (slot 3). Metres, world frame.
class ZkCylindrical : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkCylindrical, 283, ZkConstraint)

public:
    static const int kLinearCoordinate = 0;
    static const int kAngularCoordinate = 1;

    ZkCylindrical();
    // setParts, setAxis(axis), both slots' part-relative positions zero.
    ZkCylindrical(ZkPart *part0, ZkPart *part1, const ZkReal axis[3]);
    // setParts, setAxis(axis), the world point of both slots at position.
    ZkCylindrical(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3]);
    ~ZkCylindrical() override;

    const char *getClassName() const override { return "ZkCylindrical"; }

    // One world axis for both slots (KdtConstraintSetAxis); a null, zero or
    // non-finite axis warns and changes nothing.
    void setAxis(const ZkReal axis[3]);
    // Slot i's world primary axis (KdtConstraintBodyGetAxis); zero without a
    // record.
    void getAxis(int i, ZkReal out[3]) const;

protected:
    bool getConstraintEquationFrictionIndex(int row, int &slot) const override;

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
