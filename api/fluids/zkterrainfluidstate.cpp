/*
 * Turns terrain heights into fluid levels: a world point or box is taken into the collision
 * geometry's frame, the terrain answers its elevation along its up axis, and that height is placed
 * back in the world and measured along the fluid's up vector. Both queries read the geometry's
 * transform on every call.
 */
#include "api/fluids/zkterrainfluidstate.h"

#include <cfloat>

#include "api/collision/zkcollisiongeometry.h"
#include "api/fluids/zkgroundfluidshape.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zktransform.h"
#include "api/terrain/zkterrain.h"

namespace Zk {

ZkTerrainFluidState::ZkTerrainFluidState(ZkCollisionGeometry *geometry) : mGeometry(geometry)
{
    // A refused geometry leaves mTerrain null, which both queries treat as no ground.
    mTerrain = static_cast<ZkTerrain *>(ZkGroundFluidShape(geometry, ZkTerrain::getStaticClassType(),
                                                           "ZkTerrainFluidState::ZkTerrainFluidState: not a terrain"));
}

double ZkTerrainFluidState::getLevel(const double p[3]) const
{
    // A terrain not created has no ground: its elevation query answers the
    // largest height, which would make a fluid without surface.
    const int up = mTerrain ? mTerrain->getUpAxis() : -1;
    if (up < 0)
        return -DBL_MAX;
    const ZkTransform &T = mGeometry->getTransform();
    ZkVector3 local = T.inverseTransform(ZkVector3(p));
    const double h = mTerrain->getElevation(local.data(), nullptr, nullptr, DBL_MAX);
    // This rejects NaN as well as both extremes, since every comparison with NaN fails.
    if (!(h > -DBL_MAX) || !(h < DBL_MAX))
        return -DBL_MAX;
    // Only the up coordinate changes: local (3, 5, 2) with up axis 2 and elevation 7 becomes (3,
    // 5, 7).
    local[up] = h;
    return T.transform(local).dot(getUpVector());
}

void ZkTerrainFluidState::getMinMaxLevel(const double p[3], const double q[3], double *min, double *max) const
{
    double lo = -DBL_MAX, hi = -DBL_MAX;
    const int up = mTerrain ? mTerrain->getUpAxis() : -1;
    if (up >= 0) {
        const ZkTransform &T = mGeometry->getTransform();
        ZkVector3 a = T.inverseTransform(ZkVector3(p)), b = T.inverseTransform(ZkVector3(q));
        // The box's extent in the terrain's frame, over its eight corners.
        double r0[3], r1[3];
        ZkGroundFluidLocalBox(T, p, q, r0, r1);
        double l0 = DBL_MAX, l1 = -DBL_MAX;
        mTerrain->getMinMaxElevation(r0, r1, &l0, &l1);
        // When l1 is still -DBL_MAX there is no ground under the box, so both results stay
        // -DBL_MAX.
        if (l1 > -DBL_MAX) {
            a[up] = l0;
            b[up] = l1;
            lo = T.transform(a).dot(getUpVector());
            hi = T.transform(b).dot(getUpVector());
        }
    }
    if (min)
        *min = lo;
    if (max)
        *max = hi;
}

} // namespace Zk
