#ifndef ZKORIENTEDCAPSULE_H
#define ZKORIENTEDCAPSULE_H

#include "api/collision/zkorientedaxialvolume.h"

namespace Zk {

// The working capsule of a fit: axis = placement row 2, length = length of
// the core segment, volume pi r^2 (4r/3 + length).
class OrientedCapsule : public OrientedAxialVolume {
public:
    OrientedCapsule(const ZkTransform &placement, double length, double radius)
        : OrientedAxialVolume(placement, length, radius)
    {
    }

    double volume() const override;
    // Radius R = the largest distance from the axis line through the centre
    // (kept, or the points' mean); the segment then runs from the lowest
    // z + sqrt(|R^2 - rho^2|) to the highest z - sqrt(|R^2 - rho^2|) over the
    // points (z axial, rho radial): the caps just hold every point. With
    // keepCentre the length is twice the larger end offset.
    void fitInOrientation(const ZkVector3 *points, int count, bool keepCentre) override;
    // Axis = the principal axis of largest variance, then fitInOrientation.
    void computeSmallestEnclosingPCA(const ZkVector3 *points, int count, bool keepCentre) override;
    // As the cylinder's, with f the closest point of the segment from
    // centre - length axis to centre + length axis.
    ZkVector3 rotationAxis(double *magnitude) const override;
};

} // namespace Zk

#endif
