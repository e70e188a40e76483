#ifndef ZKWINCH_H
#define ZKWINCH_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// Couples a drum's rotation to the distance between two parts (row 0
// "Distance"); no coordinates. Slot 0 is the drum, slots 1 and 2 the parts
// whose distance is wound, slot 3 the drum's reference part. Defaults: ratio
// 1, maximum torque unbounded, minimum torque 0, differential 0, positional
// mode on, motion angular, position offset mean lifetime 1/6 s, reference
// positions 0, distance 0, minimum distance 0, maximum distance unbounded.
//
// The cable between the attachment points of slots 1 and 2 is no longer than
// the wound distance (m), which changes by ratio (m per rad, or m per m for a
// sliding drum) times the drum's motion about (along) slot 0's primary axis:
// winding the drum forward shortens it. The record takes the drum's motion at
// the start of each step, so the distance follows the drum one step behind.
//
// Bad input warns and changes nothing: a part slot outside 0..3, a null, zero
// or non-finite axis, a value that is not finite. A joint without a record
// changes nothing and its getters return 0.
class ZkWinch : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkWinch, 297, ZkConstraint)

public:
    ZkWinch();
    // The drum part0 and the parts part1 and part2, each attached at its
    // origin; a non-null part3 as the drum's reference, attached at its
    // origin; the drum's world axis (mirrored to slot 3); the ratio. The
    // distance stays 0.
    ZkWinch(ZkPart *part0, ZkPart *part1, ZkPart *part2, ZkReal ratio, const ZkReal axis[3],
            ZkPart *part3 = nullptr);
    // As above with part-relative values: the drum's axis (relative to
    // part0, and mirrored in the world to slot 3), the attachment points of
    // part1 and part2 (their origins when null), a non-null part3 at its origin
    // with its own relative axis3 when that is not null; then the distance is
    // set to the present distance between the attachment points of slots 1
    // and 2.
    ZkWinch(ZkPart *part0, ZkPart *part1, ZkPart *part2, ZkReal ratio, const ZkReal axis[3],
            const ZkReal position1[3], const ZkReal position2[3], ZkPart *part3 = nullptr,
            const ZkReal axis3[3] = nullptr);
    ~ZkWinch() override;

    const char *getClassName() const override { return "ZkWinch"; }

    // ---- axes (world) ----
    // setAxis(0, axis).
    void setAxis(const ZkReal axis[3]);
    // Slot i; slot 0 also writes its reference slot 3.
    void setAxis(int i, const ZkReal axis[3]);
    void getAxis(int i, ZkReal out[3]) const;

    // ---- coupling ----
    // Cable length per unit of drum motion; the present drum position keeps
    // giving the present distance.
    void setWinchJointRatio(ZkReal ratio);
    ZkReal getWinchJointRatio() const;
    // True: the drum's motion is measured against reference slot 3.
    void useIndependentReferenceAxes(bool on);
    // Tension bound (max) and push bound (min) of the cable (N); only positive
    // values are stored.
    void setMaxTorque(ZkReal torque);
    ZkReal getMaxTorque() const;
    void setMinTorque(ZkReal torque);
    ZkReal getMinTorque() const;
    // Prescribed payout rate (drum units per second).
    void setDifferential(ZkReal differential);
    ZkReal getDifferential() const;
    // The wound distance (m); the present drum position is taken to give it.
    void setDistance(ZkReal distance);
    ZkReal getDistance() const;
    // Range of the wound distance (m); the drum stops at its ends.
    void setMinDistance(ZkReal distance);
    ZkReal getMinDistance() const;
    void setMaxDistance(ZkReal distance);
    ZkReal getMaxDistance() const;

    // ---- drum motion and positional mode ----
    void setMotionAngular(bool angular);
    bool getMotionAngular() const;
    // No reset of the positions.
    void setPositional(bool on);
    bool getPositional() const;
    void setFirstPartReferencePosition(ZkReal x);
    ZkReal getFirstPartReferencePosition() const;
    void setDifferentialReferencePosition(ZkReal x);
    ZkReal getDifferentialReferencePosition() const;
    // x > 0 (s); otherwise the warning "ZkWinch::setPositionOffsetMeanLifeTime:
    // positionOffsetMeanLifetime must be larger than time step.\n" and no change.
    void setPositionOffsetMeanLifeTime(ZkReal x);
    ZkReal getPositionOffsetMeanLifeTime() const;
    // Differential reference position 0, then the distance set to the present
    // distance between the attachment points of slots 1 and 2.
    void resetPositions();

private:
    void _reset() override;
    void init();
    // Distance (m) between the world attachment points of slots 1 and 2.
    ZkReal attachmentDistance() const;
};

} // namespace Zk

#endif
