#ifndef ZKCONTROLLERBASE_H
#define ZKCONTROLLERBASE_H

#include "api/controllers/zkconnectionfield.h"
#include "api/controllers/zkcontrollerextension.h"
#include "api/data/zkinputoutput.h"
#include "api/data/zkinputoutputcontainer.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkbaseuserdata.h"
#include "api/foundation/zkid.h"

namespace Zk {

class ZkConnection;
class ZkControllerState;

// The base of every controller: a named object with typed ports (inputs it
// reads, outputs it writes, parameters that configure it) held in its port
// tree "ControllerFields", a three-state activity (0 inactive, 1 active,
// 2 done) driven by the built-in inputs Enable and Reset, a dirty flag that
// decides whether update runs on the next traversal, and the extensions that
// watch its life cycle.
//
// Built-in ports, in this order: the inputs "Enable" (true; marks the
// controller dirty when it changes) and "Reset" (false), the outputs "Done"
// (false), "Reset" (false; mirrors the Reset input) and "Active" (true).
// Ports notify differently: an input only when its value changes, an output
// and a parameter on every assignment; a parameter always marks the
// controller dirty, an input only when made with the dirty option.
//
// The activity changes only in computeState, which the Enable and Reset
// inputs call when they change (and done() and reset()): every transition
// assigns the state, sets Done, sets Active (both notify even when unchanged),
// calls the controller's own hook and then the same hook of every extension.
//
// A new controller is active and dirty; its constructor registers the
// controller graph with the frame (creating both when needed) and marks the
// graph for rebuild. update runs only through traverse, which the controller
// graph calls once per frame pre-step.
class ZkControllerBase : public ZkBaseUserData {
    ZK_DECLARE_CLASS_TYPE(ZkControllerBase, 383, ZkBaseUserData)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    enum eStateChange { kEnableChanged = 0, kResetChanged = 1, kDoneRequested = 2 };
    enum eActivityState { kInactive = 0, kActive = 1, kDone = 2 };

    ZkControllerBase();
    // Deletes every registered extension (in registration order); leaves the
    // composite that owns it; destroys, through the composites that own
    // them, the connections that use its ports (a connection no composite
    // owns stops copying and keeps no pointer to this controller); then the
    // ports and the port tree. A controller still listed by the controller
    // graph marks it for rebuild, so that no step follows the dead pointer.
    ~ZkControllerBase() override;

    // The controller's work, run by traverse while it is active and dirty.
    virtual void update() = 0;

    // The port of that identifier among the inputs, parameters or outputs;
    // a handle on the invalid field when there is none (the debug
    // configuration warns "Field %s has no child named %s\n").
    virtual Input getInput(const ZkID &id);
    virtual Parameter getParameter(const ZkID &id);
    virtual Output getOutput(const ZkID &id);

    // The hooks of the activity transitions; empty by default.
    virtual void onActive() {}
    virtual void onInactive() {}
    virtual void onReset() {}
    virtual void onDone() {}

    // The port tree "ControllerFields" and its children "Inputs", "Outputs"
    // and "Parameters".
    ZkInputOutputContainer &getFieldsContainer() { return mFields; }
    ZkData::Container &getInputContainer() { return mFields.getInputs(); }
    ZkData::Container &getOutputContainer() { return mFields.getOutputs(); }
    ZkData::Container &getParameterContainer() { return mFields.getParameters(); }

    void setDirty(bool dirty) { mDirty = dirty; }
    bool getDirty() const { return mDirty; }

    // Active state and the global switch on.
    bool isActive() const { return mActivityState == kActive && sGloballyEnabled; }
    bool isDone() const { return mActivityState == kDone; }
    // 0 inactive, 1 active, 2 done (whatever the global switch says).
    int getActivityState() const { return mActivityState; }

    // The switch of all controllers: off, no controller traverses or steps,
    // and no activity state changes.
    static bool isGloballyEnabled() { return sGloballyEnabled; }
    static void setGlobalEnable(bool enable) { sGloballyEnabled = enable; }

    // The object that holds the controller (normally a composite); null
    // when free.
    ZkBase *getOwner() const { return mOwner; }

    // Whether the owning composite enables the controller whenever it is
    // enabled itself. Setting it asks an owning composite to apply it
    // (ZkCompositeController::configureStartController).
    bool isAutoEnable() const { return mAutoEnable; }
    void setAutoEnable(bool autoEnable);

    // computeState(kDoneRequested, true): an active controller becomes done.
    void done();
    // computeState(kResetChanged, true): an active or done controller becomes
    // active again, an inactive one stays inactive; onReset runs either way.
    void reset();

    // Called by the controller graph: nothing while the controller is not
    // active; otherwise the extensions' preTraverse, then, when dirty, the
    // flag cleared and update run (an input changed during update marks the
    // controller for the next traversal), then the extensions' postTraverse.
    void traverse();

    // Appends extension unless it is registered already (or null); the
    // controller owns it from then on.
    void registerExtension(ZkControllerExtension *extension);
    // Removes its first occurrence without deleting it; false when absent.
    bool unregisterExtension(ZkControllerExtension *extension);
    const ZkArray<ZkControllerExtension *> &getExtensions() const { return mExtensions; }

    // Every input notifies its observers again with its current value: the
    // state machine reruns for Enable and Reset, and the Enable input marks
    // the controller dirty.
    void refreshInputs();
    // A new snapshot of the controller's ports and activity (a composite's
    // with one sub-state per child); the caller owns it.
    virtual ZkControllerState *createState();

protected:
    // Called by a composite when it adopts (owner) or releases (null) the
    // controller: stores the owner, then re-applies autoEnable.
    virtual void _setOwner(ZkBase *owner);

    // Called by ZkControllerState's restores. Full: every saved port value
    // back without notification, the saved activity state without hooks
    // (Done and Active untouched). Kinematic: only what flows in through
    // connections: the inputs and parameters fed by a connection, all the
    // outputs, and the activity state when a connection feeds Enable. Both
    // then mark the controller dirty and the controller graph for rebuild.
    virtual void restoreFullState(const ZkControllerState &state);
    virtual void restoreKinematicState(const ZkControllerState &state);
    void notifyPreTraverse();
    void notifyPostTraverse();

    // The state machine: see the class comment.
    void computeState(eStateChange change, bool value);

    ZkInputOutputContainer mFields;
    ZkInput<bool> mEnableInput;
    ZkInput<bool> mResetInput;
    ZkOutput<bool> mDoneOutput;
    ZkOutput<bool> mResetOutput;
    ZkOutput<bool> mActiveOutput;

    // Leaves the owning composite, when there is one: called from the
    // destructors, the first one to run while the controller's class is
    // still that of the composite's lists.
    void leaveOwner();

private:
    friend class ZkCompositeController;
    friend class ZkConnection;
    friend class ZkControllerState;

    // The connections whose source or sink is one of this controller's
    // ports, kept by the connections themselves.
    void _attachConnection(ZkConnection *connection) { mConnections.addUnique(connection); }
    void _detachConnection(ZkConnection *connection) { mConnections.remove(connection); }

    ZkControllerBase(const ZkControllerBase &) = delete;
    ZkControllerBase &operator=(const ZkControllerBase &) = delete;

    typedef void (ZkControllerBase::*Hook)();
    typedef void (ZkControllerExtension::*ExtensionHook)(ZkControllerBase *);
    // Assigns the state, sets Done and Active, runs hook and then every
    // extension's extensionHook.
    void transition(int state, bool done, bool active, Hook hook, ExtensionHook extensionHook);

    ZkBase *mOwner = nullptr;
    bool mDirty = true;
    int mActivityState = kActive;
    bool mAutoEnable = true;
    ZkArray<ZkControllerExtension *> mExtensions;
    ZkArray<ZkConnection *> mConnections;

    static bool sGloballyEnabled;
};

} // namespace Zk

#endif
