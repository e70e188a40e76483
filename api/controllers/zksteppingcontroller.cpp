#include "api/controllers/zksteppingcontroller.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

void ZkSteppingController::BaseSubscriber::notify(ZkBase::Event event, ZkBase *object)
{
    if (event != ZkBase::kDestroyed || !object)
        return;
    mController->onDelete(object);
    object->removeSubscriber(ZkBase::kDestroyed, this);
}

ZkSteppingController::ZkSteppingController() : mBaseSubscriber(new BaseSubscriber(this))
{
    if (!mBaseSubscriber)
        ZkWarning(0, "ZkSteppingController::ZkSteppingController: not enough memory for the destruction watch.\n");
}

ZkSteppingController::~ZkSteppingController()
{
    // Here, not in the base destructor: there this controller no longer
    // counts as a stepping controller, and the composite's list of stepping
    // children would keep it.
    leaveOwner();
    delete mBaseSubscriber;
}

} // namespace Zk
