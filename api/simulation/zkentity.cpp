/*
 * Implements the base entity: its world transform, name lookup, binding to a scene-graph node,
 * animation leaders and followers, and the hooks called around each step. Most setters (position,
 * quaternion, Euler angles, node reads) build a full matrix and end in setTransform, which rejects
 * non-finite input and also records the commanded transform. Followers register in their leader's
 * dependency list, and _updateAnimationDriverAndDependency walks that tree depth first from
 * whichever entity mAnimUpdateIndicator selects. _setUniverse unfreezes an entity around the move,
 * so the add and remove hooks always see it unfrozen.
 */
#include "api/simulation/zkentity.h"

#include <cmath>
#include <cstring>

#include "api/data/zkpointeeaccess.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkscenegraphinterface.h"
#include "api/simulation/zkuniverse.h"
#include "kaglobals/include/kamathmatrix3.h"
#include "kaglobals/include/kamathmatrix4.h"
#include "kaglobals/include/kamathquaternion.h"
#include "kaglobals/include/kamemory.h"

namespace Zk {

// One name map for all entities: setName registers through it, and findFromName and
// findAllFromName search it.
ZkNameMap *ZkEntity::sNameMap = nullptr;

namespace {

std::string entityName(ZkEntity *entity) { return entity->getName(); }

// The data fields name entity pointers through the entity itself; the
// function is installed with the first entity (a field can only hold an
// entity once one exists).
void installEntityName()
{
    // The comma expression makes the setter part of a function-local static's initialiser, so it
    // runs once, on the first entity constructed, and later constructors skip it.
    static const bool sInstalled =
        (ZkData::setPointeeNameFunction(static_cast<ZkData::EntityNameFunction>(entityName)), true);
    (void)sInstalled;
}

// Normalises v in place; a zero vector becomes (1, 0, 0).
void normaliseOrX(ZkVector3 &v)
{
    // The sum is non-finite when any component is NaN or infinite, so a length of zero and a
    // non-finite vector both fall back to the x axis; for example (0, 0, 0) becomes (1, 0, 0).
    if (v.normalize() == 0.0 || !std::isfinite(v[0] + v[1] + v[2]))
        v = ZkVector3(1, 0, 0);
}

} // namespace

// ---- Drivers ----

ZkEntity::FollowAnimationDriver *ZkEntity::FollowAnimationDriver::sharedInstance()
{
    // One static instance serves every follower that has no offset; followEntity hands it out when
    // no offset is given.
    static FollowAnimationDriver sShared;
    return &sShared;
}

void ZkEntity::FollowAnimationDriver::update(ZkEntity *leader, ZkEntity *follower, ZkReal dt)
{
    if (!leader)
        return;
    // A null leader leaves the follower where it is; dt reaches the two-argument setTransform,
    // which the base class ignores.
    follower->setTransform(asMatrix(leader->getTransform()), dt);
}

void ZkEntity::FollowWithOffsetAnimationDriver::update(ZkEntity *leader, ZkEntity *follower, ZkReal dt)
{
    if (!leader)
        return;
    // mScratch is member storage of this driver; followEntity creates one offset driver per
    // follower, so followers do not share it.
    mScratch.compound(mOffset, leader->getTransform());
    follower->setTransform(asMatrix(mScratch), dt);
}

// The modes are encoded as follows: from selects the slot and the inverse-based modes (0:
// mOffset1, modes 1 and 2; otherwise mOffset2, modes 3 and 4), and ref selects the operand order.
// For example, from 1 with ref 0 gives mode 3.
ZkFollowAnimationDriverWithOffsets::ZkFollowAnimationDriverWithOffsets(const ZkTransform &offset,
                                                                       const UseOffsetFromEnum &from,
                                                                       const UseOffsetRefEnum &ref)
{
    if (from != 0)
        mOffset2 = offset;
    else
        mOffset1 = offset;
    if (from != 0)
        mMode = ref != 0 ? 4 : 3;
    else
        mMode = ref != 0 ? 2 : 1;
}

ZkFollowAnimationDriverWithOffsets::ZkFollowAnimationDriverWithOffsets(const ZkTransform &offset1,
                                                                       const UseOffsetRefEnum &ref1,
                                                                       const ZkTransform &offset2,
                                                                       const UseOffsetRefEnum &ref2)
    : mOffset1(offset1), mOffset2(offset2)
{
    // The two references choose among modes 5 to 8; a reference outside 0 and 1 matches no branch
    // and leaves mMode as initialised, which update treats as no composition.
    if (ref1 == 0 && ref2 == 0)
        mMode = 5;
    else if (ref1 == 1 && ref2 == 1)
        mMode = 6;
    else if (ref1 == 1 && ref2 == 0)
        mMode = 7;
    else if (ref1 == 0 && ref2 == 1)
        mMode = 8;
}

void ZkFollowAnimationDriverWithOffsets::update(ZkEntity *leader, ZkEntity *follower, ZkReal dt)
{
    if (!leader)
        return;
    const ZkTransform &L = leader->getTransform();
    ZkTransform T, U;
    switch (mMode) {
    case 1: T.compound(mOffset1, L); break;
    case 2: T.compound(L, mOffset1); break;
    case 3: T.compoundInverseFirstThenSecond(mOffset2, L); break;
    case 4: T.compoundFirstThenInverseSecond(L, mOffset2); break;
    case 5:
        U.compoundInverseFirstThenSecond(mOffset2, mOffset1);
        T.compound(U, L);
        break;
    case 6:
        U.compoundFirstThenInverseSecond(L, mOffset2);
        T.compound(U, mOffset1);
        break;
    case 7:
        U.compoundInverseFirstThenSecond(mOffset2, L);
        T.compound(U, mOffset1);
        break;
    case 8:
        U.compound(mOffset1, L);
        T.compoundFirstThenInverseSecond(U, mOffset2);
        break;
    default:
        // Reference values other than 0 and 1 give no composition: the
        // follower stays where it is.
        return;
    }
    // The cast treats T's 16 contiguous reals as a 4x4 array, the same layout that getTransform
    // copies out with memcpy.
    follower->setTransform(reinterpret_cast<const ZkReal(*)[4]>(T.data()), dt);
}

// ---- Life ----

ZkEntity::ZkEntity() : mTransformPtr(&mOwnTransform), mAbsoluteScale(1, 1, 1) { installEntityName(); }

ZkEntity::~ZkEntity()
{
    // Followers are detached first (each leaves this entity's dependencies).
    while (!mAnimDependencies.empty())
        mAnimDependencies[mAnimDependencies.size() - 1]->setAnimationDriver(nullptr, nullptr);
    // After the followers, the entity leaves its own leader; an offset driver it owns is deleted
    // here because driver and leader both become null.
    setAnimationDriver(nullptr, nullptr);
    _releaseNode();
    if (mRelativeToSceneGraphParentTM)
        KaMemoryAPI.destroy(mRelativeToSceneGraphParentTM);
    mRelativeToSceneGraphParentTM = nullptr;
    setNameBase(nullptr, &sNameMap);
}

// Entities of the universe's root assembly leave through the universe, and other entities leave
// their assembly directly. The result is true only when a universe was involved, taken before the
// removal.
bool ZkEntity::_leaveAssemblyBeforeDeletion()
{
    ZkAssemblyBase *assembly = getAssembly();
    if (!assembly)
        return false;
    ZkUniverse *universe = getUniverse();
    if (universe && universe->getRootAssembly() == assembly)
        universe->removeEntity(this);
    else
        assembly->_removeEntity(this);
    return universe != nullptr;
}

void ZkEntity::setName(const char *name) { setNameBase(name, &sNameMap); }

ZkEntity *ZkEntity::findFromName(const char *name)
{
    return static_cast<ZkEntity *>(ZkBase::findFromName(name, sNameMap));
}

ZkArray<ZkEntity *> ZkEntity::findAllFromName(const char *name)
{
    ZkArray<ZkEntity *> out;
    const ZkArray<ZkBase *> all = ZkBase::findAllFromName(name, sNameMap);
    for (size_t i = 0; i < all.size(); ++i)
        out.push_back(static_cast<ZkEntity *>(all[i]));
    return out;
}

// ---- Transform ----

void ZkEntity::setTransform(const ZkReal tm[4][4], ZkReal) { setTransform(tm); }

void ZkEntity::setTransform(const ZkReal tm[4][4])
{
    // A single NaN or infinite entry among the 16 rejects the whole call with a warning, leaving
    // both the transform and the commanded transform as they were.
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite((&tm[0][0])[i])) {
            ZkWarning(0, "ZkEntity::setTransform: Entity %s, transform is not finite, call ignored.\n", getName());
            return;
        }
    // tm may be the commanded transform or the transform itself.
    ZkTransform copy;
    copy.set(tm);
    *mTransformPtr = copy;
    // Every transform set through here also becomes the commanded transform, which postStep
    // restores for node-driven entities.
    mCommandedTransform = copy;
}

// The read goes through mTransformPtr, which the constructor points at mOwnTransform.
void ZkEntity::getTransform(ZkReal out[4][4]) const { std::memcpy(out, mTransformPtr->data(), 16 * sizeof(ZkReal)); }

void ZkEntity::getPosition(ZkReal out[3]) const
{
    // The translation lives in row 3, elements [3][0..2].
    for (int i = 0; i < 3; ++i)
        out[i] = (*mTransformPtr)[3][i];
}

void ZkEntity::setPosition(const ZkReal p[3]) { setPosition(p[0], p[1], p[2]); }

void ZkEntity::setPosition(ZkReal x, ZkReal y, ZkReal z)
{
    // The rotation rows are kept and only row 3 is replaced; going through setTransform applies
    // its finite check.
    ZkTransform tm = *mTransformPtr;
    tm.setTranslation(x, y, z);
    setTransform(asMatrix(tm));
}

void ZkEntity::setOrientationQuaternion(ZkReal w, ZkReal x, ZkReal y, ZkReal z)
{
    ZkReal q[4] = {w, x, y, z};
    setOrientationQuaternion(q);
}

void ZkEntity::setOrientationQuaternion(ZkReal q[4])
{
    const ZkReal n2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    // The negated comparison also catches NaN, and an infinite norm fails isfinite, so zero, NaN
    // and infinite quaternions are all refused.
    if (!(n2 > 0.0) || !std::isfinite(n2)) {
        ZkWarning(0, "ZkEntity::setOrientationQuaternion: Entity %s, invalid quaternion (%g, %g, %g, %g) "
                     "ignored.\n",
                  getName(), q[0], q[1], q[2], q[3]);
        return;
    }
    // The tolerance is on the squared norm, and the caller's array is normalised in place. For
    // example, (2, 0, 0, 0) gives n2 = 4 and n = 2, and becomes (1, 0, 0, 0).
    if (std::fabs(n2 - 1.0) >= 1e-7) {
        const ZkReal n = std::sqrt(n2);
        for (int i = 0; i < 4; ++i)
            q[i] /= n;
    }
    const ZkReal w = q[0], x = q[1], y = q[2], z = q[3];
    ZkTransform tm = *mTransformPtr;
    // The unit quaternion is written as the rotation rows, and the translation row is kept; (1, 0,
    // 0, 0) yields the identity rotation.
    tm[0][0] = w * w + x * x - y * y - z * z;
    tm[0][1] = 2 * x * y + 2 * w * z;
    tm[0][2] = 2 * x * z - 2 * w * y;
    tm[1][0] = 2 * x * y - 2 * w * z;
    tm[1][1] = w * w - x * x + y * y - z * z;
    tm[1][2] = 2 * y * z + 2 * w * x;
    tm[2][0] = 2 * x * z + 2 * w * y;
    tm[2][1] = 2 * y * z - 2 * w * x;
    tm[2][2] = w * w - x * x - y * y + z * z;
    applyRotation(tm);
}

void ZkEntity::applyRotation(ZkTransform &tm)
{
    KaMatrix3 R;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            R[3 * i + j] = tm[i][j];
    // When the 3x3 block is not a valid orientation within 1e-7, it is rebuilt from the rows: row
    // 0 keeps its direction, row 2 becomes the cross product of rows 0 and 1, and row 1 becomes
    // the cross product of rows 2 and 0. For example, rows (2,0,0) and (0,3,0) give the identity.
    if (!KaMatrix3IsValidOrientation(R, 1e-7)) {
        ZkVector3 r0 = tm.getRow(0), r1 = tm.getRow(1), r2;
        normaliseOrX(r0);
        normaliseOrX(r1);
        r2.cross(r0, r1);
        normaliseOrX(r2);
        r1.cross(r2, r0);
        normaliseOrX(r1);
        tm.setRotation(r0, r1, r2);
    }
    setTransform(asMatrix(tm));
}

void ZkEntity::getOrientationQuaternion(ZkReal q[4]) const { KaQuaternionFromTM(q, mTransformPtr->data()); }

void ZkEntity::setOrientationEulerAngles(const ZkEulerAngles &angles)
{
    ZkTransform tm = *mTransformPtr;
    // The computation starts from the current transform, so whatever toZkMatrix44 does not write
    // keeps its present value.
    angles.toZkMatrix44(tm);
    setTransform(asMatrix(tm));
}

void ZkEntity::setOrientationEulerAngles(ZkReal a, ZkReal b, ZkReal c, ZkEulerAngles::ZkEulerAnglesOrder order)
{
    setOrientationEulerAngles(ZkEulerAngles(a, b, c, order));
}

void ZkEntity::getOrientationEulerAngles(ZkEulerAngles &angles, ZkEulerAngles::ZkEulerAnglesOrder order) const
{
    angles.fromZkMatrix44(*mTransformPtr, order);
}

void ZkEntity::setOrientationEulerXYZ(const ZkVector3 &angles)
{
    setOrientationEulerAngles(angles[0], angles[1], angles[2], ZkEulerAngles::kXYZs);
}

void ZkEntity::setOrientationEulerXYZ(ZkReal a, ZkReal b, ZkReal c)
{
    setOrientationEulerAngles(a, b, c, ZkEulerAngles::kXYZs);
}

void ZkEntity::getOrientationEulerXYZ(ZkVector3 &angles) const
{
    const ZkEulerAngles e(*mTransformPtr, ZkEulerAngles::kXYZs);
    angles = ZkVector3(e[0], e[1], e[2]);
}

// The scale is only stored here; updateFromNode and setTransformFromNode set it, and updateNode
// divides the translation by it.
void ZkEntity::setAbsoluteScale(const ZkReal scale[3]) { mAbsoluteScale = ZkVector3(scale[0], scale[1], scale[2]); }

void ZkEntity::getAbsoluteScale(ZkReal scale[3]) const
{
    for (int i = 0; i < 3; ++i)
        scale[i] = mAbsoluteScale[i];
}

void ZkEntity::getTransformLocal(ZkReal out[4][4]) const
{
    ZkReal *o = &out[0][0];
    const ZkReal *self = mTransformPtr->data();
    // With a parent, the reference is the parent's transform, composed with the relative matrix
    // when one is set. Without a parent, the relative matrix alone is the reference, and with
    // neither the local transform equals the world transform.
    if (mSceneGraphParent) {
        KaMatrix4 reference;
        if (mRelativeToSceneGraphParentTM)
            KaMatrix4TMCompose(reference, mRelativeToSceneGraphParentTM, mSceneGraphParent->getTransform().data());
        else
            std::memcpy(reference, mSceneGraphParent->getTransform().data(), sizeof reference);
        std::memcpy(o, self, sizeof(KaMatrix4));
        KaMatrix4TMRelative(o, self, reference);
    } else if (mRelativeToSceneGraphParentTM) {
        std::memcpy(o, self, sizeof(KaMatrix4));
        KaMatrix4TMRelative(o, self, mRelativeToSceneGraphParentTM);
    } else {
        std::memcpy(o, self, sizeof(KaMatrix4));
    }
}

void ZkEntity::setRelativeToSceneGraphParentTM(const ZkReal tm[4][4])
{
    // The matrix is allocated on first use and reused afterwards; the destructor frees it. When
    // allocation fails, the call does nothing.
    if (!mRelativeToSceneGraphParentTM) {
        mRelativeToSceneGraphParentTM = static_cast<ZkReal *>(KaMemoryAPI.create(sizeof(KaMatrix4)));
        if (!mRelativeToSceneGraphParentTM) {
            ZkWarning(0, "ZkEntity::setRelativeToSceneGraphParentTM: out of memory.\n");
            return;
        }
    }
    std::memcpy(mRelativeToSceneGraphParentTM, &tm[0][0], sizeof(KaMatrix4));
}

// ---- Scene-graph node ----

void ZkEntity::_releaseNode()
{
    if (mNode.isNull())
        return;
    if (!ZkFrame::currentInstance()) {
        // The frame and its scene-graph interface are gone, and the binding
        // with them: a destructor does not build a new frame to undo it.
        mNode.unref();
        mNode = ZkNode::NONE;
        return;
    }
    // With a frame present, setNode unregisters the node and releases it.
    setNode(ZkNode::NONE, kEntityFromNode);
}

namespace {

// Null when the frame or its interface could not be made (memory); node
// operations then do nothing.
ZkSceneGraphInterface *sceneGraph()
{
    ZkFrame *frame = ZkFrame::instance();
    return frame ? frame->getSGInterface() : nullptr;
}

} // namespace

bool ZkEntity::setNode(ZkNode node, NodeInitialTransformEnum initial)
{
    // Binding the node already held returns false without any change.
    if (node == mNode)
        return false;
    if (!sceneGraph()) {
        ZkWarning(0, "ZkEntity::setNode: no scene-graph interface (out of memory); call to setNode ignored.\n");
        return false;
    }
    bool result = false;
    const ZkNode previous = mNode;
    // The old node is unregistered before the new one is registered, so result is true whenever a
    // node was released, even when none is bound afterwards.
    if (!mNode.isNull()) {
        sceneGraph()->unregisterEntityNode(mNode);
        mNode.unref();
        mNode = ZkNode::NONE;
        result = true;
    }
    if (node.isNull())
        return result;

    if (!sceneGraph()->registerEntityNode(node, this)) {
        ZkEntity *other = getEntityFromNode(node);
        if (!other)
            ZkFatalError(0, "ZkEntity::setNode: Node already used but can't find entity.\n");
        else
            ZkWarning(0, "ZkEntity::setNode: Entity %s, Node already used by another entity %s, call to setNode "
                         "ignored\n",
                      getName(), other->getName());
        // The call is ignored: the entity keeps the node it had.
        if (!previous.isNull() && sceneGraph()->registerEntityNode(previous, this)) {
            mNode = previous;
            mNode.ref();
        }
        return false;
    }
    mNode = node;
    mNode.ref();
    // kNodeFromEntity pushes the entity's world transform to the node; any other value pulls the
    // node's transform and scale into the entity.
    if (initial == kNodeFromEntity) {
        double tm[4][4];
        getTransform(tm);
        sceneGraph()->setNodeTransform(mNode, tm);
    } else {
        updateFromNode();
    }
    // The commanded transform is resynchronised, so postStep does not pull a node-driven entity
    // back to a pose held before the binding.
    mCommandedTransform = *mTransformPtr;
    return true;
}

ZkEntity *ZkEntity::getEntityFromNode(ZkNode node)
{
    ZkFrame *frame = ZkFrame::instance();
    return frame ? frame->getEntityFromNode(node) : nullptr;
}

void ZkEntity::updateNode()
{
    if (mNode.isNull() || !sceneGraph())
        return;
    double local[4][4];
    getTransformLocal(local);
    // Each translation axis is divided by the matching absolute scale, and zero-scale axes are
    // left as they are. For example, a scale of 2 and x = 4 give 2 in the node's local transform.
    for (int i = 0; i < 3; ++i)
        if (mAbsoluteScale[i] != 0)
            local[3][i] /= mAbsoluteScale[i];
    sceneGraph()->setNodeLocalTransform(mNode, local);
}

void ZkEntity::updateFromNode()
{
    if (mNode.isNull() || !sceneGraph())
        return;
    double tm[4][4], scale[3];
    // Transform and scale are applied only when the interface reports a successful read.
    if (sceneGraph()->getNodeAbsoluteTransform(mNode, tm, scale, nullptr)) {
        setTransform(tm);
        setAbsoluteScale(scale);
    }
}

void ZkEntity::setTransformFromNode(ZkNode node)
{
    if (node.isNull() || !sceneGraph())
        return;
    double tm[4][4];
    double scale[3] = {1, 1, 1};
    // tm and scale are preset to the current transform and unit scale; the return value of the
    // read is ignored, and these values are what gets applied when the read leaves them unchanged.
    std::memcpy(tm, mTransformPtr->data(), sizeof tm);
    sceneGraph()->getNodeAbsoluteTransform(node, tm, scale, nullptr);
    setTransform(tm);
    setAbsoluteScale(scale);
}

void ZkEntity::updateToNode()
{
    if (mNode.isNull() || !sceneGraph())
        return;
    double tm[4][4];
    getTransform(tm);
    // Unlike updateNode, this writes the absolute transform, without scale division.
    sceneGraph()->setNodeTransform(mNode, tm);
}

ZkReal ZkEntity::_getUniverseTimeStep() const
{
    // Outside a universe the time step is 0.
    return mUniverse ? mUniverse->getTimeStep() : 0.0;
}

void ZkEntity::preStepUpdateFromNode(const ZkReal tm[4][4])
{
    // Only node-driven entities react. The target goes through the dt-carrying setTransform,
    // whatever mCommandedTransform holds afterwards is set again with dt 0, and the commanded
    // transform ends as target, for postStep to restore.
    if (mInternalControl != kControlNode)
        return;
    ZkTransform target;
    target.set(tm);
    mCommandedTransform = *mTransformPtr;
    setTransform(asMatrix(target), _getUniverseTimeStep());
    const ZkTransform previous = mCommandedTransform;
    setTransform(asMatrix(previous), 0);
    mCommandedTransform = target;
}

// ---- Animation ----

ZkEntity *ZkEntity::getAnimDependency(int i) const
{
    // An index outside [0, count) returns null.
    if (i < 0 || i >= getAnimDependencyCount())
        return nullptr;
    return mAnimDependencies[i];
}

void ZkEntity::setAnimationDriver(AnimationDriver *driver, ZkEntity *leader)
{
    if (mAnimLeader)
        mAnimLeader->_removeAnimDependency(this);
    // The old driver is deleted only when it is an offset driver and is being replaced; passing
    // the current driver again, as enableAnimationDriver does, keeps it.
    if (mAnimationDriver != driver && dynamic_cast<FollowWithOffsetAnimationDriver *>(mAnimationDriver))
        delete mAnimationDriver;
    mAnimationDriver = driver;
    mAnimLeader = leader;
    if (!leader)
        return;
    if (!driver) {
        ZkFatalError(0, "ZkEntity::setAnimationDriver: Can't set an anim leader without an anim driver\n");
        mAnimLeader = nullptr;
        return;
    }
    // A leader chain through this entity would update forever.
    for (ZkEntity *e = leader; e; e = e->mAnimLeader) {
        if (e == this) {
            ZkFatalError(0, "ZkEntity::setAnimationDriver: looping not allowed\n");
            if (dynamic_cast<FollowWithOffsetAnimationDriver *>(mAnimationDriver))
                delete mAnimationDriver;
            mAnimationDriver = nullptr;
            mAnimLeader = nullptr;
            return;
        }
    }
    leader->_addAnimDependency(this);
}

void ZkEntity::_addAnimDependency(ZkEntity *e)
{
    mAnimDependencies.push_back(e);
    _setAnimUpdateIndicator();
}

void ZkEntity::_removeAnimDependency(ZkEntity *e)
{
    mAnimDependencies.remove(e);
    _setAnimUpdateIndicator();
}

void ZkEntity::_setAnimUpdateIndicator()
{
    // The indicator values mean: 2, not updated from its own hooks; 0, pre-step; 1, post-step. An
    // animated entity with a leader gets 2, because its leader's walk reaches it. Node-driven or
    // frozen entities with followers get 0, and dynamic ones with followers get 1.
    mAnimUpdateIndicator = 2;
    switch (mInternalControl) {
    case kControlAnimated:
        if (!mAnimLeader)
            mAnimUpdateIndicator = 0;
        break;
    case kControlNode:
    case sControlFrozen:
        if (!mAnimDependencies.empty())
            mAnimUpdateIndicator = 0;
        break;
    case kControlDynamic:
        if (!mAnimDependencies.empty())
            mAnimUpdateIndicator = 1;
        break;
    default: break;
    }
}

void ZkEntity::_setInternalControl(int control)
{
    // Which parts are dynamic decides the assembly's rigid state: a control
    // change (or a freeze) makes its cached value stale.
    if (control != mInternalControl && mAssembly)
        mAssembly->_dirtyRigidState();
    mInternalControl = control;
    _setAnimUpdateIndicator();
}

// Unfreezing restores the control the host last set (mControl).
void ZkEntity::freeze(bool frozen) { _setInternalControl(frozen ? sControlFrozen : mControl); }

void ZkEntity::enableAnimationDriver(ZkEntity *leader)
{
    if (!mAnimationDriver) {
        ZkWarning(0, "ZkEntity::enableAnimationDriver: no animation driver present\n");
        return;
    }
    // The existing driver is re-attached to the new leader, and the entity switches to animated
    // control.
    setAnimationDriver(mAnimationDriver, leader);
    setControl(kControlAnimated);
}

void ZkEntity::disableAnimationDriver()
{
    // The leader is dropped but the driver kept, so enableAnimationDriver can reuse it; the entity
    // switches to dynamic control.
    setAnimationDriver(mAnimationDriver, nullptr);
    setControl(kControlDynamic);
}

void ZkEntity::followEntity(ZkEntity *leader, bool placeNow, const ZkTransform *offset)
{
    AnimationDriver *driver = FollowAnimationDriver::sharedInstance();
    // With an offset, an offset driver the entity already owns is reused with the new offset;
    // otherwise one is allocated for this entity alone.
    if (offset) {
        if (auto *own = dynamic_cast<FollowWithOffsetAnimationDriver *>(mAnimationDriver)) {
            own->setOffset(*offset);
            driver = own;
        } else {
            driver = new FollowWithOffsetAnimationDriver(*offset);
            if (!driver) {
                ZkWarning(0, "ZkEntity::followEntity: out of memory.\n");
                return;
            }
        }
    }
    setAnimationDriver(driver, leader);
    setControl(kControlAnimated);
    // The entity is placed at once with dt 0 only if setAnimationDriver kept the driver, which a
    // refused loop clears.
    if (placeNow && mAnimationDriver)
        mAnimationDriver->update(mAnimLeader, this, 0);
}

void ZkEntity::_updateAnimationDriverAndDependency()
{
    // The entity moves only when animated, driven and in a universe, but its followers are always
    // visited; each checks its own state, and leaders move before their followers.
    if (mInternalControl == kControlAnimated && mAnimationDriver && mUniverse) {
        mAnimationDriver->update(mAnimLeader, this, _getUniverseTimeStep());
        updateTransform();
    }
    for (size_t i = 0; i < mAnimDependencies.size(); ++i)
        mAnimDependencies[i]->_updateAnimationDriverAndDependency();
}

// ---- Stepping hooks ----

void ZkEntity::preStep()
{
    // Indicator 0 updates before the step; updateAnimatedEntity then covers 0 and 1, and postStep
    // covers 1.
    if (mAnimUpdateIndicator == 0)
        _updateAnimationDriverAndDependency();
}

void ZkEntity::updateAnimatedEntity()
{
    if (mAnimUpdateIndicator != 2)
        _updateAnimationDriverAndDependency();
}

void ZkEntity::postStep()
{
    // The merge parent is applied first; then a node-driven entity returns to its commanded pose,
    // and only after that do followers of dynamic entities take the stepped pose.
    _updateFromMergeParent();
    if (mInternalControl == kControlNode) {
        const ZkTransform commanded = mCommandedTransform;
        setTransform(asMatrix(commanded), 0);
    }
    if (mAnimUpdateIndicator == 1)
        _updateAnimationDriverAndDependency();
}

// ---- Membership ----

void ZkEntity::_setUniverse(ZkUniverse *u)
{
    // Moving to the same universe does nothing; _removeFromUniverse runs while mUniverse still
    // points at the old universe.
    if (u == mUniverse)
        return;
    if (mUniverse) {
        _removeFromUniverse();
        mUniverse = nullptr;
    }
    const bool frozen = isFrozen();
    // The entity is unfrozen around the move and frozen again afterwards, so _addToUniverse sees
    // it unfrozen, and the refreeze places a sensor's models once in the new space.
    if (frozen)
        freeze(false);
    mUniverse = u;
    if (u)
        _addToUniverse(u);
    if (frozen)
        freeze(true);
}

} // namespace Zk
