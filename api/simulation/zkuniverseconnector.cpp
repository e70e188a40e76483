/*
 * Links assemblies, entities, constraints, graphic assets, models and bodies to their assembly and
 * universe, and switches collision pairs between models in a universe's space. Linking or
 * unlinking an assembly sets its universe and then walks its tree with a NotificationVisitor, so
 * the universe's collection reports what arrived or left. The pair toggles nest: assembly forms
 * recurse over sub-assemblies down to entity pairs, then geometry pairs, and only the
 * geometry-pair step touches the space. The self-collide functions climb from an assembly to the
 * root and use each level's self-collide state to decide which pairs of a newcomer to switch.
 */
#include "api/simulation/zkuniverseconnector.h"

#include "api/collision/zkassemblypairintersect.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/constraints/zkconstraint.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkgraphicasset.h"
#include "api/simulation/zkuniverse.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdspace.h"

namespace Zk {

// ---- assemblies ----

void UniverseConnector::connectAssembly(ZkUniverse *u, ZkAssemblyBase *a)
{
    if (!a)
        return;
    // The universe is set before the walk, so a subscriber told of the arrival already finds a
    // linked to u.
    a->_setUniverse(u);
    if (u) {
        // Flag 0 makes the visitor send the added events.
        NotificationVisitor<ZkUniverse> visitor(u, &u->getCollection(), 0);
        a->visit(&visitor);
    }
}

void UniverseConnector::disconnectAssembly(ZkAssemblyBase *a)
{
    if (!a)
        return;
    // The tree's parts leave every merge first: a body merged across the
    // tree's border would otherwise carry parts that left the world.
    a->setMergeParent(nullptr);
    // The universe is read before it is cleared: the removal events must still go to it.
    ZkUniverse *u = a->getUniverse();
    a->_setUniverse(nullptr);
    if (u) {
        // Flag 1 sends removed events, with each assembly reported only after its contents.
        NotificationVisitor<ZkUniverse> visitor(u, &u->getCollection(), 1);
        a->visit(&visitor);
    }
}

void UniverseConnector::connectSubAssembly(ZkAssemblyBase *parent, ZkAssemblyBase *child)
{
    if (!parent || !child)
        return;
    // The parent link comes first, so the child names its parent during the events below.
    child->_setParent(parent);
    // This event goes out on the parent's own collection even when the parent has no universe;
    // then only the link and this event happen.
    parent->notifyCollection(parent, ZkEntityConstraintCollectionBase::kAssemblyAdded, child);
    if (ZkUniverse *u = parent->getUniverse())
        connectAssembly(u, child);
}

void UniverseConnector::disconnectSubAssembly(ZkAssemblyBase *child)
{
    if (!child)
        return;
    // The parent is saved before the link is cleared, for the event sent at the end.
    ZkAssemblyBase *parent = child->getParent();
    // The tree leaves the universe while the child still names its parent; the parent link is
    // cleared only afterwards.
    disconnectAssembly(child);
    child->_setParent(nullptr);
    // Outside the debug configuration a parentless child returns quietly and no removal event is
    // sent.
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
    // e takes a's universe as it is at this call; a null a clears both links.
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
        // Only direct children are cut loose; entities deeper in the scene graph keep their own
        // parents.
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
    // An entity outside any universe skips the walk, so any entity still naming it as scene-graph
    // parent keeps that link.
    if (ZkUniverse *u = e->getUniverse()) {
        DisconnectEntityVisitor visitor(e);
        // The walk covers every entity of the universe, not just e's assembly.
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
    // A constraint takes the assembly's universe at this call; a null a leaves it with neither
    // link.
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
    // Only the owner pointer changes; no universe is involved.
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
    // A null universe ignores the model; m itself is passed on unchecked.
    if (!u)
        return;
    // The result is only checked in the debug configuration.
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
    // Added assemblies are reported at beginAssembly, before their entities and constraints;
    // removed ones at endAssembly, after them.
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

// ---- pair toggles ----

namespace {

bool toggleGeometryPair(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2, bool enable)
{
    // Two geometries of one entity are refused, which also covers g1 equal to g2.
    if (!g1 || !g2 || g1->getEntity() == g2->getEntity())
        return false;
    // A geometry with collision turned off refuses disabling as well as enabling.
    if (!g1->getCollisionEnable() || !g2->getCollisionEnable())
        return false;
    LokcModel *m1 = g1->getLokcModel();
    LokcModel *m2 = g2->getLokcModel();
    // m1's space must be non-null, and m2's must equal it, so both models share one space.
    if (!m1 || !m2 || !m1->mSpace || m1->mSpace != m2->mSpace)
        return false;
    // A nonzero result from the space call becomes true.
    return (enable ? LokcSpaceEnablePair(m1, m2) : LokcSpaceDisablePair(m1, m2)) != 0;
}

void toggleGeometryEntity(const ZkCollisionGeometry *g, const ZkEntity *e, bool enable)
{
    if (!g || !e)
        return;
    // Results are dropped: a refused pair is skipped and the loop goes on.
    for (int i = 0; i < e->getCollisionGeometryCount(); ++i)
        toggleGeometryPair(g, e->getCollisionGeometry(i), enable);
}

void toggleEntities(const ZkEntity *e1, const ZkEntity *e2, bool enable)
{
    // Equal entities return at once; the per-pair check would refuse every such pair anyway.
    if (!e1 || !e2 || e1 == e2)
        return;
    for (int i = 0; i < e1->getCollisionGeometryCount(); ++i)
        toggleGeometryEntity(e1->getCollisionGeometry(i), e2, enable);
}

void toggleAssemblyGeometry(const ZkAssemblyBase *a, const ZkCollisionGeometry *g, bool enable)
{
    if (!a || !g)
        return;
    for (unsigned i = 0; i < a->getEntityCountBase(); ++i)
        toggleGeometryEntity(g, a->getEntityBase(i), enable);
    // The recursion reaches entities of every sub-assembly, so the whole tree is covered.
    for (unsigned i = 0; i < a->getAssemblyCountBase(); ++i)
        toggleAssemblyGeometry(a->getAssembly(i), g, enable);
}

void toggleAssemblyEntity(const ZkAssemblyBase *a, const ZkEntity *e, bool enable)
{
    if (!a || !e)
        return;
    for (unsigned i = 0; i < a->getEntityCountBase(); ++i)
        toggleEntities(a->getEntityBase(i), e, enable);
    for (unsigned i = 0; i < a->getAssemblyCountBase(); ++i)
        toggleAssemblyEntity(a->getAssembly(i), e, enable);
}

void toggleWithAll(const ZkCollisionGeometry *g, bool enable)
{
    // A null geometry or a geometry without a model, or a model outside a space, changes nothing.
    LokcModel *m = g ? g->getLokcModel() : nullptr;
    if (m && m->mSpace)
        LokcSpaceSetModelPairsEnabled(m, enable ? 1 : 0);
}

// A sensor here is an entity of the ZkCollisionSensor class type; null is not a sensor.
bool isSensor(const ZkEntity *e) { return e && e->isOfClassType(ZkCollisionSensor::getStaticClassType()); }

// The state an assembly met on the way up asks for: 0 or 1, or -1 for a
// level that leaves the newcomer's pairs alone.
int levelState(ZkAssemblyBase *a)
{
    const ZkAssemblyBase::eSelfCollideState s = a->getSelfCollide();
    return s == ZkAssemblyBase::kSelfCollideDisabled || s == ZkAssemblyBase::kSelfCollideEnabled ? int(s) : -1;
}

} // namespace

bool enableGeometryPair(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2)
{
    return toggleGeometryPair(g1, g2, true);
}
bool disableGeometryPair(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2)
{
    return toggleGeometryPair(g1, g2, false);
}
void enableGeometryEntityPairs(const ZkCollisionGeometry *g, const ZkEntity *e) { toggleGeometryEntity(g, e, true); }
void disableGeometryEntityPairs(const ZkCollisionGeometry *g, const ZkEntity *e) { toggleGeometryEntity(g, e, false); }
void enableEntityPairs(const ZkEntity *e1, const ZkEntity *e2) { toggleEntities(e1, e2, true); }
void disableEntityPairs(const ZkEntity *e1, const ZkEntity *e2) { toggleEntities(e1, e2, false); }
void enableAssemblyGeometryPairs(const ZkAssemblyBase *a, const ZkCollisionGeometry *g)
{
    toggleAssemblyGeometry(a, g, true);
}
void disableAssemblyGeometryPairs(const ZkAssemblyBase *a, const ZkCollisionGeometry *g)
{
    toggleAssemblyGeometry(a, g, false);
}
void enableAssemblyEntityPairs(const ZkAssemblyBase *a, const ZkEntity *e) { toggleAssemblyEntity(a, e, true); }
void disableAssemblyEntityPairs(const ZkAssemblyBase *a, const ZkEntity *e) { toggleAssemblyEntity(a, e, false); }
void enableAssemblyPairs(ZkAssemblyBase *a1, ZkAssemblyBase *a2)
{
    AssemblyPairIntersect walker;
    // apply's last argument is true for disabling, so enabling passes false.
    walker.apply(a1, a2, false);
}
void disableAssemblyPairs(ZkAssemblyBase *a1, ZkAssemblyBase *a2)
{
    AssemblyPairIntersect walker;
    walker.apply(a1, a2, true);
}
void enableGeometryPairsWithAll(const ZkCollisionGeometry *g) { toggleWithAll(g, true); }
void disableGeometryPairsWithAll(const ZkCollisionGeometry *g) { toggleWithAll(g, false); }

// ---- self-collision of a newcomer ----

namespace {

// The walk shared by a newcomer geometry and a newcomer sensor: from the
// newcomer's assembly up to the root, every level whose self-collision is
// settled (levelState not negative) switches the newcomer against its own
// sensors (all but `owner`) with `withEntity` and against its other
// sub-assembly trees (all but the one the walk came from) with
// `withAssembly`, on at state 1 and off at state 0.
// With skipEnabling, the levels of state 1 are passed over (their state is
// still read, which settles a state left to compute as the full walk would).
template <class WithEntity, class WithAssembly>
void walkNewcomerLevels(ZkAssemblyBase *a0, const ZkEntity *owner, WithEntity withEntity, WithAssembly withAssembly,
                        bool skipEnabling = false)
{
    // from is the level just left; its tree holds the newcomer and was handled lower down.
    // Example: newcomer in C, C under B, B under root: at B, C's siblings are switched; at the
    // root, B is skipped and B's siblings are switched.
    const ZkAssemblyBase *from = nullptr;
    for (ZkAssemblyBase *a = a0; a; from = a, a = a->getParent()) {
        const int s = levelState(a);
        // A skipped level still advances from and a through the loop step.
        if (s < 0 || (s == 1 && skipEnabling))
            continue;
        for (unsigned i = 0; i < a->getEntityCountBase(); ++i) {
            const ZkEntity *e = a->getEntityBase(i);
            // Only the level's own sensors count; owner is excluded so a geometry is never paired
            // with its own entity.
            if (isSensor(e) && e != owner)
                withEntity(e, s == 1);
        }
        for (unsigned i = 0; i < a->getAssemblyCountBase(); ++i)
            if (a->getAssembly(i) != from)
                withAssembly(a->getAssembly(i), s == 1);
    }
}

} // namespace

void applyAssemblySelfCollideToGeometry(ZkAssemblyBase *a0, const ZkCollisionGeometry *g)
{
    // A null geometry gives a null owner and the early return below.
    const ZkEntity *owner = g ? g->getEntity() : nullptr;
    // The assembly and the geometry's entity must be in one and the same universe.
    if (!a0 || !owner || !a0->getUniverse() || a0->getUniverse() != owner->getUniverse())
        return;
    walkNewcomerLevels(
        a0, owner, [g](const ZkEntity *e, bool on) { toggleGeometryEntity(g, e, on); },
        [g](ZkAssemblyBase *other, bool on) { toggleAssemblyGeometry(other, g, on); });
}

void applyAssemblySelfCollideToEntity(ZkAssemblyBase *a0, const ZkCollisionSensor *sensor)
{
    if (!a0 || !sensor || !a0->getUniverse() || a0->getUniverse() != sensor->getUniverse())
        return;
    walkNewcomerLevels(
        a0, sensor, [sensor](const ZkEntity *e, bool on) { toggleEntities(e, sensor, on); },
        [sensor](ZkAssemblyBase *other, bool on) { toggleAssemblyEntity(other, sensor, on); });
}

void applyAssemblySelfCollideToNewEntity(ZkAssemblyBase *a0, const ZkCollisionSensor *sensor)
{
    if (!a0 || !sensor || !a0->getUniverse() || a0->getUniverse() != sensor->getUniverse())
        return;
    // Enabling a pair that is enabled changes nothing in the space (the
    // toggle returns before any change): with pairs that start enabled, only
    // the levels that disable have work to do.
    const bool skipEnabling = !a0->getUniverse()->getInitPairDisabled();
    walkNewcomerLevels(
        a0, sensor, [sensor](const ZkEntity *e, bool on) { toggleEntities(e, sensor, on); },
        [sensor](ZkAssemblyBase *other, bool on) { toggleAssemblyEntity(other, sensor, on); }, skipEnabling);
}

void applyAssemblySelfCollideToAssembly(ZkAssemblyBase *a0, ZkAssemblyBase *newcomer)
{
    if (!a0 || !newcomer || !a0->getUniverse() || a0->getUniverse() != newcomer->getUniverse())
        return;
    const ZkAssemblyBase *from = nullptr;
    for (ZkAssemblyBase *a = a0; a; from = a, a = a->getParent()) {
        const int s = levelState(a);
        if (s < 0)
            continue;
        // When the walk is at the newcomer itself, its own sensors lie inside it and are not
        // paired with it.
        if (newcomer != a)
            for (unsigned i = 0; i < a->getEntityCountBase(); ++i) {
                const ZkEntity *e = a->getEntityBase(i);
                if (isSensor(e))
                    toggleAssemblyEntity(newcomer, e, s == 1);
            }
        for (unsigned i = 0; i < a->getAssemblyCountBase(); ++i) {
            ZkAssemblyBase *other = a->getAssembly(i);
            // The tree the walk came from and the newcomer itself are excluded; pairs inside them
            // are not this level's to switch.
            if (other != from && other != newcomer) {
                AssemblyPairIntersect walker;
                // State 0 passes true, which disables; state 1 enables.
                walker.apply(other, newcomer, s == 0);
            }
        }
    }
}

} // namespace Zk
