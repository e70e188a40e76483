#ifndef ZKINPUTOUTPUTCONTAINER_H
#define ZKINPUTOUTPUTCONTAINER_H

#include "api/data/zkcontainer.h"

namespace Zk {

// Defined by the controller layer; the ports only hold pointers to it.
class ZkControllerBase;

// The port tree of one controller: the root "ControllerFields" (no parent)
// with the children "Inputs", "Outputs" and "Parameters", in that order, so a
// port's full identifier reads ControllerFields.Inputs.<name>.
class ZkInputOutputContainer : public ZkData::Container {
public:
    // Builds the tree and stores owner (may be null).
    explicit ZkInputOutputContainer(ZkControllerBase *owner);
    // Destroys "Parameters", "Outputs" and "Inputs" in that order, then the
    // container itself.
    ~ZkInputOutputContainer() override;

    ZkControllerBase *getOwner() const { return mOwner; }
    ZkData::Container &getInputs() { return mInputs; }
    ZkData::Container &getOutputs() { return mOutputs; }
    ZkData::Container &getParameters() { return mParameters; }
    const ZkData::Container &getInputs() const { return mInputs; }
    const ZkData::Container &getOutputs() const { return mOutputs; }
    const ZkData::Container &getParameters() const { return mParameters; }

private:
    ZkControllerBase *mOwner;
    ZkData::Container mInputs;
    ZkData::Container mOutputs;
    ZkData::Container mParameters;
};

namespace implementation {

// The two services ports need of their controller. The controller class
// installs them; until then (and with a null table) a controller has no port
// container and marking it dirty does nothing.
struct ControllerPortServices {
    // Calls the controller's setDirty(dirty). Never called with null.
    void (*setDirty)(ZkControllerBase *controller, bool dirty);
    // The controller's port tree, or null. Never called with null.
    ZkInputOutputContainer *(*getPortContainer)(ZkControllerBase *controller);
};

// Installs a table (copied; null entries allowed); null installs the empty
// one. Returns the previous table.
ControllerPortServices setControllerPortServices(const ControllerPortServices *services);
ControllerPortServices getControllerPortServices();

// The controller's port tree and its three sub-containers; null for a null
// controller or when no service gives one.
ZkInputOutputContainer *getPortContainer(ZkControllerBase *controller);
ZkData::Container *getInputContainer(ZkControllerBase *controller);
ZkData::Container *getOutputContainer(ZkControllerBase *controller);
ZkData::Container *getParameterContainer(ZkControllerBase *controller);
// The controller's setDirty(dirty); nothing for a null controller.
void setControllerDirty(ZkControllerBase *controller, bool dirty);

} // namespace implementation
} // namespace Zk

#endif
