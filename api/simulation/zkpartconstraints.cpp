// The part's side of the constraints that reference it, and its
// friction-direction subscriber. The constraint layer completes these:
// until then the list is kept and nothing else is done.

#include "api/simulation/zkpart.h"
#include "kdt/src/kdtbody.h"

namespace Zk {

int ZkPart::getConstraintCount() const { return static_cast<int>(mConstraints.size()); }

ZkConstraint *ZkPart::getConstraint(int index) const
{
    // An index outside the list answers null.
    if (index < 0 || index >= getConstraintCount())
        return nullptr;
    return mConstraints[index];
}

void ZkPart::_addConstraint(ZkConstraint *constraint)
{
    if (!constraint)
        return;
    mConstraints.addUnique(constraint);
    if (isControlledByDynamics())
        wakeDynamics(true);
}

void ZkPart::_removeConstraint(ZkConstraint *constraint)
{
    // A constraint that holds this part in two of its slots stays listed
    // (the slot count comes with the constraint class).
    mConstraints.remove(constraint);
    wakeDynamics(true);
}

// Every enabled constraint of the part is enabled again now that the part is
// in a universe.
void ZkPart::_enableConstraintsOnInsertion() {}

// Every enabled constraint of the part loses its dynamics record's enabling.
void ZkPart::_disableConstraintsOnRemoval() {}

// While constraints remain, the last one lets go of every slot that holds
// this part.
void ZkPart::_releaseConstraints() { mConstraints.clear(); }

// Each constraint of the part has the slots that hold the part set again,
// which binds them to the merge root's body.
void ZkPart::_rebindConstraintsToRoot() {}

// Re-expresses the attachments of c on this body for the new centre-of-mass
// frame comNew.
void ZkPart::_adaptConstraintAttachmentPosition(ZkConstraint *, const ZkTransform &) {}

void ZkPart::setFrictionDirectionSubscriber(FrictionDirectionSubscriber *subscriber)
{
    // The part owns the subscriber; the callback that calls it with the
    // body's contacts comes with the subscriber class.
    if (mBody)
        KdtBodySetFrictionDirectionCallback(mBody, nullptr, subscriber);
}

FrictionDirectionSubscriber *ZkPart::getFrictionDirectionSubscriber() const
{
    return mBody ? static_cast<FrictionDirectionSubscriber *>(mBody->frictionDirectionData) : nullptr;
}

} // namespace Zk
