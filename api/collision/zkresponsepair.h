#ifndef ZKRESPONSEPAIR_H
#define ZKRESPONSEPAIR_H

#include "api/collision/zkcollisionpairrequest.h"
#include "api/foundation/zkrefcount.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kdt/src/kdttypes.h"

namespace Zk {

class ZkBridge;
class ZkResponsePair;

// What a pair of collision models does when the broad phase starts it
// (hello), when its pair test produced a result (active) and when the broad
// phase ends it (goodbye). The bridge looks the functors up per pair of
// response ids and calls them with itself, the pair, the collision space,
// the dynamics world and the response pair under which they were found.
// Functors are reference counted: a response pair holds one reference on
// each, the last release deletes it.
class ZkResponseHello : public ZkRefCount {
public:
    virtual void operator()(ZkBridge *bridge, LokcModelPair *pair, LokcSpace space, LokdWorldID world,
                            ZkResponsePair *responsePair) = 0;

protected:
    ~ZkResponseHello() override {}
};

class ZkResponseActive : public ZkRefCount {
public:
    virtual void operator()(ZkBridge *bridge, LokcModelPair *pair, LokcIntersectResult *result, LokcSpace space,
                            LokdWorldID world, ZkResponsePair *responsePair) = 0;

protected:
    ~ZkResponseActive() override {}
};

class ZkResponseGoodbye : public ZkRefCount {
public:
    virtual void operator()(ZkBridge *bridge, LokcModelPair *pair, LokcSpace space, LokdWorldID world,
                            ZkResponsePair *responsePair) = 0;

protected:
    ~ZkResponseGoodbye() override {}
};

// The treatment of one pair of response ids: a collision-pair request and
// the hello, active and goodbye functors (each may be null). A new response
// pair has a default request and no functors. Copies take a reference on
// every functor; assignment releases the old functors first; destruction
// releases the three.
class ZkResponsePair {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkResponsePair() {}
    ZkResponsePair(const ZkResponsePair &other);
    ZkResponsePair &operator=(const ZkResponsePair &other);
    ~ZkResponsePair();

    ZkCollisionPairRequest &getRequest() { return mRequest; }
    const ZkCollisionPairRequest &getRequest() const { return mRequest; }
    void setRequest(const ZkCollisionPairRequest &request) { mRequest = request; }

    ZkResponseHello *getHello() const { return mHello; }
    ZkResponseActive *getActive() const { return mActive; }
    ZkResponseGoodbye *getGoodbye() const { return mGoodbye; }
    // Each releases the functor held and takes a reference on the new one
    // (null clears the slot).
    void setHello(ZkResponseHello *hello);
    void setActive(ZkResponseActive *active);
    void setGoodbye(ZkResponseGoodbye *goodbye);

private:
    ZkCollisionPairRequest mRequest;
    ZkResponseHello *mHello = nullptr;
    ZkResponseActive *mActive = nullptr;
    ZkResponseGoodbye *mGoodbye = nullptr;
};

} // namespace Zk

#endif
