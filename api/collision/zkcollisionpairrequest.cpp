/*
 * Implements the request handle over a heap-allocated LokcRequest. Every constructor copies into
 * fresh memory either the module defaults, filled once by LokcRequestInit, or another handle's
 * fields. The getters read through fields(), which falls back to those defaults when allocation
 * failed. Setters write only into an owned request; the two count setters warn and cap before
 * writing.
 */
#include "api/collision/zkcollisionpairrequest.h"

#include "api/foundation/zkmessages.h"

namespace Zk {

namespace {

// The module's defaults, answered by a handle without a request.
const LokcRequest &defaultFields()
{
    // Built once, on first use, by the module's own initialiser, so a handle without a request and
    // a new request start from the same values.
    static const LokcRequest sDefaults = [] {
        LokcRequest request;
        LokcRequestInit(&request);
        return request;
    }();
    return sDefaults;
}

// A new request holding the fields of source; null, with a warning naming
// who asked, when memory runs out.
LokcRequest *newRequest(const LokcRequest &source, const char *who)
{
    LokcRequest *request = static_cast<LokcRequest *>(ZkMemory::create(sizeof(LokcRequest)));
    if (!request) {
        ZkWarning(0, "%s: not enough memory for the request; pairs given it use the collision module's default.\n",
                  who);
        return nullptr;
    }
    *request = source;
    return request;
}

} // namespace

ZkCollisionPairRequest::ZkCollisionPairRequest()
    : mRequest(newRequest(defaultFields(), "ZkCollisionPairRequest::ZkCollisionPairRequest"))
{
}

ZkCollisionPairRequest::ZkCollisionPairRequest(int contactMaxCount, bool faceNormalsFirst)
    : mRequest(newRequest(defaultFields(), "ZkCollisionPairRequest::ZkCollisionPairRequest"))
{
    if (!mRequest)
        return;
    mRequest->contactMaxCount = contactMaxCount;
    mRequest->faceNormalsFirst = faceNormalsFirst ? 1 : 0;
}

ZkCollisionPairRequest::ZkCollisionPairRequest(const ZkCollisionPairRequest &other)
    : mRequest(newRequest(other.fields(), "ZkCollisionPairRequest::ZkCollisionPairRequest"))
{
}

ZkCollisionPairRequest &ZkCollisionPairRequest::operator=(const ZkCollisionPairRequest &other)
{
    if (this == &other)
        return *this;
    // Writing into the existing request keeps its address, which the collision module may hold.
    // Only a handle that never got memory allocates here, and it may still end without a request.
    if (mRequest)
        *mRequest = other.fields();
    else
        mRequest = newRequest(other.fields(), "ZkCollisionPairRequest::operator=");
    return *this;
}

const LokcRequest &ZkCollisionPairRequest::fields() const { return mRequest ? *mRequest : defaultFields(); }

ZkCollisionPairRequest::~ZkCollisionPairRequest() { ZkMemory::destroy(mRequest); }

void ZkCollisionPairRequest::setContactMaxCount(int count)
{
    // Only the upper bound is checked: for example 2000 warns and stores 1024, while a negative
    // count is stored as given.
    if (count > kMaxContactCount) {
        ZkWarning(0, "ZkCollisionPairRequest::setContactMaxCount: @a maxCount exeeds max count (%d)\n",
                  static_cast<int>(kMaxContactCount));
        count = kMaxContactCount;
    }
    if (mRequest)
        mRequest->contactMaxCount = count;
}

void ZkCollisionPairRequest::setMaxPenetrationFactor(double factor)
{
    // Both bounds are exclusive, so 0 and 1 are ignored, and NaN is ignored too because every
    // comparison with it is false.
    if (mRequest && factor > 0 && factor < 1)
        mRequest->maxPenetrationFactor = factor;
}

void ZkCollisionPairRequest::setGroupMaxCount(int count)
{
    if (count > kMaxGroupCount) {
        ZkWarning(0, "ZkCollisionPairRequest::setGroupMaxCount: @a maxCount exeeds max count (%d)\n",
                  static_cast<int>(kMaxGroupCount));
        count = kMaxGroupCount;
    }
    if (mRequest)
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
    if (mRequest)
        mRequest->contactMatchingEpsilon = epsilon;
}

} // namespace Zk
