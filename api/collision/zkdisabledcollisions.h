#ifndef ZKDISABLEDCOLLISIONS_H
#define ZKDISABLEDCOLLISIONS_H

#include <utility>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkbase.h"

namespace Zk {

class ZkAssemblyBase;
class ZkCollisionGeometry;
class ZkUniverse;

// A record of disabled collision pairs (geometry with geometry, geometry with
// assembly, assembly with assembly) that universes, assemblies and cables
// keep and apply again to a universe. Nothing is owned.
//
// The record never holds a deleted object: it listens to the deletion of
// every geometry it lists and drops that geometry's entries, and an
// assembly's destructor calls forgetAssembly, which drops the assembly's
// entries from every live record. One thread at a time.
class DisabledCollisions : public ZkBase::Subscriber {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    typedef std::pair<ZkCollisionGeometry *, ZkCollisionGeometry *> GeometryPair;
    typedef std::pair<ZkCollisionGeometry *, ZkAssemblyBase *> GeometryAssemblyPair;
    typedef std::pair<ZkAssemblyBase *, ZkAssemblyBase *> AssemblyPair;

    DisabledCollisions();
    // A record with the same pairs.
    DisabledCollisions(const DisabledCollisions &other);
    DisabledCollisions &operator=(const DisabledCollisions &other);
    ~DisabledCollisions() override;

    // Append the pair unless an equal pair (same members, same order) is
    // listed. Pairs with a null member are ignored; memory running out
    // leaves the pair out (reported).
    void add(const GeometryPair &pair);
    void add(const GeometryAssemblyPair &pair);
    void add(const AssemblyPair &pair);
    // The pair ordered by name (the smaller name by strcmp first; equal
    // names by address); nothing when both are the same geometry.
    void add(ZkCollisionGeometry *geometry1, ZkCollisionGeometry *geometry2);

    // Erases the first equal assembly pair.
    void remove(const AssemblyPair &pair);
    // Erases every occurrence of the name-ordered geometry pair, of
    // (geometry1, assembly of geometry2's entity), of (geometry2, assembly of
    // geometry1's entity) and of the name-ordered pair of those assemblies.
    void remove(ZkCollisionGeometry *geometry1, ZkCollisionGeometry *geometry2);
    // Empties the three lists.
    void clear();
    // Disables, through the universe, every assembly pair, then every
    // geometry-assembly pair, then every geometry pair (nothing for null).
    // Members of another universe are ignored there.
    void apply(ZkUniverse *universe) const;

    const ZkArray<GeometryPair> &getGeometryPairs() const { return mGeometryPairs; }
    const ZkArray<GeometryAssemblyPair> &getGeometryAssemblyPairs() const { return mGeometryAssemblyPairs; }
    const ZkArray<AssemblyPair> &getAssemblyPairs() const { return mAssemblyPairs; }

    // Drops every entry of geometry, or of assembly, from this record.
    void forgetGeometry(const ZkCollisionGeometry *geometry);
    void forgetAssemblyHere(const ZkAssemblyBase *assembly);
    // Drops every entry of assembly from every live record; called by the
    // assembly's destructor.
    static void forgetAssembly(const ZkAssemblyBase *assembly);

    // A listed geometry is being deleted.
    void notify(ZkBase::Event event, ZkBase *object) override;

private:
    // Subscribes to the geometry's deletion; false when it could not (out
    // of memory).
    bool watch(ZkCollisionGeometry *geometry);
    void unwatchIfUnlisted(ZkCollisionGeometry *geometry);
    bool lists(const ZkCollisionGeometry *geometry) const;
    void unwatchAll();
    void watchAll();

    ZkArray<GeometryPair> mGeometryPairs;
    ZkArray<GeometryAssemblyPair> mGeometryAssemblyPairs;
    ZkArray<AssemblyPair> mAssemblyPairs;
};

} // namespace Zk

#endif
