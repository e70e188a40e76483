/*
 * Creates a cylinder shape in the collision module and forwards each size, contact-tuning and
 * fitting call to it. Every accessor first checks that the collision-module geometry exists:
 * without it, setters do nothing and getters give 0 or false. Size setters validate before
 * touching the geometry and invalidate the mass properties after each change. The enclosing-volume
 * fits validate the input, run an oriented-cylinder fit seeded with the current placement and
 * size, and write the size and placement back only when the fit succeeds.
 */
#include "api/collision/zkcylinder.h"

#include <cmath>

#include "api/collision/zkorientedcylinder.h"
#include "api/foundation/zkmessages.h"
#include "kcd/src/primitives/kcdcylinder.h"

namespace Zk {

ZkCylinder::ZkCylinder(double radius, double height)
{
    const char *text = "ZkCylinder::ZkCylinder:size must be positive.\n";
    // Both sizes share one message; the radius is checked first, so a bad radius reports once and
    // the height is not checked.
    if (!_checkSize(radius, false, text) || !_checkSize(height, false, text))
        return;
    mLokcGeometry = LokcCylinderCreate(radius, height);
    // A refused size returns before this point, so a null geometry here can only mean creation
    // failed; the cylinder then stays without geometry.
    if (!mLokcGeometry) {
        _reportOutOfMemory("ZkCylinder::ZkCylinder:out of memory\n");
        return;
    }
    // The float literal widens to double, so the stored cosine is 0.9800000190734863 rather than
    // 0.98.
    setMaxEdgeCosForEdgeContact(0.98f);
}

// Only radius and height pass to the new cylinder, whose constructor resets the edge cosine and
// cull flag.
ZkGeometry *ZkCylinder::clone() { return new ZkCylinder(getRadius(), getHeight()); }

void ZkCylinder::setRadius(double radius)
{
    // The size is validated, and reported, even when there is no geometry to change.
    if (!_checkSize(radius, false, "ZkCylinder::setRadius:size must be positive.\n") || !mLokcGeometry)
        return;
    LokcCylinderSetRadius(mLokcGeometry, radius);
    // Any mass properties computed for the old radius no longer hold.
    _invalidateMassProperties();
}

double ZkCylinder::getRadius() const { return mLokcGeometry ? LokcCylinderGetRadius(mLokcGeometry) : 0.0; }

void ZkCylinder::setHeight(double height)
{
    if (!_checkSize(height, false, "ZkCylinder::setHeight:size must be positive.\n") || !mLokcGeometry)
        return;
    LokcCylinderSetHeight(mLokcGeometry, height);
    _invalidateMassProperties();
}

double ZkCylinder::getHeight() const { return mLokcGeometry ? LokcCylinderGetHeight(mLokcGeometry) : 0.0; }

void ZkCylinder::setMaxEdgeCosForEdgeContact(double cosine)
{
    if (mLokcGeometry)
        LokcCylinderSetMaxEdgeCosForEdgeContact(mLokcGeometry, cosine);
}

double ZkCylinder::getMaxEdgeCosForEdgeContact() const
{
    return mLokcGeometry ? LokcCylinderGetMaxEdgeCosForEdgeContact(mLokcGeometry) : 0.0;
}

void ZkCylinder::setCullContactAtFlatEdge(bool cull)
{
    if (mLokcGeometry)
        static_cast<LokcCylinder *>(mLokcGeometry)->CullContactAtFlatEdge = cull ? 1 : 0;
}

bool ZkCylinder::getCullContactAtFlatEdge() const
{
    return mLokcGeometry && static_cast<const LokcCylinder *>(mLokcGeometry)->CullContactAtFlatEdge != 0;
}

void ZkCylinder::setDimensions(const ZkVector3 &v)
{
    // The two calls are independent: a refused radius still lets a valid height through.
    setRadius(v[0]);
    setHeight(v[1]);
}


void ZkCylinder::computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement,
                                          bool lockOrientation, bool keepCentre)
{
    if (!checkEnclosingInput("ZkCylinder", points, count, placement))
        return;
    // The fit starts from the current placement and size; note the constructor takes height before
    // radius.
    OrientedCylinder volume(*placement, getHeight(), getRadius());
    double radius = 0, length = 0;
    // On failure the cylinder and placement are left as they were.
    if (!volume.fitShape(points, count, lockOrientation, keepCentre, "ZkCylinder", "cylinder", &radius, &length))
        return;
    setRadius(radius);
    setHeight(length);
    *placement = volume.getTransform();
}

void ZkCylinder::computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement,
                                          bool lockOrientation, bool keepCentre)
{
    // An empty array becomes a null pointer with count 0, which checkEnclosingInput rejects with
    // its warning.
    computeSmallestEnclosing(points.empty() ? nullptr : &points[0], static_cast<int>(points.size()), placement,
                             lockOrientation, keepCentre);
}

void ZkCylinder::computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement,
                                          eSmallestEnclosingLockedAxes locked, bool keepCentre)
{
    const int lockedAxis = static_cast<int>(locked);
    // Locks 2 and 3 both map to lockOrientation true and -1 to false; for example 0 or 1 warns
    // here and nothing is fitted.
    if (lockedAxis != -1 && lockedAxis != 2 && lockedAxis != 3) {
        ZkWarning(0, "ZkCylinder::computeSmallestEnclosing: locking axis %d is not supported.\n", lockedAxis);
        return;
    }
    computeSmallestEnclosing(points, count, placement, lockedAxis != -1, keepCentre);
}

void ZkCylinder::computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement,
                                          eSmallestEnclosingLockedAxes locked, bool keepCentre)
{
    computeSmallestEnclosing(points.empty() ? nullptr : &points[0], static_cast<int>(points.size()), placement,
                             locked, keepCentre);
}

} // namespace Zk
