/*
 * Captures an assembly into a tree of sub-states and puts it back. loadState walks the assembly's
 * entities, constraints, direct sub-assemblies and composite controller. It reloads the sub-state
 * already bound to each member and deletes the sub-states whose object is gone. The restore
 * methods check the assembly's state option, may move the assembly as a whole, purge with
 * cleanSubStates, and then hand over to the ZkStateBase sub-state restores. The member overrides
 * act on the bound base object and refresh its collision geometry transforms afterwards; the
 * overloads that take an assembly update the scene's nodes when updateNodes is set.
 */
#include "api/recording/zkstate.h"

#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/recording/zkcontrollerstate.h"
#include "api/recording/zkstateconstraint.h"
#include "api/recording/zkstateentity.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkframe.h"

namespace Zk {

namespace {

ZkAssemblyBase *asAssembly(ZkBase *object)
{
    // Checked by class type; anything else, null included, gives null, and then load and each
    // member restore do nothing.
    return object && object->isOfClassType(ZkAssemblyBase::getStaticClassType())
               ? static_cast<ZkAssemblyBase *>(object)
               : nullptr;
}

bool isNone(const ZkAssemblyBase *assembly) { return assembly->getStateOption() == ZkAssemblyBase::kStateNone; }

const ZkStateEntity *firstEntityStateOf(const ZkStateBase *state)
{
    // Pre-order: a node is tested before its sub-states, and the first match found depth-first
    // wins.
    if (const ZkStateEntity *e = dynamic_cast<const ZkStateEntity *>(state))
        return e;
    for (int i = 0; i < state->getSubStateCount(); ++i)
        if (const ZkStateEntity *e = firstEntityStateOf(state->getSubState(i)))
            return e;
    return nullptr;
}

// Recaptures the state of object when the candidates hold it (striking it
// off), else adds the state make() builds.
template <typename Make>
void captureMember(ZkStateBase *parent, ZkArray<ZkStateBase *> &candidates, ZkBase *object, Make make)
{
    // A match equal to parent is not taken as the member's state, so that case falls through to a
    // new state.
    if (ZkStateBase *existing = object ? parent->findSubState(object) : nullptr) {
        if (existing != parent) {
            existing->load();
            // Struck off so that the deletion loop in loadState keeps it.
            candidates.remove(existing);
            return;
        }
    }
    parent->addSubState(make());
}

} // namespace

ZkState::ZkState() : ZkStateBase(nullptr) {}

ZkState::ZkState(ZkAssemblyBase *assembly) : ZkStateBase(nullptr)
{
    if (assembly)
        loadState(assembly);
}

ZkState::ZkState(const ZkState &other) : ZkStateBase(other) {}

ZkState &ZkState::operator=(const ZkState &other)
{
    ZkStateBase::operator=(other);
    return *this;
}

ZkState::~ZkState() {}

ZkStateBase *ZkState::clone() const { return new ZkState(*this); }

void ZkState::load()
{
    if (ZkAssemblyBase *assembly = asAssembly(getBaseObject()))
        loadState(assembly);
}

void ZkState::restore(bool updateNodes) const
{
    if (ZkAssemblyBase *assembly = asAssembly(getBaseObject())) {
        restoreState(assembly, updateNodes);
        assembly->updateCollisionGeometryTransforms();
    }
}

void ZkState::restoreKinematic(bool updateNodes) const
{
    if (ZkAssemblyBase *assembly = asAssembly(getBaseObject())) {
        restoreKinematicState(assembly, updateNodes);
        assembly->updateCollisionGeometryTransforms();
    }
}

void ZkState::restoreWithOptions(ZkAssemblyBase::eStateOption option, bool updateNodes) const
{
    if (ZkAssemblyBase *assembly = asAssembly(getBaseObject())) {
        restoreWithOptions(assembly, option, updateNodes);
        assembly->updateCollisionGeometryTransforms();
    }
}

void ZkState::reconnectBaseObject()
{
    if (!getBaseObject()) {
        // Only looked up while unbound; a bound state keeps its object.
        ZkAssemblyBase *found = ZkAssemblyBase::findFromName(getBaseObjectName());
        if (found)
            setBaseObject(found);
        else
            ZkWarning(0, "ZkState::reconnectBaseObject : cannot find assembly named '%s'\n", getBaseObjectName());
    }
    ZkStateBase::reconnectBaseObject();
}

void ZkState::loadState(ZkAssemblyBase *assembly)
{
    if (!assembly)
        return;
    ZkArray<ZkStateBase *> candidates;
    // Every existing sub-state starts as a candidate for deletion, and captureMember strikes off
    // each one that is still matched.
    for (int i = 0; i < getSubStateCount(); ++i)
        candidates.push_back(getSubState(i));
    for (unsigned i = 0; i < assembly->getEntityCountBase(); ++i) {
        ZkEntity *entity = assembly->getEntityBase(i);
        // The lambda captures by reference, which holds because make runs inside captureMember
        // while the loop variable is alive.
        captureMember(this, candidates, entity, [&] { return new ZkStateEntity(entity); });
    }
    for (unsigned i = 0; i < assembly->getConstraintCountBase(); ++i) {
        ZkConstraint *constraint = assembly->getConstraintBase(i);
        captureMember(this, candidates, constraint, [&] { return new ZkStateConstraint(constraint); });
    }
    for (unsigned i = 0; i < assembly->getAssemblyCountBase(); ++i) {
        ZkAssemblyBase *sub = assembly->getAssembly(i);
        captureMember(this, candidates, sub, [&] { return sub->createState(); });
    }
    ZkCompositeController *controller = assembly->getControllerInterface();
    // The controller is handled as one more member: a state that is still bound is reloaded,
    // otherwise one is created.
    captureMember(this, candidates, controller, [&]() -> ZkStateBase * { return controller->createState(); });
    for (size_t i = 0; i < candidates.size(); ++i) {
        // Removed from the tree before it is deleted, so the tree keeps no pointer to freed
        // memory.
        removeSubState(candidates[i]);
        delete candidates[i];
    }
    // Bound last, once the sub-states match the assembly's current members.
    setBaseObject(assembly);
}

void ZkState::restoreState(ZkAssemblyBase *assembly, bool updateNodes) const
{
    if (!assembly || isNone(assembly))
        return;
    // In a full restore only a ZkAssembly is moved as a whole; other assembly classes go straight
    // to their sub-states.
    if (assembly->isOfClassType(ZkAssembly::getStaticClassType()))
        restoreRootPositionStep(assembly);
    // The purge runs before any sub-state is restored, in every restore path.
    cleanSubStates();
    restoreSubStates();
    if (updateNodes)
        ZkFrame::instance()->updateAllNodes();
}

void ZkState::restoreKinematicState(ZkAssemblyBase *assembly, bool updateNodes) const
{
    if (!assembly || isNone(assembly))
        return;
    cleanSubStates();
    restoreKinematicSubStates();
    if (updateNodes)
        ZkFrame::instance()->updateAllNodes();
}

void ZkState::restoreWithOptions(ZkAssemblyBase *assembly, ZkAssemblyBase::eStateOption option,
                                 bool updateNodes) const
{
    // An option outside 0-3 restores nothing, as in every leaf state (a
    // negative one would otherwise fall back to the assembly's own).
    if (!assembly || option < ZkAssemblyBase::kStateFull || option > ZkAssemblyBase::kStateNone)
        return;
    const int own = assembly->getStateOption();
    // Option 1 (kinematic) on an assembly set to 2 restores only the root position; option 2 on an
    // assembly set to 0 still gives 2.
    const int effective = own > static_cast<int>(option) ? own : static_cast<int>(option);
    cleanSubStates();
    if (effective == ZkAssemblyBase::kStateFull) {
        if (assembly->isOfClassType(ZkAssembly::getStaticClassType()))
            restoreRootPositionStep(assembly);
        restoreSubStatesWithOptions(ZkAssemblyBase::kStateFull);
    } else if (effective == ZkAssemblyBase::kStateKinematic) {
        restoreSubStatesWithOptions(ZkAssemblyBase::kStateKinematic);
    } else if (effective == ZkAssemblyBase::kStateRootPositionOnly) {
        // restoreRootPosition does its own node update, so with updateNodes the nodes are updated
        // here and again below.
        restoreRootPosition(assembly, updateNodes);
    }
    if (updateNodes)
        ZkFrame::instance()->updateAllNodes();
}

void ZkState::restoreRootPosition(ZkAssemblyBase *assembly, bool updateNodes) const
{
    if (!assembly || isNone(assembly))
        return;
    restoreRootPositionStep(assembly);
    if (updateNodes)
        ZkFrame::instance()->updateAllNodes();
}

const ZkStateEntity *ZkState::firstEntityState() const { return firstEntityStateOf(this); }

void ZkState::restoreRootPositionStep(ZkAssemblyBase *assembly) const
{
    // A top-level assembly (a universe's root, or one on its own) is never
    // moved as a whole: its entities are put back one by one.
    if (!assembly->getParent())
        return;
    if (assembly->isOfClassType(ZkAssembly::getStaticClassType())) {
        ZkAssembly *a = static_cast<ZkAssembly *>(assembly);
        const ZkStateEntity *saved = nullptr;
        // The reference frame's own saved state is preferred; without one, the first entity state
        // found pre-order is used.
        if (ZkEntity *frame = a->getReferenceFrame())
            saved = dynamic_cast<const ZkStateEntity *>(findStateRecursively(frame));
        if (!saved)
            saved = firstEntityState();
        // With no saved entity state at all, the assembly stays where it is.
        if (saved)
            a->setTransform(saved->getTransform());
        return;
    }
    const ZkStateEntity *saved = firstEntityState();
    if (!saved || !saved->getBaseObject() ||
        !saved->getBaseObject()->isOfClassType(ZkEntity::getStaticClassType()))
        return;
    const ZkEntity *entity = static_cast<const ZkEntity *>(saved->getBaseObject());
    ZkTransform motion;
    // Combines the entity's present and saved transforms into the motion that is applied to the
    // assembly as a whole.
    motion.compoundInverseFirstThenSecond(entity->getTransform(), saved->getTransform());
    // Made orthonormal again so that rounding in the product does not distort the assembly's
    // members.
    motion.makeOrthonormal(0);
    // Within 1e-7 of the identity, the entity counts as unmoved and the assembly is not
    // transformed.
    if (motion.isIdentity(1e-7))
        return;
    // The motion's data is passed as rows of four reals, the form that transform takes.
    assembly->transform(reinterpret_cast<const ZkReal(*)[4]>(motion.data()));
}

} // namespace Zk
