#ifndef ZKORIENTEDCYLINDER_H
#define ZKORIENTEDCYLINDER_H

#include "api/collision/zkorientedaxialvolume.h"

namespace Zk {

// The working cylinder of a fit: axis = placement row 2, length = full
// height, volume pi r^2 h.
class OrientedCylinder : public OrientedAxialVolume {
public:
    OrientedCylinder(const ZkTransform &placement, double height, double radius)
        : OrientedAxialVolume(placement, height, radius)
    {
    }

    double volume() const override;
    // Moves the centre across the axis toward the farthest point by half the
    // radius excess (the step halving whenever the excess grew), at most 35
    // times; the radius becomes the largest distance from the final axis.
    void refine(const ZkVector3 *points, int count) override;
    // keepCentre: height twice the larger axial offset of an extreme point
    // from the centre, radius the largest distance from the axis line.
    // Otherwise the centre moves to the middle of the three ranges, the
    // height is the axial range, the radius starts at the larger half range
    // of axes 0 and 1 and is refined.
    void fitInOrientation(const ZkVector3 *points, int count, bool keepCentre) override;
    // Axis = the principal axis whose variance is not one of the closest
    // pair (the symmetry axis of a cylinder's samples), then fitInOrientation.
    void computeSmallestEnclosingPCA(const ZkVector3 *points, int count, bool keepCentre) override;
    // Sum over the six extreme points p of (p - f) x (p - centre), f the foot
    // of p on the axis.
    ZkVector3 rotationAxis(double *magnitude) const override;
};

} // namespace Zk

#endif
