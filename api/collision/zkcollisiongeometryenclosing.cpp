#include <cstring>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkgeometry.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

void ZkCollisionGeometry::computeSmallestEnclosing(const ZkVector3 *points, int count,
                                                   ZkGeometry::eSmallestEnclosingLockedAxes locked, bool keepCentre)
{
    ZkGeometry *shape = getGeometry();
    if (!shape) {
        ZkWarning(0, "ZkCollisionGeometry::computeSmallestEnclosing: geometry has no shape.\n");
        return;
    }
    const ZkTransform start = getTransform();
    ZkTransform fitted = start;
    shape->computeSmallestEnclosing(points, count, &fitted, locked, keepCentre);
    // The shape's size may have changed even when the placement did not: the
    // mass and the space learn of it through the placement update.
    if (fitted == start) {
        _applyGeometricalChange();
        return;
    }
    double tm[4][4];
    std::memcpy(&tm[0][0], fitted.data(), sizeof tm);
    setRelativeFromAbsoluteTransform(tm);
}

void ZkCollisionGeometry::computeSmallestEnclosing(const ZkArray<ZkVector3> &points,
                                                   ZkGeometry::eSmallestEnclosingLockedAxes locked, bool keepCentre)
{
    computeSmallestEnclosing(points.empty() ? nullptr : &points[0], static_cast<int>(points.size()), locked,
                             keepCentre);
}

} // namespace Zk
