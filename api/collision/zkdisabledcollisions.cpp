/*
 * Keeps three lists of disabled collision pairs and replays them onto a universe. Each record
 * subscribes once to the deletion event of every geometry it lists and drops that geometry's
 * entries when notified; assemblies are not watched, but a static registry of live records lets
 * forgetAssembly purge an assembly from all of them. add, copy and assignment subscribe, while
 * remove, clear and the destructor unsubscribe only from geometries no longer named by any entry,
 * so the subscriptions always match the listed geometries. A pair is kept only when its geometries
 * could be watched.
 */
#include "api/collision/zkdisabledcollisions.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "api/collision/zkcollisiongeometry.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkentity.h"
#include "api/simulation/zkuniverse.h"

namespace Zk {

namespace {

// Every live record, so that a deleted assembly leaves all of them.
ZkArray<DisabledCollisions *> &liveRecords()
{
    // Constructed on first use; constructors append the record and the destructor erases it.
    static ZkArray<DisabledCollisions *> sRecords;
    return sRecords;
}

template <typename P>
bool disabledCollisionsContains(const ZkArray<P> &list, const P &pair)
{
    // std::pair equality compares both members in order, so (a, b) does not match (b, a).
    return std::find(list.begin(), list.end(), pair) != list.end();
}

template <typename P, typename Pred>
void eraseIf(ZkArray<P> &list, Pred pred)
{
    // Erase-remove: the remaining entries keep their order.
    list.erase(std::remove_if(list.begin(), list.end(), pred), list.end());
}

// The pair with the smaller name first; equal names by address.
template <typename T>
std::pair<T *, T *> nameOrdered(T *a, T *b)
{
    // For example names "arm" and "base" give (arm, base); two geometries both named "link" are
    // ordered by address, so the same two geometries always give the same pair.
    const int order = std::strcmp(a->getName(), b->getName());
    if (order < 0 || (order == 0 && a < b))
        return std::pair<T *, T *>(a, b);
    return std::pair<T *, T *>(b, a);
}

ZkAssemblyBase *disabledCollisionsAssemblyOf(ZkCollisionGeometry *geometry)
{
    // A null geometry, or one without an entity, gives a null assembly.
    ZkEntity *entity = geometry ? geometry->getEntity() : nullptr;
    return entity ? entity->getAssembly() : nullptr;
}

} // namespace

DisabledCollisions::DisabledCollisions() { liveRecords().push_back(this); }

// Subscriptions belong to each record, so the copy must subscribe itself to every geometry it now
// lists.
DisabledCollisions::DisabledCollisions(const DisabledCollisions &other)
    : mGeometryPairs(other.mGeometryPairs), mGeometryAssemblyPairs(other.mGeometryAssemblyPairs),
      mAssemblyPairs(other.mAssemblyPairs)
{
    liveRecords().push_back(this);
    watchAll();
}

DisabledCollisions &DisabledCollisions::operator=(const DisabledCollisions &other)
{
    // Without the self-check, unwatchAll would drop subscriptions the unchanged lists still need.
    if (this != &other) {
        // Unsubscribing before the lists are replaced keeps geometries no longer listed from
        // notifying this record.
        unwatchAll();
        mGeometryPairs = other.mGeometryPairs;
        mGeometryAssemblyPairs = other.mGeometryAssemblyPairs;
        mAssemblyPairs = other.mAssemblyPairs;
        watchAll();
    }
    return *this;
}

DisabledCollisions::~DisabledCollisions()
{
    // A record left subscribed would be notified after its deletion; leaving the registry keeps
    // forgetAssembly from reaching it.
    unwatchAll();
    ZkArray<DisabledCollisions *> &records = liveRecords();
    records.erase(std::remove(records.begin(), records.end(), this), records.end());
}

void DisabledCollisions::add(const GeometryPair &pair)
{
    if (!pair.first || !pair.second || disabledCollisionsContains(mGeometryPairs, pair))
        return;
    const size_t before = mGeometryPairs.size();
    mGeometryPairs.push_back(pair);
    // An unchanged size means the append failed.
    if (mGeometryPairs.size() == before)
        return; // out of memory, which the list reported
    // Listed only while both geometries tell the record of their end: one
    // that could not be watched would be followed after its deletion.
    if (!watch(pair.first) || !watch(pair.second)) {
        mGeometryPairs.pop_back();
        unwatchIfUnlisted(pair.first);
        unwatchIfUnlisted(pair.second);
        ZkWarning(0, "DisabledCollisions::add: out of memory; the pair is not kept disabled.\n");
    }
}

void DisabledCollisions::add(const GeometryAssemblyPair &pair)
{
    if (!pair.first || !pair.second || disabledCollisionsContains(mGeometryAssemblyPairs, pair))
        return;
    const size_t before = mGeometryAssemblyPairs.size();
    mGeometryAssemblyPairs.push_back(pair);
    if (mGeometryAssemblyPairs.size() == before)
        return;
    // Only the geometry is watched; the assembly's entries go through forgetAssembly.
    if (!watch(pair.first)) {
        mGeometryAssemblyPairs.pop_back();
        ZkWarning(0, "DisabledCollisions::add: out of memory; the pair is not kept disabled.\n");
    }
}

void DisabledCollisions::add(const AssemblyPair &pair)
{
    if (!pair.first || !pair.second || disabledCollisionsContains(mAssemblyPairs, pair))
        return;
    // Assembly pairs need no subscription, so nothing follows the append.
    mAssemblyPairs.push_back(pair);
}

void DisabledCollisions::add(ZkCollisionGeometry *geometry1, ZkCollisionGeometry *geometry2)
{
    if (!geometry1 || !geometry2 || geometry1 == geometry2)
        return;
    // Name ordering makes (g1, g2) and (g2, g1) one entry.
    add(nameOrdered(geometry1, geometry2));
}

void DisabledCollisions::remove(const AssemblyPair &pair)
{
    // Matches members in the given order only.
    auto it = std::find(mAssemblyPairs.begin(), mAssemblyPairs.end(), pair);
    if (it != mAssemblyPairs.end())
        mAssemblyPairs.erase(it);
}

void DisabledCollisions::remove(ZkCollisionGeometry *geometry1, ZkCollisionGeometry *geometry2)
{
    if (!geometry1 || !geometry2)
        return;
    const GeometryPair ordered = nameOrdered(geometry1, geometry2);
    eraseIf(mGeometryPairs, [&](const GeometryPair &p) { return p == ordered; });
    ZkAssemblyBase *assembly1 = disabledCollisionsAssemblyOf(geometry1);
    ZkAssemblyBase *assembly2 = disabledCollisionsAssemblyOf(geometry2);
    // For g1 in assembly A and g2 in B this erases (g1, g2) name-ordered, (g1, B), (g2, A), then
    // (A, B) and (B, A).
    const GeometryAssemblyPair a(geometry1, assembly2);
    const GeometryAssemblyPair b(geometry2, assembly1);
    eraseIf(mGeometryAssemblyPairs, [&](const GeometryAssemblyPair &p) { return p == a || p == b; });
    if (assembly1 && assembly2) {
        // Assemblies carry their names in ZkBase, which is not visible from
        // here: both orders are looked for.
        const AssemblyPair c(assembly1, assembly2);
        const AssemblyPair d(assembly2, assembly1);
        eraseIf(mAssemblyPairs, [&](const AssemblyPair &p) { return p == c || p == d; });
    }
    unwatchIfUnlisted(geometry1);
    unwatchIfUnlisted(geometry2);
}

void DisabledCollisions::clear()
{
    // Must run before the lists are cleared, since it walks them to find the subscriptions.
    unwatchAll();
    mGeometryPairs.clear();
    mGeometryAssemblyPairs.clear();
    mAssemblyPairs.clear();
}

void DisabledCollisions::forgetGeometry(const ZkCollisionGeometry *geometry)
{
    // Erases every entry naming the geometry; subscriptions are left as they are.
    eraseIf(mGeometryPairs, [&](const GeometryPair &p) { return p.first == geometry || p.second == geometry; });
    eraseIf(mGeometryAssemblyPairs, [&](const GeometryAssemblyPair &p) { return p.first == geometry; });
}

void DisabledCollisions::forgetAssemblyHere(const ZkAssemblyBase *assembly)
{
    // The geometries are collected before erasing because their entries are what tells which ones
    // to check afterwards.
    ZkArray<ZkCollisionGeometry *> dropped;
    for (const GeometryAssemblyPair &p : mGeometryAssemblyPairs)
        if (p.second == assembly)
            dropped.push_back(p.first);
    eraseIf(mGeometryAssemblyPairs, [&](const GeometryAssemblyPair &p) { return p.second == assembly; });
    eraseIf(mAssemblyPairs, [&](const AssemblyPair &p) { return p.first == assembly || p.second == assembly; });
    for (ZkCollisionGeometry *geometry : dropped)
        unwatchIfUnlisted(geometry);
}

void DisabledCollisions::forgetAssembly(const ZkAssemblyBase *assembly)
{
    if (!assembly)
        return;
    // forgetAssemblyHere reads only this record's own lists, so the registry is not changed while
    // it is walked.
    for (DisabledCollisions *record : liveRecords())
        record->forgetAssemblyHere(assembly);
}

void DisabledCollisions::notify(ZkBase::Event event, ZkBase *object)
{
    if (event != ZkBase::kDestroyed)
        return;
    // The geometry is being deleted: it is compared by address only. Its
    // subscriber list goes with it.
    for (const GeometryPair &p : mGeometryPairs) {
        // Compared as ZkBase addresses, since the object is already being destroyed.
        ZkCollisionGeometry *g = static_cast<ZkBase *>(p.first) == object ? p.first
                                 : static_cast<ZkBase *>(p.second) == object ? p.second
                                                                              : nullptr;
        if (g) {
            forgetGeometry(g);
            // forgetGeometry erases from the list being iterated, so the loop must stop at once;
            // one call drops all of the geometry's entries in both lists.
            return;
        }
    }
    // Reached only when the geometry appears in no geometry pair.
    for (const GeometryAssemblyPair &p : mGeometryAssemblyPairs) {
        if (static_cast<ZkBase *>(p.first) == object) {
            forgetGeometry(p.first);
            return;
        }
    }
}

bool DisabledCollisions::watch(ZkCollisionGeometry *geometry)
{
    // One subscription per geometry however many pairs name it; success is judged by checking
    // again.
    if (!geometry->isSubscribed(ZkBase::kDestroyed, this))
        geometry->addSubscriber(ZkBase::kDestroyed, this);
    return geometry->isSubscribed(ZkBase::kDestroyed, this);
}

bool DisabledCollisions::lists(const ZkCollisionGeometry *geometry) const
{
    for (const GeometryPair &p : mGeometryPairs)
        if (p.first == geometry || p.second == geometry)
            return true;
    for (const GeometryAssemblyPair &p : mGeometryAssemblyPairs)
        if (p.first == geometry)
            return true;
    return false;
}

void DisabledCollisions::unwatchIfUnlisted(ZkCollisionGeometry *geometry)
{
    // The subscription stays while any entry still names the geometry.
    if (!lists(geometry) && geometry->isSubscribed(ZkBase::kDestroyed, this))
        geometry->removeSubscriber(ZkBase::kDestroyed, this);
}

void DisabledCollisions::unwatchAll()
{
    for (const GeometryPair &p : mGeometryPairs) {
        // A geometry in several pairs is met several times; after its first removal the checks
        // skip it.
        if (p.first->isSubscribed(ZkBase::kDestroyed, this))
            p.first->removeSubscriber(ZkBase::kDestroyed, this);
        if (p.second->isSubscribed(ZkBase::kDestroyed, this))
            p.second->removeSubscriber(ZkBase::kDestroyed, this);
    }
    for (const GeometryAssemblyPair &p : mGeometryAssemblyPairs)
        if (p.first->isSubscribed(ZkBase::kDestroyed, this))
            p.first->removeSubscriber(ZkBase::kDestroyed, this);
}

void DisabledCollisions::watchAll()
{
    // As in add: a pair whose geometries cannot all be watched is dropped.
    bool dropped = false;
    // The index advances only past kept pairs, because erasing shifts the next pair into slot i.
    for (size_t i = 0; i < mGeometryPairs.size();) {
        const GeometryPair p = mGeometryPairs[i];
        const bool first = watch(p.first);
        if (first && watch(p.second)) {
            ++i;
            continue;
        }
        mGeometryPairs.erase(mGeometryPairs.begin() + static_cast<std::ptrdiff_t>(i));
        unwatchIfUnlisted(p.first);
        unwatchIfUnlisted(p.second);
        dropped = true;
    }
    for (size_t i = 0; i < mGeometryAssemblyPairs.size();) {
        if (watch(mGeometryAssemblyPairs[i].first)) {
            ++i;
            continue;
        }
        // Taken before the erase, which invalidates the entry.
        ZkCollisionGeometry *g = mGeometryAssemblyPairs[i].first;
        mGeometryAssemblyPairs.erase(mGeometryAssemblyPairs.begin() + static_cast<std::ptrdiff_t>(i));
        unwatchIfUnlisted(g);
        dropped = true;
    }
    if (dropped)
        ZkWarning(0, "DisabledCollisions: out of memory; pairs of the copy are not kept disabled.\n");
}

void DisabledCollisions::apply(ZkUniverse *universe) const
{
    if (!universe)
        return;
    // The universe's switches change pairs in the space, never a record.
    for (const AssemblyPair &p : mAssemblyPairs)
        universe->disablePairIntersect(p.first, p.second);
    for (const GeometryAssemblyPair &p : mGeometryAssemblyPairs)
        universe->disablePairIntersect(p.second, static_cast<const ZkCollisionGeometry *>(p.first));
    for (const GeometryPair &p : mGeometryPairs)
        universe->disablePairIntersect(static_cast<const ZkCollisionGeometry *>(p.first),
                                       static_cast<const ZkCollisionGeometry *>(p.second));
}

} // namespace Zk
