#ifndef ZKUNIVERSAL_H
#define ZKUNIVERSAL_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// A universal joint (Cardan joint): the attachment points coincide, the first
// part turns about axis 0 and the second about axis 1, and the two axes stay
// at the angle they were given. Equations: rows 0-2 the point, row 3 "Third
// axis orientation"; coordinates "Angular0" (reference part 0, friction slot
// 3) and "Angular1" (reference part 1, slot 4). Metres, world frame.
class ZkUniversal : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkUniversal, 295, ZkConstraint)

public:
    static const int kAngularCoordinate0 = 0;
    static const int kAngularCoordinate1 = 1;

    // Along which axes the point rows run: the world's, or those of a slot's
    // attachment frame.
    enum LinearAxisReferencePartIndex {
        kLinearAxisReferenceWorld = -1,
        kLinearAxisReferencePart0 = 0,
        kLinearAxisReferencePart1 = 1
    };

    ZkUniversal();
    // setParts, setAttachmentPosition(position), setAttachmentAxes(axis0, axis1).
    ZkUniversal(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis0[3],
                const ZkReal axis1[3]);
    ~ZkUniversal() override;

    const char *getClassName() const override { return "ZkUniversal"; }

    // The world point of both slots (KdtConstraintSetPosition); a null or
    // non-finite position warns and changes nothing.
    void setAttachmentPosition(const ZkReal position[3]);
    // The world axes of both slots (KdtConstraintSetAxes; the record also keeps
    // the cosine between the normalised axes). Null, zero, non-finite or
    // parallel axes warn and change nothing.
    void setAttachmentAxes(const ZkReal axis0[3], const ZkReal axis1[3]);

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
