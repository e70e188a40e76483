/*
 * Creates and resizes a sphere geometry over the collision module's sphere, and fits it around
 * point sets. The array forms and the locked-axes forms all lead to the pointer-and-count form
 * without locking. That form checks the input, then takes either the farthest-point distance
 * around a fixed centre or a MinSphere fit. It refuses a non-finite result and raises a tiny
 * radius to the minimum dimension before writing the radius and the placement's translation.
 */
#include "api/collision/zksphere.h"

#include <cmath>

#include "api/collision/zkgeometrytools.h"
#include "api/collision/zkminsphere.h"
#include "api/collision/zkorientedvolume.h"
#include "api/foundation/zkmessages.h"
#include "kcd/src/primitives/kcdsphere.h"

namespace Zk {

ZkSphere::ZkSphere(double radius)
{
    // A refused radius leaves mLokcGeometry null, so getRadius then answers 0 and setRadius does
    // nothing.
    if (!_checkSize(radius, false, "ZkSphere::ZkSphere:radius must be positive.\n"))
        return;
    mLokcGeometry = LokcSphereCreate(radius);
    if (!mLokcGeometry)
        _reportOutOfMemory("ZkSphere::ZkSphere:out of memory\n");
}

// The clone gets only the current radius; for a sphere without geometry that radius is 0, which
// the constructor refuses, so the clone has no geometry either.
ZkGeometry *ZkSphere::clone() { return new ZkSphere(getRadius()); }

void ZkSphere::setRadius(double radius)
{
    if (!_checkSize(radius, false, "ZkSphere::setRadius:radius must be positive.\n") || !mLokcGeometry)
        return;
    LokcSphereSetRadius(mLokcGeometry, radius);
    // Mass properties computed for the old radius no longer hold.
    _invalidateMassProperties();
}

double ZkSphere::getRadius() const { return mLokcGeometry ? LokcSphereGetRadius(mLokcGeometry) : 0.0; }


double ZkSphere::_computeSmallestEnclosingRadius(const ZkVector3 *points, int count, const ZkVector3 &centre)
{
    const double radius = ZkGeometryTools::computeMaxDistanceToOrigin(points, count, centre, nullptr);
    if (radius < OrientedVolume::kMinimumDimension) {
        ZkWarning(0, "ZkSphere::_computeSmallestEnclosingRadius: computed sphere radius invalid. enforcing minimum "
                     "radius.\n");
        return OrientedVolume::kMinimumDimension;
    }
    return radius;
}

void ZkSphere::computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement, bool keepCentre)
{
    if (!checkEnclosingInput("ZkSphere", points, count, placement))
        return;
    ZkVector3 centre = placement->getTranslation();
    // Starting from the current centre and radius means a MinSphere that is not valid leaves both
    // as they were; setRadius then rewrites the same value.
    double radius = getRadius();
    if (keepCentre) {
        radius = _computeSmallestEnclosingRadius(points, count, centre);
    } else {
        const MinSphere sphere(points, count);
        if (sphere.isValid()) {
            centre = sphere.getCentre();
            radius = sphere.getRadius();
        }
    }
    // Coordinates near the largest double overflow the squared distances.
    if (!std::isfinite(radius) || !allFinite(centre.data(), 3)) {
        ZkWarning(0, "ZkSphere::computeSmallestEnclosing: computed sphere is not finite. sphere and transform left "
                     "unchanged.\n");
        return;
    }
    if (radius < OrientedVolume::kMinimumDimension) {
        ZkWarning(0, "ZkSphere::computeSmallestEnclosing: computed sphere radius invalid. enforcing minimum "
                     "radius.\n");
        radius = OrientedVolume::kMinimumDimension;
    }
    setRadius(radius);
    placement->setTranslation(centre);
}

void ZkSphere::computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement, bool keepCentre)
{
    // An empty array passes a null pointer with count 0, which checkEnclosingInput refuses.
    computeSmallestEnclosing(points.empty() ? nullptr : &points[0], static_cast<int>(points.size()), placement,
                             keepCentre);
}

void ZkSphere::computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement,
                                        eSmallestEnclosingLockedAxes locked, bool keepCentre)
{
    if (locked != kSmallestEnclosingNoAxisLocked) {
        ZkWarning(0, "ZkSphere::computeSmallestEnclosing: locking axes is not supported.\n");
        return;
    }
    computeSmallestEnclosing(points, count, placement, keepCentre);
}

void ZkSphere::computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement,
                                        eSmallestEnclosingLockedAxes locked, bool keepCentre)
{
    computeSmallestEnclosing(points.empty() ? nullptr : &points[0], static_cast<int>(points.size()), placement,
                             locked, keepCentre);
}

} // namespace Zk
