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

// Cylinders, capsules and cable segments share one routine for a cylinder
// of radius R and half length H along the local z axis:
// - buoyancy: the whole volume 2πR²H when under the surface; exactly
//   πR² × (wet length of axis) while the surface cuts only the side wall;
//   otherwise five slices of the axis, each wet by the circular segment
//   under its own level and buoyed a third of the wet (or dry) depth from
//   the surface side (half-disc slices a third of the radius below their
//   centre). A wide cylinder near upright (R > H), or an upright one over an
//   uneven surface, is cut instead into four sub-cylinders of radius R/2
//   centred R/2 off the axis, each applied as its own call;
// - drag −½ C ρ area (normal speed)² on the caps (coefficient z, default
//   ZkFluidState::sFaceDragCoeff) and on the side (coefficient x, default
//   ZkFluidState::sCylinderDragCoeff), at the leading cap's centre and the
//   side's middle when translating under the surface; otherwise on the
//   caps' quarters, acting at lever points ZkFluidState::
//   sCylinderTorqueDragScale times farther out, and on the side's two
//   halves, acting at the cap centre of each half;
// - lift from spin about the axis when fully submerged and the record asks
//   for it.
// A shape of another class gets nothing (warning "<function>: geometry type
// <class>, appearing in collision geometry with name <name>, is not
// supported.\n", false).

// A ZkCylinder, with caps.
bool ZkAddCylinderFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid);
// A ZkCylinder without cap drag (the call still counts cap samples as
// forces of zero).
bool ZkAddCylinderSideFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid);
// The capsule of a cable part: a cylinder of the capsule's radius and axis
// length, without cap drag; the cable chooses the record's side drag
// coefficient (x) and buoyancy scale.
bool ZkAddCableSegmentFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid);
// A ZkCapsule: a sphere of its radius when its length is below a tenth of
// the radius, otherwise a cylinder 4R/3 longer than its axis (the volume of
// its hemispheres), with caps.
bool ZkAddCapsuleFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid);
// The routine: geometry, its world transform T, radius R and half length H
// (m). topLevel false marks the sub-cylinders the routine makes itself
// (buoyancy only); caps switches cap drag. Returns whether any force was
// added (a sub-cylinder's counts).
bool addCylinderFluidForce(ZkCollisionGeometry *geometry, const ZkTransform &T, double R, double H,
                           const ZkFluidState *fluid, bool topLevel, bool caps);
// The area (m²) of the part of a circle of radius R cut off by a chord at
// depth h (0 .. 2R).
double circularSegmentArea(double h, double R);

// Meshes, triangle by triangle in the geometry's own frame: each triangle
// clipped at the fluid surface takes drag −½ n (n·w)² area ρ (times the
// drag coefficient of each local axis, default ZkFluidState::
// sFaceDragCoeff) at three points of its wet part where it advances into
// the fluid (n·w > 1e-7, w the velocity relative to the fluid); the wet parts
// give the submerged volume and its centroid, where one buoyancy force
// acts. One density serves the whole geometry (the fluid's at its origin).
// Fully submerged, the shape's own volume and centre of mass serve (a shape
// without a positive volume, such as an open surface, gets drag only); a wet
// volume of 1e-7 m³ or less gives nothing (false). A force or centroid that
// is not a number is dropped with the warning "<function>: NaN detected
// during force computation. Skipping fluid interfaction force
// application.\n" (false). A shape of a class the function does not read is
// refused with the warning "<function>: geometry type <class>, appearing in
// collision geometry with name <name>, is not supported.\n" (false).

// Triangle meshes and terrains (exactly those classes, not subclasses):
// each triangle is clipped at the level over its own centroid, a corner at
// the surface counting as wet, and the wet volume is summed as columns up to
// the surface, so a fluid whose surface follows a terrain gives each
// triangle its own level. The geometry's world box, against the lowest and
// highest level over it, tells whether it reaches the fluid or lies under it.
bool ZkAddTriangleMeshDataFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid);
// Triangle meshes (and subclasses) in one flat surface, the level over the
// centre of the geometry's bounding sphere: the wet volume as tetrahedra
// from each wet triangle to the surface point under the geometry's origin.
bool ZkAddTriangleMeshFluidInteractionForcePlanar(ZkCollisionGeometry *geometry, const ZkFluidState *fluid);
// Convex meshes, as the planar function over the fans of the hull's
// polygons; a corner exactly at the surface counts as dry.
bool ZkAddConvexMeshFluidInteractionForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid);

} // namespace Zk

#endif
