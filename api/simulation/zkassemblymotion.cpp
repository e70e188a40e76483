// Moving a whole assembly tree, and the assembly's own transform through its
// reference frame.
//
// Transforms are row-major with points as row vectors: p_world = p_local R + t.
// "A then B" applies A first, which in this convention is the matrix product
// A B. Moving the tree by tm in world axes makes each entity's new pose
// P then tm; moving it in each entity's own frame makes it tm then P.

#include <cmath>

#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

bool assemblyMotionIsFinite(const ZkReal tm[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!std::isfinite(tm[i][j]))
                return false;
    return true;
}

ZkTransform toTransform(const ZkReal tm[4][4])
{
    ZkTransform t;
    t.set(tm);
    return t;
}

// The entity goes to the new pose; a part also forgets its velocities and
// accumulated forces, which belonged to the old one.
void assemblyMotionPlace(ZkEntity *e, const ZkTransform &pose)
{
    e->setTransform(pose);
    if (e->getType() == ZkEntity::kPartType)
        static_cast<ZkPart *>(e)->resetDynamics();
}

} // namespace

void ZkAssemblyBase::transform(const ZkReal tm[4][4])
{
    if (!tm || !assemblyMotionIsFinite(tm)) {
        ZkWarning(0, "ZkAssemblyBase::transform: the transform of assembly '%s' is not finite; nothing moves.\n",
                  getName());
        return;
    }
    _transform(tm);
    _updateNode();
}

void ZkAssemblyBase::preTransform(const ZkReal tm[4][4])
{
    if (!tm || !assemblyMotionIsFinite(tm)) {
        ZkWarning(0, "ZkAssemblyBase::preTransform: the transform of assembly '%s' is not finite; nothing moves.\n",
                  getName());
        return;
    }
    _preTransform(tm);
    _updateNode();
}

void ZkAssemblyBase::_transformThisOnly(const ZkReal tm[4][4])
{
    const ZkTransform delta = toTransform(tm);
    ZkTransform pose;
    for (size_t i = 0; i < mEntities.size(); ++i) {
        pose.compound(mEntities[i]->getTransform(), delta);
        assemblyMotionPlace(mEntities[i], pose);
    }
}

void ZkAssemblyBase::_transform(const ZkReal tm[4][4])
{
    _transformThisOnly(tm);
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        mAssemblies[i]->_transform(tm);
}

void ZkAssemblyBase::_preTransform(const ZkReal tm[4][4])
{
    const ZkTransform delta = toTransform(tm);
    ZkTransform pose;
    for (size_t i = 0; i < mEntities.size(); ++i) {
        pose.compound(delta, mEntities[i]->getTransform());
        assemblyMotionPlace(mEntities[i], pose);
    }
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        mAssemblies[i]->_preTransform(tm);
}

void ZkAssemblyBase::_updateNode()
{
    for (size_t i = 0; i < mEntities.size(); ++i)
        mEntities[i]->updateNode();
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        mAssemblies[i]->_updateNode();
}

// ---- reference frame ----

ZkEntity *ZkAssemblyBase::_findReferenceFrame() const
{
    for (size_t i = 0; i < mEntities.size(); ++i)
        if (ZkEntity *e = _referenceFrameCandidate(mEntities[i]))
            return e;
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        if (ZkEntity *e = mAssemblies[i]->_findReferenceFrame())
            return e;
    return nullptr;
}

void ZkAssemblyBase::_forgetReferenceFrameUp(const ZkEntity *entity, const ZkAssemblyBase *subtree)
{
    for (ZkAssemblyBase *a = this; a; a = a->mParent)
        a->_forgetReferenceFrame(entity, subtree);
}

void ZkAssembly::_forgetReferenceFrame(const ZkEntity *entity, const ZkAssemblyBase *subtree)
{
    if (!mReferenceFrame)
        return;
    if (mReferenceFrame == entity || (subtree && subtree->contains(mReferenceFrame)))
        mReferenceFrame = nullptr;
}

ZkEntity *ZkAssembly::getReferenceFrame() const
{
    return mReferenceFrame ? mReferenceFrame : _findReferenceFrame();
}

void ZkAssembly::setReferenceFrame(ZkEntity *entity)
{
    if (entity && !contains(entity)) {
        const ZkAssemblyBase *owner = entity->getAssembly();
        ZkWarning(0, "ZkAssembly::setReferencePart cannot use part '%s' since it belongs to '%s'.\n",
                  entity->getName(), owner ? owner->getName() : "");
        return;
    }
    mReferenceFrame = entity;
}

// ---- the assembly's transform ----

const ZkTransform &ZkAssembly::getTransform() const
{
    static const ZkTransform sIdentity;
    const ZkEntity *frame = getReferenceFrame();
    return frame ? frame->getTransform() : sIdentity;
}

void ZkAssembly::setTransform(const ZkTransform &target)
{
    if (!assemblyMotionIsFinite(reinterpret_cast<const ZkReal(*)[4]>(target.data()))) {
        ZkWarning(0, "ZkAssembly::setTransform: the transform of assembly '%s' is not finite; nothing moves.\n",
                  getName());
        return;
    }
    // delta = inverse(current) then target, so that current then delta is
    // target: the reference frame lands on target and everything else keeps
    // its pose relative to it.
    const ZkTransform current = getTransform();
    ZkTransform delta;
    delta.compoundInverseFirstThenSecond(current, target);
    delta.makeOrthonormal(0);
    if (delta.isIdentity(1e-7))
        return;
    transform(reinterpret_cast<const ZkReal(*)[4]>(delta.data()));
}

void ZkAssembly::setPosition(const ZkVector3 &p)
{
    ZkTransform tm = getTransform();
    tm.setTranslation(p);
    setTransform(tm);
}

ZkVector3 ZkAssembly::getOrientationEulerAngles() const
{
    double a[3];
    getTransform().getRotationEulerAngles(a, ZkEulerAngles::defaultEulerOrder);
    return ZkVector3(a);
}

void ZkAssembly::setOrientationEulerAngles(const ZkVector3 &angles)
{
    if (!std::isfinite(angles[0]) || !std::isfinite(angles[1]) || !std::isfinite(angles[2])) {
        ZkWarning(0, "ZkAssembly::setOrientationEulerAngles: the angles of assembly '%s' are not finite; nothing "
                     "moves.\n",
                  getName());
        return;
    }
    setTransform(ZkTransform::createFromTranslationAndEulerAngles(getPosition(), angles,
                                                                   ZkEulerAngles::defaultEulerOrder));
}

} // namespace Zk
