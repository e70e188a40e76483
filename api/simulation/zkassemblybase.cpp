/*
 * Keeps an assembly's tree of entities, constraints and sub-assemblies, with one name map shared
 * by all assemblies, update subscribers held by reference count, and a link to a universe.
 * Membership changes go through UniverseConnector and then notify collection subscribers; adding a
 * sub-assembly or joining a universe applies self-collision settings and recorded collision
 * exclusions again. Each step phase walks the controller, the own entities, the sub-assemblies and
 * the subscribers in a fixed order. The destructor tears down in a set order: snapshot, detachment
 * from parent and universe, constraints, entities, sub-assemblies, subscribers, exposed fields,
 * collision records, node and name.
 */
#include "api/simulation/zkassemblybase.h"

#include <cstring>

#include "api/collision/zkacceptintersectpair.h"
#include "api/collision/zkdisabledcollisions.h"
#include "api/recording/zkstatebase.h"
#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkuniverse.h"
#include "api/simulation/zkuniverseconnector.h"

namespace Zk {

// One map holds every assembly's name; setName and the destructor register through it, and
// findFromName and findAllFromName search it.
ZkNameMap *ZkAssemblyBase::sNameMap = nullptr;

namespace {

bool sameName(const ZkBase *object, const char *name)
{
    // A null name matches only an empty name.
    return std::strcmp(object->getName(), name ? name : "") == 0;
}

} // namespace

ZkAssemblyBase::ZkAssemblyBase()
{
    // Owned here and deleted in the destructor.
    mDisabledCollisions = new DisabledCollisions();
    if (!mDisabledCollisions)
        ZkWarning(0, "ZkAssemblyBase::ZkAssemblyBase: not enough memory for the disabled-collision record.\n");
    // The controller gets its owner now and loses it as the very last step of destruction.
    mController._setOwner(this);
}

ZkAssemblyBase::~ZkAssemblyBase()
{
    // From here on the assembly answers as the base class; the exposure
    // moves stop asking its kind.
    mDestroying = true;
    // The snapshot first, while everything it watches is still alive.
    delete mSavedState;
    // Nulled so that nothing later in the teardown reaches the deleted snapshot.
    mSavedState = nullptr;
    // Detached from parent and universe before any member is deleted.
    if (mParent)
        mParent->removeAssembly(this);
    if (mUniverse)
        mUniverse->removeAssembly(this);
    // Back to front, so each removal takes the last element; a constraint that _removeConstraint
    // leaves in place is popped here anyway, so the loop still ends.
    while (!mConstraints.empty()) {
        ZkConstraint *constraint = mConstraints.back();
        _removeConstraint(constraint);
        if (!mConstraints.empty() && mConstraints.back() == constraint)
            mConstraints.pop_back();
        // Deleted even when the removal was refused.
        delete constraint;
    }
    while (!mEntities.empty()) {
        ZkEntity *entity = mEntities.back();
        _removeEntity(entity);
        // An entity that could not be removed is dropped from the list all
        // the same, so that the loop ends.
        if (!mEntities.empty() && mEntities.back() == entity)
            mEntities.pop_back();
        delete entity;
    }
    // The qualified call names the base version; inside a destructor a virtual call would resolve
    // to it anyway.
    while (!mAssemblies.empty()) {
        ZkAssemblyBase *child = mAssemblies.back();
        ZkAssemblyBase::removeAssembly(child);
        delete child;
    }
    // Each subscriber releases the reference that addUpdateSubscriber took.
    for (UpdateSubscriber *s : mUpdateSubscribers)
        s->unref();
    mUpdateSubscribers.clear();
    // The sub-assemblies have withdrawn their ports from this one; the
    // records left go now, with their connections, while the controller
    // that holds both is alive.
    releaseExposedFields();
    delete mDisabledCollisions;
    mDisabledCollisions = nullptr;
    // No record of disabled pairs keeps this assembly.
    DisabledCollisions::forgetAssembly(this);
    // Releases the reference that setNode took.
    if (!mNode.isNull())
        mNode.unref();
    // A null name takes this assembly out of the shared name map.
    setNameBase(nullptr, &sNameMap);
    mController._setOwner(nullptr);
}

void ZkAssemblyBase::setName(const char *name)
{
    // The controller carries the same name as the assembly.
    setNameBase(name, &sNameMap);
    mController.setName(name);
}

ZkAssemblyBase *ZkAssemblyBase::findFromName(const char *name)
{
    return static_cast<ZkAssemblyBase *>(ZkBase::findFromName(name, sNameMap));
}

ZkArray<ZkBase *> ZkAssemblyBase::findAllFromName(const char *name)
{
    return ZkBase::findAllFromName(name, sNameMap);
}

ZkAssemblyBase *ZkAssemblyBase::getRootAssembly()
{
    // Deliberately the assembly just below the top, not the top itself: the
    // top of a connected tree is a universe's root assembly, which answers
    // for the whole universe, while callers ask for the host assembly that
    // holds this one.
    ZkAssemblyBase *a = this;
    // E.g. universe root R > A > B > C: from C the loop climbs to B, then to A, and stops there
    // because A's parent R has no parent; a top-level assembly returns itself.
    while (a->mParent && a->mParent->mParent)
        a = a->mParent;
    return a;
}

void ZkAssemblyBase::setNode(ZkNode node)
{
    // Equal nodes return early; otherwise the new node is referenced before the old one is
    // released.
    if (node == mNode)
        return;
    if (!node.isNull())
        node.ref();
    if (!mNode.isNull())
        mNode.unref();
    mNode = node;
}

ZkAssemblyBase *ZkAssemblyBase::getAssembly(unsigned index) const
{
    // Out of range gives null; as the index is unsigned, a caller's -1 cast to it lands beyond the
    // size as well.
    return index < mAssemblies.size() ? mAssemblies[index] : nullptr;
}

ZkEntity *ZkAssemblyBase::_getEntity(unsigned index) const
{
    return index < mEntities.size() ? mEntities[index] : nullptr;
}

ZkConstraint *ZkAssemblyBase::_getConstraint(unsigned index) const
{
    return index < mConstraints.size() ? mConstraints[index] : nullptr;
}

bool ZkAssemblyBase::isSelfOrAncestor(const ZkAssemblyBase *assembly) const
{
    // Walks the parents from this assembly upwards, this one included.
    for (const ZkAssemblyBase *a = this; a; a = a->mParent)
        if (a == assembly)
            return true;
    return false;
}

bool ZkAssemblyBase::contains(const ZkEntity *entity) const
{
    if (!entity || !entity->getAssembly())
        return false;
    // True for members of this assembly or of any sub-assembly below it, at any depth.
    return entity->getAssembly()->isSelfOrAncestor(this);
}

bool ZkAssemblyBase::contains(const ZkConstraint *constraint) const
{
    if (!constraint || !constraint->getAssembly())
        return false;
    return constraint->getAssembly()->isSelfOrAncestor(this);
}

ZkConstraint *ZkAssemblyBase::findConstraintFromName(const char *name) const
{
    // Depth first: own constraints, then each child's whole subtree in order, so among duplicate
    // names the first one met in that order wins.
    for (ZkConstraint *c : mConstraints)
        if (sameName(c, name))
            return c;
    for (ZkAssemblyBase *child : mAssemblies)
        if (ZkConstraint *c = child->findConstraintFromName(name))
            return c;
    return nullptr;
}

ZkEntity *ZkAssemblyBase::findEntityFromName(const char *name) const
{
    for (ZkEntity *e : mEntities)
        if (sameName(e, name))
            return e;
    for (ZkAssemblyBase *child : mAssemblies)
        if (ZkEntity *e = child->findEntityFromName(name))
            return e;
    return nullptr;
}

ZkAssemblyBase *ZkAssemblyBase::findSubAssemblyFromName(const char *name) const
{
    // Direct children are compared by name before any deeper assembly; only then is each child's
    // subtree searched in turn.
    for (ZkAssemblyBase *child : mAssemblies)
        if (sameName(child, name))
            return child;
    for (ZkAssemblyBase *child : mAssemblies)
        if (ZkAssemblyBase *a = child->findSubAssemblyFromName(name))
            return a;
    return nullptr;
}

// ---- membership ----

bool ZkAssemblyBase::_addEntity(ZkEntity *entity)
{
    if (!entity) {
        ZkFatalError(0, "ZkAssemblyBase::addEntity: Can't add a NULL entity.\n");
        return false;
    }
    // An entity already here counts as added; one held by another assembly is refused, fatally in
    // debug builds and with a warning otherwise.
    if (ZkAssemblyBase *owner = entity->getAssembly()) {
        if (owner == this)
            return true;
        // Another assembly's member stays where it is, and the caller hears so.
#if defined(ZK_DEBUG)
        ZkFatalError(0, "ZkAssemblyBase::addEntity: entity '%s' already belongs to assembly '%s'.\n",
                     entity->getName(), owner->getName());
#else
        ZkWarning(0, "ZkAssemblyBase::addEntity: entity '%s' already belongs to assembly '%s'.\n", entity->getName(),
                  owner->getName());
#endif
        return false;
    }
    // Room first: an entity connected but not listed would be lost.
    if (!reserveOneMore(mEntities)) {
        ZkWarning(0, "ZkAssemblyBase::addEntity: out of memory; entity '%s' not added.\n", entity->getName());
        return false;
    }
    // An entity that was in no universe, or in another, has its models put
    // into this universe's space afresh by the connection.
    const bool entersSpace = entity->getUniverse() != mUniverse;
    mEntities.push_back(entity);
    UniverseConnector::connectEntity(this, entity);
    _dirtyRigidState();
    // The newcomer's pairs follow the self-collision of this assembly and
    // of its ancestors.
    if (mUniverse && entity->isOfClassType(ZkCollisionSensor::getStaticClassType())) {
        // Only collision sensors get the self-collision pass, and only while the assembly is in a
        // universe; the cast follows the class check.
        const ZkCollisionSensor *sensor = static_cast<ZkCollisionSensor *>(entity);
        if (entersSpace)
            applyAssemblySelfCollideToNewEntity(this, sensor);
        else
            applyAssemblySelfCollideToEntity(this, sensor);
    }
    // Subscribers hear of the addition after the connection and the collision set-up.
    notifyCollection(this, kEntityAdded, entity);
    // Reports whether the entity is still a member at the end, since a subscriber notified above
    // could have moved it.
    return entity->getAssembly() == this;
}

bool ZkAssemblyBase::_removeEntity(ZkEntity *entity)
{
    // Only a direct member of this assembly; an entity of a sub-assembly is refused here.
    if (!entity || entity->getAssembly() != this)
        return false;
    // Subscribers are told first, while the entity is still listed and connected.
    notifyCollection(this, kEntityAboutToBeRemoved, entity);
    // A subscriber of event 1 may have removed the entity itself.
    if (entity->getAssembly() != this)
        return false;
    if (!mEntities.remove(entity)) {
        ZkAssert(false, "ZkAssemblyBase::_removeEntity: cannot remove entity.");
        return false;
    }
    // Disconnected, then the rigid state is marked dirty and any reference frame on this entity,
    // here or above, is dropped before the final notice.
    UniverseConnector::disconnectEntity(entity);
    _dirtyRigidState();
    _forgetReferenceFrameUp(entity, nullptr);
    notifyCollection(this, kEntityRemoved, entity);
    return true;
}

bool ZkAssemblyBase::_addConstraint(ZkConstraint *constraint)
{
    if (!constraint) {
        ZkFatalError(0, "ZkAssemblyBase::addConstraint: Can't add a NULL constraint.\n");
        return false;
    }
    if (ZkAssemblyBase *owner = constraint->getAssembly()) {
        if (owner == this)
            return true;
        // As for entities: another assembly's member stays where it is, and
        // the caller hears so.
#if defined(ZK_DEBUG)
        ZkFatalError(0, "ZkAssemblyBase::addConstraint: constraint '%s' already belongs to assembly '%s'.\n",
                     constraint->getName(), owner->getName());
#else
        ZkWarning(0, "ZkAssemblyBase::addConstraint: constraint '%s' already belongs to assembly '%s'.\n",
                  constraint->getName(), owner->getName());
#endif
        return false;
    }
    if (!reserveOneMore(mConstraints)) {
        ZkWarning(0, "ZkAssemblyBase::addConstraint: out of memory; constraint '%s' not added.\n",
                  constraint->getName());
        return false;
    }
    // Listed before it is connected, and then reported, in the same order as entities.
    mConstraints.push_back(constraint);
    UniverseConnector::connectConstraint(this, constraint);
    notifyCollection(this, kConstraintAdded, constraint);
    return constraint->getAssembly() == this;
}

void ZkAssemblyBase::_removeConstraint(ZkConstraint *constraint)
{
    // A constraint of a sub-assembly is not removed here; callers that loop on removal check
    // whether the constraint has left the list.
    if (!constraint || constraint->getAssembly() != this)
        return;
    if (!mConstraints.remove(constraint)) {
        ZkAssert(false, "ZkAssemblyBase::_removeConstraint: cannot remove constraint.");
        return;
    }
    UniverseConnector::disconnectConstraint(constraint);
    // Unlike entity removal, no notice goes out beforehand and no reference frame is touched.
    notifyCollection(this, kConstraintRemoved, constraint);
}

void ZkAssemblyBase::addAssembly(ZkAssemblyBase *child)
{
    if (!child) {
        ZkFatalError(0, "ZkAssemblyBase::addAssembly: Can't add a NULL assembly.\n");
        return;
    }
    // Only detached, top-level assemblies are attached; one that holds this
    // assembly would close a loop.
    if (child->mParent) {
        ZkAssert(false, "ZkAssemblyBase::addAssembly: Assembly '%s' already child of an assembly.\n",
                 child->getName());
        return;
    }
    if (child->mUniverse) {
        ZkAssert(false, "ZkAssemblyBase::addAssembly: Assembly '%s' already in a universe.\n", child->getName());
        return;
    }
    // E.g. with T > A, A->addAssembly(T) passes the two checks above because T has no parent, but
    // the walk up from A meets T and refuses it.
    if (isSelfOrAncestor(child)) {
        ZkAssert(false, "ZkAssemblyBase::addAssembly: Assembly '%s' would contain itself.\n", child->getName());
        return;
    }
    // A child that is already listed is ignored without a message.
    for (ZkAssemblyBase *a : mAssemblies)
        if (a == child)
            return;
    if (!reserveOneMore(mAssemblies)) {
        ZkWarning(0, "ZkAssemblyBase::addAssembly: out of memory; assembly '%s' not added.\n", child->getName());
        return;
    }
    // Connected first, then listed and given its parent.
    UniverseConnector::connectSubAssembly(this, child);
    mAssemblies.push_back(child);
    child->_setParent(this);
    _dirtyRigidState();
    // Read after the connection: the earlier check required it to be null, so it is set only when
    // connectSubAssembly brought the child into this assembly's universe.
    if (child->mUniverse)
        applyAssemblySelfCollideToAssembly(this, child);
    // The recorded exclusions are applied again over the whole universe, now that the child's
    // models are in it.
    if (mUniverse)
        mUniverse->applyDisabledCollisions(true);
}

void ZkAssemblyBase::removeAssembly(ZkAssemblyBase *child)
{
    bool listed = false;
    // Membership is checked first, so an unlisted child is neither disconnected nor reparented.
    for (ZkAssemblyBase *a : mAssemblies)
        listed = listed || a == child;
    if (!listed)
        return;
    // No assembly of this tree keeps a reference frame in the leaving one.
    _forgetReferenceFrameUp(nullptr, child);
    // Disconnected while still listed; the parent link and the list entry go afterwards.
    UniverseConnector::disconnectSubAssembly(child);
    child->_setParent(nullptr);
    mAssemblies.remove(child);
    _dirtyRigidState();
}

// ---- update subscribers ----

void ZkAssemblyBase::addUpdateSubscriber(UpdateSubscriber *subscriber, bool first)
{
    // Null and duplicates are ignored, so each listed subscriber holds exactly one reference from
    // this assembly.
    if (!subscriber || containUpdateSubscriber(subscriber))
        return;
    subscriber->ref();
    // With first set, it runs ahead of all others in both the pre-update and post-update calls.
    if (first)
        mUpdateSubscribers.insert(mUpdateSubscribers.begin(), subscriber);
    else
        mUpdateSubscribers.push_back(subscriber);
}

void ZkAssemblyBase::removeUpdateSubscriber(UpdateSubscriber *subscriber)
{
    // Unref only when it was listed, matching the single reference taken when it was added.
    if (subscriber && mUpdateSubscribers.remove(subscriber))
        subscriber->unref();
}

bool ZkAssemblyBase::containUpdateSubscriber(UpdateSubscriber *subscriber) const
{
    for (UpdateSubscriber *s : mUpdateSubscribers)
        if (s == subscriber)
            return true;
    return false;
}

ZkAssemblyBase::UpdateSubscriber *ZkAssemblyBase::getUpdateSubscriber(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < mUpdateSubscribers.size() ? mUpdateSubscribers[index]
                                                                                 : nullptr;
}

// ---- per-step work ----

namespace {

// Without a universe, subscribers receive a step of 0.
ZkReal timeStepOf(const ZkUniverse *universe) { return universe ? universe->getTimeStep() : 0.0; }

} // namespace

void ZkAssemblyBase::preStep()
{
    // Order: controller, own entities, sub-assemblies (each in this same order), then this
    // assembly's subscribers with the universe's time step.
    mController.preStep();
    // Each loop reads the size afresh on every pass, so a member appended during the walk is
    // reached as well.
    for (size_t i = 0; i < mEntities.size(); ++i)
        mEntities[i]->preStep();
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        mAssemblies[i]->preStep();
    const ZkReal dt = timeStepOf(mUniverse);
    for (size_t i = 0; i < mUpdateSubscribers.size(); ++i)
        mUpdateSubscribers[i]->preUpdate(dt);
}

void ZkAssemblyBase::step()
{
    // step reaches only the controllers of the tree, parent before children; entities get no call
    // here.
    mController.step();
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        mAssemblies[i]->step();
}

void ZkAssemblyBase::postStep()
{
    // The mirror of preStep with the controller last: entities, sub-assemblies, subscribers, then
    // the controller.
    for (size_t i = 0; i < mEntities.size(); ++i)
        mEntities[i]->postStep();
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        mAssemblies[i]->postStep();
    const ZkReal dt = timeStepOf(mUniverse);
    for (size_t i = 0; i < mUpdateSubscribers.size(); ++i)
        mUpdateSubscribers[i]->postUpdate(dt);
    mController.postStep();
}

void ZkAssemblyBase::updateCollisionGeometryTransforms()
{
    // Own entities first, then each subtree, depth first.
    for (size_t i = 0; i < mEntities.size(); ++i)
        mEntities[i]->updateTransform();
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        mAssemblies[i]->updateCollisionGeometryTransforms();
}

void ZkAssemblyBase::updateAnimatedEntities()
{
    for (size_t i = 0; i < mEntities.size(); ++i)
        mEntities[i]->updateAnimatedEntity();
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        mAssemblies[i]->updateAnimatedEntities();
}

// ---- traversal ----

ZkVisitor::ReturnCode ZkAssemblyBase::visit(ZkVisitor *visitor)
{
    // A null visitor counts as continue.
    if (!visitor)
        return ZkVisitor::kContinue;
    ZkVisitor::ReturnCode r = visitor->beginAssembly(this);
    // Any code other than continue from beginAssembly returns at once, skipping the members and
    // endAssembly; within the loops only stop ends the walk, so any other code from one member
    // still lets the next one be visited.
    if (r != ZkVisitor::kContinue)
        return r;
    // Each loop reads the list afresh, so a visitor that removes members
    // meets no stale element; it may then skip one.
    for (size_t i = 0; r != ZkVisitor::kStop && i < mEntities.size(); ++i)
        r = mEntities[i]->visit(visitor);
    for (size_t i = 0; r != ZkVisitor::kStop && i < mConstraints.size(); ++i)
        r = visitor->acceptConstraint(mConstraints[i]);
    for (int i = 0; r != ZkVisitor::kStop && i < getGraphicAssetCount(); ++i)
        r = visitor->acceptGraphicAsset(getGraphicAsset(i));
    for (size_t i = 0; r != ZkVisitor::kStop && i < mAssemblies.size(); ++i)
        r = mAssemblies[i]->visit(visitor);
    // endAssembly runs unless a member asked to stop, and its code is what the caller receives.
    if (r != ZkVisitor::kStop)
        r = visitor->endAssembly(this);
    return r;
}

// ---- intersect-subscriber lists ----

ZkSubscriberListResponse *ZkAssemblyBase::createList(int id1, int id2, ZkIntersectEventType event)
{
    AcceptIntersectPair predicate(this);
    ZkSubscriberListResponse *list = new ZkSubscriberListResponse(id1, id2, event, &predicate);
    if (!list) {
        ZkWarning(0, "ZkAssemblyBase::createList: out of memory.\n");
        return nullptr;
    }
    // Without a universe the list is returned unregistered.
    if (mUniverse)
        mUniverse->addIntersectSubscriber(id1, id2, event, list, 0);
    return list;
}

// ---- connection ----

void ZkAssemblyBase::_setUniverse(ZkUniverse *universe)
{
    // The same universe changes nothing, so nothing is applied again.
    if (universe == mUniverse)
        return;
    // Subscriber lists move while mUniverse still names the old universe; then the pointer changes
    // throughout the tree, and only after that do constraints and entities connect.
    _connectSubscriber(universe);
    _connectUniverse(universe);
    _connectConstraint(universe);
    _connectEntity(universe);
    if (universe) {
        // The models entered the space with its initial pair state; every
        // assembly of the tree sets its own pairs again (this one included,
        // which covers a setting that disagrees with that initial state),
        // then the recorded exclusions are made again.
        _applyRecursiveSelfCollide();
        universe->applyDisabledCollisions(true);
    }
}

void ZkAssemblyBase::_connectSubscriber(ZkUniverse *universe)
{
    for (int i = 0; i < getListCount(); ++i) {
        ZkSubscriberListResponse *list = getList(i);
        // mUniverse is still the old universe here, because _setUniverse calls this before
        // _connectUniverse.
        if (mUniverse)
            mUniverse->removeIntersectSubscriber(list->getResponseId1(), list->getResponseId2(), list->getEvent(),
                                                 list);
        if (universe)
            universe->addIntersectSubscriber(list->getResponseId1(), list->getResponseId2(), list->getEvent(), list,
                                             0);
    }
    for (ZkAssemblyBase *child : mAssemblies)
        child->_connectSubscriber(universe);
}

void ZkAssemblyBase::_connectUniverse(ZkUniverse *universe)
{
    // Set top-down, before the children and before the controller.
    mUniverse = universe;
    for (ZkAssemblyBase *child : mAssemblies)
        child->_connectUniverse(universe);
    mController.setUniverse(universe);
}

void ZkAssemblyBase::_connectConstraint(ZkUniverse *universe)
{
    // Runs after _connectUniverse, so the connector sees each assembly's new mUniverse when it
    // connects its constraints.
    for (size_t i = 0; i < mConstraints.size(); ++i)
        UniverseConnector::connectConstraint(this, mConstraints[i]);
    for (ZkAssemblyBase *child : mAssemblies)
        child->_connectConstraint(universe);
}

void ZkAssemblyBase::_connectEntity(ZkUniverse *universe)
{
    // As for constraints: every own entity is connected under the new mUniverse, then each subtree
    // does the same.
    for (size_t i = 0; i < mEntities.size(); ++i)
        UniverseConnector::connectEntity(this, mEntities[i]);
    for (ZkAssemblyBase *child : mAssemblies)
        child->_connectEntity(universe);
}

} // namespace Zk
