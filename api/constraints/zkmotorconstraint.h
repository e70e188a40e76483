#ifndef ZKMOTORCONSTRAINT_H
#define ZKMOTORCONSTRAINT_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// A coordinate without a joint: its only coordinate, "Coordinate", measures
// the relative turn about (or, once made linear, the travel along) the
// primary axis, and can be motorized, locked or limited; no equations.
// Radians or metres, world frame.
class ZkMotorConstraint : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkMotorConstraint, 407, ZkConstraint)

public:
    static const int kCoordinate = 0;

    ZkMotorConstraint();
    // setPartAndAttachment(0, part0, position, primary, secondary), then the
    // same for slot 1 with part1.
    ZkMotorConstraint(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal primary[3],
                      const ZkReal secondary[3]);
    ~ZkMotorConstraint() override;

    const char *getClassName() const override { return "ZkMotorConstraint"; }

    // Makes the only coordinate angular (friction slot 3) or linear (slot 0);
    // the index is not used.
    void setCoordinateAngular(int index, bool angular);
    bool getCoordinateAngular(int index) const;

    // Stores partIndex as coordinate i's reference part, angular or linear.
    // A part index outside 0..1 is refused: fatal "ZkConstraint::
    // getCoordinatePartReference: partReferenceIndex invalid\n" in the debug
    // configuration, the same text as a warning in the release one.
    void setCoordinateReferencePartIndex(int i, int partIndex) override;

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
