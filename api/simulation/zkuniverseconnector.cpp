#include "api/simulation/zkuniverseconnector.h"

#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkgraphicasset.h"
#include "api/simulation/zkuniverse.h"

namespace Zk {

// ---- assemblies ----

void UniverseConnector::connectAssembly(ZkUniverse *u, ZkAssemblyBase *a)
{
    if (!a)
        return;
    a->_setUniverse(u);
    if (u) {
        NotificationVisitor<ZkUniverse> visitor(u, &u->getCollection(), 0);
        a->visit(&visitor);
    }
}

void UniverseConnector::disconnectAssembly(ZkAssemblyBase *a)
{
    if (!a)
        return;
    ZkUniverse *u = a->getUniverse();
    a->_setUniverse(nullptr);
    if (u) {
        NotificationVisitor<ZkUniverse> visitor(u, &u->getCollection(), 1);
        a->visit(&visitor);
    }
}

void UniverseConnector::connectSubAssembly(ZkAssemblyBase *parent, ZkAssemblyBase *child)
{
    if (!parent || !child)
        return;
    child->_setParent(parent);
    parent->notifyCollection(parent, ZkEntityConstraintCollectionBase::kAssemblyAdded, child);
    if (ZkUniverse *u = parent->getUniverse())
        connectAssembly(u, child);
}

void UniverseConnector::disconnectSubAssembly(ZkAssemblyBase *child)
{
    if (!child)
        return;
    ZkAssemblyBase *parent = child->getParent();
    disconnectAssembly(child);
    child->_setParent(nullptr);
    if (!parent) {
#if defined(ZK_DEBUG)
        ZkFatalError(0, "UniverseConnector: Parent assembly is NULL\n");
#endif
        return;
    }
    parent->notifyCollection(parent, ZkEntityConstraintCollectionBase::kAssemblyRemoved, child);
}

// ---- entities and graphic assets ----

void UniverseConnector::connectEntity(ZkAssemblyBase *a, ZkEntity *e)
{
    if (!e)
        return;
    e->_setAssembly(a);
    e->_setUniverse(a ? a->getUniverse() : nullptr);
}

namespace {

// Clears the scene-graph parent of every entity whose parent is the entity
// being disconnected.
class DisconnectEntityVisitor : public ZkVisitor {
public:
    explicit DisconnectEntityVisitor(ZkEntity *entity) : mEntity(entity) {}
    ReturnCode acceptEntity(ZkEntity *x) override
    {
        if (x->getSceneGraphParent() == mEntity)
            x->setSceneGraphParent(nullptr);
        return kContinue;
    }

private:
    ZkEntity *mEntity;
};

} // namespace

void UniverseConnector::disconnectEntity(ZkEntity *e)
{
    if (!e)
        return;
    if (ZkUniverse *u = e->getUniverse()) {
        DisconnectEntityVisitor visitor(e);
        u->visit(&visitor);
    }
    e->_setAssembly(nullptr);
    e->_setUniverse(nullptr);
}

void UniverseConnector::connectConstraint(ZkAssemblyBase *a, ZkConstraint *con)
{
    if (!con)
        return;
    con->_setAssembly(a);
    con->_setUniverse(a ? a->getUniverse() : nullptr);
}

void UniverseConnector::disconnectConstraint(ZkConstraint *con)
{
    if (!con)
        return;
    con->_setAssembly(nullptr);
    con->_setUniverse(nullptr);
}

void UniverseConnector::connectGraphicAsset(ZkAssemblyBase *a, ZkGraphicAsset *g)
{
    if (g)
        g->_setOwner(a);
}

void UniverseConnector::disconnectGraphicAsset(ZkGraphicAsset *g)
{
    if (g)
        g->_setOwner(nullptr);
}

// ---- models and bodies ----

void UniverseConnector::connectModel(ZkUniverse *u, LokcModel *m)
{
    if (!u)
        return;
    const bool inserted = u->insertLokcModel(m);
#if defined(ZK_DEBUG)
    if (!inserted)
        ZkFatalError(0, "UniverseConnector: Can't insert model in space\n");
#else
    (void)inserted;
#endif
}

void UniverseConnector::disconnectModel(ZkUniverse *u, LokcModel *m)
{
    if (u)
        u->removeLokcModel(m);
}

void UniverseConnector::connectBody(ZkUniverse *u, LokdBody *b)
{
    if (u)
        u->insertLokdBody(b);
}

// ---- notification visitor ----

ZkVisitor::ReturnCode NotificationVisitor<ZkUniverse>::beginAssembly(ZkAssemblyBase *assembly)
{
    if (mRemoving == 0)
        mCollection->notifyCollection(mUniverse, ZkEntityConstraintCollectionBase::kAssemblyAdded, assembly);
    return kContinue;
}

ZkVisitor::ReturnCode NotificationVisitor<ZkUniverse>::endAssembly(ZkAssemblyBase *assembly)
{
    if (mRemoving != 0)
        mCollection->notifyCollection(mUniverse, ZkEntityConstraintCollectionBase::kAssemblyRemoved, assembly);
    return kContinue;
}

ZkVisitor::ReturnCode NotificationVisitor<ZkUniverse>::acceptEntity(ZkEntity *entity)
{
    mCollection->notifyCollection(mUniverse,
                                  mRemoving == 0 ? ZkEntityConstraintCollectionBase::kEntityAdded
                                                 : ZkEntityConstraintCollectionBase::kEntityRemoved,
                                  entity);
    return kContinue;
}

ZkVisitor::ReturnCode NotificationVisitor<ZkUniverse>::acceptConstraint(ZkConstraint *constraint)
{
    mCollection->notifyCollection(mUniverse,
                                  mRemoving == 0 ? ZkEntityConstraintCollectionBase::kConstraintAdded
                                                 : ZkEntityConstraintCollectionBase::kConstraintRemoved,
                                  constraint);
    return kContinue;
}

} // namespace Zk
