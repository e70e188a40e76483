/*
 * Fluid levels over a height field are found in three steps: the world point goes into the
 * geometry's frame, the field gives the elevation under it, and the raised point goes back to the
 * world to be measured along the up vector.
 */
#include "api/fluids/zkheightfieldfluidstate.h"

#include <cfloat>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkheightfield.h"
#include "api/fluids/zkgroundfluidshape.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zktransform.h"

namespace Zk {

ZkHeightFieldFluidState::ZkHeightFieldFluidState(ZkCollisionGeometry *geometry) : mGeometry(geometry)
{
    // A refused geometry leaves mField null, and both queries check mField first, so mGeometry
    // (which may also be null) is never read then.
    mField = static_cast<ZkHeightField *>(
        ZkGroundFluidShape(geometry, ZkHeightField::getStaticClassType(),
                           "ZkHeightFieldFluidState::ZkHeightFieldFluidState: not a height field"));
}

double ZkHeightFieldFluidState::getLevel(const double p[3]) const
{
    if (!mField)
        return -DBL_MAX;
    const ZkTransform &T = mGeometry->getTransform();
    ZkVector3 local = T.inverseTransform(ZkVector3(p));
    const double h = mField->getElevation(local[0], local[1], nullptr, DBL_MAX);
    // Because the test is negated, a NaN elevation and -DBL_MAX itself both give the no-ground
    // answer.
    if (!(h > -DBL_MAX))
        return -DBL_MAX;
    local[2] = h;
    return T.transform(local).dot(getUpVector());
}

void ZkHeightFieldFluidState::getMinMaxLevel(const double p[3], const double q[3], double *min, double *max) const
{
    double lo = -DBL_MAX, hi = -DBL_MAX;
    if (mField) {
        const ZkTransform &T = mGeometry->getTransform();
        ZkVector3 a = T.inverseTransform(ZkVector3(p)), b = T.inverseTransform(ZkVector3(q));
        // The box's extent in the field's frame, over its eight corners.
        double r0[3], r1[3];
        ZkGroundFluidLocalBox(T, p, q, r0, r1);
        mField->getMinMaxElevation(r0, r1, &lo, &hi);
        if (hi > -DBL_MAX) {
            // The low height is placed at p's local x, y and the high one at q's local x, y; both
            // points then go back to the world to be measured along up.
            a[2] = lo;
            b[2] = hi;
            lo = T.transform(a).dot(getUpVector());
            hi = T.transform(b).dot(getUpVector());
        } else {
            lo = hi = -DBL_MAX;
        }
    }
    if (min)
        *min = lo;
    if (max)
        *max = hi;
}

} // namespace Zk
