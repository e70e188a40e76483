#ifndef ZKSPRING_H
#define ZKSPRING_H

#include "api/constraints/zkconstraint.h"

namespace Zk {

class ZkPart;

// A spring between two attachment points: its only coordinate, "Distance",
// is locked at the natural length by the spring's stiffness and damping (the
// spring is that lock). No equations. Metres, N/m, N s/m.
class ZkSpring : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkSpring, 294, ZkConstraint)

public:
    static const int kDistanceCoordinate = 0;

    // Natural length 0, rigid, locked.
    ZkSpring();
    // setParts, setNaturalLength, setStiffness, setDamping, both slots'
    // part-relative positions zero.
    ZkSpring(ZkPart *part0, ZkPart *part1, ZkReal naturalLength, ZkReal stiffness, ZkReal damping);
    ~ZkSpring() override;

    const char *getClassName() const override { return "ZkSpring"; }

    // A non-finite value warns and changes nothing; the toolkit refuses a
    // negative length and a stiffness not above 0.
    void setNaturalLength(ZkReal length);
    void setStiffness(ZkReal stiffness);
    void setDamping(ZkReal damping);
    // The length the last step measured.
    ZkReal getLength() const;
    ZkReal getNaturalLength() const;
    ZkReal getStiffness() const;
    ZkReal getDamping() const;
    // Natural length = the distance between the world attachment points of
    // slots 0 and 1.
    void resetNaturalLength();

private:
    void _reset() override;
    void init();
};

// A rope: keeps the attachment points no farther apart than its distance
// (row 0 "Distance"); no coordinates. Metres.
class ZkDistanceJoint : public ZkConstraint {
    ZK_DECLARE_CLASS_TYPE(ZkDistanceJoint, 285, ZkConstraint)

public:
    // Distance 0.
    ZkDistanceJoint();
    // setParts, setDistance(distance), both slots' part-relative positions zero.
    ZkDistanceJoint(ZkPart *part0, ZkPart *part1, ZkReal distance);
    ~ZkDistanceJoint() override;

    const char *getClassName() const override { return "ZkDistanceJoint"; }

    // A non-finite distance warns and changes nothing.
    void setDistance(ZkReal distance);
    ZkReal getDistance() const;

private:
    void _reset() override;
    void init();
};

} // namespace Zk

#endif
