// The universe's side of the fluids: its fluid update, made and registered
// as an update subscriber on first use, holds the fluid states (densest
// first) and the fluid geometries.

#include "api/collision/zkcollisiongeometry.h"
#include "api/fluids/zkfluidinteractionuniverseupdate.h"
#include "api/fluids/zkfluidstate.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkuniverse.h"

namespace Zk {

ZkFluidInteractionUniverseUpdate *ZkUniverse::fluidUpdate()
{
    if (!mFluidUpdate) {
        mFluidUpdate = new ZkFluidInteractionUniverseUpdate;
        if (!mFluidUpdate) {
            ZkWarning(0, "ZkUniverse: out of memory, no fluid update.\n");
            return nullptr;
        }
        const size_t before = mUpdateSubscribers.size();
        addUpdateSubscriber(mFluidUpdate);
        // Unregistered it would hold fluids that never act: it goes again
        // (the list reported the failure), and a later call tries anew.
        if (mUpdateSubscribers.size() == before) {
            delete mFluidUpdate;
            mFluidUpdate = nullptr;
            ZkWarning(0, "ZkUniverse: out of memory, no fluid update.\n");
        }
    }
    return mFluidUpdate;
}

void ZkUniverse::destroyFluidUpdate()
{
    if (!mFluidUpdate)
        return;
    removeUpdateSubscriber(mFluidUpdate);
    delete mFluidUpdate;
    mFluidUpdate = nullptr;
}

void ZkUniverse::addFluidState(ZkFluidState *state)
{
    if (!state) {
        ZkWarning(0, "ZkUniverse::addFluidState: null fluid state.\n");
        return;
    }
    if (ZkUniverse *other = state->getUniverse()) {
        if (other == this && mFluidUpdate && mFluidUpdate->removeFluidState(state)) {
            // Listed here already: put back at its density's place.
            if (!mFluidUpdate->addFluidState(state))
                forgetUnlistedFluidState(state);
            return;
        }
        if (other != this) {
            ZkInfo(0, "ZkUniverse::AddFluidState: A fluid state can only be in one universe at a time. fs was "
                      "removed from other universe.\n");
            other->removeFluidState(state);
        }
    }
    ZkFluidInteractionUniverseUpdate *update = fluidUpdate();
    if (!update)
        return;
    // The state names this universe only once it is listed: a state that
    // names a universe which does not list it would reach the universe
    // after its deletion.
    if (update->addFluidState(state))
        state->setUniverse(this);
    else
        forgetUnlistedFluidState(state);
}

void ZkUniverse::forgetUnlistedFluidState(ZkFluidState *state)
{
    state->setUniverse(nullptr);
    ZkWarning(0, "ZkUniverse::addFluidState: not enough memory to list the fluid state; it is in no universe and "
                 "stays the host's.\n");
}

bool ZkUniverse::removeFluidState(ZkFluidState *state)
{
    if (!state || !mFluidUpdate || state->getUniverse() != this)
        return false;
    state->setUniverse(nullptr);
    return mFluidUpdate->removeFluidState(state);
}

int ZkUniverse::getFluidStateCount() const { return mFluidUpdate ? mFluidUpdate->getFluidStateCount() : 0; }

ZkFluidState *ZkUniverse::getFluidState(int index) const
{
    return mFluidUpdate ? mFluidUpdate->getFluidState(index) : nullptr;
}

void ZkUniverse::resetFluidInteraction(ZkCollisionGeometry *geometry, bool add)
{
    if (!geometry)
        return;
    if (!mFluidUpdate && !geometry->getFluidInteractionEnabled())
        return;
    ZkFluidInteractionUniverseUpdate *update = fluidUpdate();
    if (!update)
        return;
    if (!add)
        update->removeCollisionGeometry(geometry);
    else if (geometry->getFluidInteractionEnabled())
        update->addCollisionGeometry(geometry);
}

} // namespace Zk
