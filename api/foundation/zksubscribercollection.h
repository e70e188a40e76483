#ifndef ZKSUBSCRIBERCOLLECTION_H
#define ZKSUBSCRIBERCOLLECTION_H

#include <new>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

// The subscribers of an object's N events (numbered 0 to N - 1): one list per
// event and one list of subscribers to every event. Both are created on the
// first subscription of their kind and freed with the collection. A
// subscriber added twice is held (and told) twice.
//
// Notifying event e walks a copy of list e, then a copy of the all-events
// list, each copied when its walk begins: a subscriber may add or remove
// subscriptions (its own included) while it is told, and the change counts
// from the next walk on. A subscriber that is removed from the all-events list
// while the per-event list is being walked is therefore not told again from
// the all-events list.
//
// Subscriber is the interface of the listeners; how a listener is called is
// the owner's business (notify for an interface with notify(event, source),
// notifyWith for anything else). An event outside [0, N) is refused with a
// warning "ZkSubscriberCollection::<method>: event <e> is not between 0 and
// <N - 1>." and changes nothing (contains answers false).
//
// Give Event a fixed underlying type (enum E : int), so that an out-of-range
// number is still a value of the type and reaches the check.
//
// Copying: a copy starts without subscribers; assignment keeps the target's
// own subscribers. Not locked: used by the thread that owns the object.
template <typename Event, typename Subscriber, int N>
class ZkSubscriberCollection {
    static_assert(N > 0, "a subscriber collection needs at least one event");

public:
    typedef ZkArray<Subscriber *> List;

    ZK_DECLARE_MEMORY_OPERATORS

    ZkSubscriberCollection() {}
    ZkSubscriberCollection(const ZkSubscriberCollection &) {}
    ZkSubscriberCollection &operator=(const ZkSubscriberCollection &) { return *this; }
    virtual ~ZkSubscriberCollection()
    {
        if (mPerEvent) {
            for (int e = 0; e < N; ++e)
                mPerEvent[e].~List();
            ZkMemory::destroy(mPerEvent);
        }
        if (mAllEvents) {
            mAllEvents->~List();
            ZkMemory::destroy(mAllEvents);
        }
    }

    // Appends s to the list of event e.
    void addSubscriber(Event e, Subscriber *s)
    {
        if (!checkEvent(e, "addSubscriber") || !perEventLists())
            return;
        mPerEvent[static_cast<int>(e)].push_back(s);
    }
    // Appends s to the all-events list.
    void addSubscriber(Subscriber *s)
    {
        if (allEventsList())
            mAllEvents->push_back(s);
    }
    // Removes the first occurrence of s from the list of event e.
    void removeSubscriber(Event e, Subscriber *s)
    {
        if (!checkEvent(e, "removeSubscriber") || !mPerEvent)
            return;
        mPerEvent[static_cast<int>(e)].remove(s);
    }
    // Removes the first occurrence of s from the all-events list, then from
    // each event's list.
    void removeSubscriber(Subscriber *s)
    {
        if (mAllEvents)
            mAllEvents->remove(s);
        if (mPerEvent)
            for (int e = 0; e < N; ++e)
                mPerEvent[e].remove(s);
    }
    // Whether the list of event e holds s.
    bool containSubscriber(Event e, Subscriber *s) const
    {
        if (!checkEvent(e, "containSubscriber") || !mPerEvent)
            return false;
        return holds(mPerEvent[static_cast<int>(e)], s);
    }
    // Whether the all-events list or any event's list holds s.
    bool containSubscriber(Subscriber *s) const
    {
        if (mAllEvents && holds(*mAllEvents, s))
            return true;
        if (mPerEvent)
            for (int e = 0; e < N; ++e)
                if (holds(mPerEvent[e], s))
                    return true;
        return false;
    }

    // Calls call(subscriber) for each subscriber of event e, then for each
    // subscriber of every event, each walk over a copy of its list.
    template <typename Call>
    void notifyWith(Event e, Call &&call) const
    {
        if (!checkEvent(e, "notify"))
            return;
        if (mPerEvent)
            walk(mPerEvent[static_cast<int>(e)], call);
        if (mAllEvents)
            walk(*mAllEvents, call);
    }
    // notifyWith calling subscriber->notify(e, source).
    template <typename Source>
    void notify(Event e, Source *source) const
    {
        notifyWith(e, [&](Subscriber *s) { s->notify(e, source); });
    }

private:
    static bool checkEvent(Event e, const char *method)
    {
        const int number = static_cast<int>(e);
        if (number >= 0 && number < N)
            return true;
        ZkWarning(0, "ZkSubscriberCollection::%s: event %d is not between 0 and %d.\n", method, number, N - 1);
        return false;
    }

    static bool holds(const List &list, Subscriber *s)
    {
        for (Subscriber *held : list)
            if (held == s)
                return true;
        return false;
    }

    template <typename Call>
    static void walk(const List &list, Call &call)
    {
        if (list.empty())
            return;
        const List copy(list);
        if (copy.size() == list.size()) {
            for (Subscriber *s : copy)
                call(s);
            return;
        }
        // No memory for the copy: the notice must reach the subscribers all
        // the same (one told of a deletion forgets the object, which it
        // would otherwise follow later). The list is copied onto the stack:
        // up to kPiece subscribers whole, told exactly as from a whole copy
        // (the list is not read again); a longer list piece by piece, each
        // piece read after the calls of the one before.
        const size_t kPiece = 32;
        Subscriber *piece[kPiece];
        const size_t total = list.size();
        size_t n = 0;
        for (; n < kPiece && n < total; ++n)
            piece[n] = list[n];
        for (size_t i = 0; i < n; ++i)
            call(piece[i]);
        for (size_t from = kPiece; total > kPiece && from < list.size(); from += kPiece) {
            n = 0;
            for (; n < kPiece && from + n < list.size(); ++n)
                piece[n] = list[from + n];
            for (size_t i = 0; i < n; ++i)
                call(piece[i]);
        }
    }

    bool perEventLists()
    {
        if (!mPerEvent) {
            void *block = ZkMemory::create(N * sizeof(List));
            if (!block) {
                ZkWarning(0, "ZkSubscriberCollection::addSubscriber: out of memory.\n");
                return false;
            }
            List *lists = static_cast<List *>(block);
            for (int e = 0; e < N; ++e)
                new (static_cast<void *>(lists + e)) List();
            mPerEvent = lists;
        }
        return true;
    }

    bool allEventsList()
    {
        if (!mAllEvents) {
            void *block = ZkMemory::create(sizeof(List));
            if (!block) {
                ZkWarning(0, "ZkSubscriberCollection::addSubscriber: out of memory.\n");
                return false;
            }
            mAllEvents = new (block) List();
        }
        return true;
    }

    List *mPerEvent = nullptr;  // N lists, one per event
    List *mAllEvents = nullptr; // subscribers of every event
};

} // namespace Zk

#endif
