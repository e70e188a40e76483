#ifndef ZKGEARRATIO_H
#define ZKGEARRATIO_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// Couples the motions of two parts in a fixed ratio (row 0 "Primary axis
// angular velocity"); no coordinates. Slots 0 and 1 are the coupled parts,
// slots 2 and 3 their reference parts; each part's motion is measured along
// or about its slot's primary axis. Defaults: ratio 1, torque unbounded,
// differential 0, backlash 0, position offset mean lifetime 1/6 s, positional
// mode off, both motions angular, reference positions 0.
//
// The coupling holds rate 0 + ratio x rate 1 = differential (rad/s or m/s);
// in positional mode also position 0 + ratio x position 1 + differential
// reference position = 0, its drift decaying with the mean lifetime (s)
// outside a dead band of half-width backlash.
//
// Bad input warns and changes nothing: a part slot outside 0..3 ("invalid part
// slot"), a null, zero or non-finite axis, a value that is not finite. A joint
// without a record (empty pool) changes nothing and its getters return 0.
class ZkGearRatio : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkGearRatio, 287, ZkConstraint)

public:
    ZkGearRatio();
    // setParts(part0, part1); the world axis of both slots (and their
    // reference slots); the ratio; the attachment points of slots 0 and 1 at
    // their parts' origins.
    ZkGearRatio(ZkPart *part0, ZkPart *part1, ZkReal ratio, const ZkReal axis[3]);
    // As above with an axis per part (world coordinates): slot 0 gets axis0,
    // slot 1 axis1, each mirrored to its reference slot; a non-null part2
    // (part3) goes into reference slot 2 (3) with its point at its origin. A
    // null reference part leaves its slot empty (the world).
    ZkGearRatio(ZkPart *part0, ZkPart *part1, ZkPart *part2, ZkPart *part3, const ZkReal axis0[3],
                const ZkReal axis1[3], ZkReal ratio);
    ~ZkGearRatio() override;

    const char *getClassName() const override { return "ZkGearRatio"; }

    // ---- axes (world coordinates unless Rel) ----
    // setAxis(0, axis) and setAxis(1, axis).
    void setAxis(const ZkReal axis[3]);
    // Slot 0 or 1: that slot and its reference slot (2 or 3); slot 2 or 3:
    // that slot alone.
    void setAxis(int i, const ZkReal axis[3]);
    void getAxis(int i, ZkReal out[3]) const;
    // The axis relative to slot i's part; the world axis that results is then
    // set again with setAxis(i, ·), so that a reference slot follows.
    void setAxisRel(int i, const ZkReal axis[3]);
    void getAxisRel(int i, ZkReal out[3]) const;

    // ---- coupling ----
    void setGearRatio(ZkReal ratio);
    ZkReal getGearRatio() const;
    // Bounds of the coupling's torque (N m, or N on a linear axis); a bound
    // set past the other swaps them.
    void setMaxTorque(ZkReal torque);
    ZkReal getMaxTorque() const;
    void setMinTorque(ZkReal torque);
    ZkReal getMinTorque() const;
    // Prescribed rate of the coupling (rad/s or m/s).
    void setDifferential(ZkReal differential);
    ZkReal getDifferential() const;
    // True: the motions are measured against the reference slots 2 and 3.
    void useIndependentReferenceAxes(bool on);
    // Takes the present configuration as the coupled one (offset re-measured;
    // needs the joint running in a universe).
    void resetPositions();

    // ---- positional mode ----
    // x >= 0 (rad or m); a negative x: the warning "ZkGearRatio::setBacklash:
    // backlash must be larger of equal to 0.\n" and no change.
    void setBacklash(ZkReal x);
    ZkReal getBacklash() const;
    // x > 0 (s); otherwise the warning "ZkGearRatio::setPositionOffsetMeanLifeTime:
    // positionOffsetMeanLifetime must be larger than time step.\n" and no change.
    void setPositionOffsetMeanLifeTime(ZkReal x);
    ZkReal getPositionOffsetMeanLifeTime() const;
    // Part 0 or 1 moves angularly (true) or linearly; another index warns
    // ("ZkGearRatio::setAngular: Part index must be 0 or 1.\n") and changes nothing.
    void setMotionAngular(int i, bool angular);
    // Another index warns ("ZkGearRatio::setMotionAngular: Part index must be
    // 0 or 1.\n") and answers true.
    bool getMotionAngular(int i) const;
    // Switching it on also calls resetPositions().
    void setPositional(bool on);
    bool getPositional() const;
    // Part 0 or 1 (another index warns; the getter then answers 0).
    void setPartReferencePosition(int i, ZkReal x);
    ZkReal getPartReferencePosition(int i) const;
    void setDifferentialReferencePosition(ZkReal x);
    ZkReal getDifferentialReferencePosition() const;
    // Both part reference positions and the differential one set to 0.
    void resetReferencePositions();

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
