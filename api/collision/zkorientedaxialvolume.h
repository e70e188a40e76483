#ifndef ZKORIENTEDAXIALVOLUME_H
#define ZKORIENTEDAXIALVOLUME_H

#include "api/collision/zkorientedvolume.h"

namespace Zk {

// A working volume round an axis (placement row 2) with a length and a
// radius (m): the common part of the cylinder and capsule fits. Its
// iterative search turns the axis about the volume's rotation axis by 0.1
// times that axis's magnitude, in the sense that shrinks the volume, refits,
// and keeps the smallest volume met over 35 steps.
class OrientedAxialVolume : public OrientedVolume {
public:
    OrientedAxialVolume(const ZkTransform &placement, double length, double radius)
        : OrientedVolume(placement), mLength(length), mRadius(radius)
    {
    }

    // Any lockedAxis other than -1 warns "OrientedAxialVolume::
    // computeSmallestEnclosingIterative: locking axes is not supported.\n"
    // and changes nothing; so does a volume below 1e-14.
    void computeSmallestEnclosingIterative(const ZkVector3 *points, int count, int lockedAxis,
                                           bool keepCentre) override;

    double getLength() const { return mLength; }
    double getRadius() const { return mRadius; }

protected:
    double mLength;
    double mRadius;
};

} // namespace Zk

#endif
