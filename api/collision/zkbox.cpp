/*
 * Builds and resizes a collision-module box from full side lengths, and fits a box around a set of
 * points. Sizes are checked before the geometry is created or changed. A resize marks the mass
 * properties as stale. The fit seeds an OrientedBox with the current placement and sides, then
 * refines it according to the locked axis. It refuses non-finite results and clamps each side up
 * to the minimum before writing the sides and placement back.
 */
#include "api/collision/zkbox.h"

#include <cmath>

#include "api/collision/zkorientedbox.h"
#include "api/foundation/zkmessages.h"
#include "kcd/src/primitives/kcdbox.h"

namespace Zk {

ZkBox::ZkBox(double x, double y, double z) { create(x, y, z, "ZkBox::ZkBox:size must be positive.\n"); }

ZkBox::ZkBox(const double dims[3]) { create(dims[0], dims[1], dims[2], "ZkBox::ZkBox:size must be positive.\n"); }

void ZkBox::create(double x, double y, double z, const char *sizeText)
{
    // Any refused side returns before LokcBoxCreate, so no collision-module geometry is created
    // here.
    if (!_checkSize(x, false, sizeText) || !_checkSize(y, false, sizeText) || !_checkSize(z, false, sizeText))
        return;
    mLokcGeometry = LokcBoxCreate(x, y, z);
    if (!mLokcGeometry)
        _reportOutOfMemory("ZkBox::ZkBox:out of memory\n");
}

ZkGeometry *ZkBox::clone()
{
    double dims[3];
    // A box without geometry reads as (0, 0, 0), so its clone is refused by the size check.
    getDimensions(dims);
    return new ZkBox(dims);
}

void ZkBox::setDimensions(double x, double y, double z)
{
    const char *text = "ZkBox::setDimensions:size must be positive.\n";
    if (!_checkSize(x, false, text) || !_checkSize(y, false, text) || !_checkSize(z, false, text))
        return;
    // The sizes are checked first, so a bad size is reported even for a box without geometry.
    if (!mLokcGeometry)
        return;
    LokcBoxSetDimensions(mLokcGeometry, x, y, z);
    // Mass properties depend on the sides, so they are marked stale after every accepted resize.
    _invalidateMassProperties();
}

void ZkBox::getDimensions(double out[3]) const
{
    out[0] = out[1] = out[2] = 0;
    if (mLokcGeometry)
        LokcBoxGetDimensions(mLokcGeometry, &out[0], &out[1], &out[2]);
}


void ZkBox::computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement,
                                     eSmallestEnclosingLockedAxes locked, bool keepCentre)
{
    const int lockedAxis = static_cast<int>(locked);
    if (lockedAxis < -1 || lockedAxis > 3) {
        ZkWarning(0, "ZkBox::computeSmallestEnclosing: setting lockedAxes to %d is not allowed.\n", lockedAxis);
        return;
    }
    if (!checkEnclosingInput("ZkBox", points, count, placement))
        return;
    double dims[3];
    getDimensions(dims);
    OrientedBox box(*placement, dims);
    // The iterative search starts from the box's current orientation. Each branch gives it that
    // start: the principal axes for a free search, or the given placement for a search about one
    // axis.
    if (lockedAxis == 3) {
        box.fitInOrientation(points, count, keepCentre);
    } else if (lockedAxis == -1) {
        box.computeSmallestEnclosingPCA(points, count, keepCentre);
        box.computeSmallestEnclosingIterative(points, count, -1, keepCentre);
    } else {
        box.fitInOrientation(points, count, keepCentre);
        box.computeSmallestEnclosingIterative(points, count, lockedAxis, keepCentre);
    }
    for (int i = 0; i < 3; ++i)
        dims[i] = box.getDimensions()[i];
    // Coordinates near the largest double overflow the ranges: the fit is
    // refused rather than handing an infinite size to the shape.
    if (!allFinite(dims, 3) || !allFinite(box.getTransform().data(), 16)) {
        ZkWarning(0, "ZkBox::computeSmallestEnclosing: computed box is not finite. box and transform left "
                     "unchanged.\n");
        return;
    }
    // A flat or single-point set can give a side of 0. Such a side is raised to kMinimumDimension
    // rather than refused.
    if (dims[0] < OrientedVolume::kMinimumDimension || dims[1] < OrientedVolume::kMinimumDimension ||
        dims[2] < OrientedVolume::kMinimumDimension) {
        ZkWarning(0, "ZkBox::computeSmallestEnclosing: computed box dimensions invalid. enforcing minimum "
                     "dimensions.\n");
        for (double &d : dims)
            d = std::fmax(d, OrientedVolume::kMinimumDimension);
    }
    // Only reached with finite sides at or above the minimum, so the size check inside accepts
    // them.
    setDimensions(dims);
    *placement = box.getTransform();
}

void ZkBox::computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement,
                                     eSmallestEnclosingLockedAxes locked, bool keepCentre)
{
    // An empty array passes a null pointer and a count of 0, which checkEnclosingInput refuses
    // with a warning.
    computeSmallestEnclosing(points.empty() ? nullptr : &points[0], static_cast<int>(points.size()), placement,
                             locked, keepCentre);
}

} // namespace Zk
