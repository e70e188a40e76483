#include "api/foundation/zkboundingbox.h"

#include <cfloat>
#include <cmath>

#include "api/foundation/zkboundingsphere.h"

namespace Zk {

ZkBoundingBox::ZkBoundingBox() : mMin(DBL_MAX, DBL_MAX, DBL_MAX), mMax(-DBL_MAX, -DBL_MAX, -DBL_MAX) {}

void ZkBoundingBox::expandBy(const ZkBoundingSphere &sphere)
{
    // A negative radius is an empty sphere, not an inside-out one: taken
    // literally it would move the box's sides to c ∓ r, outside what the box
    // held so far.
    if (!sphere.isValid())
        return;
    const ZkReal r = sphere.getRadius();
    const ZkVector3 extent(r, r, r);
    mMin.minimize(sphere.getCenter() - extent);
    mMax.maximize(sphere.getCenter() + extent);
}

ZkReal ZkBoundingBox::radius() const { return std::sqrt(radius2()); }

} // namespace Zk
