/*
 * Keeps a universe's collide-or-not rules between internal geometry ids and turns them into
 * per-pair enable and disable calls on the universe. The class mirrors the universe's geometries
 * in mGeometries, sorted by internal id, by subscribing to the universe's geometry added and
 * removed events; setUniverse seeds that list from the universe's collision sensors. A rule acts
 * at two times: on all listed geometries when it is added (applyIntersectRule), and on each
 * geometry that enters later (applyIntersectRules). Every effect ends in toggle, so rule order
 * matters: a later toggle on the same pair overwrites an earlier one.
 */
#include "api/collision/zkintersectrules.h"

#include <algorithm>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkgatherallcollisionsensor.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkcollisionsensor.h"
#include "api/simulation/zkuniverse.h"
#include "kcd/src/frame/kcdmodel.h"

namespace Zk {

namespace {

// Shorthands for the two universe events this list subscribes to, a collision geometry being added
// and being removed.
const ZkEntityConstraintCollectionBase::Event kAdded = ZkEntityConstraintCollectionBase::kCollisionGeometryAdded;
const ZkEntityConstraintCollectionBase::Event kRemoved = ZkEntityConstraintCollectionBase::kCollisionGeometryRemoved;

// Rules and the sorted geometry list both key on the index of a geometry's internal id; g must not
// be null.
int intersectRulesIdOf(const ZkCollisionGeometry *g) { return g->getInternalID().getIndex(); }

} // namespace

// ---- one rule ----

void ZkIntersectRules::IntersectRule::set(const ZkSequentialID &id1, const ZkSequentialID &id2, bool enable)
{
    // Ids are stored larger first, so (a, b) and (b, a) with the same enable make equal rules.
    mFirst = id2 < id1 ? id1 : id2;
    mSecond = id2 < id1 ? id2 : id1;
    mEnable = enable;
    if (mFirst.getIndex() == 0)
        ZkInfo(0, "IntersectRule::set: having both ID set to 0 might interfer with other rules.\n");
    else if (mSecond.getIndex() == 0 && !enable)
        ZkInfo(0, "IntersectRule::set: having second ID set to 0 with enabled to false might interfer with other "
                  "rules.\n");
}

// ---- the list ----

ZkIntersectRules::ZkIntersectRules() : mUniverse(nullptr) {}

// mUniverse starts null so the copy has no subscription to leave; subscribe then registers the
// copy on its own, apart from other.
ZkIntersectRules::ZkIntersectRules(const ZkIntersectRules &other)
    : ZkEntityConstraintCollection<ZkUniverse>::Subscriber(other), mRules(other.mRules),
      mGeometries(other.mGeometries), mUniverse(nullptr)
{
    // The copy follows the same universe, so that its list stays true.
    subscribe(other.mUniverse);
}

ZkIntersectRules &ZkIntersectRules::operator=(const ZkIntersectRules &other)
{
    if (this != &other) {
        // The old universe's events are left before other's geometries are taken, so this list
        // never hears a universe whose geometries it no longer holds.
        unsubscribe();
        mRules = other.mRules;
        mGeometries = other.mGeometries;
        subscribe(other.mUniverse);
    }
    return *this;
}

// Unsubscribing here keeps the universe from calling a deleted subscriber.
ZkIntersectRules::~ZkIntersectRules() { unsubscribe(); }

void ZkIntersectRules::subscribe(ZkUniverse *universe)
{
    // mUniverse is set even when null, so a later unsubscribe has nothing to leave.
    mUniverse = universe;
    if (universe) {
        universe->addSubscriber(kAdded, this);
        universe->addSubscriber(kRemoved, this);
    }
}

void ZkIntersectRules::unsubscribe()
{
    if (mUniverse) {
        mUniverse->removeSubscriber(kAdded, this);
        mUniverse->removeSubscriber(kRemoved, this);
    }
    mUniverse = nullptr;
}

void ZkIntersectRules::setUniverse(ZkUniverse *universe)
{
    // Returning early keeps the subscription and the list as they are instead of dropping and
    // rebuilding them.
    if (universe == mUniverse)
        return;
    unsubscribe();
    // The old geometries are forgotten first, so a null universe leaves an empty, unsubscribed
    // list.
    mGeometries.clear();
    if (!universe)
        return;
    subscribe(universe);
    // The sensors are found by visiting the universe; each qualifying geometry is listed and gets
    // every rule, as if it had just entered.
    GatherAllCollisionSensor gather;
    universe->visit(&gather);
    for (ZkCollisionSensor *sensor : gather.getSensors())
        for (int i = 0; i < sensor->getCollisionGeometryCount(); ++i) {
            // Only geometries whose model is in the space: the others send
            // no leaving event when they go, and a listed one would dangle.
            ZkCollisionGeometry *g = sensor->getCollisionGeometry(i);
            LokcModel *m = g ? g->getLokcModel() : nullptr;
            if (m && m->mSpace && m->mSpace == universe->getLokcSpace()) {
                insertGeometry(g);
                applyIntersectRules(g);
            }
        }
}

// The sending universe is ignored, and events other than added and removed do nothing.
void ZkIntersectRules::notify(ZkUniverse *, Event event, ZkCollisionGeometry *geometry)
{
    if (!geometry)
        return;
    if (event == kAdded) {
        insertGeometry(geometry);
        applyIntersectRules(geometry);
    } else if (event == kRemoved) {
        // Unlisting undoes no toggle made for the geometry; it only keeps later rules from
        // reaching it.
        auto it = std::find(mGeometries.begin(), mGeometries.end(), geometry);
        if (it != mGeometries.end())
            mGeometries.erase(it);
    }
}

void ZkIntersectRules::insertGeometry(ZkCollisionGeometry *geometry)
{
    // A geometry whose collision is switched off and on again enters the
    // space twice: it is listed once.
    if (std::find(mGeometries.begin(), mGeometries.end(), geometry) != mGeometries.end())
        return;
    // upper_bound keeps the array sorted, as rangeOf's binary searches need, and puts equal ids in
    // arrival order. E.g. ids [2, 5, 5, 9] and a new 5 insert at index 3.
    auto at = std::upper_bound(mGeometries.begin(), mGeometries.end(), intersectRulesIdOf(geometry),
                               [](int id, const ZkCollisionGeometry *g) { return id < intersectRulesIdOf(g); });
    mGeometries.insert(at, geometry);
}

std::pair<size_t, size_t> ZkIntersectRules::rangeOf(int id) const
{
    // An id with no listed geometry gives an empty range (lo == hi). E.g. ids [2, 5, 5, 9] and id
    // 5 give (1, 3).
    auto lo = std::lower_bound(mGeometries.begin(), mGeometries.end(), id,
                               [](const ZkCollisionGeometry *g, int v) { return intersectRulesIdOf(g) < v; });
    auto hi = std::upper_bound(lo, mGeometries.end(), id,
                               [](int v, const ZkCollisionGeometry *g) { return v < intersectRulesIdOf(g); });
    return std::pair<size_t, size_t>(size_t(lo - mGeometries.begin()), size_t(hi - mGeometries.begin()));
}

void ZkIntersectRules::toggle(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2, bool enable)
{
    // A geometry is never toggled against itself; without a universe the rules are only listed.
    if (g1 == g2 || !mUniverse)
        return;
    if (enable)
        mUniverse->enablePairIntersect(g1, g2);
    else
        mUniverse->disablePairIntersect(g1, g2);
}

void ZkIntersectRules::addIntersectRule(const IntersectRule &rule)
{
    // An exact duplicate, with the same ids and enable, is neither listed again nor reapplied.
    if (containIntersectRule(rule))
        return;
    // Only the enabling rule with first index 0 is dropped; a disabling one is still listed.
    if (rule.getFirstID().getIndex() == 0 && rule.getEnable()) {
        ZkInfo(0, "ZkIntersectRules::addIntersectRule: this rule will be ignored since this is the default internal "
                  "behaviour.\n");
        return;
    }
    // Example: with rules [D1, D2, S], two disabling generic rules then a specific one, a new
    // enabling generic rule goes to index 2 and a new disabling generic rule to index 0.
    if (rule.getSecondID().getIndex() == 0) {
        size_t at = 0;
        if (rule.getEnable())
            while (at < mRules.size() && mRules[at].getSecondID().getIndex() == 0 && !mRules[at].getEnable())
                ++at;
        mRules.insert(mRules.begin() + static_cast<std::ptrdiff_t>(at), rule);
    } else {
        mRules.push_back(rule);
    }
    // Applied at once to the geometries listed now; geometries that come later get it through
    // applyIntersectRules.
    applyIntersectRule(rule);
}

void ZkIntersectRules::removeIntersectRule(const IntersectRule &rule)
{
    // Only the list changes; pairs the rule toggled keep their state until another rule sets them.
    auto it = std::find(mRules.begin(), mRules.end(), rule);
    if (it != mRules.end())
        mRules.erase(it);
}

void ZkIntersectRules::addIntersectRules(const ZkIntersectRules &other)
{
    // A copy: other may be this list.
    const ZkArray<IntersectRule> rules = other.mRules;
    for (const IntersectRule &r : rules)
        addIntersectRule(r);
}

bool ZkIntersectRules::containIntersectRule(const IntersectRule &rule) const
{
    return std::find(mRules.begin(), mRules.end(), rule) != mRules.end();
}

void ZkIntersectRules::applyAllRules()
{
    // Rules run in list order, so a later rule's toggle overrides an earlier one on the same pair.
    for (size_t i = 0; i < mRules.size(); ++i)
        applyIntersectRule(mRules[i]);
}

void ZkIntersectRules::applyIntersectRule(const IntersectRule &rule)
{
    const int first = rule.getFirstID().getIndex();
    const int second = rule.getSecondID().getIndex();
    const bool on = rule.getEnable();
    const size_t n = mGeometries.size();
    // A first index of 0 toggles every unordered pair of listed geometries once, since j starts
    // after i.
    if (first == 0) {
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                toggle(mGeometries[i], mGeometries[j], on);
        return;
    }
    const std::pair<size_t, size_t> a = rangeOf(first);
    // Generic rule: each geometry of id first is paired with every listed geometry.
    if (second == 0) {
        for (size_t i = a.first; i < a.second; ++i)
            for (size_t j = 0; j < n; ++j)
                toggle(mGeometries[i], mGeometries[j], on);
        // The specific rules that name this id win over the generic one.
        for (size_t k = 0; k < mRules.size(); ++k) {
            // A copy of the rule is taken because the recursive call walks mRules too; only
            // specific rules (s != 0) recurse, and they never come back into this branch.
            const IntersectRule r = mRules[k];
            const int s = r.getSecondID().getIndex();
            if (s != 0 && (r.getFirstID().getIndex() == first || s == first))
                applyIntersectRule(r);
        }
        return;
    }
    const std::pair<size_t, size_t> b = rangeOf(second);
    // Specific rule: each geometry of id first against each of id second. E.g. ranges (1, 3) and
    // (0, 1) give the toggles (1, 0) and (2, 0).
    for (size_t i = a.first; i < a.second; ++i)
        for (size_t j = b.first; j < b.second; ++j)
            toggle(mGeometries[i], mGeometries[j], on);
}

void ZkIntersectRules::applyIntersectRules(ZkCollisionGeometry *geometry)
{
    if (!geometry)
        return;
    // A geometry without an entity counts as outside the universe.
    const ZkEntity *entity = geometry->getEntity();
    if (!entity || entity->getUniverse() != mUniverse) {
        ZkFatalError(0, "ZkIntersectRules::applyIntersectRules: collision geometry must be added to the universe\n.");
        return;
    }
    const int id = intersectRulesIdOf(geometry);
    const size_t n = mGeometries.size();
    // The rules run in list order on the one geometry, so the last rule that matches decides each
    // of its pairs, as applyAllRules does.
    for (size_t k = 0; k < mRules.size(); ++k) {
        const IntersectRule &r = mRules[k];
        const int first = r.getFirstID().getIndex();
        const int second = r.getSecondID().getIndex();
        const bool on = r.getEnable();
        // With first index 0 only a disabling rule acts, turning the geometry off against every
        // listed one; an enabling one changes nothing here.
        if (first == 0) {
            if (!on)
                for (size_t j = 0; j < n; ++j)
                    toggle(geometry, mGeometries[j], false);
        } else if (first == id) {
            if (second == 0) {
                for (size_t j = 0; j < n; ++j)
                    toggle(geometry, mGeometries[j], on);
            } else {
                const std::pair<size_t, size_t> b = rangeOf(second);
                for (size_t j = b.first; j < b.second; ++j)
                    toggle(geometry, mGeometries[j], on);
            }
        } else if (second == 0 || second == id) {
            const std::pair<size_t, size_t> a = rangeOf(first);
            for (size_t j = a.first; j < a.second; ++j)
                toggle(geometry, mGeometries[j], on);
        }
    }
}

bool ZkIntersectRules::getInteractionEnabled(const ZkSequentialID &id1, const ZkSequentialID &id2) const
{
    // Ordered by index like a stored rule: a is the larger index, b the smaller.
    const int a = std::max(id1.getIndex(), id2.getIndex());
    const int b = std::min(id1.getIndex(), id2.getIndex());
    if (a == 0)
        return true;
    bool enabled = true;
    for (const IntersectRule &r : mRules) {
        const int first = r.getFirstID().getIndex();
        const int second = r.getSecondID().getIndex();
        // A generic rule matches when either index equals its first; a specific one needs both.
        // E.g. rules [(7, 0, off), (7, 3, on)] with ids 3 and 7 both match, and the last gives
        // true.
        const bool matches = second == 0 ? (first == a || first == b) : (first == a && second == b);
        if (matches)
            enabled = r.getEnable();
    }
    return enabled;
}

} // namespace Zk
