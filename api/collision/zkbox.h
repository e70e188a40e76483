#ifndef ZKBOX_H
#define ZKBOX_H

#include "api/collision/zkgeometry.h"

namespace Zk {

// A box centred on its origin, given by its full side lengths (m); the
// collision module stores half extents.
//
// Sizes must be positive and finite. A refused size is reported ("ZkBox::
// ZkBox:size must be positive.\n", "ZkBox::setDimensions:size must be
// positive.\n"): a fatal error in the debug configuration, a warning in the
// release configuration. A refused construction leaves a box without
// collision-module geometry; a refused setter keeps the sizes.
class ZkBox : public ZkGeometry {
    ZK_DECLARE_CLASS_TYPE(ZkBox, 299, ZkGeometry)

public:
    ZkBox(double x, double y, double z);
    explicit ZkBox(const double dims[3]);

    const char *getClassName() const override { return "ZkBox"; }
    // A new box of the same dimensions.
    ZkGeometry *clone() override;

    void setDimensions(double x, double y, double z);
    void setDimensions(const double dims[3]) { setDimensions(dims[0], dims[1], dims[2]); }
    void setDimensions(const ZkVector3 &dims) override { setDimensions(dims[0], dims[1], dims[2]); }
    // The full side lengths; (0, 0, 0) for a box without geometry.
    void getDimensions(double out[3]) const;

    // Fits the box around the points: placement (in and out, in the points'
    // frame) gives the starting orientation and, with keepCentre, the centre
    // kept (its row 3); it receives the fitted placement and the box the
    // fitted side lengths. locked 3 keeps the orientation; -1 starts from the
    // principal axes and searches every turn; 0, 1, 2 search turns about that
    // axis of placement only. Sides below 1e-14 warn ("ZkBox::
    // computeSmallestEnclosing: computed box dimensions invalid. enforcing
    // minimum dimensions.\n") and become 1e-14. Nothing changes, with a
    // warning, for locked outside -1 ... 3, a count of 0 or less, a null
    // array or placement, a non-finite point, a placement that is not rigid,
    // or a fit that overflowed. The box's random turns draw from ZkRandomSym.
    void computeSmallestEnclosing(const ZkVector3 *points, int count, ZkTransform *placement,
                                  eSmallestEnclosingLockedAxes locked, bool keepCentre) override;
    void computeSmallestEnclosing(const ZkArray<ZkVector3> &points, ZkTransform *placement,
                                  eSmallestEnclosingLockedAxes locked, bool keepCentre) override;

private:
    void create(double x, double y, double z, const char *sizeText);
};

} // namespace Zk

#endif
