#ifndef ZKDELEGATEBASE_H
#define ZKDELEGATEBASE_H

#include "api/data/zkdelegatecallback.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"

namespace Zk {
namespace ZkData {

class DelegateConnection;

// The untyped side of a change delegate: the connection handles that refer to
// it, so that it can empty them when it dies, and the switching of one
// callback off and on by its argument-free pointer. The delegate owns its
// callbacks (Delegate<Args>); it never owns the handles.
class DelegateBase {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    DelegateBase() {}
    // Empties every registered handle (their callback and delegate become null).
    virtual ~DelegateBase();

    // Moves the callback from the active to the end of the inactive list. A
    // callback of another argument type, or one not in the active list, is
    // left alone.
    virtual void disconnect(implementation::NoTypeDelegateCB *callback) = 0;
    // The mirror image: from the inactive list to the end of the active list.
    virtual void connect(implementation::NoTypeDelegateCB *callback) = 0;

protected:
    friend class DelegateConnection;

    // Appends the handle unless it is registered already.
    void registerConnection(DelegateConnection *handle);
    // Appends the handle without a check (a handle being constructed). When
    // memory runs out the handle cannot be registered and is emptied instead,
    // so that no handle keeps a delegate that would not empty it.
    void registerNewConnection(DelegateConnection *handle);
    // Room for one more handle, so that the next registration cannot fail;
    // false when memory runs out.
    bool reserveConnection();
    // Erases the handle when registered; otherwise nothing.
    void unregisterConnection(DelegateConnection *handle);
    // Empties every registered handle, then the list.
    void removeActiveConnections();

private:
    DelegateBase(const DelegateBase &) = delete;
    DelegateBase &operator=(const DelegateBase &) = delete;

    ZkArray<DelegateConnection *> mConnections;
};

// A handle on one callback of one delegate, through which its holder switches
// the callback off (disconnect) and on again (connect). A handle never owns
// its callback: destroying it only unregisters it, and the callback keeps
// being called. Several handles may refer to one callback. When the delegate
// dies first it empties the handle, which then does nothing.
class DelegateConnection {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // An empty handle.
    DelegateConnection() {}
    // Refers to callback of delegate and registers with delegate (when not null).
    DelegateConnection(implementation::NoTypeDelegateCB *callback, DelegateBase *delegate);
    // Refers to the same callback and registers with the same delegate.
    DelegateConnection(const DelegateConnection &other);
    // Leaves its delegate, then refers to other's callback and registers with
    // other's delegate. Self-assignment does nothing.
    DelegateConnection &operator=(const DelegateConnection &other);
    // Unregisters from its delegate; the callback stays connected.
    ~DelegateConnection();

    // Switches the callback off; nothing for an empty handle.
    void disconnect() const;
    // Switches the callback on again, after every callback already on;
    // nothing for an empty handle.
    void connect() const;
    // True while the handle refers to a living delegate. It does not tell
    // whether the callback is switched on or off.
    bool isConnected() const { return mDelegate != nullptr; }

protected:
    friend class DelegateBase;

    // Called by the delegate when it dies: both pointers become null.
    void invalidate()
    {
        mCallback = nullptr;
        mDelegate = nullptr;
    }

private:
    implementation::NoTypeDelegateCB *mCallback = nullptr;
    DelegateBase *mDelegate = nullptr;
};

} // namespace ZkData
} // namespace Zk

#endif
