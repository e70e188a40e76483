#ifndef ZKFLUIDFORCEACCUMULATOR_H
#define ZKFLUIDFORCEACCUMULATOR_H

#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkFluidState;
class ZkPart;

// Sums the forces one fluid force-function call adds to one geometry, and
// their torque about the part's centre of mass, so that the part receives
// them as one force and one torque, after the fluid's subscriber has seen
// (and possibly changed or vetoed) the totals. One per call, on the stack.
class FluidForceAccumulator {
public:
    // Starts empty; the reference point is the part's world centre of mass
    // (the origin when the geometry has no part).
    FluidForceAccumulator(ZkCollisionGeometry *geometry, const ZkFluidState *fluid);

    // force += F (N, world), torque += (P − reference) × F; not empty any
    // more, even for a zero force.
    void add(const ZkVector3 &force, const ZkVector3 &point);
    // Nothing when empty; otherwise the subscriber (when the fluid has one)
    // may change the totals or drop them, then the part's addForce and
    // addTorque.
    void apply();

    void setFullySubmerged(bool on) { mFullySubmerged = on; }
    // The mesh functions sum in the geometry's frame: the reference point
    // becomes the centre of mass in that frame, and the totals are turned
    // into the world by the rotation of T before they are applied.
    void setReferencePoint(const ZkVector3 &point) { mReference = point; }
    const ZkVector3 &getReferencePoint() const { return mReference; }
    void rotateTotals(const ZkTransform &T);
    // Zeroes force and torque; the accumulator stays used when it was.
    void clearTotals()
    {
        mForce = ZkVector3(0, 0, 0);
        mTorque = ZkVector3(0, 0, 0);
    }
    bool isEmpty() const { return mEmpty; }
    const ZkVector3 &getForce() const { return mForce; }
    const ZkVector3 &getTorque() const { return mTorque; }

private:
    ZkCollisionGeometry *mGeometry;
    ZkPart *mPart;
    const ZkFluidState *mFluid;
    ZkVector3 mForce;
    ZkVector3 mTorque;
    ZkVector3 mReference;
    bool mFullySubmerged = false;
    bool mEmpty = true;
};

} // namespace Zk

#endif
