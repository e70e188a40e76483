/*
 * Keeps, for each delegate, the list of connection handles that point at it, so that a dying
 * delegate can empty them. Handles register when constructed or copied, re-register on assignment
 * and unregister when destroyed. disconnect and connect pass the stored callback to the delegate's
 * virtual methods.
 */
#include "api/data/zkdelegatebase.h"

namespace Zk {
namespace ZkData {

// Runs before mConnections is destroyed, so every handle still pointing here is emptied rather
// than left with a dangling delegate.
DelegateBase::~DelegateBase() { removeActiveConnections(); }

void DelegateBase::registerConnection(DelegateConnection *handle)
{
    // A linear scan keeps a handle from being listed twice; assignment registers through this
    // checked path.
    for (DelegateConnection *registered : mConnections) {
        if (registered == handle)
            return;
    }
    registerNewConnection(handle);
}

void DelegateBase::registerNewConnection(DelegateConnection *handle)
{
    const size_t before = mConnections.size();
    mConnections.push_back(handle);
    // push_back leaves the size unchanged when it cannot grow, which is how the failure is
    // detected here.
    if (mConnections.size() == before)
        handle->invalidate();   // out of memory, reported by the array
}

bool DelegateBase::reserveConnection()
{
    const size_t n = mConnections.size() + 1, c = mConnections.capacity();
    if (n <= c)
        return true;
    // Grows by half plus one: with capacity 4 and 4 handles it reserves 7; the capacity is checked
    // again because reserve may fail.
    mConnections.reserve(c + c / 2 + 1);
    return mConnections.capacity() >= n;
}

void DelegateBase::unregisterConnection(DelegateConnection *handle) { mConnections.remove(handle); }

void DelegateBase::removeActiveConnections()
{
    for (DelegateConnection *handle : mConnections)
        handle->invalidate();
    mConnections.clear();
}

DelegateConnection::DelegateConnection(implementation::NoTypeDelegateCB *callback, DelegateBase *delegate)
    : mCallback(callback), mDelegate(delegate)
{
    if (mDelegate)
        mDelegate->registerNewConnection(this);
}

DelegateConnection::DelegateConnection(const DelegateConnection &other)
    : mCallback(other.mCallback), mDelegate(other.mDelegate)
{
    if (mDelegate)
        mDelegate->registerNewConnection(this);
}

DelegateConnection &DelegateConnection::operator=(const DelegateConnection &other)
{
    if (this == &other)
        return *this;
    // Leaving the old delegate first stops it from emptying this handle later, once the handle
    // points elsewhere.
    if (mDelegate)
        mDelegate->unregisterConnection(this);
    mCallback = other.mCallback;
    mDelegate = other.mDelegate;
    if (mDelegate)
        mDelegate->registerConnection(this);
    return *this;
}

DelegateConnection::~DelegateConnection()
{
    if (mDelegate)
        mDelegate->unregisterConnection(this);
}

void DelegateConnection::disconnect() const
{
    if (mDelegate)
        mDelegate->disconnect(mCallback);
}

void DelegateConnection::connect() const
{
    if (mDelegate)
        mDelegate->connect(mCallback);
}

} // namespace ZkData
} // namespace Zk
