#ifndef ZKFRICTIONDIRECTIONAXISSUB_H
#define ZKFRICTIONDIRECTIONAXISSUB_H

#include "api/constraints/zkfrictiondirectionsubscriber.h"

namespace Zk {

class ZkCarWheel;

// The friction-direction subscribers that work from an axis fixed in the
// part (unit length once set; zero after the default construction). notify
// turns the axis into world axes with the part's rotation and updates the
// contacts. Hosts derive from them; the constructors are protected.
class ZkFrictionDirectionAxisSub : public FrictionDirectionSubscriber {
public:
    // Stores the direction normalised (a zero direction stays zero).
    void setReferenceDirection(const ZkVector3 &direction) override;
    ZkVector3 getReferenceDirection() override { return mAxis; }

protected:
    ZkFrictionDirectionAxisSub() {}
    explicit ZkFrictionDirectionAxisSub(const ZkVector3 &axis);
    // The axis in world coordinates for that part.
    ZkVector3 worldAxis(const ZkPart *part) const;

    ZkVector3 mAxis;
};

// Contact friction perpendicular to the axis: d = n × axis.
class ZkFrictionDirectionPerpendicularToAxisSub : public ZkFrictionDirectionAxisSub {
public:
    void notify(ZkPart *part, ZkDynamicsContactInput *contacts) override;
    eFrictionDirectionType getFrictionDirectionType() override { return kFrictionDirectionPerpendicularToAxis; }
    // For every contact of input, with n its normal: d = n × axis; when
    // |d|² > 0.01 the direction becomes d / |d| (set by the user), else the
    // contact keeps its direction. axis in world coordinates.
    static void updateContactDirection(const ZkVector3 &axis, ZkDynamicsContactInput *input);

protected:
    friend class ZkCarWheel;
    ZkFrictionDirectionPerpendicularToAxisSub() {}
    explicit ZkFrictionDirectionPerpendicularToAxisSub(const ZkVector3 &axis) : ZkFrictionDirectionAxisSub(axis) {}
};

// Contact friction along the axis projected on each contact's plane.
class ZkFrictionDirectionParallelToAxisSub : public ZkFrictionDirectionAxisSub {
public:
    void notify(ZkPart *part, ZkDynamicsContactInput *contacts) override;
    eFrictionDirectionType getFrictionDirectionType() override { return kFrictionDirectionParallelToAxis; }
    // For every contact: d = axis − (n·axis) n; when |d|² > 0.01 the
    // direction becomes d / |d|, else the contact keeps its direction.
    static void updateContactDirection(const ZkVector3 &axis, ZkDynamicsContactInput *input);

protected:
    ZkFrictionDirectionParallelToAxisSub() {}
    explicit ZkFrictionDirectionParallelToAxisSub(const ZkVector3 &axis) : ZkFrictionDirectionAxisSub(axis) {}
};

} // namespace Zk

#endif
