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

    // The whole fit of a cylinder or capsule shape: in the placement's
    // orientation when lockOrientation, else principal axes and then the
    // iterative search. Coordinates near the largest double overflow the
    // distances: then false, with the warning "<className>::
    // computeSmallestEnclosing: computed <noun> is not finite. <noun> and
    // transform left unchanged.\n", and the shape is to be left as it is.
    // Otherwise true with the radius and length (m) to give the shape, raised
    // to the minimum dimension with the warning "... computed <noun>
    // dimensions invalid. enforcing minimum dimensions.\n" when below it.
    bool fitShape(const ZkVector3 *points, int count, bool lockOrientation, bool keepCentre, const char *className,
                  const char *noun, double *radius, double *length);

protected:
    double mLength;
    double mRadius;
};

} // namespace Zk

#endif
