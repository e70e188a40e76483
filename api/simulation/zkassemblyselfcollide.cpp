// Whether the collision sensors of one assembly collide with each other,
// and the assembly's record of disabled pairs.
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkdisabledcollisions.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkuniverse.h"
#include "api/simulation/zkuniverseconnector.h"

namespace Zk {

namespace {

// Appends every collision geometry of a tree's entities.
class GatherCollisionGeometries : public ZkVisitor {
public:
    explicit GatherCollisionGeometries(ZkArray<const ZkCollisionGeometry *> &out) : mOut(out) {}
    ReturnCode acceptEntity(ZkEntity *entity) override
    {
        for (int i = 0; i < entity->getCollisionGeometryCount(); ++i)
            mOut.push_back(entity->getCollisionGeometry(i));
        return kContinue;
    }

private:
    ZkArray<const ZkCollisionGeometry *> &mOut;
};

// Folds pair states into 0 (all disabled, or none), 1 (all enabled) or 2.
struct PairStates {
    int seen = -1; // -1 none yet, else the common state, 2 once two differ
    void add(bool enabled)
    {
        const int s = enabled ? 1 : 0;
        seen = seen < 0 ? s : (seen == s ? s : 2);
    }
    ZkAssemblyBase::eSelfCollideState result() const
    {
        return seen < 0 ? ZkAssemblyBase::kSelfCollideDisabled : ZkAssemblyBase::eSelfCollideState(seen);
    }
};

} // namespace

void ZkAssemblyBase::setSelfCollide(eSelfCollideState state)
{
    if (state != kSelfCollideDisabled && state != kSelfCollideEnabled) {
        mSelfCollide = kSelfCollideToCompute;
        return;
    }
    if (mUniverse && state != getSelfCollide()) {
        const bool on = state == kSelfCollideEnabled;
        const unsigned n = _getEntityCount();
        const unsigned m = getAssemblyCountBase();
        for (unsigned i = 0; i < n; ++i) {
            const ZkEntity *e = _getEntity(i);
            for (unsigned j = i + 1; j < n; ++j)
                on ? enableEntityPairs(e, _getEntity(j)) : disableEntityPairs(e, _getEntity(j));
            for (unsigned k = 0; k < m; ++k)
                on ? enableAssemblyEntityPairs(getAssembly(k), e) : disableAssemblyEntityPairs(getAssembly(k), e);
        }
        for (unsigned i = 0; i < m; ++i)
            for (unsigned j = i + 1; j < m; ++j)
                on ? enableAssemblyPairs(getAssembly(i), getAssembly(j))
                   : disableAssemblyPairs(getAssembly(i), getAssembly(j));
    }
    mSelfCollide = state;
}

ZkAssemblyBase::eSelfCollideState ZkAssemblyBase::getSelfCollide()
{
    // Outside a universe no pair can be read: the state waits to be computed.
    if (mSelfCollide == kSelfCollideToCompute && mUniverse)
        mSelfCollide = _computeSelfCollide();
    return mSelfCollide;
}

ZkAssemblyBase::eSelfCollideState ZkAssemblyBase::_computeSelfCollide()
{
    if (!mUniverse)
        return kSelfCollideToCompute;
    // Group 0: the own entities' geometries; then one group per sub-assembly tree.
    ZkArray<ZkArray<const ZkCollisionGeometry *>> groups;
    groups.resize(getAssemblyCountBase() + 1);
    for (unsigned i = 0; i < _getEntityCount(); ++i) {
        const ZkEntity *e = _getEntity(i);
        for (int k = 0; k < e->getCollisionGeometryCount(); ++k)
            groups[0].push_back(e->getCollisionGeometry(k));
    }
    for (unsigned i = 0; i < getAssemblyCountBase(); ++i) {
        GatherCollisionGeometries gather(groups[i + 1]);
        getAssembly(i)->visit(&gather);
    }
    // One verdict over both passes: pairs inside the own entities that are
    // all enabled and pairs with a sub-assembly that are all disabled make a
    // mixed assembly.
    PairStates states;
    const ZkArray<const ZkCollisionGeometry *> &own = groups[0];
    for (size_t i = 0; i < own.size(); ++i)
        for (size_t j = i + 1; j < own.size(); ++j)
            if (own[i]->getEntity() != own[j]->getEntity())
                states.add(mUniverse->getPairIntersectEnabled(own[i], own[j]));
    for (size_t a = 0; a < groups.size(); ++a)
        for (size_t b = a + 1; b < groups.size(); ++b)
            for (const ZkCollisionGeometry *g : groups[a])
                for (const ZkCollisionGeometry *h : groups[b])
                    states.add(mUniverse->getPairIntersectEnabled(g, h));
    return states.result();
}

void ZkAssemblyBase::_applyRecursiveSelfCollide()
{
    // This assembly first, then depth first. The state is set to mixed
    // before it is set again, so that setSelfCollide does the work whatever
    // the pairs now are (and turns 2 and 3 into 3).
    const eSelfCollideState s = mSelfCollide;
    mSelfCollide = kSelfCollideMixed;
    setSelfCollide(s);
    for (unsigned i = 0; i < getAssemblyCountBase(); ++i)
        getAssembly(i)->_applyRecursiveSelfCollide();
}

void ZkAssemblyBase::_addDisabledCollision(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2)
{
    if (mDisabledCollisions)
        mDisabledCollisions->add(const_cast<ZkCollisionGeometry *>(g1), const_cast<ZkCollisionGeometry *>(g2));
}

void ZkAssemblyBase::_applyDisabledCollisions(ZkUniverse *universe)
{
    if (mDisabledCollisions)
        mDisabledCollisions->apply(universe);
}

} // namespace Zk
