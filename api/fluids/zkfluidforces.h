#ifndef ZKFLUIDFORCES_H
#define ZKFLUIDFORCES_H

#include "api/foundation/zktransform.h"
#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkFluidState;

// The fluid force functions of the shapes (ZkFluidInteractionForceFn): each
// adds one fluid's buoyancy, drag and lift on one geometry to the part that
// owns it, as one force and one torque about the part's centre of mass
// after the fluid's subscriber has seen them, and returns whether the
// geometry touched the fluid. Forces in newtons, from the fluid's density
// (kg/m^3), gravity (m/s^2) and velocity (m/s). A transform or a fluid
// level that is not a number, or a negative size, gets nothing (warning,
// false); totals that are not numbers never reach the part.

// Sphere: buoyancy of the submerged spherical cap, acting at the cap's
// centre taken a third of the wet depth below the surface (R/3 below the
// centre when half wet); drag C ρ π R² |v|² (no factor ½) against the
// velocity of the part's centre of mass relative to the fluid, scaled down
// while partly wet; lift from spin when the record asks for it.
bool ZkAddSphereFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid);
// The same for a sphere of radius R (m) placed at T; capsules much shorter
// than their radius use it too.
bool addSphereFluidForce(ZkCollisionGeometry *geometry, const ZkTransform &T, double R, const ZkFluidState *fluid);

// Box: the whole buoyancy at once when fully under the surface, otherwise
// the sum over a grid of sub-boxes (at least two per axis, about
// ZkFluidState::sBoxSubdivisionSideMaxLengthXYZ long) of their wet
// fractions; drag −½ C_i ρ area (normal speed)² on the faces advancing into
// the fluid, only when the x coefficient is positive.
bool ZkAddBoxFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid);
// The same for a box of half extents h (m) placed at T.
bool addBoxFluidForce(ZkCollisionGeometry *geometry, const ZkTransform &T, const ZkVector3 &h,
                      const ZkFluidState *fluid);

} // namespace Zk

#endif
