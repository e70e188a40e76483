#ifndef ZKCONTROLLERGRAPHLISTENER_H
#define ZKCONTROLLERGRAPHLISTENER_H

#include "api/foundation/zkarray.h"

namespace Zk {

class ZkControllerBase;

// The one optional observer of the controller graph's update (setListener);
// the graph does not own it. Each pre-step the graph asks isStopped first
// (true: nothing else happens in this step), then reports the order it
// computed, asks skipController before each controller (true: it is not
// traversed), reports controllerUpdated after each controller it traversed
// and updateFinished at the end. All calls come on the stepping thread.
class ZkControllerGraphListener {
public:
    virtual ~ZkControllerGraphListener() {}

    virtual void orderComputed(const ZkArray<ZkControllerBase *> &order) = 0;
    virtual bool isStopped() = 0;
    virtual void updateFinished() = 0;
    virtual bool skipController(ZkControllerBase *controller) = 0;
    virtual void controllerUpdated(ZkControllerBase *controller) = 0;
};

} // namespace Zk

#endif
