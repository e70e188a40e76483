/*
 * Wraps a plane geometry that is created on construction, and the constructor reports any failure.
 * When creation failed, the normal and distance queries leave their outputs unwritten.
 */
#include "api/collision/zkplane.h"

#include "kcd/src/primitives/kcdplane.h"

namespace Zk {

ZkPlane::ZkPlane()
{
    mLokcGeometry = LokcPlaneCreate();
    if (!mLokcGeometry)
        _reportOutOfMemory("ZkPlane::ZkPlane: out of memory\n");
}

void ZkPlane::getNormal(const double tm[4][4], double out[3]) const
{
    if (mLokcGeometry)
        LokcPlaneGetNormal(mLokcGeometry, &tm[0][0], out);
}

void ZkPlane::getDistanceToPoint(const double tm[4][4], const double p[3], double *d) const
{
    if (mLokcGeometry)
        *d = LokcPlaneGetDistanceToPoint(mLokcGeometry, &tm[0][0], p);
}

} // namespace Zk
