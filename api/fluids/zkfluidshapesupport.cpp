/*
 * Small helpers for the primitive-shape force functions: finding a geometry's part, and the range
 * of fluid levels over its world box.
 */
#include "api/fluids/zkfluidshapesupport.h"

#include <cfloat>

#include "api/collision/zkcollisiongeometry.h"
#include "api/fluids/zkfluidstate.h"
#include "api/foundation/zktransform.h"
#include "api/simulation/zkpart.h"

namespace Zk {

ZkPart *ZkFluidPartOf(ZkCollisionGeometry *geometry)
{
    ZkEntity *e = geometry ? geometry->getEntity() : nullptr;
    return e && e->getType() == ZkEntity::kPartType ? static_cast<ZkPart *>(e) : nullptr;
}

void ZkFluidLevelRange(const ZkFluidState *fluid, const ZkCollisionGeometry *geometry, const ZkTransform &T,
                       double radius, double *Lmin, double *Lmax)
{
    double lo[3], hi[3];
    // The bounding box is used as the geometry reports it; radius matters only when there is no
    // geometry.
    if (geometry) {
        geometry->getBoundingBox(lo, hi);
    } else {
        const ZkVector3 &c = T.getTranslation();
        for (int i = 0; i < 3; ++i) {
            lo[i] = c[i] - radius;
            hi[i] = c[i] + radius;
        }
    }
    *Lmin = -DBL_MAX;
    *Lmax = -DBL_MAX;
    // The fluid state fills the outputs for the box; a planar state writes its single level into
    // both.
    fluid->getMinMaxLevel(lo, hi, Lmin, Lmax);
}

} // namespace Zk
