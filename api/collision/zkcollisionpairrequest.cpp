#include "api/collision/zkcollisionpairrequest.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

LokcRequest *newRequest()
{
    LokcRequest *request = static_cast<LokcRequest *>(ZkMemory::createZeroed(sizeof(LokcRequest)));
    LokcRequestInit(request);
    return request;
}

} // namespace

ZkCollisionPairRequest::ZkCollisionPairRequest() : mRequest(newRequest()) {}

ZkCollisionPairRequest::ZkCollisionPairRequest(int contactMaxCount, bool faceNormalsFirst)
    : mRequest(newRequest())
{
    mRequest->contactMaxCount = contactMaxCount;
    mRequest->faceNormalsFirst = faceNormalsFirst ? 1 : 0;
}

ZkCollisionPairRequest::ZkCollisionPairRequest(const ZkCollisionPairRequest &other)
    : mRequest(static_cast<LokcRequest *>(ZkMemory::createZeroed(sizeof(LokcRequest))))
{
    *mRequest = *other.mRequest;
}

ZkCollisionPairRequest &ZkCollisionPairRequest::operator=(const ZkCollisionPairRequest &other)
{
    if (this != &other)
        *mRequest = *other.mRequest;
    return *this;
}

ZkCollisionPairRequest::~ZkCollisionPairRequest() { ZkMemory::destroy(mRequest); }

void ZkCollisionPairRequest::setContactMaxCount(int count)
{
    if (count > kMaxContactCount) {
        ZkWarning(0, "ZkCollisionPairRequest::setContactMaxCount: @a maxCount exeeds max count (%d)\n",
                  static_cast<int>(kMaxContactCount));
        count = kMaxContactCount;
    }
    mRequest->contactMaxCount = count;
}

void ZkCollisionPairRequest::setMaxPenetrationFactor(double factor)
{
    if (factor > 0 && factor < 1)
        mRequest->maxPenetrationFactor = factor;
}

void ZkCollisionPairRequest::setGroupMaxCount(int count)
{
    if (count > kMaxGroupCount) {
        ZkWarning(0, "ZkCollisionPairRequest::setGroupMaxCount: @a maxCount exeeds max count (%d)\n",
                  static_cast<int>(kMaxGroupCount));
        count = kMaxGroupCount;
    }
    mRequest->groupMaxCount = count;
}

void ZkCollisionPairRequest::setContactMatchingEpsilon(double epsilon)
{
    if (!(epsilon > 0)) {
        ZkFatalError(0, "ZkCollisionPairRequest::setContactMatchingEpsilon: epsilon must be positive\n.");
        // A matching distance of zero or less would match no contact (or, as
        // NaN, make every comparison false); the value in use stays.
        return;
    }
    mRequest->contactMatchingEpsilon = epsilon;
}

} // namespace Zk
