#ifndef ZKCARWHEEL_H
#define ZKCARWHEEL_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// Attaches a wheel part (slot 1) to a chassis part (slot 0) with a suspension
// along, and a steering about, the primary (steering) axis, and a free spin
// about the secondary (wheel) axis. Equations: row 0 "Secondary axis
// position", row 1 "Third axis position", row 2 "Third axis orientation"
// (friction slots 1, 2, 5); coordinates "Suspension" (linear, slot 0),
// "Steering" (angular, slot 3, stop-at-lock on) and "Wheel" (the spin, angular,
// slot 4, reference part 1).
//
// Every change of slot 1's axes (constructor, setSteeringAndWheelAxes,
// setAttachmentAxes, setPartAttachmentAxes(1, ...), the part-relative forms
// and the slot's attachment handle) gives the wheel part a new friction-
// direction subscriber that turns its contacts' friction perpendicular to the
// wheel axis (the part deletes the previous one and owns the new one), and
// makes the wheel axis the part's fast-spin axis. Removing the wheel part
// from the joint leaves its subscriber installed.
//
// Bad input warns and changes nothing: a null, zero, non-finite or parallel
// axis pair, a position or a value that is not finite, a negative stiffness or
// damping. A joint without a record changes nothing and its getters return 0.
class ZkCarWheel : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkCarWheel, 282, ZkConstraint)

public:
    static const int kSuspensionCoordinate = 0;
    static const int kWheelCoordinate = 1;
    static const int kSteeringCoordinate = 2;

    ZkCarWheel();
    // The chassis part0 and the wheel part1 attached at the world point
    // position with the world steering and wheel axes.
    ZkCarWheel(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal steeringAxis[3],
               const ZkReal wheelAxis[3]);
    ~ZkCarWheel() override;

    const char *getClassName() const override { return "ZkCarWheel"; }

    // The world point of both slots (m).
    void setAttachmentPosition(const ZkReal position[3]);
    // The world steering (primary) and wheel (secondary) axes of both slots.
    void setSteeringAndWheelAxes(const ZkReal steering[3], const ZkReal wheel[3]);
    // The wheel axis first: setSteeringAndWheelAxes(second, first).
    void setAttachmentAxes(const ZkReal first[3], const ZkReal second[3]);

    // The base operations; for slot 1 the wheel part's friction direction and
    // fast-spin axis then follow the new wheel axis.
    void setPartAttachmentAxes(int index, const ZkReal primary[3], const ZkReal secondary[3]) override;
    void setPartAttachmentAxesRel(int index, const ZkReal primary[3], const ZkReal secondary[3]) override;

    // The suspension coordinate locked at reference (m) by a spring of
    // stiffness kp (N/m) and damping kd (N s/m); kp 0 releases the lock.
    void setSuspensionParams(ZkReal kp, ZkReal kd, ZkReal reference);
    // Null outputs are skipped.
    void getSuspensionParams(ZkReal *kp, ZkReal *kd, ZkReal *reference) const;

    // Offsets (m) the joint keeps for its host: 0 after construction and
    // reset; nothing in the toolkit reads them.
    void setLongitudinalOffset(ZkReal x);
    ZkReal getLongitudinalOffset() const { return mLongitudinalOffset; }
    void setTransversalOffset(ZkReal x);
    ZkReal getTransversalOffset() const { return mTransversalOffset; }

protected:
    bool getConstraintEquationFrictionIndex(int row, int &slot) const override;
    // Replaces the wheel part's friction-direction subscriber by one
    // perpendicular to slot 1's wheel axis and gives the part that axis as its
    // fast-spin axis (both relative to the part); nothing while slot 1 is empty.
    void _resetWheelAxis();

private:
    void _reset() override;
    void _init();

    // The dynamics record has no room for them.
    ZkReal mLongitudinalOffset;
    ZkReal mTransversalOffset;
};

} // namespace Zk

#endif
