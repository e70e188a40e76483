#ifndef ZKBALLANDSOCKET_H
#define ZKBALLANDSOCKET_H

#include "api/constraints/zkconstraint.h"
#include "api/constraints/zkconstraintfriction.h"

namespace Zk {

class ZkPart;

// A ball and socket: the two attachment points coincide and the parts turn
// freely about it. Equations: rows 0-2 the point ("Primary/Secondary/Third axis
// position"), each with the linear friction slot of the same number; no
// coordinates. Its AngularFriction drives the three angular friction slots at
// once. Positions in metres, world frame.
class ZkBallAndSocket : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkBallAndSocket, 280, ZkConstraint)

public:
    // The friction of the three angular slots (3, 4, 5) as one: each setter
    // stores the value and forwards it to the three slots; the getters read
    // slot 3, except getMaxForce, which gives the largest of the three.
    class AngularFriction : public ZkConstraintFriction {
    public:
        AngularFriction();
        ~AngularFriction() override;

        // The three slots to drive (null ones are skipped).
        void setSlots(ZkConstraintFriction *slot3, ZkConstraintFriction *slot4, ZkConstraintFriction *slot5);

        void setEnabled(bool enabled) override;
        bool getEnabled() const override;
        void setMaxForce(double maxForce) override;
        double getMaxForce() const override;
        void setLoss(double loss) override;
        double getLoss() const override;
        void setCoefficient(double coefficient) override;
        double getCoefficient() const override;
        void setStaticFrictionScale(double scale) override;
        double getStaticFrictionScale() const override;
        void setProportional(bool proportional) override;
        bool getProportional() const override;
        void setPartReferenceIndex(int index) override;
        int getPartReferenceIndex() const override;

    private:
        // Slot 3 when it is there, else this object's own values.
        const ZkConstraintFriction &first() const;

        ZkConstraintFriction *mSlots[3];
    };

    // Along which axes the point rows run: the world's, or those of a slot's
    // attachment frame.
    enum LinearAxisReferencePartIndex {
        kLinearAxisReferenceWorld = -1,
        kLinearAxisReferencePart0 = 0,
        kLinearAxisReferencePart1 = 1
    };

    ZkBallAndSocket();
    // setParts; setAxis(axis) only when axis is not null;
    // setAttachmentPosition(position).
    ZkBallAndSocket(ZkPart *part0, ZkPart *part1, const ZkReal position[3], const ZkReal axis[3]);
    ~ZkBallAndSocket() override;

    const char *getClassName() const override { return "ZkBallAndSocket"; }

    // The world point of both slots (KdtConstraintSetPosition); a null or
    // non-finite position warns and changes nothing.
    void setAttachmentPosition(const ZkReal position[3]);
    // One world axis for both slots (KdtConstraintSetAxis); a null, zero or
    // non-finite axis warns and changes nothing.
    void setAxis(const ZkReal axis[3]);
    AngularFriction *getAngularFriction() { return &mAngularFriction; }

    // -1 (the default) world axes, 0 or 1 the axes of that slot's attachment;
    // another value warns and changes nothing.
    void setLinearAxisReferencePartIndex(LinearAxisReferencePartIndex index);
    LinearAxisReferencePartIndex getLinearAxisReferencePartIndex() const;

protected:
    bool getConstraintEquationFrictionIndex(int row, int &slot) const override;

private:
    void _reset() override;
    void init();

    AngularFriction mAngularFriction;
};

} // namespace Zk

#endif
