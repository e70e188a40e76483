#ifndef ZKFLUIDINTERACTIONUNIVERSEUPDATE_H
#define ZKFLUIDINTERACTIONUNIVERSEUPDATE_H

#include "api/collision/zkcollisiongeometry.h"
#include "api/foundation/zkarray.h"
#include "api/simulation/zkuniverse.h"

namespace Zk {

class ZkFluidState;
class ZkPart;

// A universe's fluid update: once per step, after the collision pass, each
// registered geometry is offered the fluids densest first, until one of
// them reports that the geometry touched it; so a geometry under water gets
// the water's forces and not those of the air above. The universe makes,
// registers and owns it; it owns the fluid states it lists (deleted with
// it) but not the geometries, which belong to their parts.
class ZkFluidInteractionUniverseUpdate : public ZkUniverse::UpdateSubscriber {
public:
    ZkFluidInteractionUniverseUpdate() {}
    // A copy lists the same geometries and states but owns none of the
    // states: only the updater they were given to deletes them, so the copy
    // must not outlive it. Assignment likewise; the states the target owned
    // and the source does not list are deleted first.
    ZkFluidInteractionUniverseUpdate(const ZkFluidInteractionUniverseUpdate &other);
    ZkFluidInteractionUniverseUpdate &operator=(const ZkFluidInteractionUniverseUpdate &other);
    // Deletes the states it owns.
    ~ZkFluidInteractionUniverseUpdate() override;

    // Appended once; null ignored.
    void addCollisionGeometry(ZkCollisionGeometry *geometry);
    // False when it was not listed.
    bool removeCollisionGeometry(ZkCollisionGeometry *geometry);
    int getCollisionGeometryCount() const { return static_cast<int>(mGeometries.size()); }
    bool containsCollisionGeometry(const ZkCollisionGeometry *geometry) const;

    // Listed once, before the first state that is not strictly less dense
    // (so after every denser state and before those of equal density).
    // True when it is listed (also when it was already); false when memory
    // ran out (reported by the list) or the state is null.
    bool addFluidState(ZkFluidState *state);
    // False when it was not listed; the state is not deleted.
    bool removeFluidState(ZkFluidState *state);
    // Sorts the list densest first.
    void reorderFluidState();
    int getFluidStateCount() const { return static_cast<int>(mStates.size()); }
    // Null out of range.
    ZkFluidState *getFluidState(int i) const;

    // The per-step loop.
    void update(ZkUniverse *universe) override;

private:
    ZkArray<ZkCollisionGeometry *> mGeometries;
    ZkArray<ZkFluidState *> mStates;
    // Whether the listed states are this updater's to delete (not a copy's).
    bool mOwnsStates = true;
};

// The composite's force function: each child with a force function adds its
// own forces; true when at least one child touched the fluid.
bool ZkAddCompositeFluidInteractionForce(ZkCollisionGeometry *composite, const ZkFluidState *fluid);
// setDefaultFluidInteractionForceFn on every collision geometry of the part
// (null ignored), or of every part of the universe.
void ZkSetDefaultFluidInteractionForceFn(ZkPart *part);
void ZkSetDefaultFluidInteractionForceFn(ZkUniverse *universe);

} // namespace Zk

#endif
