#ifndef ZKCONTROLLERSTATE_H
#define ZKCONTROLLERSTATE_H

#include "api/data/zkcontainer.h"
#include "api/recording/zkstatebase.h"

namespace Zk {

class ZkControllerBase;

// The snapshot of one controller: copies (attached to nothing) of its
// "Inputs", "Outputs" and "Parameters" containers and its activity state
// (0 inactive, 1 active, 2 done), and for a composite controller one
// sub-state per child. Restoring it hands it to the controller's
// restoreFullState or restoreKinematicState, then recurses into the
// sub-states.
class ZkControllerState : public ZkStateBase {
public:
    // Unbound, no copies, activity 0.
    ZkControllerState();
    // Bound to controller and captured (nothing captured for null).
    explicit ZkControllerState(ZkControllerBase *controller);
    // The state base copied, each container copy cloned (null stays null).
    ZkControllerState(const ZkControllerState &other);
    ZkControllerState &operator=(const ZkControllerState &other);
    ~ZkControllerState() override;

    ZkStateBase *clone() const override;
    void load() override;
    // restoreState on the bound controller, or, when it is gone, the
    // information "ZkControllerState: cannot find object '%s' to restore
    // state to.\n"; then restore on every sub-state.
    void restore(bool updateNodes) const override;
    // The same with restoreKinematicState ("... to restore kinematic state
    // to.\n") and restoreKinematic on the sub-states.
    void restoreKinematic(bool updateNodes) const override;
    // Unbound or an option other than 0 and 1: nothing at all. Otherwise the
    // full (0) or kinematic (1) restore of the controller, then the option
    // on every sub-state.
    void restoreWithOptions(ZkAssemblyBase::eStateOption option, bool updateNodes) const override;
    // Unbound: the information "ZkControllerState::reconnectBaseObject() do
    // not know what to do!.\n"; the sub-states are reconnected in every case.
    void reconnectBaseObject() override;

    // Capture: the containers cloned, the activity state, a composite's
    // children (states of children that left are dropped, new ones added),
    // then bound. Nothing for null.
    void loadState(ZkControllerBase *controller);
    // The controller's restoreFullState (restoreKinematicState) with this
    // state; nothing for null. The bool is not used.
    void restoreState(ZkControllerBase *controller, bool) const;
    void restoreKinematicState(ZkControllerBase *controller, bool) const;

    const ZkData::Container *getInputs() const { return mInputs; }
    const ZkData::Container *getOutputs() const { return mOutputs; }
    const ZkData::Container *getParameters() const { return mParameters; }
    int getActivityState() const { return mActivityState; }

private:
    void deleteCopies();

    ZkData::Container *mInputs = nullptr;
    ZkData::Container *mOutputs = nullptr;
    ZkData::Container *mParameters = nullptr;
    int mActivityState = 0;
};

} // namespace Zk

#endif
