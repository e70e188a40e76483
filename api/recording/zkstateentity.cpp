/*
 * Captures and restores one entity: its transform, control, frozen flag, velocities and sleep, the
 * integrated body motion of a dynamic merge root, and, for a part of exact class ZkPart, its merge
 * parent. load and the restores reach the entity only through asEntity, so they do nothing when
 * the state is unbound. A restore takes the part out of its merge tree, sets its pose and motion,
 * then merges it back. The full restore merges it under the snapshot's parent, found again by name
 * if needed, and the kinematic restore under its current parent. transform moves the saved pose
 * and velocities rigidly and drops the saved body motion.
 */
#include "api/recording/zkstateentity.h"

#include <cstring>

#include "api/collision/zkcollisiongeometry.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkmergerestore.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

ZkEntity *asEntity(ZkBase *object)
{
    // Returns null for null and for any object outside the entity class.
    return object && object->isOfClassType(ZkEntity::getStaticClassType()) ? static_cast<ZkEntity *>(object)
                                                                           : nullptr;
}

// Parts of class ZkPart exactly carry merge trees the states take apart.
ZkPart *asExactPart(ZkEntity *entity)
{
    // Only the exact class passes, so subclasses of ZkPart are never unmerged or remerged by these
    // states.
    return entity && entity->isOfExactClassType(ZkPart::getStaticClassType()) ? static_cast<ZkPart *>(entity)
                                                                              : nullptr;
}

ZkPart *asPart(ZkEntity *entity)
{
    // Unlike asExactPart, this accepts subclasses too; it is used for velocities, motion and the
    // merge parent lookup.
    return entity && entity->isOfClassType(ZkPart::getStaticClassType()) ? static_cast<ZkPart *>(entity) : nullptr;
}

// Velocities and sleep of a dynamic entity back to the saved ones.
void restoreMotion(ZkEntity *entity, const ZkVector3 &v, const ZkVector3 &w, bool awake, const LokdBodyMotion *motion)
{
    // Anything that is not a part under kControlDynamic is left untouched.
    ZkPart *part = asPart(entity);
    if (!part || entity->getControl() != ZkEntity::kControlDynamic)
        return;
    // Dynamics are reset before the velocities are set, so the reset cannot clear them.
    part->resetDynamics();
    part->setLinearVelocity(v.data());
    part->setAngularVelocity(w.data());
    // The integrated motion itself, where the body stands exactly where it
    // was captured (it follows no merge root of another body).
    LokdBody *body = part->getLokdBody();
    // The pose comparison is bytewise, so a pose equal in value but differing in bits, such as 0.0
    // against -0.0, fails the test, and only the velocities are kept.
    if (motion && body && part->isMergeRoot() &&
        std::memcmp(KdtBodyGetTransformPtr(body), motion->transform, sizeof motion->transform) == 0)
        KdtBodySetMotion(body, motion);
    // The part is woken or put to sleep after the motion has been set.
    part->wakeDynamics(awake);
    // The models of a sleeping part are left out of the space's updates:
    // they are placed where the restore put the part, or the space would
    // go on finding the part's pairs where it last moved.
    if (!part->isDynamicsAwake())
        for (int i = 0; i < part->getCollisionGeometryCount(); ++i)
            if (ZkCollisionGeometry *g = part->getCollisionGeometry(i))
                g->updateCollision();
}

} // namespace

ZkStateEntity::ZkStateEntity() : ZkStateBase(nullptr) {}

// The base is built unbound; loadState binds through this class's setBaseObject, which also
// records the assembly name.
ZkStateEntity::ZkStateEntity(ZkEntity *entity) : ZkStateBase(nullptr)
{
    if (entity)
        loadState(entity);
}

ZkStateEntity::ZkStateEntity(const ZkStateEntity &other)
    : ZkStateBase(other), mTransform(other.mTransform), mLinearVelocity(other.mLinearVelocity),
      mAngularVelocity(other.mAngularVelocity), mControl(other.mControl), mFrozen(other.mFrozen),
      mAwake(other.mAwake), mAssemblyName(other.mAssemblyName), mMergeParent(other.mMergeParent),
      mMergeParentName(other.mMergeParentName), mMotion(other.mMotion), mHasMotion(other.mHasMotion)
{
}

ZkStateEntity &ZkStateEntity::operator=(const ZkStateEntity &other)
{
    if (this == &other)
        return *this;
    // The virtual setBaseObject inside the base assignment resets mAssemblyName; the copy below
    // overwrites it with other's.
    ZkStateBase::operator=(other);
    mTransform = other.mTransform;
    mLinearVelocity = other.mLinearVelocity;
    mAngularVelocity = other.mAngularVelocity;
    mControl = other.mControl;
    mFrozen = other.mFrozen;
    mAwake = other.mAwake;
    mAssemblyName = other.mAssemblyName;
    mMergeParent = other.mMergeParent;
    mMergeParentName = other.mMergeParentName;
    mMotion = other.mMotion;
    mHasMotion = other.mHasMotion;
    return *this;
}

ZkStateEntity::~ZkStateEntity() {}

ZkStateBase *ZkStateEntity::clone() const { return new ZkStateEntity(*this); }

void ZkStateEntity::load()
{
    if (ZkEntity *entity = asEntity(getBaseObject()))
        loadState(entity);
}

void ZkStateEntity::restore(bool updateNodes) const
{
    if (ZkEntity *entity = asEntity(getBaseObject()))
        restoreState(entity, updateNodes);
}

void ZkStateEntity::restoreKinematic(bool updateNodes) const
{
    if (ZkEntity *entity = asEntity(getBaseObject()))
        restoreKinematicState(entity, updateNodes);
}

void ZkStateEntity::restoreWithOptions(ZkAssemblyBase::eStateOption option, bool updateNodes) const
{
    if (option == ZkAssemblyBase::kStateFull)
        restore(updateNodes);
    else if (option == ZkAssemblyBase::kStateKinematic)
        restoreKinematic(updateNodes);
}

void ZkStateEntity::reconnectBaseObject()
{
    if (!getBaseObject()) {
        ZkEntity *found = nullptr;
        // An empty or unknown assembly name yields no assembly, and the search falls back to the
        // global lookup by entity name.
        if (ZkAssemblyBase *assembly = ZkAssemblyBase::findFromName(mAssemblyName.c_str()))
            found = assembly->findEntityFromName(getBaseObjectName());
        if (!found)
            found = ZkEntity::findFromName(getBaseObjectName());
        if (!found)
            ZkWarning(0, "ZkStateEntity::reconnectBaseObject : cannot find entity named '%s'\n",
                      getBaseObjectName());
        // This is called even when nothing was found. The stored name stays, but the override
        // below clears the assembly name, so later tries search globally.
        setBaseObject(found);
    }
    ZkStateBase::reconnectBaseObject();
}

void ZkStateEntity::setBaseObject(ZkBase *object)
{
    // The assembly name is cleared on every call, even when the base call changed nothing.
    ZkStateBase::setBaseObject(object);
    mAssemblyName.clear();
    ZkEntity *entity = asEntity(object);
    if (entity && entity->getAssembly())
        mAssemblyName = entity->getAssembly()->getName();
}

void ZkStateEntity::transform(const ZkTransform &motion)
{
    // postCompound applies motion after the saved transform, that is, in world space.
    mTransform.postCompound(motion);
    // The saved body motion holds the old pose, so it is dropped and a later restore gives back
    // velocities only.
    mHasMotion = false;
    // The velocities are copied first because rotate writes into the members being read. They are
    // rotated and not translated; under the usual right-handed convention, 90° about z turns
    // (1,0,0) into (0,1,0).
    const ZkVector3 v = mLinearVelocity, w = mAngularVelocity;
    motion.rotate(v, mLinearVelocity);
    motion.rotate(w, mAngularVelocity);
    ZkStateBase::transform(motion);
}

void ZkStateEntity::loadState(ZkEntity *entity)
{
    if (!entity)
        return;
    setBaseObject(entity);
    mTransform = entity->getTransform();
    mControl = entity->getControl();
    const int internal = entity->getInternalControl();
    ZkPart *part = asPart(entity);
    // Velocities, sleep and motion are captured only for a part of kPartType whose internal
    // control is dynamic or animated. Anything else is saved at rest and awake.
    if (part && entity->getType() == ZkEntity::kPartType &&
        (internal == ZkEntity::kControlDynamic || internal == ZkEntity::kControlAnimated)) {
        part->getLinearVelocity(mLinearVelocity.data());
        part->getAngularVelocity(mAngularVelocity.data());
        mAwake = part->isDynamicsAwake();
        LokdBody *body = part->getLokdBody();
        // Body motion is saved only for a dynamic merge root that has a body.
        mHasMotion = body && internal == ZkEntity::kControlDynamic && part->isMergeRoot();
        if (mHasMotion)
            KdtBodyGetMotion(body, &mMotion);
    } else {
        mHasMotion = false;
        mLinearVelocity = ZkVector3();
        mAngularVelocity = ZkVector3();
        mAwake = true;
    }
    mFrozen = entity->isFrozen();
    // Only an exact ZkPart records a merge parent; anything else saves a null parent and an empty
    // name.
    ZkPart *exact = asExactPart(entity);
    ZkPart *parent = exact ? exact->getMergeParent() : nullptr;
    mMergeParent = parent;
    mMergeParentName = parent ? parent->getName() : "";
}

// The method is const yet caches the result of the name lookup in mMergeParent. An entity found by
// that name that is not a part leaves the parent null.
ZkPart *ZkStateEntity::resolveMergeParent() const
{
    if (!mMergeParent.get() && !mMergeParentName.empty()) {
        ZkEntity *found = ZkEntity::findFromName(mMergeParentName.c_str());
        mMergeParent = asPart(found);
    }
    return mMergeParent.get();
}

void ZkStateEntity::restoreState(ZkEntity *entity, bool updateNodes) const
{
    if (!entity) {
        ZkWarning(0, "ZkStateEntity::restore : entity is NULL\n");
        return;
    }
    ZkPart *part = asExactPart(entity);
    ZkArray<ZkPart *> children;
    // The current merge parent is not asked for here, because the snapshot's parent replaces it.
    unmergeForRestore(part, nullptr, children);
    // The entity is unfrozen before its pose and motion are set, and frozen again after them only
    // when the snapshot was frozen.
    entity->freeze(false);
    entity->setTransform(mTransform);
    entity->setControl(static_cast<ZkEntity::EntityControlTypeEnum>(mControl));
    restoreMotion(entity, mLinearVelocity, mAngularVelocity, mAwake, mHasMotion ? &mMotion : nullptr);
    if (mFrozen)
        entity->freeze(true);
    // Entities under node control get their node updated whatever updateNodes says.
    if (updateNodes || entity->getInternalControl() == ZkEntity::kControlNode)
        entity->updateNode();
    // The merge parent of the snapshot, not the one the part had before.
    remergeAfterRestore(part, part ? resolveMergeParent() : nullptr, children);
}

void ZkStateEntity::restoreKinematicState(ZkEntity *entity, bool updateNodes) const
{
    if (!entity) {
        ZkWarning(0, "ZkStateEntity::restore : entity is NULL\n");
        return;
    }
    // A frozen entity is skipped entirely: it is neither moved nor given motion, and it stays
    // merged as it is.
    if (entity->isFrozen())
        return;
    ZkPart *part = asExactPart(entity);
    ZkPart *currentParent = nullptr;
    ZkArray<ZkPart *> children;
    // The current merge parent is captured and given back afterwards, unlike in the full restore.
    unmergeForRestore(part, &currentParent, children);
    entity->setTransform(mTransform);
    restoreMotion(entity, mLinearVelocity, mAngularVelocity, mAwake, mHasMotion ? &mMotion : nullptr);
    if (updateNodes || entity->getInternalControl() == ZkEntity::kControlNode)
        entity->updateNode();
    remergeAfterRestore(part, currentParent, children);
}

// Prints nothing when the state is unbound.
void ZkStateEntity::printContent(FILE *stream) const
{
    ZkEntity *entity = asEntity(getBaseObject());
    if (!entity)
        return;
    FILE *out = stream ? stream : stdout;
    std::fprintf(out, "Entity Name: %s of control type %d\n", entity->getName(), mControl);
    // Each of the four rows prints entries 4r to 4r+2 of the transform's data, that is, three of
    // each group of four.
    for (int r = 0; r < 4; ++r)
        std::fprintf(out, "   %g %g %g\n", mTransform.data()[4 * r], mTransform.data()[4 * r + 1],
                     mTransform.data()[4 * r + 2]);
    std::fprintf(out, " v %g %g %g\n", mLinearVelocity[0], mLinearVelocity[1], mLinearVelocity[2]);
    std::fprintf(out, " w %g %g %g\n", mAngularVelocity[0], mAngularVelocity[1], mAngularVelocity[2]);
}

} // namespace Zk
