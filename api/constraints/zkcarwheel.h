#ifndef ZKCARWHEEL_H
#define ZKCARWHEEL_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

// Attaches a wheel part (slot 1) to a chassis part (slot 0) with a suspension
// along, and a steering about, the primary (steering) axis, and a free spin
// about the secondary (wheel) axis. Equations: row 0 "Secondary axis
// position", row 1 "Third axis position", row 2 "Third axis orientation"
// (friction slots 1, 2, 5); coordinates "Suspension" (linear, slot 0),
// "Steering" (angular, slot 3, stop-at-lock on) and "Wheel" (the spin, angular,
// slot 4, reference part 1).
class ZkCarWheel : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkCarWheel, 282, ZkConstraint)

public:
    static const int kSuspensionCoordinate = 0;
    static const int kWheelCoordinate = 1;
    static const int kSteeringCoordinate = 2;

    ZkCarWheel();
    ~ZkCarWheel() override;

    const char *getClassName() const override { return "ZkCarWheel"; }

protected:
    bool getConstraintEquationFrictionIndex(int row, int &slot) const override;

private:
    void _reset() override;
    void _init();
};

} // namespace Zk

#endif
