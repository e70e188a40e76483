/*
 * Manages an assembly's graphic assets with reference counts, and clears its entities, constraints
 * and sub-assemblies one at a time from the front, deleting each only once it has been removed.
 */
#include "api/simulation/zkassembly.h"

#include "api/constraints/zkconstraint.h"

#include "api/simulation/zkentity.h"
#include "api/simulation/zkgraphicasset.h"
#include "api/simulation/zkuniverseconnector.h"

namespace Zk {

ZkAssembly::~ZkAssembly()
{
    // Each asset is disconnected before its reference is released.
    for (ZkGraphicAsset *asset : mGraphicAssets) {
        UniverseConnector::disconnectGraphicAsset(asset);
        asset->unref();
    }
    mGraphicAssets.clear();
}

void ZkAssembly::addGraphicAsset(ZkGraphicAsset *asset)
{
    if (!asset)
        return;
    // A duplicate is not counted twice, but it is connected to this assembly again.
    if (mGraphicAssets.addUnique(asset))
        asset->ref();
    UniverseConnector::connectGraphicAsset(this, asset);
}

void ZkAssembly::removeGraphicAsset(ZkGraphicAsset *asset)
{
    // An unlisted asset is left untouched: no disconnect and no unref.
    if (!asset || !mGraphicAssets.remove(asset))
        return;
    UniverseConnector::disconnectGraphicAsset(asset);
    asset->unref();
}

ZkGraphicAsset *ZkAssembly::getGraphicAsset(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < mGraphicAssets.size() ? mGraphicAssets[index] : nullptr;
}

void ZkAssembly::clearEntities()
{
    while (getEntityCount() > 0) {
        ZkEntity *entity = getEntity(0);
        // An entity that removeEntity refuses would stay at index 0; stopping here avoids an
        // endless loop and the deletion of an entity that is still listed.
        if (!removeEntity(entity))
            break;
        delete entity;
    }
}

void ZkAssembly::clearConstraints()
{
    while (getConstraintCount() > 0) {
        ZkConstraint *constraint = getConstraint(0);
        removeConstraint(constraint);
        // removeConstraint reports nothing, so success is judged by whether the same constraint is
        // still first.
        if (getConstraintCount() > 0 && getConstraint(0) == constraint)
            break;
        delete constraint;
    }
}

void ZkAssembly::clearAssemblies()
{
    while (getAssemblyCount() > 0) {
        ZkAssemblyBase *child = getAssembly(0);
        removeAssembly(child);
        delete child;
    }
}

} // namespace Zk
