#include "api/controllers/zkcontrollerbase.h"

#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkconnection.h"
#include "api/controllers/zkcontrollergraph.h"
#include "api/data/zkdelegatecallback.h"

namespace Zk {

bool ZkControllerBase::sGloballyEnabled = true;

namespace {

// The ports reach their controller through these: a port placed in a
// controller finds its container, and a dirty-marking port marks it.
void setDirtyService(ZkControllerBase *controller, bool dirty) { controller->setDirty(dirty); }
ZkInputOutputContainer *portContainerService(ZkControllerBase *controller) { return &controller->getFieldsContainer(); }

// Installed when the library is loaded, before any controller can exist.
struct PortServicesInstaller {
    PortServicesInstaller()
    {
        const implementation::ControllerPortServices services = {setDirtyService, portContainerService};
        implementation::setControllerPortServices(&services);
    }
};
const PortServicesInstaller sPortServicesInstaller;

} // namespace

ZkControllerBase::ZkControllerBase()
    : mFields(this), mEnableInput(true, "Enable", this, true), mResetInput(false, "Reset", this, false),
      mDoneOutput(false, "Done", this), mResetOutput(false, "Reset", this), mActiveOutput(true, "Active", this)
{
    // Connected after the Enable input's dirty marker: a change marks the
    // controller, then runs the state machine with the new value.
    const bool enableBound =
        mEnableInput.connect(ZkData::bindState(this, &ZkControllerBase::computeState, kEnableChanged)).isConnected();
    const bool resetBound =
        mResetInput.connect(ZkData::bindState(this, &ZkControllerBase::computeState, kResetChanged)).isConnected();
    if (!enableBound || !resetBound)
        ZkWarning(0, "ZkControllerBase::ZkControllerBase: not enough memory to bind the %s input; the controller "
                     "does not follow it.\n", enableBound ? "Reset" : "Enable");

    const bool graphExisted = ZkControllerGraph::currentInstance() != nullptr;
    ZkControllerGraph *graph = ZkControllerGraph::instance();
    if (!graph) {
        ZkWarning(0, "ZkControllerBase::ZkControllerBase: not enough memory for the controller graph; no controller "
                     "is updated until a later controller makes it.\n");
    } else {
        graph->connectToFrame();
        // A new graph the frame could not take would belong to nobody: it
        // goes again, and the next controller tries anew.
        if (!graphExisted && !graph->isConnected())
            delete graph;
        else
            graph->reset();
    }
}

ZkControllerBase::~ZkControllerBase()
{
    // Each extension leaves the list before it is deleted, so one that
    // unregisters itself from its destructor finds nothing to do.
    while (!mExtensions.empty()) {
        ZkControllerExtension *extension = mExtensions[0];
        mExtensions.erase(mExtensions.begin());
        delete extension;
    }
    leaveOwner();
    // A connection copying into or out of a dead port would write freed
    // memory on the next change of its other end.
    while (!mConnections.empty()) {
        ZkConnection *connection = mConnections.back();
        ZkCompositeController *owner = connection->getOwner();
        if (owner)
            owner->destroyConnection(connection);
        if (!mConnections.empty() && mConnections.back() == connection)
            connection->_release();
    }
    // A built graph lists this controller; the rebuild forgets it, and an
    // update under way passes over it. The graph is never created for this.
    ZkControllerGraph *graph = ZkControllerGraph::currentInstance();
    if (graph)
        graph->forget(this);
}

Input ZkControllerBase::getInput(const ZkID &id) { return Input(&getInputContainer()[id]); }

Parameter ZkControllerBase::getParameter(const ZkID &id) { return Parameter(&getParameterContainer()[id]); }

Output ZkControllerBase::getOutput(const ZkID &id) { return Output(&getOutputContainer()[id]); }

void ZkControllerBase::setAutoEnable(bool autoEnable)
{
    mAutoEnable = autoEnable;
    ZkCompositeController *composite = dynamic_cast<ZkCompositeController *>(mOwner);
    if (composite)
        composite->configureStartController(this);
}

void ZkControllerBase::leaveOwner()
{
    ZkCompositeController *composite = dynamic_cast<ZkCompositeController *>(mOwner);
    if (composite)
        composite->removeController(this);
}

void ZkControllerBase::_setOwner(ZkBase *owner)
{
    mOwner = owner;
    setAutoEnable(mAutoEnable);
}

void ZkControllerBase::done() { computeState(kDoneRequested, true); }

void ZkControllerBase::reset() { computeState(kResetChanged, true); }

void ZkControllerBase::traverse()
{
    if (!isActive())
        return;
    notifyPreTraverse();
    if (mDirty) {
        mDirty = false;
        update();
    }
    notifyPostTraverse();
}

void ZkControllerBase::registerExtension(ZkControllerExtension *extension)
{
    if (extension)
        mExtensions.addUnique(extension);
}

bool ZkControllerBase::unregisterExtension(ZkControllerExtension *extension) { return mExtensions.remove(extension); }

void ZkControllerBase::refreshInputs() { getInputContainer().refreshObservers(); }

// Extensions may register or unregister others from a hook: the walk reads
// the list afresh at every index.
void ZkControllerBase::notifyPreTraverse()
{
    for (size_t i = 0; i < mExtensions.size(); ++i)
        mExtensions[i]->preTraverse(this);
}

void ZkControllerBase::notifyPostTraverse()
{
    for (size_t i = 0; i < mExtensions.size(); ++i)
        mExtensions[i]->postTraverse(this);
}

void ZkControllerBase::transition(int state, bool done, bool active, Hook hook, ExtensionHook extensionHook)
{
    mActivityState = state;
    // Outputs notify every assignment, so listeners of Done and Active react
    // even when the value stays.
    mDoneOutput.setValue(done);
    mActiveOutput.setValue(active);
    (this->*hook)();
    for (size_t i = 0; i < mExtensions.size(); ++i)
        (mExtensions[i]->*extensionHook)(this);
}

void ZkControllerBase::computeState(eStateChange change, bool value)
{
    switch (change) {
    case kEnableChanged:
        if (value && mActivityState == kInactive)
            transition(kActive, false, true, &ZkControllerBase::onActive, &ZkControllerExtension::onActive);
        else if (!value && mActivityState != kInactive)
            transition(kInactive, false, false, &ZkControllerBase::onInactive, &ZkControllerExtension::onInactive);
        break;
    case kResetChanged:
        // The Reset output mirrors the input, also when reset() asked with
        // true while the input holds false.
        mResetOutput.setValue(mResetInput.getValue());
        if (!value)
            break;
        if (mActivityState == kInactive)
            transition(kInactive, false, false, &ZkControllerBase::onReset, &ZkControllerExtension::onReset);
        else
            transition(kActive, false, true, &ZkControllerBase::onReset, &ZkControllerExtension::onReset);
        break;
    case kDoneRequested:
        if (value && mActivityState == kActive)
            transition(kDone, true, false, &ZkControllerBase::onDone, &ZkControllerExtension::onDone);
        break;
    }
}

} // namespace Zk
