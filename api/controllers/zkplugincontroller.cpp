/*
 * Passes each controller hook on to the attached plug-in implementation, and does nothing when
 * none is attached. Constructing an IController with a controller attaches it to that controller,
 * which deletes the implementation it held before. On destruction the controller first leaves its
 * owner, then deletes its implementation. find scans an assembly's composite for plug-in
 * controllers whose keys match.
 */
#include "api/controllers/zkplugincontroller.h"

#include "api/controllers/zkcompositecontroller.h"
#include "api/simulation/zkassemblybase.h"

namespace Zk {
namespace ZkPluginSystem {

IController::IController(ZkPluginController *controller)
{
    // A null controller leaves the new implementation unowned.
    if (controller)
        controller->attach(this);
}

ZkPluginController::ZkPluginController() {}

ZkPluginController::~ZkPluginController()
{
    // Leave the owning composite while this is still a ZkPluginController,
    // then delete the plug-in's part, whose code its library keeps loaded as
    // long as the factory counts this controller (until ZkBase's destructor).
    leaveOwner();
    // Clearing the member before the delete means the implementation's destructor reads a null
    // getImplementation(), never itself half destroyed.
    IController *implementation = mImplementation;
    mImplementation = nullptr;
    delete implementation;
}

void ZkPluginController::attach(IController *implementation)
{
    // Re-attaching the current object must stop here, or the delete below would destroy the
    // implementation just kept.
    if (implementation == mImplementation)
        return;
    IController *previous = mImplementation;
    // Storing the new implementation before deleting the old one means the old destructor never
    // finds itself still attached.
    mImplementation = implementation;
    delete previous;
}

void ZkPluginController::setCreationKey(const ZkID &group, const ZkID &name)
{
    mGroupKey = group;
    mNameKey = name;
}

void ZkPluginController::update()
{
    // traverse cleared the flag before calling: set again, so the graph runs
    // the plug-in at every step.
    setDirty(true);
    // The dirty flag is set even when no implementation is attached.
    if (mImplementation)
        mImplementation->update();
}

void ZkPluginController::preStep()
{
    if (mImplementation)
        mImplementation->preStep();
}

void ZkPluginController::postStep()
{
    if (mImplementation)
        mImplementation->postStep();
}

void ZkPluginController::onActive()
{
    if (mImplementation)
        mImplementation->onActive();
}

void ZkPluginController::onInactive()
{
    if (mImplementation)
        mImplementation->onInactive();
}

void ZkPluginController::onDone()
{
    if (mImplementation)
        mImplementation->onDone();
}

void ZkPluginController::onReset()
{
    if (mImplementation)
        mImplementation->onReset();
}

void ZkPluginController::setUniverse(ZkUniverse *universe)
{
    ZkSteppingController::setUniverse(universe);
    if (mImplementation)
        mImplementation->setUniverse(universe);
}

void ZkPluginController::restoreFullState(const ZkControllerState &state)
{
    // The base restores the state first, so onStateRestored sees the restored values.
    ZkControllerBase::restoreFullState(state);
    if (mImplementation)
        mImplementation->onStateRestored();
}

void ZkPluginController::restoreKinematicState(const ZkControllerState &state)
{
    ZkControllerBase::restoreKinematicState(state);
    if (mImplementation)
        mImplementation->onStateRestored();
}

ZkArray<ZkControllerBase *> ZkPluginController::find(ZkAssemblyBase *assembly, const std::string &group,
                                                     const std::string &name)
{
    ZkArray<ZkControllerBase *> found;
    if (!assembly)
        return found;
    // The ids are built once and compared by number for every child.
    const ZkID groupId(group), nameId(name);
    ZkCompositeController *composite = assembly->getControllerInterface();
    const int n = composite->getControllerCount();
    for (int i = 0; i < n; ++i) {
        // dynamic_cast skips children of other controller classes.
        ZkPluginController *c = dynamic_cast<ZkPluginController *>(composite->getController(i));
        if (c && c->mGroupKey == groupId && c->mNameKey == nameId)
            found.push_back(c);
    }
    return found;
}

} // namespace ZkPluginSystem
} // namespace Zk
