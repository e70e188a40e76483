#include "api/controllers/zkcompositecontroller.h"

namespace Zk {

ZkCompositeController::~ZkCompositeController() { setUniverse(nullptr); }

} // namespace Zk
