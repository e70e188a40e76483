#include "api/controllers/zksteppingcontroller.h"

namespace Zk {

void ZkSteppingController::BaseSubscriber::notify(ZkBase::Event event, ZkBase *object)
{
    if (event != ZkBase::kDestroyed || !object)
        return;
    mController->onDelete(object);
    object->removeSubscriber(ZkBase::kDestroyed, this);
}

ZkSteppingController::ZkSteppingController() : mBaseSubscriber(new BaseSubscriber(this)) {}

ZkSteppingController::~ZkSteppingController()
{
    // Here, not in the base destructor: there this controller no longer
    // counts as a stepping controller, and the composite's list of stepping
    // children would keep it.
    leaveOwner();
    delete mBaseSubscriber;
}

} // namespace Zk
