/*
 * Collects the fluid forces that one force-function call adds for a geometry into a single force
 * and a torque about a reference point. It then hands the totals to the fluid's subscriber and, if
 * they are accepted and finite, to the owning part. The constructor sets the reference at the
 * part's centre of mass. Then add, rotateTotals and clearTotals change the totals, and apply comes
 * last.
 */
#include "api/fluids/zkfluidforceaccumulator.h"

#include "api/collision/zkcollisiongeometry.h"
#include "api/fluids/zkfluidstate.h"
#include "api/foundation/zkmessages.h"
#include "api/simulation/zkpart.h"

#include <cmath>

namespace Zk {

namespace {

bool fluidAccumulatorFinite(const ZkVector3 &v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

FluidForceAccumulator::FluidForceAccumulator(ZkCollisionGeometry *geometry, const ZkFluidState *fluid)
    : mGeometry(geometry), mPart(nullptr), mFluid(fluid)
{
    ZkEntity *entity = geometry ? geometry->getEntity() : nullptr;
    if (entity && entity->getType() == ZkEntity::kPartType) {
        mPart = static_cast<ZkPart *>(entity);
        double com[3];
        mPart->getCOMPosition(com);
        mReference = ZkVector3(com);
    }
}

void FluidForceAccumulator::add(const ZkVector3 &force, const ZkVector3 &point)
{
    mForce += force;
    // The torque is taken about mReference: a force (0,0,-10) applied 1 m along x from it adds
    // (0,10,0).
    ZkVector3 arm = point - mReference, t;
    t.cross(arm, force);
    mTorque += t;
    mEmpty = false;
}

void FluidForceAccumulator::rotateTotals(const ZkTransform &T)
{
    ZkVector3 f, t;
    T.rotate(mForce, f);
    T.rotate(mTorque, t);
    mForce = f;
    mTorque = t;
}

void FluidForceAccumulator::apply()
{
    // A call that never reached add does not disturb the subscriber or the part.
    if (mEmpty)
        return;
    // Bad input (a velocity or density that is not a number) must not reach
    // the dynamics.
    if (!fluidAccumulatorFinite(mForce) || !fluidAccumulatorFinite(mTorque)) {
        ZkWarning(0, "FluidForceAccumulator::apply: fluid force on %s is not a number; not applied.\n",
                  mGeometry && mGeometry->getName() ? mGeometry->getName() : "a collision geometry");
        return;
    }
    if (mFluid) {
        if (ZkFluidState::Subscriber *s = mFluid->getSubscriber())
            if (!s->notifyFluidForce(mGeometry, mForce, mTorque, mFullySubmerged))
                return;
    }
    // The totals are checked again because the subscriber receives them by reference and may have
    // changed them.
    if (!mPart || !fluidAccumulatorFinite(mForce) || !fluidAccumulatorFinite(mTorque))
        return;
    mPart->addForce(mForce.data());
    mPart->addTorque(mTorque.data());
}

} // namespace Zk
