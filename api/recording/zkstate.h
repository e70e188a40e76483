#ifndef ZKSTATE_H
#define ZKSTATE_H

#include "api/recording/zkstatebase.h"

namespace Zk {

class ZkAssemblyBase;
class ZkStateEntity;

// The snapshot of one assembly and of everything in it: one sub-state per
// entity, per constraint, per direct sub-assembly (its own createState: a
// ZkState, or a cable's state) and one for the assembly's composite
// controller. What ZkAssemblyBase::createState returns for an ordinary
// assembly.
//
// Restores honour the assembly's state option: kStateNone leaves the
// assembly and everything below it alone; a restore by option uses the
// larger of the option asked and the assembly's own, so an option set on an
// assembly can narrow the restore of its subtree but never widen it.
class ZkState : public ZkStateBase {
public:
    ZkState();
    // Bound to assembly and captured; null leaves it unbound and empty.
    explicit ZkState(ZkAssemblyBase *assembly);
    ZkState(const ZkState &other);
    ZkState &operator=(const ZkState &other);
    ~ZkState() override;

    ZkStateBase *clone() const override;
    void load() override;
    // restoreState, restoreKinematicState or restoreWithOptions on the bound
    // assembly, then its collision geometry transforms are refreshed.
    void restore(bool updateNodes) const override;
    void restoreKinematic(bool updateNodes) const override;
    void restoreWithOptions(ZkAssemblyBase::eStateOption option, bool updateNodes) const override;
    // Unbound: the assembly of the stored name; none warns
    // "ZkState::reconnectBaseObject : cannot find assembly named '%s'\n".
    // The sub-states are reconnected in every case.
    void reconnectBaseObject() override;

    // Capture, repeatable: the states of members still there are recaptured
    // in place, new members get new states at the end, and the states of
    // members that left are deleted. Nothing for null.
    void loadState(ZkAssemblyBase *assembly);
    // Full restore (nothing for null or kStateNone): the assembly back at its
    // saved place (a ZkAssembly with a parent), the purge, every sub-state in
    // order, the nodes once when asked.
    void restoreState(ZkAssemblyBase *assembly, bool updateNodes) const;
    // Kinematic restore (nothing for null or kStateNone): the purge and every
    // sub-state kinematically; the assembly is not moved as a whole.
    void restoreKinematicState(ZkAssemblyBase *assembly, bool updateNodes) const;
    // By the larger of option and the assembly's own: 0 full, 1 kinematic,
    // 2 the root position only, 3 nothing. An option outside 0-3 does nothing.
    void restoreWithOptions(ZkAssemblyBase *assembly, ZkAssemblyBase::eStateOption option, bool updateNodes) const;
    // Moves the assembly back to its saved place only (nothing for null or
    // kStateNone).
    void restoreRootPosition(ZkAssemblyBase *assembly, bool updateNodes) const;

private:
    // Puts an assembly that has a parent back where the snapshot saw it: a
    // ZkAssembly by its reference frame's saved transform (or the first
    // entity state of the tree), any other by the rigid motion that carries
    // the first saved entity back (not applied within 1e-7 of the identity).
    void restoreRootPositionStep(ZkAssemblyBase *assembly) const;
    // The first entity state of a depth-first, pre-order walk of the tree.
    const ZkStateEntity *firstEntityState() const;
};

} // namespace Zk

#endif
