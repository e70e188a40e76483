#ifndef ZKPLUGINCONTROLLER_H
#define ZKPLUGINCONTROLLER_H

#include <string>

#include "api/controllers/zksteppingcontroller.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkid.h"

namespace Zk {

class ZkAssemblyBase;
class ZkUniverse;

namespace ZkPluginSystem {

class ZkPluginController;

// The behaviour of a plug-in controller, supplied by a plug-in: a plug-in
// derives from IController, and its creator (registered with
// ZkControllerFactory::registerPluginController) constructs one for the
// controller the factory hands it. The controller owns it and calls it at
// every hook.
//
// Its code, virtual table included, lives in the plug-in's library, so the
// library must stay loaded while the controller lives: see
// ZkControllerFactory on how a plug-in keeps it so.
class IController {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Attaches itself to controller, which deletes the implementation it had
    // before (if any) and owns this one from then on. Null attaches nothing.
    explicit IController(ZkPluginController *controller);
    virtual ~IController() {}

    // Called by the controller's update (controller graph), preStep and
    // postStep (assembly step).
    virtual void update() = 0;
    virtual void preStep() = 0;
    virtual void postStep() = 0;

    // The controller's activity transitions.
    virtual void onActive() {}
    virtual void onInactive() {}
    virtual void onDone() {}
    virtual void onReset() {}
    // Kept for a later hook: the library never calls it.
    virtual void onReserved() {}
    // After a full or kinematic restore of the controller's state.
    virtual void onStateRestored() {}
    // The controller's universe changed (null: it left one).
    virtual void setUniverse(ZkUniverse *universe) { (void)universe; }

private:
    IController(const IController &) = delete;
    IController &operator=(const IController &) = delete;
};

// A stepping controller whose behaviour lives in a plug-in: the library
// supplies ports, activity and the controller's place in the graph, the
// attached IController the work. Without an implementation every hook does
// nothing, except that update still marks the controller dirty.
//
// It has no class id of its own (those of ZkSteppingController); its class
// name is "ZkPluginController". The factory stamps it with the key of the
// creator that filled it in.
class ZkPluginController : public ZkSteppingController {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // No implementation, empty keys.
    ZkPluginController();
    // Deletes the implementation (through its virtual destructor).
    ~ZkPluginController() override;

    const char *getClassName() const override { return "ZkPluginController"; }

    // Copies both ids into the keys.
    void setCreationKey(const ZkID &group, const ZkID &name);
    const ZkID &getGroupKey() const { return mGroupKey; }
    const ZkID &getNameKey() const { return mNameKey; }
    // The attached implementation; null when none is.
    IController *getImplementation() const { return mImplementation; }

    // Marks the controller dirty (so it runs at every traversal), then the
    // implementation's update.
    void update() override;
    void preStep() override;
    // Nothing: the plug-in works in preStep, update and postStep.
    void step() override {}
    void postStep() override;
    void onActive() override;
    void onInactive() override;
    void onDone() override;
    void onReset() override;
    // The stepping controller's, then the implementation's.
    void setUniverse(ZkUniverse *universe) override;

    // A new array of the plug-in controllers held directly by the assembly's
    // composite, in its order, whose group key is ZkID(group) and name key
    // ZkID(name) (ids compare by number). Empty for a null assembly; nested
    // composites are not searched.
    static ZkArray<ZkControllerBase *> find(ZkAssemblyBase *assembly, const std::string &group,
                                            const std::string &name);

protected:
    // The base restore, then the implementation's onStateRestored.
    void restoreFullState(const ZkControllerState &state) override;
    void restoreKinematicState(const ZkControllerState &state) override;

private:
    friend class IController;

    // Deletes the implementation attached before and keeps this one.
    void attach(IController *implementation);

    IController *mImplementation = nullptr;
    ZkID mGroupKey;
    ZkID mNameKey;
};

} // namespace ZkPluginSystem
} // namespace Zk

#endif
