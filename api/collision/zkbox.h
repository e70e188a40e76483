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

private:
    void create(double x, double y, double z, const char *sizeText);
};

} // namespace Zk

#endif
