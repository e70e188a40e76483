#ifndef ZKCONTROLLEREXTENSION_H
#define ZKCONTROLLEREXTENSION_H

namespace Zk {

class ZkControllerBase;

// An observer of one controller's life cycle. The controller owns the
// extensions registered with it and deletes them with itself. Each hook
// receives the controller that fires it:
// - preTraverse and postTraverse around every traversal of an active
//   controller (whether or not it was dirty);
// - onReset, onActive, onInactive and onDone after the controller's own hook
//   of the same name, in registration order.
class ZkControllerExtension {
public:
    virtual ~ZkControllerExtension() {}
    virtual void preTraverse(ZkControllerBase *controller) = 0;
    virtual void postTraverse(ZkControllerBase *controller) = 0;
    virtual void onReset(ZkControllerBase *controller) = 0;
    virtual void onActive(ZkControllerBase *controller) = 0;
    virtual void onInactive(ZkControllerBase *controller) = 0;
    virtual void onDone(ZkControllerBase *controller) = 0;
};

} // namespace Zk

#endif
