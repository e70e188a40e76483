#ifndef ZKANGULARPOSITION3_H
#define ZKANGULARPOSITION3_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// The two joints whose three position coordinates and one or two angles are
// all coordinates (limits, motors, locks) while the remaining orientation is
// held. Metres and radians, world frame.
//
// ZkAngular1Position3: rows 0 "Secondary axis orientation" and 1 "Third axis
// orientation" hold the primary axes together (friction slots 4 and 5);
// coordinates "Angular" (about the primary axis, slot 3) and "Linear0-2"
// (slots 0-2).
class ZkAngular1Position3 : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkAngular1Position3, 388, ZkConstraint)

public:
    static const int kAngularCoordinate = 0;
    static const int kLinearCoordinate0 = 1;
    static const int kLinearCoordinate1 = 2;
    static const int kLinearCoordinate2 = 3;

    ZkAngular1Position3();
    // setPartAndAttachment(0, part0, position, primary, secondary), then the
    // same for slot 1 with part1.
    ZkAngular1Position3(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal primary[3],
                        const ZkReal secondary[3]);
    ~ZkAngular1Position3() override;

    const char *getClassName() const override { return "ZkAngular1Position3"; }

protected:
    bool getConstraintEquationFrictionIndex(int row, int &slot) const override;

private:
    void _reset() override;
    void init();
};

// ZkAngular2Position3: row 0 "Third axis orientation" (friction slot 5);
// coordinates "Angular0" (slot 3, reference part 0), "Angular1" (slot 4,
// reference part 1) and "Linear0-2" (slots 0-2).
class ZkAngular2Position3 : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkAngular2Position3, 389, ZkConstraint)

public:
    static const int kAngularCoordinate0 = 0;
    static const int kAngularCoordinate1 = 1;
    static const int kLinearCoordinate0 = 2;
    static const int kLinearCoordinate1 = 3;
    static const int kLinearCoordinate2 = 4;

    ZkAngular2Position3();
    // As ZkAngular1Position3's.
    ZkAngular2Position3(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal primary[3],
                        const ZkReal secondary[3]);
    ~ZkAngular2Position3() override;

    const char *getClassName() const override { return "ZkAngular2Position3"; }

protected:
    bool getConstraintEquationFrictionIndex(int row, int &slot) const override;

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
