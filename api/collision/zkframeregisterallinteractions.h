#ifndef ZKFRAMEREGISTERALLINTERACTIONS_H
#define ZKFRAMEREGISTERALLINTERACTIONS_H

namespace Zk {

class ZkFrame;

// Fills the collision module's interaction table with every pair test of the
// library. The host calls it once after creating the frame (the geometry
// types are registered by then); calling it again registers the same tests
// again. The frame argument is not used. The distance functions, which
// this drops, are registered again by the next distance query.
void ZkFrameRegisterAllInteractions(ZkFrame *frame);

} // namespace Zk

#endif
