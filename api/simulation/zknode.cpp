#include "api/simulation/zknode.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

const ZkNode ZkNode::NONE;

std::string ZkNode::getName() const
{
    if (!mNode)
        return "InvalidNode";
    return ZkGraphics::getNodeInterface().getName(*this);
}

namespace {

void warnDefault(const char *operation)
{
    ZkWarning(0,
              "ZkNodeInterface: default implementation of %s() is used. You may want to create and register a "
              "concrete class with ZK_GRAPHICS_REGISTER_NODE_INTERFACE for your own implentation.\n",
              operation);
}

ZkNodeInterface &defaultNodeInterface()
{
    static ZkNodeInterface s_default;
    return s_default;
}

} // namespace

std::string ZkNodeInterface::getName(ZkNode)
{
    warnDefault("getName");
    return "NoAccessToName";
}

namespace ZkGraphics {

ZkNodeInterface *&getNodeInterfaceInternal()
{
    static ZkNodeInterface *s_interface = &defaultNodeInterface();
    return s_interface;
}

ZkNodeInterface &getNodeInterface()
{
    ZkNodeInterface *installed = getNodeInterfaceInternal();
    return installed ? *installed : defaultNodeInterface();
}

} // namespace ZkGraphics

} // namespace Zk
