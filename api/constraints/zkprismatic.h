#ifndef ZKPRISMATIC_H
#define ZKPRISMATIC_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// A prismatic joint: the parts slide along one shared axis without turning.
// Equations: rows 0-1 "Secondary/Third axis position", rows 2-4 the three
// orientations (friction slots 1-5 in that order); one linear coordinate,
// "Linear", along slot 0's axis. Positions in metres, world frame.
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
