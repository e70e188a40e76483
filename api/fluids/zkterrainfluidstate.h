#ifndef ZKTERRAINFLUIDSTATE_H
#define ZKTERRAINFLUIDSTATE_H

#include "api/fluids/zkfluidstate.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkTerrain;

// A fluid whose surface follows a terrain: the surface lies where the
// terrain placed by the collision geometry lies (the terrain's own up axis
// is the surface's up). Neither the geometry nor the terrain is owned; both must outlive
// the state.
//
// Over no ground (outside the terrain's grid, no triangle under the point, a
// terrain not created, or a geometry that carries no terrain) the level is
// -DBL_MAX: nothing is in such a fluid.
class ZkTerrainFluidState : public ZkFluidState {
public:
    // A geometry that is null or carries no ZkTerrain is refused in both
    // configurations ("ZkTerrainFluidState::ZkTerrainFluidState: not a
    // terrain", fatal in the debug configuration, a warning in the release
    // one): the state then has no surface anywhere.
    explicit ZkTerrainFluidState(ZkCollisionGeometry *geometry);
    ZkCollisionGeometry *getCollisionGeometry() const { return mGeometry; }

    // The world height (along up) of the terrain's highest surface point
    // under p, found along the terrain's up axis in the geometry's frame;
    // -DBL_MAX over no ground.
    double getLevel(const double p[3]) const override;
    // The lowest and highest terrain heights under the world box p (minimum
    // corner) .. q (maximum corner), each put back into the world at p's and
    // q's places; both -DBL_MAX over no ground. The terrain is asked over
    // the box's whole extent in its frame (all eight corners), so a turned
    // terrain misses no ground under the box.
    void getMinMaxLevel(const double p[3], const double q[3], double *min, double *max) const override;

private:
    ZkCollisionGeometry *mGeometry = nullptr;
    ZkTerrain *mTerrain = nullptr;
};

} // namespace Zk

#endif
