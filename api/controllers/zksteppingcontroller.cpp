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

ZkSteppingController::~ZkSteppingController() { delete mBaseSubscriber; }

} // namespace Zk
