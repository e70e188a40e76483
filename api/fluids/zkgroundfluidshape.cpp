/*
 * Helpers shared by the ground-following fluid states: one checks that a collision geometry's
 * shape has the expected class, and the other bounds a world box in a shape's frame.
 */
#include "api/fluids/zkgroundfluidshape.h"

#include <cfloat>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkgeometry.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zktransform.h"

namespace Zk {

ZkGeometry *ZkGroundFluidShape(ZkCollisionGeometry *geometry, int classType, const char *refusal)
{
    ZkGeometry *shape = geometry ? geometry->getGeometry() : nullptr;
    // A null geometry, or a geometry without a shape, goes to the refusal just as a shape of
    // another class does.
    if (shape && shape->isOfClassType(classType))
        return shape;
#ifdef ZK_DEBUG
    ZkFatalError(0, "%s", refusal);
#else
    ZkWarning(0, "%s", refusal);
#endif
    return nullptr;
}

void ZkGroundFluidLocalBox(const ZkTransform &T, const double p[3], const double q[3], double r0[3], double r1[3])
{
    for (int i = 0; i < 3; ++i) {
        r0[i] = DBL_MAX;
        r1[i] = -DBL_MAX;
    }
    // Each bit of corner picks q or p on one axis; for example, corner 5 (bits 1 and 4) is (q0,
    // p1, q2). Starting at ±DBL_MAX lets the first corner set both bounds.
    for (int corner = 0; corner < 8; ++corner) {
        const ZkVector3 c(corner & 1 ? q[0] : p[0], corner & 2 ? q[1] : p[1], corner & 4 ? q[2] : p[2]);
        const ZkVector3 l = T.inverseTransform(c);
        for (int i = 0; i < 3; ++i) {
            r0[i] = l[i] < r0[i] ? l[i] : r0[i];
            r1[i] = l[i] > r1[i] ? l[i] : r1[i];
        }
    }
}

} // namespace Zk
