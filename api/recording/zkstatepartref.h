#ifndef ZKSTATEPARTREF_H
#define ZKSTATEPARTREF_H

#include "api/foundation/zkbase.h"

namespace Zk {

class ZkPart;

// A part that a state refers to besides its base object (a merge parent, an
// attached part), watched for its destruction: when the part is destroyed the
// pointer becomes null, so that a later restore finds the part again by the
// name the state kept instead of using a freed one.
//
// It subscribes to the part by its own address: a copy or an assignment
// subscribes again under its own address (a growing ZkArray copies its
// elements into place); it has no move.
class ZkStatePartRef : public ZkBase::Subscriber {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkStatePartRef() {}
    ZkStatePartRef(ZkPart *part) { set(part); }
    ZkStatePartRef(const ZkStatePartRef &other) : ZkBase::Subscriber(other) { set(other.mPart); }
    ZkStatePartRef &operator=(const ZkStatePartRef &other)
    {
        set(other.mPart);
        return *this;
    }
    ZkStatePartRef &operator=(ZkPart *part)
    {
        set(part);
        return *this;
    }
    ~ZkStatePartRef() override { set(nullptr); }

    // Stops watching the old part, watches the new one (null: none).
    void set(ZkPart *part);
    ZkPart *get() const { return mPart; }
    operator ZkPart *() const { return mPart; }
    ZkPart *operator->() const { return mPart; }

    // The part's destruction clears the pointer.
    void notify(ZkBase::Event event, ZkBase *object) override;

private:
    ZkPart *mPart = nullptr;
};

} // namespace Zk

#endif
