// Rigid merging of an assembly tree: whether its dynamic parts share one
// dynamics body, merging them into one or taking them apart; and the restore
// of a saved state.

#include "api/foundation/zkmessages.h"
#include "api/recording/zkstate.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkpart.h"

namespace Zk {

namespace {

bool isDynamicPart(const ZkEntity *e)
{
    return e->getType() == ZkEntity::kPartType && e->isControlledByDynamics();
}

// The first dynamic part of a tree, depth first; with onlyRigid set, only
// among the parts whose assembly is merged into one body.
class FirstDynamicPartFinder : public ZkVisitor {
public:
    explicit FirstDynamicPartFinder(bool onlyRigid) : mOnlyRigid(onlyRigid) {}
    ReturnCode acceptEntity(ZkEntity *entity) override
    {
        if (!isDynamicPart(entity))
            return kContinue;
        if (mOnlyRigid && (!entity->getAssembly() || entity->getAssembly()->getRigidState() !=
                                                             ZkAssemblyBase::kRigidMerged))
            return kContinue;
        mFound = static_cast<ZkPart *>(entity);
        return kStop;
    }
    ZkPart *found() const { return mFound; }

private:
    ZkPart *mFound = nullptr;
    bool mOnlyRigid;
};

} // namespace

void ZkAssemblyBase::_dirtyRigidState()
{
    // A dirty assembly has dirty ancestors: a recomputation at any level
    // recomputes every level below it, so the walk may stop at the first
    // assembly already marked.
    for (ZkAssemblyBase *a = this; a && !a->mRigidStateDirty; a = a->mParent)
        a->mRigidStateDirty = true;
}

ZkAssemblyBase::eRigidState ZkAssemblyBase::getRigidState()
{
    if (mRigidStateDirty) {
        ZkArray<const ZkPart *> parts;
        _recalcRigidState(parts);
    }
    return mRigidState;
}

void ZkAssemblyBase::_recalcRigidState(ZkArray<const ZkPart *> &parts)
{
    // This tree's parts are those appended from here on.
    const size_t first = parts.size();
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        mAssemblies[i]->_recalcRigidState(parts);
    for (size_t i = 0; i < mEntities.size(); ++i) {
        const ZkEntity *e = mEntities[i];
        if (e->isOfExactClassType(ZkPart::getStaticClassType()) && e->isControlledByDynamics())
            parts.push_back(static_cast<const ZkPart *>(e));
    }
    const size_t n = parts.size() - first;
    if (n < 2) {
        mRigidState = kRigidPartial;
    } else {
        // Distinct merge roots, the first occurrence of each counted.
        size_t roots = 0;
        for (size_t i = first; i < parts.size(); ++i) {
            const ZkPart *root = parts[i]->getMergeRoot();
            bool seen = false;
            for (size_t j = first; j < i && !seen; ++j)
                seen = parts[j]->getMergeRoot() == root;
            roots += seen ? 0 : 1;
        }
        mRigidState = roots == 1 ? kRigidMerged : (roots == n ? kRigidSeparate : kRigidPartial);
    }
    mRigidStateDirty = false;
}

void ZkAssemblyBase::setRigidState(eRigidState state) { _setRigidState(state, nullptr); }

void ZkAssembly::setRigidState(eRigidState state)
{
    ZkEntity *frame = getReferenceFrame();
    ZkPart *part = frame && frame->getType() == ZkEntity::kPartType ? static_cast<ZkPart *>(frame) : nullptr;
    _setRigidState(state, part);
}

void ZkAssemblyBase::_setRigidState(eRigidState state, ZkPart *part)
{
    if (state == kRigidSeparate) {
        setMergeParent(nullptr);
    } else if (state == kRigidMerged) {
        if (!part) {
            FirstDynamicPartFinder finder(false);
            visit(&finder);
            part = finder.found();
        }
        setMergeParent(part);
    }
}

void ZkAssemblyBase::setMergeParent(ZkPart *parent) { _setMergeParent(parent); }

void ZkAssemblyBase::_setMergeParent(ZkPart *parent)
{
    for (size_t i = 0; i < mEntities.size(); ++i) {
        ZkEntity *e = mEntities[i];
        if (e == parent || !isDynamicPart(e))
            continue;
        ZkPart *part = static_cast<ZkPart *>(e);
        // A part already under parent's root (its root among them) stays:
        // moving it would only rebuild the same body, or close a loop.
        if (parent && part->getMergeRoot() == parent->getMergeRoot())
            continue;
        part->setMergeParent(parent);
    }
    for (size_t i = 0; i < mAssemblies.size(); ++i)
        mAssemblies[i]->setMergeParent(parent);
}

// ---- saved state ----

ZkStateBase *ZkAssemblyBase::createState() { return new ZkState(this); }

void ZkAssemblyBase::saveState()
{
    if (mSavedState)
        mSavedState->load();
    else
        mSavedState = createState();
}

void ZkAssemblyBase::restoreState()
{
    for (size_t i = 0; i < mUpdateSubscribers.size(); ++i)
        mUpdateSubscribers[i]->reset();
    if (mSavedState)
        mSavedState->restore(false);
    else
        ZkWarning(0, "ZkAssemblyBase::restoreState: A saved state does not exist.\n");
}

} // namespace Zk
