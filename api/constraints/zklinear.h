#ifndef ZKLINEAR_H
#define ZKLINEAR_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// The three position-only joints; none has coordinates or friction slots.
// Metres, world frame.
//
// ZkLinear1: the attachment points stay in one plane normal to the primary
// axis (row 0 "Primary axis position").
class ZkLinear1 : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkLinear1, 289, ZkConstraint)

public:
    ZkLinear1();
    // setParts, setAttachmentPosition(position), setAxis(axis).
    ZkLinear1(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3]);
    ~ZkLinear1() override;

    const char *getClassName() const override { return "ZkLinear1"; }

    // KdtConstraintSetPosition / KdtConstraintSetAxis; a null or non-finite
    // position, or a null, zero or non-finite axis, warns and changes nothing.
    void setAttachmentPosition(const ZkReal position[3]);
    void setAxis(const ZkReal axis[3]);

private:
    void _reset() override;
    void init();
};

// ZkLinear2: the attachment points stay on one line along the primary axis
// (rows 0-1 "Secondary/Third axis position").
class ZkLinear2 : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkLinear2, 290, ZkConstraint)

public:
    ZkLinear2();
    // setParts, setAttachmentPosition(position), setAxis(axis).
    ZkLinear2(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3]);
    ~ZkLinear2() override;

    const char *getClassName() const override { return "ZkLinear2"; }

    // As ZkLinear1's.
    void setAttachmentPosition(const ZkReal position[3]);
    void setAxis(const ZkReal axis[3]);

private:
    void _reset() override;
    void init();
};

// ZkLinear3: the attachment points stay on one line along the primary axis
// and the parts do not turn about it (rows 0-1 "Secondary/Third axis
// position", row 2 "Primary axis orientation").
class ZkLinear3 : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkLinear3, 291, ZkConstraint)

public:
    ZkLinear3();
    // setParts, setAttachmentPosition(position). The axis is not used: a
    // ZkLinear3 takes its axes from setAxes.
    ZkLinear3(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3]);
    ~ZkLinear3() override;

    const char *getClassName() const override { return "ZkLinear3"; }

    // As ZkLinear1's.
    void setAttachmentPosition(const ZkReal position[3]);
    // setPartAttachmentAxes(i, primary, secondary) for both slots; null, zero,
    // non-finite or parallel axes warn and change nothing.
    void setAxes(const ZkReal primary[3], const ZkReal secondary[3]);

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
