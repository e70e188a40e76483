#ifndef ZKCABLEINTERSECTSUB_H
#define ZKCABLEINTERSECTSUB_H

#include "api/foundation/zkarray.h"
#include "api/foundation/zkbase.h"
#include "api/simulation/zkuniverse.h"

namespace Zk {

class ZkCable;
class ZkCollisionGeometry;

// The intersect subscriber of one cable, embedded in its properties record
// and living as long as it. Registered with the cable's universe for
// part-part pairs (events 2 and 0, priority 0), it edits the dynamics
// contacts of pairs in which a cable part takes part: wakes kinematic parts
// touched by dynamic bodies, culls contacts near the start and shallow
// contacts at one contact index, and asks the level of detail to subdivide
// where a segment is touched.
class ZkCableIntersectSub : public ZkUniverse::IntersectSubscriber {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkCableIntersectSub() = default;
    // Every field, the culled-geometry list element by element (the copy
    // watches the geometries it lists).
    ZkCableIntersectSub(const ZkCableIntersectSub &other);
    ZkCableIntersectSub &operator=(const ZkCableIntersectSub &other);
    // Stops watching the listed geometries.
    ~ZkCableIntersectSub() override;

    // Nothing.
    void notifyDisjoint(ZkUniverse::eIntersectEventType, ZkIntersectResult *) override {}
    // Edits the pair's dynamics contacts (see the class comment).
    void notifyIntersect(ZkUniverse::eIntersectEventType event, ZkIntersectResult *result,
                         ZkDynamicsResponseInput *input) override;

    // Registers with the universe for (kResponsePart, kResponsePart), events
    // 2 and 0, priority 0 (a subscriber already listed is not added again);
    // unregisters for the same events. Nothing for a null universe.
    void registerWith(ZkUniverse *universe);
    void unregisterFrom(ZkUniverse *universe);
    // A listed geometry is watched: deleted, it leaves the list, so that a
    // geometry made later at its address is not taken for it. unwatch stops
    // watching (the geometry left the list).
    void watch(const ZkCollisionGeometry *geometry);
    void unwatch(const ZkCollisionGeometry *geometry);

    ZkCable *mCable = nullptr;
    bool mForceSubdivisionOnContact = false;
    int mContactCullingOn = 0;
    int mContactCullingIndex = 0;
    // Contacts with a smaller penetration (m) are culled.
    double mContactCullingMaxPenetration = 0;
    ZkArray<const ZkCollisionGeometry *> mGeometriesCulledWithinLength;
    // Length (m) from the cable's start within which the listed geometries
    // are culled.
    double mCullingLength = 0;

private:
    class ListGuard : public ZkBase::Subscriber {
    public:
        explicit ListGuard(ZkCableIntersectSub *owner) : mOwner(owner) {}
        void notify(ZkBase::Event event, ZkBase *object) override;

    private:
        ZkCableIntersectSub *mOwner;
    };
    ListGuard mListGuard{this};
};

} // namespace Zk

#endif
