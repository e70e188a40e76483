#ifndef ZKDOUBLEHINGE_H
#define ZKDOUBLEHINGE_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// A double hinge: two hinges in a row whose pins are a fixed distance apart,
// the middle link left out. The link's length is the lock position of the
// distance coordinate, held by the lock spring whatever the coordinate's
// control. Every call that places a pin (the constructors, the attachment
// position setters in world, part or centre-of-mass coordinates and those
// built on them) sets it to the pins' distance as they then stand, plus the
// coordinate's offset; setLockPosition afterwards changes the link's length.
// Equations: row 1 "Primary axis position", row 3
// "Secondary axis orientation", row 2 "Third axis orientation"; coordinates
// "Distance" (between the pins), "Torsion" (about slot 0's axis) and "Wheel"
// (about slot 1's axis). Metres, world frame.
class ZkDoubleHinge : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkDoubleHinge, 286, ZkConstraint)

public:
    static const int kDistanceCoordinate = 0;
    static const int kTorsionCoordinate = 1;
    static const int kWheelCoordinate = 2;

    ZkDoubleHinge();
    // Slot 0's pin at position0, slot 1's at position1, both with the axes
    // (primary, secondary); the link between the pins keeps their distance
    // (the lock position of the distance coordinate). A primary axis along the line between the two
    // positions (or coincident positions) leaves the joint undetermined: the
    // fatal error "ZkDoubleHinge::ZkDoubleHinge: Invalid axes" in the debug
    // configuration, the same text as a warning in the release one; the joint
    // is still built as asked.
    ZkDoubleHinge(ZkPart *part0, ZkPart *part1, const ZkReal position0[3], const ZkReal position1[3],
                  const ZkReal primary[3], const ZkReal secondary[3]);
    ~ZkDoubleHinge() override;

    const char *getClassName() const override { return "ZkDoubleHinge"; }

private:
    void _reset() override;
    void _attachmentPositionChanged() override;
    void init();
};

} // namespace Zk

#endif
