/*
 * Captures a controller's containers and activity state into owned clones, mirrors a composite's
 * children as sub-states, and replays the capture through the controller's own restore methods.
 * loadState is the single capture path, used by the binding constructor and by load. The restore
 * variants find the bound controller through asController, so a base object that is not a
 * controller is treated as gone.
 */
#include "api/recording/zkcontrollerstate.h"

#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkcontrollerbase.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

// Null, or an object of another class type, yields null, which every caller treats as unbound.
ZkControllerBase *asController(ZkBase *object)
{
    return object && object->isOfClassType(ZkControllerBase::getStaticClassType())
               ? static_cast<ZkControllerBase *>(object)
               : nullptr;
}

ZkData::Container *cloneOf(const ZkData::Container *container)
{
    // Clones with a null parent, giving a copy attached to nothing that this state owns and frees
    // in deleteCopies.
    return container ? static_cast<ZkData::Container *>(container->clone(nullptr)) : nullptr;
}

} // namespace

ZkControllerState::ZkControllerState() : ZkStateBase(nullptr) {}

ZkControllerState::ZkControllerState(ZkControllerBase *controller) : ZkStateBase(controller)
{
    loadState(controller);
}

ZkControllerState::ZkControllerState(const ZkControllerState &other)
    : ZkStateBase(other), mInputs(cloneOf(other.mInputs)), mOutputs(cloneOf(other.mOutputs)),
      mParameters(cloneOf(other.mParameters)), mActivityState(other.mActivityState)
{
}

ZkControllerState &ZkControllerState::operator=(const ZkControllerState &other)
{
    // Without this check deleteCopies would free the very containers about to be cloned.
    if (this == &other)
        return *this;
    ZkStateBase::operator=(other);
    deleteCopies();
    mInputs = cloneOf(other.mInputs);
    mOutputs = cloneOf(other.mOutputs);
    mParameters = cloneOf(other.mParameters);
    mActivityState = other.mActivityState;
    return *this;
}

ZkControllerState::~ZkControllerState() { deleteCopies(); }

void ZkControllerState::deleteCopies()
{
    delete mInputs;
    delete mOutputs;
    delete mParameters;
    // Reset so that a later delete, in the destructor or another capture, never frees them twice.
    mInputs = mOutputs = mParameters = nullptr;
}

ZkStateBase *ZkControllerState::clone() const { return new ZkControllerState(*this); }

void ZkControllerState::load()
{
    if (ZkControllerBase *controller = asController(getBaseObject()))
        loadState(controller);
}

void ZkControllerState::loadState(ZkControllerBase *controller)
{
    if (!controller)
        return;
    // Snapshot of the current sub-states; each one not matched to a present child is dropped at
    // the end.
    ZkArray<ZkStateBase *> left;
    for (int i = 0; i < getSubStateCount(); ++i)
        left.push_back(getSubState(i));
    deleteCopies();
    mInputs = cloneOf(&controller->getInputContainer());
    mOutputs = cloneOf(&controller->getOutputContainer());
    mParameters = cloneOf(&controller->getParameterContainer());
    mActivityState = controller->getActivityState();
    // By its dynamic class: a composite has no class id of its own, so every
    // stepping controller answers to the composite's.
    if (ZkCompositeController *composite = dynamic_cast<ZkCompositeController *>(controller)) {
        for (int i = 0; i < composite->getControllerCount(); ++i) {
            ZkControllerBase *child = composite->getController(i);
            if (!child)
                continue;
            // A child already captured is refreshed in place; a match that is this state itself is
            // not reused, and the child gets a new sub-state instead.
            ZkStateBase *existing = findSubState(child);
            if (existing && existing != this) {
                existing->load();
                // Taken out of left so that the cleanup loop keeps it.
                left.remove(existing);
            } else {
                // A new child's sub-state comes from the child's own createState.
                addSubState(child->createState());
            }
        }
    }
    // The states of children that left the composite go (and are deleted:
    // the list owned them).
    for (size_t i = 0; i < left.size(); ++i) {
        removeSubState(left[i]);
        delete left[i];
    }
    setBaseObject(controller);
}

void ZkControllerState::restoreState(ZkControllerBase *controller, bool) const
{
    if (controller)
        controller->restoreFullState(*this);
}

void ZkControllerState::restoreKinematicState(ZkControllerBase *controller, bool) const
{
    if (controller)
        controller->restoreKinematicState(*this);
}

void ZkControllerState::restore(bool updateNodes) const
{
    if (ZkControllerBase *controller = asController(getBaseObject()))
        restoreState(controller, updateNodes);
    else
        ZkInfo(0, "ZkControllerState: cannot find object '%s' to restore state to.\n", getBaseObjectName());
    // Sub-states are restored even when this controller is missing.
    restoreSubStates();
}

void ZkControllerState::restoreKinematic(bool updateNodes) const
{
    if (ZkControllerBase *controller = asController(getBaseObject()))
        restoreKinematicState(controller, updateNodes);
    else
        ZkInfo(0, "ZkControllerState: cannot find object '%s' to restore kinematic state to.\n",
               getBaseObjectName());
    restoreKinematicSubStates();
}

void ZkControllerState::restoreWithOptions(ZkAssemblyBase::eStateOption option, bool updateNodes) const
{
    ZkControllerBase *controller = asController(getBaseObject());
    // Unlike restore, an unbound state skips its sub-states too.
    if (!controller)
        return;
    if (option == ZkAssemblyBase::kStateFull)
        restoreState(controller, updateNodes);
    else if (option == ZkAssemblyBase::kStateKinematic)
        restoreKinematicState(controller, updateNodes);
    else
        return;
    restoreSubStatesWithOptions(option);
}

void ZkControllerState::reconnectBaseObject()
{
    if (!getBaseObject())
        ZkInfo(0, "ZkControllerState::reconnectBaseObject() do not know what to do!.\n");
    ZkStateBase::reconnectBaseObject();
}

} // namespace Zk
