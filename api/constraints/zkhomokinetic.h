#ifndef ZKHOMOKINETIC_H
#define ZKHOMOKINETIC_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// A homokinetic (constant-velocity) joint: the attachment points coincide and
// the two primary axes turn at the same rate, each part about its own axis.
// Equations: rows 0-2 the point, row 3 "Secondary axis orientation" (friction
// slots 0-3); no coordinates. Metres, world frame.
class ZkHomokinetic : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkHomokinetic, 387, ZkConstraint)

public:
    // Along which axes the point rows run: the world's, or those of a slot's
    // attachment frame.
    enum LinearAxisReferencePartIndex {
        kLinearAxisReferenceWorld = -1,
        kLinearAxisReferencePart0 = 0,
        kLinearAxisReferencePart1 = 1
    };

    ZkHomokinetic();
    // setPartAndAttachment(0, part0, position, axis, null), then the same for
    // slot 1 with part1.
    ZkHomokinetic(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3]);
    ~ZkHomokinetic() override;

    const char *getClassName() const override { return "ZkHomokinetic"; }

    // The world point of both slots (KdtConstraintSetPosition); a null or
    // non-finite position warns and changes nothing.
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
