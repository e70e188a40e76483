#ifndef ZKINTERSECTFILTER_H
#define ZKINTERSECTFILTER_H

#include "api/foundation/zkmemory.h"

namespace Zk {

class ZkCollisionGeometry;
class ZkParticleSystem;

// A collision geometry's veto on its pairs, asked before a pair is tested.
// A geometry holds at most one filter and does not own it. The base class
// enables every pair.
class ZkIntersectFilter {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    virtual ~ZkIntersectFilter() {}
    virtual bool isPairEnabled(ZkParticleSystem *particles, ZkCollisionGeometry *geometry)
    {
        (void)particles;
        (void)geometry;
        return true;
    }
    virtual bool isPairEnabled(ZkCollisionGeometry *geometry1, ZkCollisionGeometry *geometry2)
    {
        (void)geometry1;
        (void)geometry2;
        return true;
    }
};

} // namespace Zk

#endif
