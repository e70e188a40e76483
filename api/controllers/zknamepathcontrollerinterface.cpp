#include "api/controllers/zknamepathcontrollerinterface.h"

#include <typeinfo>

#include "api/controllers/zkcompositecontroller.h"

namespace Zk {

ZkBase *ZkNamePathControllerInterface::getParent(ZkBase *object)
{
    ZkControllerBase *controller = dynamic_cast<ZkControllerBase *>(object);
    return controller ? controller->getOwner() : nullptr;
}

void ZkNamePathControllerInterface::getChildren(ZkBase *object, ZkArray<ZkBase *> &children)
{
    ZkCompositeController *composite = dynamic_cast<ZkCompositeController *>(object);
    if (!composite)
        return;
    for (ZkControllerBase *child : composite->getControllers())
        children.push_back(child);
}

ZkNamePathControllerInterface &ZkNamePathControllerInterface::instance()
{
    static ZkNamePathControllerInterface sInstance;
    return sInstance;
}

namespace {

ZkNamePathBaseInterface &controllerInterface() { return ZkNamePathControllerInterface::instance(); }

bool isController(ZkBase *object) { return dynamic_cast<ZkControllerBase *>(object) != nullptr; }

// The controllers' entry of the name-path registry, for as long as the
// library is loaded. No other registered class is a controller, so where it
// stands among the entries decides nothing.
class ControllerNamePathRegistrar : public ZkNamePathRegistry {
public:
    ControllerNamePathRegistrar() { registerInterface(typeid(ZkControllerBase), &controllerInterface, &isController); }
    ~ControllerNamePathRegistrar()
    {
        unregisterInterface(typeid(ZkControllerBase), &controllerInterface, &isController);
    }
};

const ControllerNamePathRegistrar sControllerNamePathRegistrar;

} // namespace

} // namespace Zk
