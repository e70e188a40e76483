// The part's side of its constraints: the list of constraints that hold it,
// their enable state as the part enters and leaves a universe, their slots
// when the part goes or changes merge root, their attachments when its centre
// of mass moves; and the part's friction-direction subscriber.
#include <cmath>

#include "api/collision/zkdynamicscontactinput.h"
#include "api/constraints/zkconstraint.h"
#include "api/constraints/zkfrictiondirectionsubscriber.h"
#include "api/simulation/zkpart.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"

namespace Zk {

int ZkPart::getConstraintCount() const { return static_cast<int>(mConstraints.size()); }

ZkConstraint *ZkPart::getConstraint(int index) const
{
    // Out of range: null rather than a read outside the list.
    if (index < 0 || static_cast<size_t>(index) >= mConstraints.size())
        return nullptr;
    return mConstraints[index];
}

bool ZkPart::_addConstraint(ZkConstraint *constraint)
{
    if (!constraint)
        return false;
    bool listed = false;
    for (ZkConstraint *c : mConstraints)
        listed = listed || c == constraint;
    if (!listed) {
        const size_t before = mConstraints.size();
        mConstraints.push_back(constraint);
        if (mConstraints.size() == before)
            return false;
    }
    if (getInternalControl() == kControlDynamic)
        wakeDynamics(true);
    return true;
}

void ZkPart::_removeConstraint(ZkConstraint *constraint)
{
    if (!constraint)
        return;
    // Called while the slot that lets go still holds this part: the part
    // leaves the list only when that is the one slot it holds.
    int held = 0;
    for (int i = 0; i < constraint->getMaxPartCount() && held < 2; ++i)
        held += constraint->mParts[i] == this ? 1 : 0;
    if (held == 1)
        mConstraints.remove(constraint);
    wakeDynamics(true);
}

void ZkPart::_enableConstraintsOnInsertion()
{
    for (size_t i = 0; i < mConstraints.size(); ++i)
        if (mConstraints[i]->isEnabled())
            mConstraints[i]->enable(true);
}

void ZkPart::_disableConstraintsOnRemoval()
{
    for (size_t i = 0; i < mConstraints.size(); ++i)
        if (mConstraints[i]->isEnabled())
            mConstraints[i]->_disableInternalEnabled();
}

void ZkPart::_releaseConstraints()
{
    while (!mConstraints.empty()) {
        ZkConstraint *c = mConstraints.back();
        for (int i = 0; i < c->getMaxPartCount(); ++i)
            if (c->mParts[i] == this)
                c->setPart(i, nullptr);
        // A list that did not shrink would loop for ever.
        if (!mConstraints.empty() && mConstraints.back() == c)
            mConstraints.pop_back();
    }
}

void ZkPart::_rebindConstraintsToRoot()
{
    // setPart may change the list; walk a copy.
    const ZkArray<ZkConstraint *> constraints(mConstraints);
    for (ZkConstraint *c : constraints)
        for (int i = 0; i < c->getMaxPartCount(); ++i)
            if (c->mParts[i] == this)
                c->setPart(i, this);
}

void ZkPart::_adaptConstraintAttachmentPosition(ZkConstraint *c, const ZkTransform &comNew)
{
    if (!c || !mBody || !c->getLokConstraint())
        return;
    ZkTransform comOld;
    KdtBodyGetCenterOfMassRelativeTransform(mBody, comOld.data());
    ZkTransform change;
    change.compoundFirstThenInverseSecond(comNew, comOld);
    if (change.isIdentity(1e-14))
        return;
    // p_new = p_old · C_old · C_new⁻¹: from the old centre-of-mass frame to
    // the body's frame, then into the new one.
    LokdConstraintID record = c->getLokConstraint();
    for (int slot = 0; slot < record->bclH.bodyCount && slot < kLokdConstraintMaxBodies; ++slot) {
        if (record->body[slot] != mBody)
            continue;
        KaVector3 p;
        KdtConstraintBodyCOMGetPositionRel(record, slot, p);
        const ZkVector3 moved = comNew.inverseTransform(comOld.transform(ZkVector3(p[0], p[1], p[2])));
        KdtConstraintBodyCOMSetPositionRel(record, slot, moved[0], moved[1], moved[2]);
    }
}

// ---- friction-direction subscriber ----

namespace {

// The body's callback: the part's subscriber over the pair's contacts.
void frictionDirectionCallback(LokdBodyID body, LokdConstraintID firstContact)
{
    FrictionDirectionSubscriber *subscriber = static_cast<FrictionDirectionSubscriber *>(body->frictionDirectionData);
    ZkPart *part = static_cast<ZkPart *>(KdtBodyGetUserData(body));
    if (!subscriber || !firstContact)
        return;
    ZkDynamicsContactInput input(ZkDynamicsContact::fromContact(firstContact));
    subscriber->notify(part, &input);
}

} // namespace

void ZkPart::setFrictionDirectionSubscriber(FrictionDirectionSubscriber *subscriber)
{
    FrictionDirectionSubscriber *previous = getFrictionDirectionSubscriber();
    if (previous && previous != subscriber)
        delete previous;
    if (mBody)
        KdtBodySetFrictionDirectionCallback(mBody, subscriber ? frictionDirectionCallback : nullptr, subscriber);
    else if (subscriber) {
        // No body to call it: the part still owns it.
        delete subscriber;
    }
}

FrictionDirectionSubscriber *ZkPart::getFrictionDirectionSubscriber() const
{
    if (!mBody || mBody->frictionDirectionCallback != frictionDirectionCallback)
        return nullptr;
    return static_cast<FrictionDirectionSubscriber *>(mBody->frictionDirectionData);
}

} // namespace Zk
