// What the cable does when a part or constraint leaves its assembly: the
// host may take one out or delete it (deleting it takes it out first). The
// cable's sections, pools and records would otherwise keep its address and
// the next step would read freed memory.

#include "api/cables/zkcable.h"
#include "api/constraints/zkconstraint.h"
#include "api/constraints/zkgearratio.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

// Erases the first element that is item (parts compared as entities).
template <typename T, typename U>
bool eraseFrom(ZkArray<T *> &list, const U *item)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (static_cast<const U *>(list[i]) == item) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

} // namespace

void ZkCable::LeaveWatch::notify(ZkAssemblyBase *, ZkEntityConstraintCollectionBase::Event event, ZkEntity *entity)
{
    if (event == kEntityAboutToBeRemoved)
        mCable->forgetLeavingPart(entity);
}

void ZkCable::LeaveWatch::notify(ZkAssemblyBase *, ZkEntityConstraintCollectionBase::Event event,
                                 ZkConstraint *constraint)
{
    if (event == kConstraintRemoved)
        mCable->forgetLeavingConstraint(constraint);
}

bool ZkCable::watchLeaving()
{
    addSubscriber(kEntityAboutToBeRemoved, &mLeaveWatch);
    addSubscriber(kConstraintRemoved, &mLeaveWatch);
    if (isSubscribed(kEntityAboutToBeRemoved, &mLeaveWatch) && isSubscribed(kConstraintRemoved, &mLeaveWatch))
        return true;
    removeSubscriber(&mLeaveWatch);
    ZkWarning(0, "ZkCable::ZkCable: out of memory; cable '%s' stays empty.\n", getName());
    return false;
}

void ZkCable::emptyAfterLeaving(const char *what, const char *name)
{
    ZkWarning(0, "ZkCable: %s '%s' left cable '%s' while the cable held it; the cable is emptied.\n", what,
              name ? name : "", getName());
    // Each section gives its parts and constraints back to the pools; the
    // extra sections stay listed, inactive, until the next reset.
    disable();
    for (ZkCableBase *s : mExtraSections)
        s->disable();
    if (mDistanceJoint)
        mDistanceJoint->enable(false);
    if (mElongationDriver)
        mElongationDriver->enable(false);
    clearStepDisabledPairs();
    if (mProperties)
        mProperties->forceLongTermPark();
}

void ZkCable::forgetLeavingPart(ZkEntity *entity)
{
    if (!mProperties || !entity)
        return;
    for (ZkCableProperties::CPData &d : mProperties->mPartRecords)
        if (d.part == entity)
            d.part = nullptr;
    if (eraseFrom(mProperties->mPartPool, entity)) {
        // Parked parts are counted from the front of the pool.
        if (mProperties->mParkedCount > static_cast<int>(mProperties->mPartPool.size()))
            mProperties->mParkedCount = static_cast<int>(mProperties->mPartPool.size());
        return;
    }
    for (int s = 0; s < getCableCount(); ++s) {
        ZkCableBase *c = getCable(s);
        // Out of the list first, so that the section does not give it back
        // to the pool.
        if (eraseFrom(c->mParts, entity)) {
            if (c->mFirstPart == entity)
                c->mFirstPart = nullptr;
            emptyAfterLeaving("part", entity->getName());
            return;
        }
    }
}

void ZkCable::forgetLeavingConstraint(ZkConstraint *constraint)
{
    if (!mProperties || !constraint)
        return;
    for (ZkCableProperties::CCData &d : mProperties->mSegmentRecords)
        if (d.constraint == constraint)
            d.constraint = nullptr;
    if (constraint == mDistanceJoint) {
        mDistanceJoint = nullptr;
        return;
    }
    if (constraint == mElongationDriver) {
        mElongationDriver = nullptr;
        return;
    }
    if (eraseFrom(mProperties->mConstraintPool, constraint))
        return;
    for (int s = 0; s < getCableCount(); ++s) {
        ZkCableBase *c = getCable(s);
        if (eraseFrom(c->mSegmentConstraints, constraint)) {
            if (c->mFirstConstraint == constraint)
                c->mFirstConstraint = nullptr;
            emptyAfterLeaving("constraint", constraint->getName());
            return;
        }
    }
    // A section's first constraint that went back to the pool is still
    // named by the section (a reset reuses it).
    for (int s = 0; s < getCableCount(); ++s)
        if (getCable(s)->mFirstConstraint == constraint)
            getCable(s)->mFirstConstraint = nullptr;
}

} // namespace Zk
