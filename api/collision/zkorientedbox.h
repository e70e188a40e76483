#ifndef ZKORIENTEDBOX_H
#define ZKORIENTEDBOX_H

#include "api/collision/zkorientedvolume.h"

namespace Zk {

// The working box of a fit: full side lengths dx, dy, dz (m) along the
// placement's rows 0-2, volume dx dy dz. Its searches minimise the measure
// dx dy + dy dz + dx dz (half the surface), which unlike the volume does not
// vanish for flat point sets.
class OrientedBox : public OrientedVolume {
public:
    OrientedBox(const ZkTransform &placement, const double dims[3]);

    double volume() const override;
    double measure() const;
    // Per axis, the extreme projections: with keepCentre, side = twice the
    // larger offset from the centre; otherwise side = range and the centre
    // moves to the middle of the ranges.
    void fitInOrientation(const ZkVector3 *points, int count, bool keepCentre) override;
    // Each row takes the principal axis closest to the matching world axis
    // (the closest pair first), the third row completing a right-handed
    // frame; then fitInOrientation.
    void computeSmallestEnclosingPCA(const ZkVector3 *points, int count, bool keepCentre) override;
    // Phase 1: 35 turns by a shrinking angle about the rotation axis (a random
    // axis, from ZkRandomSym, where that vanishes) or about the locked axis.
    // Phase 2: per axis (only the locked one when one is), the best of five
    // turns by k pi/10, then a golden-section search about it. A lockedAxis
    // of 3 or more warns "OrientedBox::computeSmallestEnclosingIterative:
    // locking all axes is not supported.\n" and changes nothing; so does a
    // volume below 1e-14.
    void computeSmallestEnclosingIterative(const ZkVector3 *points, int count, int lockedAxis,
                                           bool keepCentre) override;
    // With s = (dy + dz, dx + dz, dx + dy): sum over the axes of
    // (s_i axis_i) x (maxPoint_i - centre) - (s_i axis_i) x (minPoint_i - centre),
    // the gradient of the measure under a right-handed turn of the axes.
    ZkVector3 rotationAxis(double *magnitude) const override;

    const double *getDimensions() const { return mDims; }

    static constexpr double kInitialStep = 0.1;
    static constexpr double kCoarseStep = 0.3141592653589793; // pi/10
    static constexpr int kCoarseTrials = 5;
    static constexpr double kGoldenLow = 0.32;
    static constexpr double kGoldenHigh = 0.68;
    static constexpr double kBracketWidth = 0.05;
    static constexpr int kGoldenSteps = 15;

private:
    // This box turned by angle about u and refitted.
    OrientedBox turned(const ZkVector3 *points, int count, const ZkVector3 &u, double angle, bool keepCentre) const;

    double mDims[3];
};

} // namespace Zk

#endif
