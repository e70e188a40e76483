#ifndef ZKWHEELCONSTRAINT_H
#define ZKWHEELCONSTRAINT_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

// Attaches a wheel part (slot 1) to a chassis part (slot 0): vertical,
// lateral and steering coordinates that start rigidly locked, and a free
// pitch (the spin). Equations: row 1 "Third axis position" (longitudinal,
// friction slot 2), row 2 "Third axis orientation" (roll, slot 5); coordinates
// "Vertical" (slot 0), "Lateral" (slot 1), "Steering" (slot 3, stop-at-lock
// on) and "Pitch" (slot 4, reference part 1). The constraint owns its wheel
// table (none at first); the record only points at it.
class ZkWheelConstraint : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkWheelConstraint, 296, ZkConstraint)

public:
    static const int kVerticalCoordinate = 0;
    static const int kLateralCoordinate = 1;
    static const int kSteeringCoordinate = 2;
    static const int kPitchCoordinate = 3;

    // No wheel table; vertical, lateral and steering locked at 0 with a rigid
    // lock of unbounded force.
    ZkWheelConstraint();
    ~ZkWheelConstraint() override;

    const char *getClassName() const override { return "ZkWheelConstraint"; }

protected:
    bool getConstraintEquationFrictionIndex(int row, int &slot) const override;

private:
    void _reset() override;
    void init();

    int mRowCount;             // rows of the wheel table; 0 when there is none
    ZkReal *mColumns[6];       // the table column by column, owned
};

} // namespace Zk

#endif
