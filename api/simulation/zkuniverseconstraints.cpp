// The universe's constraints: adding and removing them, and the walks over
// the running constraints and dynamics contacts of its world.
#include "api/collision/zkdynamicscontact.h"
#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkuniverse.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtworld.h"

namespace Zk {

namespace {

bool running(LokdConstraintID c) { return c && KdtConstraintIsEnabled(c); }

// A running record the walk yields: a contact, or a constraint of the class
// layer (records without one are the toolkit's own).
bool yields(LokdConstraintID c, bool contacts)
{
    const bool contact = c->bclH.typeId == kLokdConstraintTypeContact;
    return contacts ? contact : !contact && KdtConstraintGetUserData(c);
}

// c itself or the first record after it that the walk yields; null at the end.
LokdConstraintID firstFrom(LokdConstraintID c, bool contacts)
{
    while (c && !yields(c, contacts))
        c = KdtConstraintGetNext(c);
    return c;
}

// The step of both walks: from the remembered next record when it still runs,
// else from the current one's successor when the current one still runs;
// null when neither (the walk lost its place).
LokdConstraintID stepFrom(LokdConstraintID current, LokdConstraintID next, bool contacts, bool *lost)
{
    *lost = false;
    if (running(next))
        return firstFrom(next, contacts);
    if (running(current))
        return firstFrom(KdtConstraintGetNext(current), contacts);
    // Both gone; a remembered null next was simply the end.
    *lost = next != nullptr;
    return nullptr;
}

} // namespace

bool ZkUniverse::addConstraint(ZkConstraint *constraint)
{
    if (!isComplete("ZkUniverse::addConstraint") || !mRootAssembly->addConstraint(constraint))
        return false;
    mCollection.notifyCollection(this, ZkEntityConstraintCollectionBase::kConstraintAdded, constraint);
    return true;
}

void ZkUniverse::removeConstraint(ZkConstraint *constraint)
{
    if (mRootAssembly)
        mRootAssembly->removeConstraint(constraint);
    mCollection.notifyCollection(this, ZkEntityConstraintCollectionBase::kConstraintRemoved, constraint);
}

ZkVisitor::ReturnCode ZkUniverse::visitEnabledConstraints(ZkVisitor *visitor)
{
    if (!visitor)
        return ZkVisitor::kContinue;
    ZkVisitor::ReturnCode r = visitor->beginUniverse(this);
    if (r == ZkVisitor::kStop)
        return r;
    if (r == ZkVisitor::kContinue) {
        LokdConstraintID c = firstFrom(KdtConstraintGetFirst(mWorld), false);
        while (c) {
            LokdConstraintID next = firstFrom(KdtConstraintGetNext(c), false);
            if (visitor->acceptConstraint(static_cast<ZkConstraint *>(KdtConstraintGetUserData(c))) ==
                ZkVisitor::kStop)
                return ZkVisitor::kStop;
            bool lost;
            c = stepFrom(c, next, false, &lost);
            if (lost) {
                ZkWarning(0, "ZkUniverse::visitEnabledConstraints: constraint should not be disabled or removed "
                             "from the universe while visiting them. Visit is aborted\n");
                break;
            }
        }
    }
    return visitor->endUniverse(this);
}

// ---- enabled constraints ----

void ZkUniverse::EnabledConstraintsIterator::moveTo(LokdConstraintID record)
{
    mCurrent = record;
    mNext = record ? firstFrom(KdtConstraintGetNext(record), false) : nullptr;
}

ZkUniverse::EnabledConstraintsIterator::EnabledConstraintsIterator(const ZkUniverse *universe)
    : mCurrent(nullptr), mNext(nullptr)
{
    if (universe)
        moveTo(firstFrom(KdtConstraintGetFirst(universe->getLokdWorld()), false));
}

ZkUniverse::EnabledConstraintsIterator::EnabledConstraintsIterator(ZkConstraint *constraint)
    : mCurrent(nullptr), mNext(nullptr)
{
    if (constraint && constraint->getUniverse() && running(constraint->getLokConstraint()))
        moveTo(constraint->getLokConstraint());
}

ZkConstraint *ZkUniverse::EnabledConstraintsIterator::operator*() const
{
    return mCurrent ? static_cast<ZkConstraint *>(KdtConstraintGetUserData(mCurrent)) : nullptr;
}

ZkUniverse::EnabledConstraintsIterator &ZkUniverse::EnabledConstraintsIterator::operator++()
{
    if (!mCurrent)
        return *this;
    bool lost;
    LokdConstraintID c = stepFrom(mCurrent, mNext, false, &lost);
    if (lost)
        ZkWarning(0, "ZkUniverse::EnabledConstraintsIterator: constraint should not be disabled or removed from the "
                     "universe while iterating them. Visit is aborted\n");
    moveTo(c);
    return *this;
}

ZkUniverse::EnabledConstraintsIterator ZkUniverse::EnabledConstraintsIterator::operator++(int)
{
    EnabledConstraintsIterator previous = *this;
    ++*this;
    return previous;
}

// ---- dynamics contacts ----

void ZkUniverse::DynamicsContactIterator::moveTo(LokdConstraintID record)
{
    mCurrent = record;
    mNext = record ? firstFrom(KdtConstraintGetNext(record), true) : nullptr;
}

ZkUniverse::DynamicsContactIterator::DynamicsContactIterator(const ZkUniverse *universe)
    : mCurrent(nullptr), mNext(nullptr)
{
    if (universe)
        moveTo(firstFrom(KdtConstraintGetFirst(universe->getLokdWorld()), true));
}

ZkDynamicsContact *ZkUniverse::DynamicsContactIterator::operator*() const
{
    return mCurrent ? ZkDynamicsContact::fromContact(mCurrent) : nullptr;
}

ZkUniverse::DynamicsContactIterator &ZkUniverse::DynamicsContactIterator::operator++()
{
    if (!mCurrent)
        return *this;
    bool lost;
    moveTo(stepFrom(mCurrent, mNext, true, &lost));
    return *this;
}

ZkUniverse::DynamicsContactIterator ZkUniverse::DynamicsContactIterator::operator++(int)
{
    DynamicsContactIterator previous = *this;
    ++*this;
    return previous;
}

} // namespace Zk
