#ifndef ZKREFCOUNT_H
#define ZKREFCOUNT_H

#include "api/foundation/zkclasstype.h"
#include "api/foundation/zkmemory.h"

namespace Zk {

// An intrusive reference count for objects that several holders share, such
// as shapes. A new object (and a copy: the count is never copied) starts at
// 0; holders call ref and unref, and the unref that brings the count below 1
// deletes the object. An object that lives inside another object or on the
// stack calls buildInPlace, after which balanced ref/unref never delete it.
//
// Destroying an object whose count is neither 0 nor the in-place marker
// warns "ZkRefCount: deleting still referenced object (refcount = <n>)" and
// "ZkRefCount: memory corruption is possible."; the destruction goes on.
// Not locked: share objects within one thread.
class ZkRefCount {
    ZK_DECLARE_ROOT_CLASS_TYPE(ZkRefCount, 258)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // The count of an object that ref/unref must never delete.
    enum { kInPlaceMarker = 0x3fffffff };

    ZkRefCount() {}
    ZkRefCount(const ZkRefCount &) {}
    // The count stays the target's.
    ZkRefCount &operator=(const ZkRefCount &) { return *this; }

    // count + 1.
    void ref() const { ++mCount; }
    // count - 1; deletes the object (virtual destructor) when the count is now below 1.
    void unref() const;
    // count - 1; never deletes.
    void unref_nodelete() const { --mCount; }
    // Sets the count to kInPlaceMarker.
    void buildInPlace() const { mCount = kInPlaceMarker; }
    int referenceCount() const { return mCount; }

protected:
    virtual ~ZkRefCount();

private:
    mutable int mCount = 0;
};

} // namespace Zk

#endif
