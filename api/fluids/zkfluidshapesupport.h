#ifndef ZKFLUIDSHAPESUPPORT_H
#define ZKFLUIDSHAPESUPPORT_H

namespace Zk {

class ZkCollisionGeometry;
class ZkFluidState;
class ZkPart;
class ZkTransform;

// What the fluid force functions of the primitive shapes share.

// The part carrying the geometry; null for a null geometry or one whose
// entity is not a part.
ZkPart *ZkFluidPartOf(ZkCollisionGeometry *geometry);

// The lowest and highest fluid level (m, along up) over the shape's world
// box: the geometry's bounding box, or without a geometry the cube of half
// side radius (m) around T's translation. Both -DBL_MAX over no ground (a
// state that leaves the outputs alone reads as no fluid).
void ZkFluidLevelRange(const ZkFluidState *fluid, const ZkCollisionGeometry *geometry, const ZkTransform &T,
                       double radius, double *Lmin, double *Lmax);

} // namespace Zk

#endif
