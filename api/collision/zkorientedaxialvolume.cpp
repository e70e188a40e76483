/*
 * Fits an axial volume's placement, length and radius round a point set. The iterative search
 * starts from the current placement, turns the axes a little against the rotation axis, refits
 * with fitInOrientation and remembers the smallest volume seen. fitShape either fits in the fixed
 * orientation or starts from principal axes and then runs the search, and it hands back dimensions
 * only when everything came out finite. mTM, mLength and mRadius are overwritten by each step, and
 * the search restores the best set at the end.
 */
#include "api/collision/zkorientedaxialvolume.h"

#include <cmath>

#include "api/foundation/zkmessages.h"

namespace Zk {

void OrientedAxialVolume::computeSmallestEnclosingIterative(const ZkVector3 *points, int count, int lockedAxis,
                                                            bool keepCentre)
{
    if (lockedAxis != -1) {
        ZkWarning(0, "OrientedAxialVolume::computeSmallestEnclosingIterative: locking axes is not supported.\n");
        return;
    }
    if (volume() < kMinimumDimension)
        return;
    double hi, lo;
    // Only the side effects of computeExtremes are wanted here: hi and lo are overwritten by each
    // call and never read.
    for (int i = 0; i < 3; ++i)
        computeExtremes(points, count, i, &hi, &lo);

    // The best starts as the starting state, so if no step shrinks the volume the placement and
    // dimensions come back unchanged.
    ZkTransform bestTM = mTM;
    double bestLength = mLength, bestRadius = mRadius, bestVolume = volume();
    for (int step = 0; step < kIterations; ++step) {
        double magnitude;
        const ZkVector3 u = rotationAxis(&magnitude);
        // A near-zero axis gives no direction to turn, so the search stops early.
        if (magnitude < kMinimumDimension)
            break;
        // The rotation axis is the gradient of the distance of the extreme
        // points from the axis under a right-handed turn of the axes: the
        // volume shrinks turning the other way.
        rotateAxes(u, -0.1 * magnitude);
        fitInOrientation(points, count, keepCentre);
        if (keepCentre) {
            computeExtremes(points, count, 0, &hi, &lo);
            computeExtremes(points, count, 1, &hi, &lo);
        }
        const double v = volume();
        if (v < bestVolume) {
            bestVolume = v;
            bestTM = mTM;
            bestLength = mLength;
            bestRadius = mRadius;
        }
    }
    mTM = bestTM;
    mLength = bestLength;
    mRadius = bestRadius;
}

bool OrientedAxialVolume::fitShape(const ZkVector3 *points, int count, bool lockOrientation, bool keepCentre,
                                   const char *className, const char *noun, double *radius, double *length)
{
    if (lockOrientation) {
        fitInOrientation(points, count, keepCentre);
    } else {
        computeSmallestEnclosingPCA(points, count, keepCentre);
        computeSmallestEnclosingIterative(points, count, -1, keepCentre);
    }
    // All 16 transform entries are checked along with the two dimensions; on failure the radius
    // and length outputs are not written.
    if (!std::isfinite(mRadius) || !std::isfinite(mLength) || !allFinite(getTransform().data(), 16)) {
        ZkWarning(0, "%s::computeSmallestEnclosing: computed %s is not finite. %s and transform left unchanged.\n",
                  className, noun, noun);
        return false;
    }
    *radius = mRadius;
    *length = mLength;
    // Collinear points, for example, give a radius of 0; only that dimension is raised to the
    // minimum and the other is kept.
    if (*radius < kMinimumDimension || *length < kMinimumDimension) {
        ZkWarning(0, "%s::computeSmallestEnclosing: computed %s dimensions invalid. enforcing minimum dimensions.\n",
                  className, noun);
        *radius = std::fmax(*radius, kMinimumDimension);
        *length = std::fmax(*length, kMinimumDimension);
    }
    return true;
}

} // namespace Zk
