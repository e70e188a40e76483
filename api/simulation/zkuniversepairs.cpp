// The universe's switches of collision pairs, its broad-phase queries and
// the recording and re-applying of disabled pairs.
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkdisabledcollisions.h"
#include "api/collision/zkgatherallcollisionsensor.h"
#include "api/collision/zkintersectrules.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkassemblybase.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkuniverse.h"
#include "api/simulation/zkuniverseconnector.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdspace.h"

namespace Zk {

namespace {

// Each overload returns the assembly of an entity, or of a geometry's entity, and null wherever a
// link in that chain is missing.
ZkAssemblyBase *universePairsAssemblyOf(const ZkEntity *entity) { return entity ? entity->getAssembly() : nullptr; }

ZkAssemblyBase *universePairsAssemblyOf(const ZkCollisionGeometry *g)
{
    return g ? universePairsAssemblyOf(g->getEntity()) : nullptr;
}

// Null when the geometry or its entity is missing.
ZkUniverse *universeOf(const ZkCollisionGeometry *g)
{
    const ZkEntity *e = g ? g->getEntity() : nullptr;
    return e ? e->getUniverse() : nullptr;
}

// Particle-system models carry no collision geometry as user data.
const int kUniversePairsParticleSystemType = 12;

// Returns null for a null model and for particle-system models; otherwise the model's user data,
// read as a collision geometry.
const ZkCollisionGeometry *geometryOfModel(LokcModel *model)
{
    LokcGeometry *geometry = model ? LokcModelGetGeometry(model) : nullptr;
    if (!model || (geometry && geometry->mID == kUniversePairsParticleSystemType))
        return nullptr;
    return static_cast<const ZkCollisionGeometry *>(LokcModelGetUserData(model));
}

// Clears the universe's record and every assembly's.
class ClearDisabledCollisions : public ZkVisitor {
public:
    ReturnCode beginUniverse(ZkUniverse *universe) override
    {
        // A universe or assembly without a record is passed over.
        if (universe->getDisabledCollisions())
            universe->getDisabledCollisions()->clear();
        return kContinue;
    }
    ReturnCode beginAssembly(ZkAssemblyBase *assembly) override
    {
        if (assembly->getDisabledCollisions())
            assembly->getDisabledCollisions()->clear();
        return kContinue;
    }
};

// Asks each visited assembly to apply its own record; applyDisabledCollisions applies the
// universe's own record directly.
class ApplyDisabledCollisions : public ZkVisitor {
public:
    ReturnCode beginAssembly(ZkAssemblyBase *assembly) override
    {
        assembly->applyDisabledCollisions();
        return kContinue;
    }
};

} // namespace

// Created on first call and tied to this universe; a failed allocation warns and returns null, and
// a later call tries again.
ZkIntersectRules *ZkUniverse::getDefaultIntersectRules()
{
    if (!mIntersectRules) {
        mIntersectRules = new ZkIntersectRules();
        if (!mIntersectRules) {
            ZkWarning(0, "ZkUniverse::getDefaultIntersectRules: out of memory.\n");
            return nullptr;
        }
        mIntersectRules->setUniverse(this);
    }
    return mIntersectRules;
}

// ---- nearest common assembly and dirty marking ----

ZkAssemblyBase *ZkUniverse::nearestCommonAssembly(ZkAssemblyBase *a, ZkAssemblyBase *b)
{
    // Climbs from a through its parents. Example: a is C and b is D, two children of root R. At C,
    // neither holds the other; at R, R holds D, so R is returned. Null when either is null or the
    // chains never meet.
    for (; a && b; a = a->getParent()) {
        if (b->isSelfOrAncestor(a))
            return a; // a is b or holds it
        if (a->isSelfOrAncestor(b))
            return b;
    }
    return nullptr;
}

// Marks the assembly for recomputation only when the change could alter its cached state: enabling
// a fully disabled one, disabling a fully enabled one, or any change to a mixed one. A null
// assembly is ignored.
void ZkUniverse::_selfCollideDirtyComputation(bool enabled, ZkAssemblyBase *assembly)
{
    if (!assembly)
        return;
    const ZkAssemblyBase::eSelfCollideState s = assembly->mSelfCollide;
    if ((enabled && s == ZkAssemblyBase::kSelfCollideDisabled) ||
        (!enabled && s == ZkAssemblyBase::kSelfCollideEnabled) || s == ZkAssemblyBase::kSelfCollideMixed)
        assembly->setSelfCollide(ZkAssemblyBase::kSelfCollideToCompute);
}

// Marks the assembly and each of its ancestors in turn.
void ZkUniverse::_recurseSelfCollideDirtyComputation(bool enabled, ZkAssemblyBase *assembly)
{
    for (; assembly; assembly = assembly->getParent())
        _selfCollideDirtyComputation(enabled, assembly);
}

// ---- switches ----

void ZkUniverse::toggleSensors(const ZkCollisionSensor *s1, const ZkCollisionSensor *s2, bool enable)
{
    // Refuses null sensors, a sensor paired with itself, and sensors of other universes.
    if (!s1 || !s2 || s1 == s2 || s1->getUniverse() != this || s2->getUniverse() != this)
        return;
    if (enable)
        enableEntityPairs(s1, s2);
    else
        disableEntityPairs(s1, s2);
    // Only the nearest common assembly is marked, not its ancestors.
    _selfCollideDirtyComputation(enable, nearestCommonAssembly(s1->getAssembly(), s2->getAssembly()));
}

void ZkUniverse::enablePairIntersect(const ZkCollisionSensor *s1, const ZkCollisionSensor *s2)
{
    toggleSensors(s1, s2, true);
}

void ZkUniverse::disablePairIntersect(const ZkCollisionSensor *s1, const ZkCollisionSensor *s2)
{
    toggleSensors(s1, s2, false);
}

void ZkUniverse::enablePairIntersect(const ZkCollisionGeometry *g, const ZkCollisionSensor *s)
{
    // No universe test: the toggle refuses pairs of two spaces.
    if (!g || !s)
        return;
    for (int i = 0; i < s->getCollisionGeometryCount(); ++i)
        enableGeometryPair(g, s->getCollisionGeometry(i));
    // The dirty mark is applied whether or not any geometry pair actually changed.
    _selfCollideDirtyComputation(true, nearestCommonAssembly(universePairsAssemblyOf(g), s->getAssembly()));
}

void ZkUniverse::disablePairIntersect(const ZkCollisionGeometry *g, const ZkCollisionSensor *s)
{
    // Unlike the enabling overload, this one checks that both sides belong to this universe.
    if (!g || !s || s->getUniverse() != this || universeOf(g) != this)
        return;
    disableGeometryEntityPairs(g, s);
    _selfCollideDirtyComputation(false, nearestCommonAssembly(universePairsAssemblyOf(g), s->getAssembly()));
}

bool ZkUniverse::toggleGeometries(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2, bool enable)
{
    // Pairs within one entity are refused with false. The dirty mark is applied only when the
    // toggle reports a change.
    if (!g1 || !g2 || g1->getEntity() == g2->getEntity())
        return false;
    const bool done = enable ? enableGeometryPair(g1, g2) : disableGeometryPair(g1, g2);
    if (done)
        _selfCollideDirtyComputation(enable,
                                     nearestCommonAssembly(universePairsAssemblyOf(g1), universePairsAssemblyOf(g2)));
    return done;
}

bool ZkUniverse::enablePairIntersect(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2)
{
    return toggleGeometries(g1, g2, true);
}

bool ZkUniverse::disablePairIntersect(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2)
{
    return toggleGeometries(g1, g2, false);
}

void ZkUniverse::toggleAssemblyGeometry(ZkAssemblyBase *a, const ZkCollisionGeometry *g, bool enable)
{
    const ZkEntity *e = g ? g->getEntity() : nullptr;
    // An assembly with no universe yet is accepted; one that has a universe must share the
    // geometry entity's universe.
    if (!a || !e || (a->getUniverse() && a->getUniverse() != e->getUniverse()))
        return;
    if (enable)
        enableAssemblyGeometryPairs(a, g);
    else
        disableAssemblyGeometryPairs(a, g);
    _selfCollideDirtyComputation(enable, nearestCommonAssembly(e->getAssembly(), a));
}

void ZkUniverse::enablePairIntersect(ZkAssemblyBase *a, const ZkCollisionGeometry *g) { toggleAssemblyGeometry(a, g, true); }
void ZkUniverse::disablePairIntersect(ZkAssemblyBase *a, const ZkCollisionGeometry *g) { toggleAssemblyGeometry(a, g, false); }

void ZkUniverse::toggleAssemblySensor(ZkAssemblyBase *a, const ZkCollisionSensor *s, bool enable)
{
    // An assembly with no universe yet is accepted; one that has a universe must share the
    // sensor's universe.
    if (!a || !s || (a->getUniverse() && a->getUniverse() != s->getUniverse()))
        return;
    if (enable)
        enableAssemblyEntityPairs(a, s);
    else
        disableAssemblyEntityPairs(a, s);
    _selfCollideDirtyComputation(enable, nearestCommonAssembly(s->getAssembly(), a));
}

void ZkUniverse::enablePairIntersect(ZkAssemblyBase *a, const ZkCollisionSensor *s) { toggleAssemblySensor(a, s, true); }
void ZkUniverse::disablePairIntersect(ZkAssemblyBase *a, const ZkCollisionSensor *s) { toggleAssemblySensor(a, s, false); }

void ZkUniverse::toggleAssemblies(ZkAssemblyBase *a1, ZkAssemblyBase *a2, bool enable)
{
    // An assembly with no universe yet is accepted; one that has a universe must share the other
    // assembly's universe.
    if (!a1 || !a2 || (a1->getUniverse() && a1->getUniverse() != a2->getUniverse()))
        return;
    if (enable)
        enableAssemblyPairs(a1, a2);
    else
        disableAssemblyPairs(a1, a2);
    _selfCollideDirtyComputation(enable, nearestCommonAssembly(a1, a2));
}

void ZkUniverse::enablePairIntersect(ZkAssemblyBase *a1, ZkAssemblyBase *a2) { toggleAssemblies(a1, a2, true); }
void ZkUniverse::disablePairIntersect(ZkAssemblyBase *a1, ZkAssemblyBase *a2) { toggleAssemblies(a1, a2, false); }

void ZkUniverse::enablePairsWith(const ZkCollisionSensor *s)
{
    if (!s || s->getUniverse() != this)
        return;
    for (int i = 0; i < s->getCollisionGeometryCount(); ++i)
        enableGeometryPairsWithAll(s->getCollisionGeometry(i));
    // Marks the sensor's assembly and all its ancestors, since the sensor's pairs may span any of
    // them.
    _recurseSelfCollideDirtyComputation(true, s->getAssembly());
}

void ZkUniverse::disablePairsWith(const ZkCollisionSensor *s)
{
    if (!s || s->getUniverse() != this)
        return;
    for (int i = 0; i < s->getCollisionGeometryCount(); ++i) {
        const ZkCollisionGeometry *g = s->getCollisionGeometry(i);
        // Geometries with collision switched off are skipped.
        if (g && g->getCollisionEnable())
            disableGeometryPairsWithAll(g);
    }
    _recurseSelfCollideDirtyComputation(false, s->getAssembly());
}

void ZkUniverse::enablePairsWith(const ZkCollisionGeometry *g)
{
    if (!g || universeOf(g) != this)
        return;
    enableGeometryPairsWithAll(g);
    _recurseSelfCollideDirtyComputation(true, universePairsAssemblyOf(g));
}

void ZkUniverse::disablePairsWith(const ZkCollisionGeometry *g)
{
    if (!g || !g->getCollisionEnable() || universeOf(g) != this)
        return;
    disableGeometryPairsWithAll(g);
    _recurseSelfCollideDirtyComputation(false, universePairsAssemblyOf(g));
}

// Toggles each unordered pair of gathered sensors once, because j starts at i + 1, so the cost is
// quadratic in the sensor count. With kinematicOnly set, any pair that includes a
// dynamics-controlled sensor is skipped.
void ZkUniverse::toggleAllPairs(bool enable, bool kinematicOnly)
{
    GatherAllCollisionSensor gather;
    visit(&gather);
    const ZkArray<ZkCollisionSensor *> &sensors = gather.getSensors();
    for (size_t i = 0; i < sensors.size(); ++i) {
        if (kinematicOnly && sensors[i]->isControlledByDynamics())
            continue;
        for (size_t j = i + 1; j < sensors.size(); ++j)
            if (!kinematicOnly || !sensors[j]->isControlledByDynamics())
                toggleSensors(sensors[i], sensors[j], enable);
    }
}

void ZkUniverse::enableAllPairs() { toggleAllPairs(true, false); }
void ZkUniverse::disableAllPairs() { toggleAllPairs(false, false); }
void ZkUniverse::enableKinematicPairs() { toggleAllPairs(true, true); }
void ZkUniverse::disableKinematicPairs() { toggleAllPairs(false, true); }

// ---- queries ----

bool ZkUniverse::getPairIntersectEnabled(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2) const
{
    if (!g1 || !g2 || !g1->getCollisionEnable() || !g2->getCollisionEnable())
        return false;
    LokcModel *m1 = g1->getLokcModel();
    LokcModel *m2 = g2->getLokcModel();
    // Models outside one space have no pair to ask about.
    if (!m1 || !m2 || !m1->mSpace || m1->mSpace != m2->mSpace)
        return false;
    // Any shared space answers here; unlike getCollisionGeometryPair, the space is not checked
    // against this universe's own space.
    return LokcSpacePairIsEnabled(m1, m2) != 0;
}

// Zero when the universe has no space.
int ZkUniverse::getPairEnabledCount() const { return mSpace ? LokcSpaceGetEnabledPairCount(mSpace) : 0; }

bool ZkUniverse::isPairNearby(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2) const
{
    if (!g1 || !g2 || !g1->getCollisionEnable() || !g2->getCollisionEnable())
        return false;
    LokcModel *m1 = g1->getLokcModel();
    LokcModel *m2 = g2->getLokcModel();
    if (!m1 || !m2 || !m1->mSpace || m1->mSpace != m2->mSpace)
        return false;
    return LokcSpacePairIsNearby(m1, m2) != 0;
}

bool ZkUniverse::isPairNearby(const ZkCollisionSensor *s1, const ZkCollisionSensor *s2) const
{
    // Debug builds raise a fatal error on a null argument; other builds just return false.
    if (!s1 || !s2) {
#if defined(ZK_DEBUG)
        ZkFatalError(0, "ZkUniverse::isPairNearby: Unexpected null pointer in argument.\n");
#endif
        return false;
    }
    // Returns true at the first nearby geometry pair found.
    for (int i = 0; i < s1->getCollisionGeometryCount(); ++i)
        for (int j = 0; j < s2->getCollisionGeometryCount(); ++j)
            if (isPairNearby(s1->getCollisionGeometry(i), s2->getCollisionGeometry(j)))
                return true;
    return false;
}

bool ZkUniverse::isPairNearby(ZkAssemblyBase *a, const ZkCollisionSensor *s) const
{
    if (!a || !s)
        return false;
    // Each sensor gathered from the assembly's visit is tested against s.
    GatherAllCollisionSensor gather;
    a->visit(&gather);
    for (const ZkCollisionSensor *t : gather.getSensors())
        if (isPairNearby(t, s))
            return true;
    return false;
}

bool ZkUniverse::isPairNearby(ZkAssemblyBase *a1, ZkAssemblyBase *a2) const
{
    if (!a1 || !a2)
        return false;
    // Each sensor gathered from a2 is tested against every sensor of a1.
    GatherAllCollisionSensor gather;
    a2->visit(&gather);
    for (const ZkCollisionSensor *s : gather.getSensors())
        if (isPairNearby(a1, s))
            return true;
    return false;
}

// ---- recording ----

void ZkUniverse::_addDisabledCollisions(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2)
{
    // The pair is recorded at the nearest common assembly. When there is none, it goes to the
    // universe's record if one exists; otherwise it is not recorded.
    if (ZkAssemblyBase *common = nearestCommonAssembly(universePairsAssemblyOf(g1), universePairsAssemblyOf(g2)))
        common->_addDisabledCollision(g1, g2);
    else if (mDisabledCollisions)
        mDisabledCollisions->add(const_cast<ZkCollisionGeometry *>(g1), const_cast<ZkCollisionGeometry *>(g2));
}

void ZkUniverse::recordDisabledCollisions()
{
    // Every record is cleared first so that a new recording drops stale pairs. Without a space,
    // the records are left empty.
    ClearDisabledCollisions clear;
    visit(&clear);
    if (!mSpace)
        return;
    // Each pair of models once: the inner walk goes on from the outer one.
    LokcSpaceModelIterator outer;
    LokcSpaceModelIteratorInit(&outer);
    LokcModel *m1 = nullptr;
    while (LokcSpaceModelIteratorNext(mSpace, &outer, &m1)) {
        const ZkCollisionGeometry *g1 = geometryOfModel(m1);
        if (!g1)
            continue;
        // The inner iterator is a copy of the outer one, so it starts after m1; with models A, B
        // and C the pairs seen are AB, AC and BC.
        LokcSpaceModelIterator inner = outer;
        LokcModel *m2 = nullptr;
        while (LokcSpaceModelIteratorNext(mSpace, &inner, &m2)) {
            const ZkCollisionGeometry *g2 = geometryOfModel(m2);
            // Pairs within one entity are skipped, and only pairs whose intersection is disabled
            // are recorded.
            if (g2 && g1->getEntity() != g2->getEntity() && !getPairIntersectEnabled(g1, g2))
                _addDisabledCollisions(g1, g2);
        }
    }
}

void ZkUniverse::applyDisabledCollisions(bool recursive)
{
    // The universe's own record is applied first; when recursive is set, each assembly then
    // applies its own record through the visitor.
    if (mDisabledCollisions)
        mDisabledCollisions->apply(this);
    if (recursive) {
        ApplyDisabledCollisions apply;
        visit(&apply);
    }
}

} // namespace Zk
