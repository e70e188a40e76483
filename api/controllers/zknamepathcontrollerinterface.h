#ifndef ZKNAMEPATHCONTROLLERINTERFACE_H
#define ZKNAMEPATHCONTROLLERINTERFACE_H

#include "api/simulation/zknamepathinterface.h"

namespace Zk {

// Controllers in the naming tree: a controller's parent is its owner (the
// composite that holds it, or the assembly whose composite it is); a
// composite's children are its child controllers in child order; other
// objects have neither. Registered for ZkControllerBase (and so every
// controller class) when the library loads, removed when it unloads.
class ZkNamePathControllerInterface : public ZkNamePathBaseInterface {
public:
    ZkBase *getParent(ZkBase *object) override;
    void getChildren(ZkBase *object, ZkArray<ZkBase *> &children) override;
    // The one instance, made on the first call.
    static ZkNamePathControllerInterface &instance();
};

} // namespace Zk

#endif
