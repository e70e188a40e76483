#ifndef ZKDIFFERENTIAL_H
#define ZKDIFFERENTIAL_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// Couples three motions by three ratios (row 0 "Primary axis angular
// velocity"); no coordinates. Slots 0-2 are the coupled parts, slots 3-5 their
// reference parts. Defaults: ratios 1, 1, 1, torque unbounded, all three
// motions angular, positional mode off, position offset mean lifetime 1/6 s,
// reference positions 0.
//
// The coupling holds sum of ratio_i x rate_i = 0 (rad/s or m/s, each about or
// along slot i's primary axis); in positional mode also sum of ratio_i x
// position_i + differential reference position = 0, its drift decaying with
// the mean lifetime (s). With ratios (1, 1, -2) the carrier in slot 2 turns at
// the mean of the two outputs.
//
// Bad input warns and changes nothing: a part slot outside 0..5, a null, zero
// or non-finite axis, a value that is not finite. A joint without a record
// changes nothing and its getters return 0.
class ZkDifferential : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkDifferential, 284, ZkConstraint)

public:
    ZkDifferential();
    // Parts 0-5 into slots 0-5 (null leaves a slot empty), each attached at its
    // origin; world axes axis0, axis1, axis2 for slots 0-2 and again for their
    // reference slots 3-5.
    ZkDifferential(ZkPart *part0, ZkPart *part1, ZkPart *part2, ZkPart *part3, ZkPart *part4, ZkPart *part5,
                   const ZkReal axis0[3], const ZkReal axis1[3], const ZkReal axis2[3]);
    ~ZkDifferential() override;

    const char *getClassName() const override { return "ZkDifferential"; }

    // The base operation; then, when the part of slot 2 is also in slot 0 or
    // slot 1, the information message "ZkDifferential::setPart: constraint %s
    // has its third part set to a part already in use by the constraint, the
    // constraint might not work correctly.\n" (the part is still set).
    void setPart(int index, ZkPart *part) override;

    // ---- axes (world coordinates unless Rel) ----
    // Slot 0, 1 or 2: that slot and its reference slot i + 3; slot 3, 4 or 5:
    // that slot alone.
    void setAxis(int i, const ZkReal axis[3]);
    void getAxis(int i, ZkReal out[3]) const;
    // The axis relative to slot i's part; the world axis that results is then
    // set again with setAxis(i, ·), so that a reference slot follows.
    void setAxisRel(int i, const ZkReal axis[3]);
    void getAxisRel(int i, ZkReal out[3]) const;

    // ---- coupling ----
    void setGearRatios(ZkReal r0, ZkReal r1, ZkReal r2);
    // Ratio i, 0 <= i < 3 (another index warns and answers 0).
    ZkReal getGearRatio(int i) const;
    // Bounds of the coupling's torque; a bound set past the other swaps them.
    void setMaxTorque(ZkReal torque);
    ZkReal getMaxTorque() const;
    void setMinTorque(ZkReal torque);
    ZkReal getMinTorque() const;
    // True: the motions are measured against the reference slots 3-5.
    void useIndependentReferenceAxes(bool on);
    // Takes the present configuration as the coupled one (needs the joint
    // running in a universe).
    void resetPositions();

    // ---- positional mode ----
    // x > 0 (s); otherwise the warning "ZkDifferential::setPositionOffsetMeanLifeTime:
    // positionOffsetMeanLifetime must be larger than time step.\n" and no change.
    void setPositionOffsetMeanLifeTime(ZkReal x);
    ZkReal getPositionOffsetMeanLifeTime() const;
    // Part 0, 1 or 2 moves angularly (true) or linearly; another index warns
    // ("ZkDifferential::setAngular: Part index must be 0, 1 or 2.\n").
    void setMotionAngular(int i, bool angular);
    // Another index warns ("ZkDifferential::setMotionAngular: Part index must
    // be 0 , 1 or 2.\n") and answers true.
    bool getMotionAngular(int i) const;
    // No reset of the positions.
    void setPositional(bool on);
    bool getPositional() const;
    // Part 0, 1 or 2 (another index warns; the getter then answers 0).
    void setPartReferencePosition(int i, ZkReal x);
    ZkReal getPartReferencePosition(int i) const;
    void setDifferentialReferencePosition(ZkReal x);
    ZkReal getDifferentialReferencePosition() const;
    // The three part reference positions and the differential one set to 0.
    void resetReferencePositions();

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
