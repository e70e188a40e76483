#ifndef ZKGROUNDFLUIDSHAPE_H
#define ZKGROUNDFLUIDSHAPE_H

namespace Zk {

class ZkCollisionGeometry;
class ZkGeometry;
class ZkTransform;

// What the fluid states whose surface follows a ground shape (a height field,
// a terrain) share.

// The geometry's shape when it is of the class type; otherwise null, after
// the refusal: a fatal error with the text in the debug configuration, a
// warning with it in the release one (reading another shape as the ground
// would read past it).
ZkGeometry *ZkGroundFluidShape(ZkCollisionGeometry *geometry, int classType, const char *refusal);

// The extent r0 (minimum) .. r1 (maximum) in the frame T places the shape in
// of the world box p (minimum corner) .. q (maximum corner), over its eight
// corners: the rectangle of p and q alone misses ground under a turned shape.
void ZkGroundFluidLocalBox(const ZkTransform &T, const double p[3], const double q[3], double r0[3], double r1[3]);

} // namespace Zk

#endif
