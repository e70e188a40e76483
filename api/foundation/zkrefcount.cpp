/*
 * Releases an object when its last reference is dropped, and warns when an object is destroyed
 * while still referenced.
 */
#include "api/foundation/zkrefcount.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

void ZkRefCount::unref() const
{
    // Testing below 1 means an object never ref'd is deleted by a single unref.
    if (--mCount < 1)
        delete this;
}

ZkRefCount::~ZkRefCount()
{
    if (mCount != 0 && mCount != kInPlaceMarker) {
        ZkWarning(0, "ZkRefCount: deleting still referenced object (refcount = %d)\n", mCount);
        ZkWarning(0, "ZkRefCount: memory corruption is possible.\n");
    }
}

} // namespace Zk
