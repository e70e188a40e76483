#ifndef ZKSCREWJOINT_H
#define ZKSCREWJOINT_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// Couples a rotation of one part to a translation of the other (row 0
// "ScrewJoint equation"); no coordinates. Slots 0 and 1 are the coupled
// parts, slots 2 and 3 reference slots. Defaults: ratio 1, torque unbounded,
// differential 0.
//
// The coupling holds turn rate 0 (rad/s, about slot 0's primary axis) -
// ratio x travel rate 1 (m/s, along slot 1's primary axis) = differential, so
// the ratio is in rad/m. The screw's axes are not mirrored: setAxis(i, ·)
// writes slot i alone, setAxis(axis) all four slots.
//
// Bad input warns and changes nothing: a part slot outside 0..3, a null, zero
// or non-finite axis, a value that is not finite. A joint without a record
// changes nothing and its getters return 0.
class ZkScrewJoint : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkScrewJoint, 293, ZkConstraint)

public:
    ZkScrewJoint();
    // setParts; the world axis of all four slots; the ratio; the attachment
    // points of slots 0 and 1 at their parts' origins.
    ZkScrewJoint(ZkPart *part0, ZkPart *part1, ZkReal ratio, const ZkReal axis[3]);
    ~ZkScrewJoint() override;

    const char *getClassName() const override { return "ZkScrewJoint"; }

    // World axes.
    void setAxis(const ZkReal axis[3]);
    void setAxis(int i, const ZkReal axis[3]);
    void getAxis(int i, ZkReal out[3]) const;

    void setScrewJointRatio(ZkReal ratio);
    ZkReal getScrewJointRatio() const;
    // Bounds of the coupling's force; a bound set past the other swaps them.
    void setMaxTorque(ZkReal torque);
    ZkReal getMaxTorque() const;
    void setMinTorque(ZkReal torque);
    ZkReal getMinTorque() const;
    // Prescribed rate of the coupling (rad/s).
    void setDifferential(ZkReal differential);
    ZkReal getDifferential() const;
    // True: the motions are measured against the reference slots 2 and 3.
    void useIndependentReferenceAxes(bool on);

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
