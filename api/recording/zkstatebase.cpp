/*
 * Implements the common part of the state tree: binding a state to its base object through a
 * subscription, owning and cloning sub-states, and walking the tree for reconnects, transforms,
 * lookups, purges and restores. The constructors and the destructor bind through ZkStateBase's own
 * setBaseObject, while assignment uses the virtual one. bind always drops the old subscription
 * before taking the new one. A destruction notice only nulls the pointer and keeps the name, so
 * reconnectBaseObject can bind the state again, and cleanSubStates deletes the subtrees whose
 * objects are gone.
 */
#include "api/recording/zkstatebase.h"

namespace Zk {

// The call is qualified, so no subclass override runs here. The subclass constructors pass null
// and bind later, through loadState.
ZkStateBase::ZkStateBase(ZkBase *object) { ZkStateBase::setBaseObject(object); }

// Each sub-state is cloned, not shared, because every state deletes its own sub-states in its
// destructor; sharing them would delete each one twice.
ZkStateBase::ZkStateBase(const ZkStateBase &other) : ZkBase::Subscriber(other)
{
    // mBaseObject is still null from its initializer here, so a non-null object of other is
    // subscribed again under this copy's address.
    ZkStateBase::setBaseObject(other.mBaseObject);
    // This is copied after the bind, which clears the name or copies it from the live object.
    // Copying it keeps the stored name of an original that is unbound, for example one whose
    // object was destroyed.
    mBaseObjectName = other.mBaseObjectName;
    for (size_t i = 0; i < other.mSubStates.size(); ++i)
        addSubState(other.mSubStates[i]->clone());
}

ZkStateBase &ZkStateBase::operator=(const ZkStateBase &other)
{
    if (this == &other)
        return *this;
    // This virtual call also runs a subclass's override, which resets that subclass's assembly
    // name. The subclass operator= then copies its own fields over it.
    setBaseObject(other.mBaseObject);
    mBaseObjectName = other.mBaseObjectName;
    // Cloned before the own list goes: other may be one of our sub-states.
    ZkArray<ZkStateBase *> clones;
    clones.reserve(other.mSubStates.size());
    // Clones that come back null are dropped, so the new list can be shorter than other's.
    for (size_t i = 0; i < other.mSubStates.size(); ++i)
        if (ZkStateBase *c = other.mSubStates[i]->clone())
            clones.push_back(c);
    // The old sub-states are deleted, not just dropped, because the list owns them.
    for (size_t i = 0; i < mSubStates.size(); ++i)
        delete mSubStates[i];
    mSubStates.clear();
    for (size_t i = 0; i < clones.size(); ++i)
        addSubState(clones[i]);
    return *this;
}

// Unsubscribing first means the object holds no pointer to this state once it is gone.
ZkStateBase::~ZkStateBase()
{
    ZkStateBase::setBaseObject(nullptr);
    for (size_t i = 0; i < mSubStates.size(); ++i)
        delete mSubStates[i];
    mSubStates.clear();
}

// With object null, the state ends unbound with an empty name. setBaseObject is the only caller,
// and it skips the case where object is already the bound one.
void ZkStateBase::bind(ZkBase *object)
{
    if (mBaseObject)
        mBaseObject->removeSubscriber(static_cast<ZkBase::Subscriber *>(this));
    mBaseObjectName.clear();
    mBaseObject = object;
    if (object) {
        mBaseObjectName = object->getName();
        object->addSubscriber(static_cast<ZkBase::Subscriber *>(this));
    }
}

void ZkStateBase::setBaseObject(ZkBase *object)
{
    if (object == mBaseObject)
        return;
    bind(object);
}

// Only the pointer is nulled and no unsubscribe is made here. The stored name stays for a later
// reconnectBaseObject.
void ZkStateBase::notify(ZkBase::Event event, ZkBase *object)
{
    // Objects send their subscribers only their destruction; any other event
    // that may reach a state one day says nothing about the object being gone.
    if (event == ZkBase::kDestroyed && object == mBaseObject && object)
        mBaseObject = nullptr;
}

void ZkStateBase::reconnectBaseObject()
{
    for (size_t i = 0; i < mSubStates.size(); ++i)
        mSubStates[i]->reconnectBaseObject();
}

void ZkStateBase::transform(const ZkTransform &motion)
{
    for (size_t i = 0; i < mSubStates.size(); ++i)
        mSubStates[i]->transform(motion);
}

// The duplicate test is a linear scan, so adding n states one by one costs on the order of n²
// comparisons.
void ZkStateBase::addSubState(ZkStateBase *state)
{
    if (!state)
        return;
    for (size_t i = 0; i < mSubStates.size(); ++i)
        if (mSubStates[i] == state)
            return;
    mSubStates.push_back(state);
}

void ZkStateBase::removeSubState(ZkStateBase *state) { mSubStates.remove(state); }

ZkStateBase *ZkStateBase::getSubState(int index) const
{
    // The negative test comes before the cast; the cast would otherwise turn -1 into a huge
    // size_t.
    if (index < 0 || static_cast<size_t>(index) >= mSubStates.size())
        return nullptr;
    return mSubStates[static_cast<size_t>(index)];
}

// The search goes one level only: a grandchild bound to object is not found here, but
// findStateRecursively finds it.
ZkStateBase *ZkStateBase::findSubState(ZkBase *object) const
{
    if (!object)
        return nullptr;
    if (object == mBaseObject)
        return const_cast<ZkStateBase *>(this);
    for (size_t i = 0; i < mSubStates.size(); ++i)
        if (mSubStates[i]->mBaseObject == object)
            return mSubStates[i];
    return nullptr;
}

// The own base object is tested before any sub-state, so an ancestor wins over a descendant bound
// to the same object.
ZkStateBase *ZkStateBase::findStateRecursively(ZkBase *object) const
{
    if (!object)
        return nullptr;
    if (object == mBaseObject)
        return const_cast<ZkStateBase *>(this);
    for (size_t i = 0; i < mSubStates.size(); ++i)
        if (ZkStateBase *hit = mSubStates[i]->findStateRecursively(object))
            return hit;
    return nullptr;
}

// The method is const but edits mSubStates, which is mutable. Dead states are collected first and
// removed after the loop, so the walk's indices do not shift. A dead state's subtree is deleted by
// its destructor without being visited.
void ZkStateBase::cleanSubStates() const
{
    ZkArray<ZkStateBase *> dead;
    for (size_t i = 0; i < mSubStates.size(); ++i) {
        if (mSubStates[i]->mBaseObject)
            mSubStates[i]->cleanSubStates();
        else
            dead.push_back(mSubStates[i]);
    }
    for (size_t i = 0; i < dead.size(); ++i) {
        mSubStates.remove(dead[i]);
        delete dead[i];
    }
}

// Sub-states always get updateNodes false, whatever the caller's own flag.
void ZkStateBase::restoreSubStates() const
{
    for (size_t i = 0; i < mSubStates.size(); ++i)
        mSubStates[i]->restore(false);
}

void ZkStateBase::restoreKinematicSubStates() const
{
    for (size_t i = 0; i < mSubStates.size(); ++i)
        mSubStates[i]->restoreKinematic(false);
}

void ZkStateBase::restoreSubStatesWithOptions(ZkAssemblyBase::eStateOption option) const
{
    for (size_t i = 0; i < mSubStates.size(); ++i)
        mSubStates[i]->restoreWithOptions(option, false);
}

} // namespace Zk
