#ifndef ZKDELEGATE_H
#define ZKDELEGATE_H

#include <cstddef>
#include <initializer_list>

#include "api/data/zkdelegatebase.h"
#include "api/data/zkdelegatecallback.h"
#include "api/foundation/zkarray.h"

namespace Zk {
namespace ZkData {

// The change delegate of a data field: the callbacks that the field calls with
// itself (Args is const Field<T>&) when its value is set. Callbacks are kept
// in two lists, the active ones in calling order and the inactive ones
// switched off but kept; each callback is in exactly one of them and belongs
// to the delegate, which deletes them all when it dies.
//
// Notifying allocates nothing, and stays sound while a callback switches
// callbacks of this delegate off or on (itself included) or notifies through
// this delegate again: every callback that stays active throughout a
// notification is called exactly once, in list order; one switched off before
// its turn is not called; one switched on during a notification waits for the
// next. Both lists keep room for every callback of the delegate, so switching
// never allocates either. A callback may even destroy the delegate (delete
// its field) while it runs: the notification then stops after that callback,
// calls no other, touches nothing of the dead delegate, and the running
// callback is deleted once it has returned. Not locked: one thread at a time.
template <typename Args>
class Delegate : public DelegateBase {
public:
    typedef implementation::BaseDelegateCB<Args> Callback;

    Delegate() {}
    // Empties every registered handle, then deletes every callback (a
    // callback still running, when a notification destroys the delegate, is
    // deleted by that notification once it returns).
    ~Delegate() override
    {
        removeActiveConnections();
        if (mWalks)
            endWalks();
        deleteAll(mActive);
        deleteAll(mInactive);
    }

    // Creates a callback holding a copy of callable, appends it to the active
    // list and returns a handle on it. Connecting one callable twice makes two
    // callbacks, both called. An empty handle, and nothing connected, when
    // memory runs out.
    template <typename F>
    DelegateConnection connect(F callable)
    {
        // The handle's registration is made sure of first: a callback whose
        // handle went empty could never be switched off, and would be called
        // after its owner (which relies on the handle) had gone.
        if (!reserveConnection())
            return DelegateConnection();
        Callback *callback = new implementation::DelegateCB<Args, F>(callable);
        if (!callback)
            return DelegateConnection();
        if (!reserveRoom(mActive.size() + mInactive.size() + 1)) {
            delete callback;
            return DelegateConnection();
        }
        mActive.push_back(callback);
        return DelegateConnection(callback, this);
    }

    void disconnect(implementation::NoTypeDelegateCB *callback) override
    {
        Callback *typed = dynamic_cast<Callback *>(callback);
        if (!typed)
            return;
        for (size_t i = 0; i < mActive.size(); ++i) {
            if (mActive[i] == typed) {
                eraseActive(i);
                mInactive.push_back(typed);
                return;
            }
        }
    }

    void connect(implementation::NoTypeDelegateCB *callback) override
    {
        Callback *typed = dynamic_cast<Callback *>(callback);
        if (!typed || !mInactive.remove(typed))
            return;
        mActive.push_back(typed);
    }

    // Calls every active callback with argument, in list order.
    void operator()(Args argument) const
    {
        Walk walk(this);
        // `alive` is read before anything of the delegate: a callback may
        // have destroyed it.
        while (walk.alive && walk.next < walk.end) {
            walk.current = mActive[walk.next++];
            walk.current->invoke(argument);
        }
    }

private:
    // One notification in progress: the index of the next callback to call
    // and the end of the callbacks that were active when it began. Walks are
    // chained on the stack, innermost first, so that erasing from the active
    // list can keep every walk in progress on the same callbacks.
    // The walk's destructor takes it off the chain again, which g++ 12 does not
    // see when it inlines a notification into its caller.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
    struct Walk {
        explicit Walk(const Delegate *d) : delegate(d), next(0), end(d->mActive.size()), outer(d->mWalks)
        {
            d->mWalks = this;
        }
        ~Walk()
        {
            if (alive)
                delegate->mWalks = outer;
            else
                delete orphan;
        }
        const Delegate *delegate;
        size_t next;
        size_t end;
        Walk *outer;
        bool alive = true;            // false once the delegate is gone
        Callback *current = nullptr;  // the callback this walk is running
        Callback *orphan = nullptr;   // current, left to this walk to delete
    };
#pragma GCC diagnostic pop

    // Erases the active callback at index and shifts the walks in progress:
    // callbacks after it move down one place.
    void eraseActive(size_t index)
    {
        mActive.erase(mActive.begin() + index);
        for (Walk *w = mWalks; w; w = w->outer) {
            if (index < w->end)
                --w->end;
            if (index < w->next)
                --w->next;
        }
    }

    // The delegate dies inside notifications: every walk stops, and each
    // running callback is taken out of the lists and left to the outermost
    // walk running it (a callback that notified again may run in several),
    // which deletes it once its call has returned.
    void endWalks()
    {
        for (Walk *w = mWalks; w; w = w->outer) {
            w->alive = false;
            w->orphan = nullptr;
        }
        for (Walk *w = mWalks; w; w = w->outer) {
            Callback *running = w->current;
            if (!running)
                continue;
            bool outermost = true;
            for (Walk *o = w->outer; o && outermost; o = o->outer)
                outermost = o->current != running;
            if (!outermost)
                continue;
            w->orphan = running;
            for (ZkArray<Callback *> *list : {&mActive, &mInactive})
                for (Callback *&c : *list)
                    if (c == running)
                        c = nullptr;
        }
        mWalks = nullptr;
    }

    // Both lists get room for n callbacks, growing geometrically; false when
    // memory runs out.
    bool reserveRoom(size_t n)
    {
        return reserveList(mActive, n) && reserveList(mInactive, n);
    }

    static bool reserveList(ZkArray<Callback *> &list, size_t n)
    {
        const size_t c = list.capacity();
        if (n <= c)
            return true;
        list.reserve(n > c + c / 2 + 1 ? n : c + c / 2 + 1);
        return list.capacity() >= n;
    }

    ZkArray<Callback *> mActive;
    ZkArray<Callback *> mInactive;
    mutable Walk *mWalks = nullptr;
};

} // namespace ZkData
} // namespace Zk

#endif
