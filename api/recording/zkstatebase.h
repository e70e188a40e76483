#ifndef ZKSTATEBASE_H
#define ZKSTATEBASE_H

#include <cstdio>
#include <string>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkbase.h"
#include "api/foundation/zktransform.h"
#include "api/simulation/zkassemblybase.h"

namespace Zk {

// The root of every state snapshot. A state refers to one library object,
// its base object, by pointer and by name, and owns an ordered list of
// sub-states, so that the snapshot of an assembly is a tree whose leaves are
// the states of its entities and constraints. Snapshots live in memory only.
//
// The state subscribes to its base object by its own address: when the object
// is destroyed the pointer becomes null and the name stays, the state is
// skipped by restores, purged by the next restore of its tree, and can be
// bound again by name (reconnectBaseObject). Copies and assignments subscribe
// again under their own address; there is no move that would carry a
// subscription to an address the object does not know.
//
// The restores are const towards their caller; the sub-state list (the purge)
// and the records a restore completes change all the same.
class ZkStateBase : public ZkBase::Subscriber {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Takes the other's base object (subscribing), its stored name and a
    // clone of each of its sub-states, in order: deleting the copy leaves the
    // copied tree whole.
    ZkStateBase(const ZkStateBase &other);
    // Nothing on self-assignment. Otherwise the virtual setBaseObject with the
    // other's object, its stored name, and the own sub-states replaced by
    // clones of the other's.
    ZkStateBase &operator=(const ZkStateBase &other);
    // Unsubscribes from the base object, then deletes every sub-state.
    ~ZkStateBase() override;

    // The base object's destruction (event 0) unbinds the state; the stored
    // name stays. Other events and other objects change nothing.
    void notify(ZkBase::Event event, ZkBase *object) override;

    // A new state equal to this one (deep copy); the caller owns it.
    virtual ZkStateBase *clone() const = 0;
    // Recaptures the base object's current state; nothing when unbound.
    virtual void load() = 0;
    // Full restore onto the base object (every captured value goes back).
    // updateNodes: scene-graph nodes follow once the restore is done.
    virtual void restore(bool updateNodes) const = 0;
    // Position and motion only.
    virtual void restoreKinematic(bool updateNodes) const = 0;
    // Option 0 full, 1 kinematic, others nothing (assembly and universe
    // states combine options with their assembly's own).
    virtual void restoreWithOptions(ZkAssemblyBase::eStateOption option, bool updateNodes) const = 0;
    // reconnectBaseObject on every sub-state, in order. A subclass first looks
    // its own object up by name when it is unbound, then calls this.
    virtual void reconnectBaseObject();
    // Nothing when object is the current one. Otherwise unsubscribes from the
    // current object, clears the stored name, stores object and, when it is
    // not null, copies its name and subscribes to it.
    virtual void setBaseObject(ZkBase *object);
    // transform(motion) on every sub-state, in order: with the entity and
    // cable states moving their own data, a whole snapshot moves rigidly by
    // motion (applied in world space).
    virtual void transform(const ZkTransform &motion);

    ZkBase *getBaseObject() const { return mBaseObject; }
    // The name copied when the base object was set; kept after its destruction.
    const char *getBaseObjectName() const { return mBaseObjectName.c_str(); }

    // Appends state (owned from then on); null and a state listed already are
    // ignored.
    void addSubState(ZkStateBase *state);
    // Takes state out of the list without deleting it; nothing when absent.
    void removeSubState(ZkStateBase *state);
    // This state when object is its base object; otherwise the first direct
    // sub-state bound to object; otherwise null (also for a null object).
    ZkStateBase *findSubState(ZkBase *object) const;
    // This state when object is its base object; otherwise the first hit of a
    // depth-first search of the sub-states in order; otherwise null.
    ZkStateBase *findStateRecursively(ZkBase *object) const;
    int getSubStateCount() const { return static_cast<int>(mSubStates.size()); }
    // Null outside [0, count).
    ZkStateBase *getSubState(int index) const;

protected:
    // Unbound, no sub-states, then ZkStateBase's own setBaseObject(object).
    explicit ZkStateBase(ZkBase *object);

    // Purge: every sub-state whose object was destroyed is removed and
    // deleted with its subtree; the live ones are purged the same way inside.
    void cleanSubStates() const;

    // Restores below this state, in list order.
    void restoreSubStates() const;
    void restoreKinematicSubStates() const;
    void restoreSubStatesWithOptions(ZkAssemblyBase::eStateOption option) const;

private:
    void bind(ZkBase *object);

    mutable ZkArray<ZkStateBase *> mSubStates;
    ZkBase *mBaseObject = nullptr;
    std::string mBaseObjectName;
};

} // namespace Zk

#endif
