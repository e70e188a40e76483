#ifndef ZKCONECONSTRAINT_H
#define ZKCONECONSTRAINT_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// Keeps the angle between the primary axes of the two attachments within a
// half angle (row 0 "Primary axis orientation"); no coordinates. Radians,
// world frame.
class ZkConeConstraint : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkConeConstraint, 281, ZkConstraint)

public:
    // Half angle pi: no limit until the host narrows it.
    ZkConeConstraint();
    // setParts, setAxis1(axis1), setAxis2(axis2).
    ZkConeConstraint(ZkPart *part0, ZkPart *part1, const ZkReal axis1[3], const ZkReal axis2[3]);
    ~ZkConeConstraint() override;

    const char *getClassName() const override { return "ZkConeConstraint"; }

    // Slot 0's (setAxis1) or slot 1's (setAxis2) world axes: the axis and its
    // perpendicular, a x (0, 1, 0) when a.z > a.y, else a x (0, 0, 1). Along
    // -y and -z, where that rule gives zero, the other of the two products is
    // taken. A null, zero or non-finite axis warns and changes nothing.
    void setAxis1(const ZkReal axis[3]);
    void setAxis2(const ZkReal axis[3]);
    // Half angle (rad); wakes the bodies. A non-finite angle warns and changes
    // nothing.
    void setHalfAngle(ZkReal angle);
    ZkReal getHalfAngle() const;

private:
    void _reset() override;
    void init();
    void setSlotAxes(int slot, const ZkReal axis[3], const char *where);
};

} // namespace Zk

#endif
