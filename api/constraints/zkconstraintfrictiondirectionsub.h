#ifndef ZKCONSTRAINTFRICTIONDIRECTIONSUB_H
#define ZKCONSTRAINTFRICTIONDIRECTIONSUB_H

#include "api/constraints/zkfrictiondirectionsubscriber.h"

namespace Zk {

class ZkConstraint;

// A friction-direction subscriber that takes its axis from a constraint's
// attachment frame: the primary (axisIndex 0) or secondary (any other value)
// axis of part slot partIndex. directionType 0 sets the contacts' friction
// perpendicular to that axis, any other value along it. The host installs it
// on the part of that slot; the constraint must outlive it.
class ZkConstraintFrictionDirectionSub : public FrictionDirectionSubscriber {
public:
    ZkConstraintFrictionDirectionSub(ZkConstraint *constraint, int partIndex, int axisIndex, int directionType)
        : mConstraint(constraint), mPartIndex(partIndex), mAxisIndex(axisIndex), mDirectionType(directionType)
    {
    }

    // Works from the slot's world axis. A part that is not the one in the
    // slot only warns ("ZkConstraintFrictionDirectionSub::notify: invalid
    // argument"); its contacts keep their directions.
    void notify(ZkPart *part, ZkDynamicsContactInput *contacts) override;
    // The axis comes from the constraint: nothing to store.
    void setReferenceDirection(const ZkVector3 &) override {}
    // The slot's axis relative to its part (zero without a constraint).
    ZkVector3 getReferenceDirection() override;

    ZkConstraint *getConstraint() const { return mConstraint; }
    int getPartIndex() const { return mPartIndex; }
    int getAxisIndex() const { return mAxisIndex; }
    int getDirectionType() const { return mDirectionType; }

private:
    ZkConstraint *mConstraint;
    int mPartIndex;
    int mAxisIndex;
    int mDirectionType;
};

} // namespace Zk

#endif
