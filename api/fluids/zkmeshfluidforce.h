#ifndef ZKMESHFLUIDFORCE_H
#define ZKMESHFLUIDFORCE_H

#include "api/foundation/zkvector3.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkFluidState;

namespace ZkMeshFluid {

// The three ways of measuring a mesh in a fluid (see zkfluidforces.h).
enum Method {
    kMeshData, // triangle meshes and terrains: columns up to each triangle's level
    kPlanar,   // triangle meshes: tetrahedra to one flat surface
    kConvex,   // convex meshes: tetrahedra of the polygon fans to one flat surface
};

// What one call found: the submerged volume (m³) and its centroid (world),
// taken from the shape when fully submerged; volume 0 when the geometry did
// not reach the fluid.
struct Buoyancy {
    double volume = 0.0;
    ZkVector3 centre;
    bool fullySubmerged = false;
};

// The force function of that method, telling what it measured when out is
// not null. Returns the force function's result.
bool addMeshFluidForce(ZkCollisionGeometry *geometry, const ZkFluidState *fluid, Method method, Buoyancy *out);

} // namespace ZkMeshFluid

} // namespace Zk

#endif
