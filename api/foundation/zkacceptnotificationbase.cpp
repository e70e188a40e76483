/*
 * Gives the abstract predicate base its empty virtual destructor out of line.
 */
#include "api/foundation/zkacceptnotificationbase.h"

namespace Zk {

ZkAcceptNotificationBase::~ZkAcceptNotificationBase() {}

} // namespace Zk
