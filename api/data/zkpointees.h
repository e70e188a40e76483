#ifndef ZKPOINTEES_H
#define ZKPOINTEES_H

// The library objects that data fields point to. A pointer field stores,
// compares and copies the pointer and touches nothing of the object; the two
// conversions that read an object (its name, a part as an entity) go through
// the seam of zkpointeeaccess.h.
namespace Zk {

class ZkConstraint;
class ZkPart;
class ZkEntity;
class ZkCable;
class ZkAssembly;

namespace ZkGraphics {
class ZkFileGraphicAsset;
} // namespace ZkGraphics

} // namespace Zk

#endif
