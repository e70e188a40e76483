/*
 * Builds one controller's port tree and sends every port request to the controller through a
 * replaceable table of two function pointers. The table starts empty, so until the controller
 * layer installs one, each lookup gives null and dirty marking does nothing. The three per-kind
 * getters all go through getPortContainer, so its null checks cover them too.
 */
#include "api/data/zkinputoutputcontainer.h"

namespace Zk {

// The base is built first, so this container already exists as a parent when Inputs, Outputs and
// Parameters join it in declaration order.
ZkInputOutputContainer::ZkInputOutputContainer(ZkControllerBase *owner)
    : ZkData::Container(ZkID("ControllerFields"), nullptr), mOwner(owner), mInputs(ZkID("Inputs"), this),
      mOutputs(ZkID("Outputs"), this), mParameters(ZkID("Parameters"), this)
{
}

// The members go in reverse order (Parameters, Outputs, Inputs), each leaving
// this container, before the base clears what is left.
ZkInputOutputContainer::~ZkInputOutputContainer() = default;

namespace implementation {

namespace {
ControllerPortServices sServices = {nullptr, nullptr};
}

ControllerPortServices setControllerPortServices(const ControllerPortServices *services)
{
    const ControllerPortServices previous = sServices;
    // The table is copied by value, so the caller's table may end after the call. The returned
    // previous table lets the caller restore it later.
    sServices = services ? *services : ControllerPortServices{nullptr, nullptr};
    return previous;
}

ControllerPortServices getControllerPortServices() { return sServices; }

ZkInputOutputContainer *getPortContainer(ZkControllerBase *controller)
{
    if (!controller || !sServices.getPortContainer)
        return nullptr;
    return sServices.getPortContainer(controller);
}

ZkData::Container *getInputContainer(ZkControllerBase *controller)
{
    ZkInputOutputContainer *ports = getPortContainer(controller);
    return ports ? &ports->getInputs() : nullptr;
}

ZkData::Container *getOutputContainer(ZkControllerBase *controller)
{
    ZkInputOutputContainer *ports = getPortContainer(controller);
    return ports ? &ports->getOutputs() : nullptr;
}

ZkData::Container *getParameterContainer(ZkControllerBase *controller)
{
    ZkInputOutputContainer *ports = getPortContainer(controller);
    return ports ? &ports->getParameters() : nullptr;
}

void setControllerDirty(ZkControllerBase *controller, bool dirty)
{
    // Both the controller and the installed function are checked, so an empty table or a null
    // owner gives no call.
    if (controller && sServices.setDirty)
        sServices.setDirty(controller, dirty);
}

} // namespace implementation
} // namespace Zk
