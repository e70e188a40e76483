#ifndef ZKHINGE_H
#define ZKHINGE_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// A hinge: the two attachment points coincide and the parts turn about one
// shared axis. Equations: rows 0-2 the point ("Primary/Secondary/Third axis
// position"), row 4 "Secondary axis orientation", row 3 "Third axis
// orientation"; one angular coordinate, "Angular", measured about slot 1's axis
// (reference part 1, friction slot 3). Positions in metres, world frame.
class ZkHinge : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkHinge, 288, ZkConstraint)

public:
    static const int kAngularCoordinate = 0;

    // Along which axes the point rows run: the world's, or those of a slot's
    // attachment frame.
    enum LinearAxisReferencePartIndex {
        kLinearAxisReferenceWorld = -1,
        kLinearAxisReferencePart0 = 0,
        kLinearAxisReferencePart1 = 1
    };

    ZkHinge();
    // setParts, setAxis(axis), setAttachmentPosition(position).
    ZkHinge(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3]);
    ~ZkHinge() override;

    const char *getClassName() const override { return "ZkHinge"; }

    // The world axis of both slots (setPartAttachmentAxis on each). A null,
    // zero or non-finite axis warns and changes nothing.
    void setAxis(const ZkReal axis[3]);
    // The world point of both slots (setPartAttachmentPosition on each); a
    // null or non-finite position warns and changes nothing.
    void setAttachmentPosition(const ZkReal position[3]);

    // -1 (the default) world axes, 0 or 1 the axes of that slot's attachment;
    // another value warns and changes nothing.
    void setLinearAxisReferencePartIndex(LinearAxisReferencePartIndex index);
    LinearAxisReferencePartIndex getLinearAxisReferencePartIndex() const;

protected:
    bool getConstraintEquationFrictionIndex(int row, int &slot) const override;

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
