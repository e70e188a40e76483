#ifndef ZKHEIGHTFIELDFLUIDSTATE_H
#define ZKHEIGHTFIELDFLUIDSTATE_H

#include "api/fluids/zkfluidstate.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkHeightField;

// A fluid whose surface follows a height field: the surface lies where the
// field placed by the collision geometry lies (the field's local z is its
// up axis). Neither the geometry nor the field is owned; both must outlive
// the state.
//
// Over no ground (off the field, or a geometry that carries no height field)
// the level is -DBL_MAX: nothing is in such a fluid.
class ZkHeightFieldFluidState : public ZkFluidState {
public:
    // A geometry that is null or carries no ZkHeightField is refused in both
    // configurations ("ZkHeightFieldFluidState::ZkHeightFieldFluidState: not
    // a height field", fatal in the debug configuration, a warning in the
    // release one): the state then has no surface anywhere.
    explicit ZkHeightFieldFluidState(ZkCollisionGeometry *geometry);
    ZkCollisionGeometry *getCollisionGeometry() const { return mGeometry; }

    // The world height (along up) of the field's point under p, found in the
    // geometry's frame; -DBL_MAX over no ground.
    double getLevel(const double p[3]) const override;
    // Both outputs -DBL_MAX over no ground, otherwise the lowest and highest
    // field heights over the box, each put back into the world.
    void getMinMaxLevel(const double p[3], const double q[3], double *min, double *max) const override;

private:
    ZkCollisionGeometry *mGeometry = nullptr;
    ZkHeightField *mField = nullptr;
};

} // namespace Zk

#endif
