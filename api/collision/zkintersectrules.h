#ifndef ZKINTERSECTRULES_H
#define ZKINTERSECTRULES_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zksequentialid.h"
#include "api/simulation/zkentityconstraintcollection.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkUniverse;

// A universe's ordered rules on the internal ids of collision geometries:
// geometries of id a collide, or do not, with geometries of id b (id 0: any
// geometry). A rule acts on the geometries present when it is added and on
// every geometry that enters the universe's space later; removing a rule
// undoes nothing. The universe creates its rules on first use
// (ZkUniverse::getDefaultIntersectRules) and deletes them with itself.
class ZkIntersectRules : public ZkEntityConstraintCollection<ZkUniverse>::Subscriber {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    typedef ZkEntityConstraintCollection<ZkUniverse>::Event Event;

    // The larger id is kept first. Equality compares both ids and enable.
    class IntersectRule {
    public:
        IntersectRule() : mEnable(true) {}
        IntersectRule(const ZkSequentialID &id1, const ZkSequentialID &id2, bool enable) { set(id1, id2, enable); }
        // Informs when the rule may interfere with others (both ids 0, or a
        // disabling rule whose second id is 0).
        void set(const ZkSequentialID &id1, const ZkSequentialID &id2, bool enable);
        const ZkSequentialID &getFirstID() const { return mFirst; }
        const ZkSequentialID &getSecondID() const { return mSecond; }
        bool getEnable() const { return mEnable; }
        bool operator==(const IntersectRule &o) const
        {
            return mFirst == o.mFirst && mSecond == o.mSecond && mEnable == o.mEnable;
        }

    private:
        ZkSequentialID mFirst;
        ZkSequentialID mSecond;
        bool mEnable;
    };

    ZkIntersectRules(const ZkIntersectRules &other);
    ZkIntersectRules &operator=(const ZkIntersectRules &other);
    // Leaves its universe's events 5 and 6.
    ~ZkIntersectRules() override;

    // Follows universe's geometries (events 5 and 6) from now on and applies
    // the rules to the geometries of its collision sensors that are in its
    // space (the others come with their event 5); the old universe's
    // geometries are forgotten.
    void setUniverse(ZkUniverse *universe);
    ZkUniverse *getUniverse() const { return mUniverse; }
    // Event 5: the geometry is listed and the rules act on it; 6: unlisted.
    void notify(ZkUniverse *universe, Event event, ZkCollisionGeometry *geometry) override;

    // Lists the rule (once) and applies it. A generic rule (second id 0)
    // goes near the front so that specific rules win over it: a disabling
    // one first, an enabling one after the leading disabling generic rules.
    // The enabling rule (0, 0) is the default behaviour: informed, not listed.
    void addIntersectRule(const IntersectRule &rule);
    // Unlists the first equal rule; what it did stays.
    void removeIntersectRule(const IntersectRule &rule);
    void addIntersectRules(const ZkIntersectRules &other);
    bool containIntersectRule(const IntersectRule &rule) const;
    const ZkArray<IntersectRule> &getIntersectRules() const { return mRules; }

    // Every rule again, in order.
    void applyAllRules();
    // The rules, in order, on one geometry against the listed ones. A
    // geometry of another universe is a fatal error and changes nothing.
    void applyIntersectRules(ZkCollisionGeometry *geometry);
    // Whether geometries of the two ids collide under the rules (the last
    // matching rule wins; true when none matches or when both ids are 0).
    bool getInteractionEnabled(const ZkSequentialID &id1, const ZkSequentialID &id2) const;

protected:
    friend class ZkUniverse;
    ZkIntersectRules();

private:
    void applyIntersectRule(const IntersectRule &rule);
    void toggle(const ZkCollisionGeometry *g1, const ZkCollisionGeometry *g2, bool enable);
    // The listed geometries of one id, as [begin, end) indices.
    std::pair<size_t, size_t> rangeOf(int id) const;
    void insertGeometry(ZkCollisionGeometry *geometry);
    void subscribe(ZkUniverse *universe);
    void unsubscribe();

    ZkArray<IntersectRule> mRules;
    // The universe's geometries, sorted by internal id; not owned.
    ZkArray<ZkCollisionGeometry *> mGeometries;
    ZkUniverse *mUniverse;
};

} // namespace Zk

#endif
