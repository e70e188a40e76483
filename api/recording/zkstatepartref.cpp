/*
 * Keeps one watched part pointer: set moves the subscription from the old part to the new one, and
 * the watched part's destruction event clears the pointer.
 */
#include "api/recording/zkstatepartref.h"

#include "api/simulation/zkpart.h"

namespace Zk {

void ZkStatePartRef::set(ZkPart *part)
{
    // The same part returns early, so it gets no remove-and-add pair.
    if (part == mPart)
        return;
    if (mPart)
        static_cast<ZkBase *>(mPart)->removeSubscriber(static_cast<ZkBase::Subscriber *>(this));
    mPart = part;
    if (mPart)
        static_cast<ZkBase *>(mPart)->addSubscriber(static_cast<ZkBase::Subscriber *>(this));
}

void ZkStatePartRef::notify(ZkBase::Event event, ZkBase *object)
{
    // Only the destruction of the watched part itself clears the pointer.
    if (event == ZkBase::kDestroyed && object && object == static_cast<ZkBase *>(mPart))
        mPart = nullptr;
}

} // namespace Zk
