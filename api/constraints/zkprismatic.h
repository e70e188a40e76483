#ifndef ZKPRISMATIC_H
#define ZKPRISMATIC_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// A prismatic joint: the parts slide along one shared axis without turning.
// Equations: rows 0-1 "Secondary/Third axis position", rows 2-4 the three
// orientations (friction slots 1-5 in that order); one linear coordinate,
// "Linear", along slot 0's axis. Positions in metres, world frame.
// The coordinate is part 0's travel along the axis relative to part 1 (the
// world when part 1 is null): a positive speed (a motor's desired velocity
// above 0, m/s) moves part 0 towards +axis relative to part 1, so a
// prismatic made with part 1 null and axis (0, 0, 1) lifts part 0 at a
// positive motor speed.
class ZkPrismatic : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkPrismatic, 292, ZkConstraint)

public:
    static const int kLinearCoordinate = 0;
    // The three orientation equations (rows 2, 3 and 4).
    static const int kConstraintA0 = 2;
    static const int kConstraintA1 = 3;
    static const int kConstraintA2 = 4;

    ZkPrismatic();
    // setParts, setAttachmentPosition(position), setAxis(axis).
    ZkPrismatic(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3]);
    ~ZkPrismatic() override;

    const char *getClassName() const override { return "ZkPrismatic"; }

    // The world point of both slots (KdtConstraintSetPosition); a null or
    // non-finite position warns and changes nothing.
    void setAttachmentPosition(const ZkReal position[3]);
    // One world axis for both slots (KdtConstraintSetAxis); a null, zero or
    // non-finite axis warns and changes nothing.
    void setAxis(const ZkReal axis[3]);

protected:
    bool getConstraintEquationFrictionIndex(int row, int &slot) const override;

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
