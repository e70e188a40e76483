/*
 * Wraps a collision-module capsule handle, mLokcGeometry, behind checked setters and getters, and
 * fits the capsule around point sets. The constructor and both setters validate each size with
 * _checkSize before touching the handle, and the setters invalidate cached mass properties after
 * an accepted change. Getters answer 0 when no handle exists. The four computeSmallestEnclosing
 * overloads all end in the pointer-and-bool form. That form validates the input, runs an
 * OrientedCapsule fit seeded from the current placement and size, and writes radius, length and
 * placement back only when the fit succeeds.
 */
#include "api/collision/zkcapsule.h"

#include <cmath>

#include "api/collision/zkorientedcapsule.h"
#include "api/foundation/zkmessages.h"
#include "kcd/src/primitives/kcdcapsule.h"

namespace Zk {

ZkCapsule::ZkCapsule(double radius, double length)
{
    const char *text = "ZkCapsule::ZkCapsule:size must be positive.\n";
    // The radius is checked with false and the length with true; by the header's rule only the
    // length may be 0. A failed check returns before creation, so the capsule has no geometry and
    // every getter returns 0.
    if (!_checkSize(radius, false, text) || !_checkSize(length, true, text))
        return;
    mLokcGeometry = LokcCapsuleCreate(radius, length);
    // A null handle is reported as out of memory, but the object still exists and behaves like one
    // refused by the size check.
    if (!mLokcGeometry)
        _reportOutOfMemory("ZkCapsule::ZkCapsule:out of memory\n");
}

// Only the size is copied, through the getters. For a capsule without geometry that size is (0,
// 0), and the constructor's radius check then refuses it.
ZkGeometry *ZkCapsule::clone() { return new ZkCapsule(getRadius(), getLength()); }

void ZkCapsule::setRadius(double radius)
{
    // Validation comes first, so a bad size is reported even when there is no handle. Without a
    // handle nothing is set and no mass invalidation happens.
    if (!_checkSize(radius, false, "ZkCapsule::setRadius:size must be positive.\n") || !mLokcGeometry)
        return;
    LokcCapsuleSetRadius(mLokcGeometry, radius);
    // Mass properties depend on the size, so the cached ones are dropped after every accepted
    // change.
    _invalidateMassProperties();
}

double ZkCapsule::getRadius() const { return mLokcGeometry ? LokcCapsuleGetRadius(mLokcGeometry) : 0.0; }

void ZkCapsule::setLength(double length)
{
    if (!_checkSize(length, true, "ZkCapsule::setLength:size must be positive.\n") || !mLokcGeometry)
        return;
    LokcCapsuleSetLength(mLokcGeometry, length);
    _invalidateMassProperties();
}

// The module keeps half the length; doubling it gives the full segment. For example, a half length
// of 0.5 returns 1.0.
double ZkCapsule::getLength() const { return mLokcGeometry ? 2.0 * LokcCapsuleGetHalfLength(mLokcGeometry) : 0.0; }

void ZkCapsule::setDimensions(const ZkVector3 &v)
{
    // Radius first, then length. Each value passes its own check, so one can be accepted while the
    // other is refused; v[2] is not read.
    setRadius(v[0]);
    setLength(v[1]);
}


void ZkCapsule::computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement,
                                          bool lockOrientation, bool keepCentre)
{
    if (!checkEnclosingInput("ZkCapsule", points, count, placement))
        return;
    // The fit starts from the caller's placement and from the capsule's current length and radius.
    OrientedCapsule volume(*placement, getLength(), getRadius());
    double radius = 0, length = 0;
    // On a failed fit nothing is written, so the size and the placement keep their old values.
    if (!volume.fitShape(points, count, lockOrientation, keepCentre, "ZkCapsule", "capsule", &radius, &length))
        return;
    // The fitted values pass through the checked setters again.
    setRadius(radius);
    setLength(length);
    *placement = volume.getTransform();
}

void ZkCapsule::computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement,
                                          bool lockOrientation, bool keepCentre)
{
    // An empty array passes a null pointer with a count of 0, which the input check then refuses
    // with a warning.
    computeSmallestEnclosing(points.empty() ? nullptr : &points[0], static_cast<int>(points.size()), placement,
                             lockOrientation, keepCentre);
}

void ZkCapsule::computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement,
                                          eSmallestEnclosingLockedAxes locked, bool keepCentre)
{
    const int lockedAxis = static_cast<int>(locked);
    // Only -1, 2 and 3 are accepted. Both 2 and 3 become lockOrientation true, so 3 locks the axis
    // exactly as 2 does, and -1 becomes false.
    if (lockedAxis != -1 && lockedAxis != 2 && lockedAxis != 3) {
        ZkWarning(0, "ZkCapsule::computeSmallestEnclosing: locking axis %d is not supported.\n", lockedAxis);
        return;
    }
    computeSmallestEnclosing(points, count, placement, lockedAxis != -1, keepCentre);
}

void ZkCapsule::computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement,
                                          eSmallestEnclosingLockedAxes locked, bool keepCentre)
{
    computeSmallestEnclosing(points.empty() ? nullptr : &points[0], static_cast<int>(points.size()), placement,
                             locked, keepCentre);
}

} // namespace Zk
