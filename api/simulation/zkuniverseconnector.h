#ifndef ZKUNIVERSECONNECTOR_H
#define ZKUNIVERSECONNECTOR_H

#include "api/foundation/zkvisitor.h"
#include "api/simulation/zkentityconstraintcollection.h"
#include "kcd/src/frame/kcdtypes.h"
#include "kdt/src/kdttypes.h"

namespace Zk {

class ZkAssemblyBase;
class ZkCollisionGeometry;
class ZkCollisionSensor;
class ZkConstraint;
class ZkEntity;
class ZkGraphicAsset;
class ZkUniverse;

// The one place that links objects into their assembly and universe and
// unlinks them: it sets the back-pointers, hands the universe to the object
// (which then puts its bodies and models into the universe's world and
// space) and has the universe tell its subscribers of everything in a tree
// that arrives or leaves.
class UniverseConnector {
public:
    // a's tree joins u (a's _setUniverse), then u sends 7 for each assembly
    // (parent first), 0 for each entity and 3 for each constraint.
    static void connectAssembly(ZkUniverse *u, ZkAssemblyBase *a);
    // a's tree leaves its universe, which then sends 2 for each entity, 4 for
    // each constraint and 8 for each assembly (children first).
    static void disconnectAssembly(ZkAssemblyBase *a);
    // child's parent becomes parent, which sends 7 on its own collection; the
    // child's tree joins the parent's universe when it has one.
    static void connectSubAssembly(ZkAssemblyBase *parent, ZkAssemblyBase *child);
    // child's tree leaves its universe, it loses its parent, and the former
    // parent sends 8. A child without parent is a fatal error in the debug
    // configuration ("UniverseConnector: Parent assembly is NULL\n").
    static void disconnectSubAssembly(ZkAssemblyBase *child);

    // e's assembly becomes a and e joins a's universe (or none).
    static void connectEntity(ZkAssemblyBase *a, ZkEntity *e);
    // No entity of e's universe keeps e as scene-graph parent; then e leaves
    // its assembly and its universe.
    static void disconnectEntity(ZkEntity *e);

    // con's assembly becomes a and con joins a's universe (or none): its
    // record enters that universe's world and runs when its parts allow.
    static void connectConstraint(ZkAssemblyBase *a, ZkConstraint *con);
    // con leaves its assembly and its universe (the record leaves the world).
    static void disconnectConstraint(ZkConstraint *con);

    static void connectGraphicAsset(ZkAssemblyBase *a, ZkGraphicAsset *g);
    static void disconnectGraphicAsset(ZkGraphicAsset *g);

    // ZkUniverse::insertLokcModel; a refusal is a fatal error in the debug
    // configuration ("UniverseConnector: Can't insert model in space\n").
    static void connectModel(ZkUniverse *u, LokcModel *m);
    static void disconnectModel(ZkUniverse *u, LokcModel *m);
    static void connectBody(ZkUniverse *u, LokdBody *b);
};

// Turns a walk over an assembly tree into a universe's collection events:
// connecting sends 7 at beginAssembly, 0 per entity and 3 per constraint;
// disconnecting sends 2 per entity, 4 per constraint and 8 at endAssembly.
// Every callback continues the walk.
template <typename Source>
class NotificationVisitor;

template <>
class NotificationVisitor<ZkUniverse> : public ZkVisitor {
public:
    typedef ZkEntityConstraintCollection<ZkUniverse> Collection;

    NotificationVisitor(ZkUniverse *universe, const Collection *collection, unsigned removing)
        : mUniverse(universe), mCollection(collection), mRemoving(removing)
    {
    }
    ~NotificationVisitor() override {}

    ReturnCode beginAssembly(ZkAssemblyBase *assembly) override;
    ReturnCode endAssembly(ZkAssemblyBase *assembly) override;
    ReturnCode acceptEntity(ZkEntity *entity) override;
    ReturnCode acceptConstraint(ZkConstraint *constraint) override;

private:
    ZkUniverse *mUniverse;
    const Collection *mCollection;
    unsigned mRemoving; // 0 connecting, 1 disconnecting
};

// ---- pair toggles ----
// They switch pairs of collision models in the universe's space. Each pair
// goes through enableGeometryPair / disableGeometryPair, which refuse (false,
// nothing changed) two geometries of one entity, a geometry whose collision
// is not enabled, a first model outside a space and models of two spaces;
// the other forms inherit these refusals pair by pair. Nulls are ignored.

bool enableGeometryPair(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2);
bool disableGeometryPair(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2);
// The geometry against every collision geometry of the entity.
void enableGeometryEntityPairs(const ZkCollisionGeometry *g, const ZkEntity *e);
void disableGeometryEntityPairs(const ZkCollisionGeometry *g, const ZkEntity *e);
// Every geometry of e1 against every geometry of e2; nothing when e1 is e2.
void enableEntityPairs(const ZkEntity *e1, const ZkEntity *e2);
void disableEntityPairs(const ZkEntity *e1, const ZkEntity *e2);
// The geometry against every entity of the assembly's tree.
void enableAssemblyGeometryPairs(const ZkAssemblyBase *a, const ZkCollisionGeometry *g);
void disableAssemblyGeometryPairs(const ZkAssemblyBase *a, const ZkCollisionGeometry *g);
// Every entity of the assembly's tree against the entity.
void enableAssemblyEntityPairs(const ZkAssemblyBase *a, const ZkEntity *e);
void disableAssemblyEntityPairs(const ZkAssemblyBase *a, const ZkEntity *e);
// AssemblyPairIntersect::apply with the two assemblies.
void enableAssemblyPairs(ZkAssemblyBase *a1, ZkAssemblyBase *a2);
void disableAssemblyPairs(ZkAssemblyBase *a1, ZkAssemblyBase *a2);
// The geometry's model against every other model of its space.
void enableGeometryPairsWithAll(const ZkCollisionGeometry *g);
void disableGeometryPairsWithAll(const ZkCollisionGeometry *g);

// ---- self-collision of a newcomer ----
// Walking up from a0 through its parents, each assembly whose self-collision
// state is 0 or 1 disables or enables the newcomer's pairs with its own
// sensors and with the trees of its sub-assemblies other than the one the
// walk came from; a mixed level (2) changes nothing. Nothing for nulls, for
// an assembly outside a universe, or for a newcomer of another universe.
void applyAssemblySelfCollideToGeometry(ZkAssemblyBase *a0, const ZkCollisionGeometry *g);
void applyAssemblySelfCollideToEntity(ZkAssemblyBase *a0, const ZkCollisionSensor *sensor);
// The same for a sensor whose models have just entered the universe's space:
// their pairs with every other model are at the space's initial state, so in
// a universe whose pairs start enabled the levels of state 1 have nothing to
// change and are passed over. Adding n sensors flat to the root then costs n
// walks up the tree instead of n² / 2 pair toggles, with the same pairs.
void applyAssemblySelfCollideToNewEntity(ZkAssemblyBase *a0, const ZkCollisionSensor *sensor);
void applyAssemblySelfCollideToAssembly(ZkAssemblyBase *a0, ZkAssemblyBase *newcomer);

} // namespace Zk

#endif
