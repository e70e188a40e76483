#ifndef ZKCOLLISIONPAIRREQUEST_H
#define ZKCOLLISIONPAIRREQUEST_H

#include "api/foundation/zkmemory.h"
#include "kcd/src/frame/kcdrequest.h"

namespace Zk {

// The class layer's handle of one intersect request of the collision module:
// how a pair test generates, reduces and groups contacts, and within which
// distance a new contact continues one of the previous step. It owns the
// LokcRequest it allocates; the collision module keeps pointers to it, so the
// request stays at one address for the handle's life.
//
// When memory for the request runs out (construction or copy), the handle
// warns and holds none: its getters answer the defaults below, its setters
// change nothing, getLokcRequest() is null and a pair given it uses the
// collision module's default request. An assignment to such a handle tries
// the allocation again.
//
// Defaults: contact max count 4, face normals first off, collinear threshold
// 0.1, max penetration factor 0.1, group max count 4, group angle cosine
// tolerance 0.5, group surface off, group normal method 0, contact matching
// epsilon 0.001 m.
class ZkCollisionPairRequest {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // The most contacts and contact groups a request may ask for.
    enum { kMaxContactCount = 1024, kMaxGroupCount = 6 };

    ZkCollisionPairRequest();
    // The defaults, then contactMaxCount stored as given (not clamped) and
    // face normals first as 1 or 0.
    ZkCollisionPairRequest(int contactMaxCount, bool faceNormalsFirst);
    // A request of its own with every field of other.
    ZkCollisionPairRequest(const ZkCollisionPairRequest &other);
    // Copies every field (the address of the request stays; a handle
    // without a request allocates one first).
    ZkCollisionPairRequest &operator=(const ZkCollisionPairRequest &other);
    ~ZkCollisionPairRequest();

    // The owned request, for the collision module (null when it could not
    // be allocated).
    LokcRequest *getLokcRequest() const { return mRequest; }
    operator LokcRequest *() const { return mRequest; }

    // Most contacts a pair test keeps; above 1024 warns
    // "ZkCollisionPairRequest::setContactMaxCount: @a maxCount exeeds max
    // count (1024)" and stores 1024. 0 lets a pair touch without contacts.
    int getContactMaxCount() const { return fields().contactMaxCount; }
    void setContactMaxCount(int count);
    bool getFaceNormalsFirst() const { return fields().faceNormalsFirst != 0; }
    void setFaceNormalsFirst(bool on)
    {
        if (mRequest)
            mRequest->faceNormalsFirst = on ? 1 : 0;
    }
    double getCollinearThreshold() const { return fields().collinearThreshold; }
    void setCollinearThreshold(double threshold)
    {
        if (mRequest)
            mRequest->collinearThreshold = threshold;
    }
    // Stored only when 0 < factor < 1; other values are ignored silently.
    double getMaxPenetrationFactor() const { return fields().maxPenetrationFactor; }
    void setMaxPenetrationFactor(double factor);
    // Most contact groups; above 6 warns "...: @a maxCount exeeds max count
    // (6)" and stores 6.
    int getGroupMaxCount() const { return fields().groupMaxCount; }
    void setGroupMaxCount(int count);
    double getGroupAngleCosineTolerance() const { return fields().groupAngleCosineTolerance; }
    void setGroupAngleCosineTolerance(double tolerance)
    {
        if (mRequest)
            mRequest->groupAngleCosineTolerance = tolerance;
    }
    int getGroupNormalMethod() const { return fields().groupNormalMethod; }
    void setGroupNormalMethod(int method)
    {
        if (mRequest)
            mRequest->groupNormalMethod = method;
    }
    // Distance (m) within which a contact matches one of the previous step.
    // A value that is not positive (NaN included) is the fatal error
    // "ZkCollisionPairRequest::setContactMatchingEpsilon: epsilon must be
    // positive\n." and, when the handler returns, is not stored.
    double getContactMatchingEpsilon() const { return fields().contactMatchingEpsilon; }
    void setContactMatchingEpsilon(double epsilon);

private:
    // The owned request, or the defaults when there is none.
    const LokcRequest &fields() const;

    LokcRequest *mRequest;
};

} // namespace Zk

#endif
