#ifndef ZKPHYSICALDIMENSION_H
#define ZKPHYSICALDIMENSION_H

namespace Zk {
namespace ZkPhysicalDimension {

// The physical dimension a data field's value stands for. Data fields only
// carry it, and ports copy it into their clones; nothing in the data fields
// interprets it. 32 bits wide, so any value a host stores comes back unchanged.
enum ePhysicalDimension : int {
    kUndefined = 0,
};

} // namespace ZkPhysicalDimension
} // namespace Zk

#endif
