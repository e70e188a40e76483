#include "api/fluids/zkheightfieldfluidstate.h"

#include <cfloat>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkheightfield.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zktransform.h"

namespace Zk {

ZkHeightFieldFluidState::ZkHeightFieldFluidState(ZkCollisionGeometry *geometry) : mGeometry(geometry)
{
    ZkGeometry *shape = geometry ? geometry->getGeometry() : nullptr;
    if (!shape || !shape->isOfClassType(ZkHeightField::getStaticClassType())) {
        // Refused in both configurations: reading another shape as a height
        // field would read past it.
#ifdef ZK_DEBUG
        ZkFatalError(0, "ZkHeightFieldFluidState::ZkHeightFieldFluidState: not a height field");
#else
        ZkWarning(0, "ZkHeightFieldFluidState::ZkHeightFieldFluidState: not a height field");
#endif
        return;
    }
    mField = static_cast<ZkHeightField *>(shape);
}

double ZkHeightFieldFluidState::getLevel(const double p[3]) const
{
    if (!mField)
        return -DBL_MAX;
    const ZkTransform &T = mGeometry->getTransform();
    ZkVector3 local = T.inverseTransform(ZkVector3(p));
    const double h = mField->getElevation(local[0], local[1], nullptr, DBL_MAX);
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
        // The box's extent in the field's frame, over its eight corners (the
        // rectangle of p and q alone misses ground under a turned field),
        // corners ordered as the field's rectangle query wants them.
        double r0[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, r1[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
        for (int corner = 0; corner < 8; ++corner) {
            const ZkVector3 c(corner & 1 ? q[0] : p[0], corner & 2 ? q[1] : p[1], corner & 4 ? q[2] : p[2]);
            const ZkVector3 l = T.inverseTransform(c);
            for (int i = 0; i < 3; ++i) {
                r0[i] = l[i] < r0[i] ? l[i] : r0[i];
                r1[i] = l[i] > r1[i] ? l[i] : r1[i];
            }
        }
        mField->getMinMaxElevation(r0, r1, &lo, &hi);
        if (hi > -DBL_MAX) {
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
