#ifndef ZKSUBSCRIPTIONTABLE_H
#define ZKSUBSCRIPTIONTABLE_H

#include <cstddef>

#include "api/foundation/zkarray.h"

namespace Zk {

// The subscription table of a device or device handler: a multimap from a
// key (first, second) to (subscriber, event number), kept as one list in
// order of registration, so that the entries under one key come in the order
// they were made and duplicates stay. Tables hold a handful of entries; a
// lookup walks the list.
//
// A subscriber must not change the subscriptions of the table that is
// calling it. Should it do so all the same, the table stays sound: while a
// notification runs (between beginNotify and endNotify) a removed entry is
// only blanked, and never called again, and an added entry waits for the
// next notification; the blanks are dropped when the outermost notification
// ends. The owner reports the misuse.
template <typename Subscriber>
class ZkSubscriptionTable {
public:
    struct Entry {
        int first;
        int second;
        Subscriber *subscriber; // null: removed during a notification
        int event;
    };

    bool isNotifying() const { return mDepth > 0; }

    void add(Subscriber *s, int first, int second, int event) { mEntries.push_back(Entry{first, second, s, event}); }

    // Drops the first entry of s under (first, second); false when none.
    bool removeFirst(Subscriber *s, int first, int second)
    {
        for (size_t i = 0; i < mEntries.size(); ++i) {
            const Entry &e = mEntries[i];
            if (e.subscriber == s && e.first == first && e.second == second) {
                drop(i);
                return true;
            }
        }
        return false;
    }

    // Drops every entry of s; returns how many.
    int removeAll(Subscriber *s)
    {
        int n = 0;
        for (size_t i = mEntries.size(); i-- > 0;) {
            if (mEntries[i].subscriber == s) {
                drop(i);
                ++n;
            }
        }
        return n;
    }

    void clear()
    {
        if (isNotifying()) {
            for (Entry &e : mEntries)
                e.subscriber = nullptr;
            mBlanked = true;
        } else {
            mEntries.clear();
        }
    }

    // Every live entry under (first, second) among the first `visible`
    // entries, in order, is handed to call (by copy: the call may change the
    // table). Returns the number of calls.
    template <typename Call>
    int forEach(int first, int second, size_t visible, Call call) const
    {
        int calls = 0;
        for (size_t i = 0; i < visible && i < mEntries.size(); ++i) {
            const Entry e = mEntries[i];
            if (e.subscriber && e.first == first && e.second == second) {
                call(e);
                ++calls;
            }
        }
        return calls;
    }

    // Opens a notification; returns the number of entries it may see.
    size_t beginNotify()
    {
        ++mDepth;
        return mEntries.size();
    }

    // Closes a notification; the outermost one drops the blanked entries.
    void endNotify()
    {
        if (--mDepth > 0 || !mBlanked)
            return;
        size_t out = 0;
        for (size_t i = 0; i < mEntries.size(); ++i)
            if (mEntries[i].subscriber)
                mEntries[out++] = mEntries[i];
        mEntries.resize(out);
        mBlanked = false;
    }

    size_t size() const { return mEntries.size(); }
    const Entry &operator[](size_t i) const { return mEntries[i]; }

private:
    void drop(size_t i)
    {
        if (isNotifying()) {
            mEntries[i].subscriber = nullptr;
            mBlanked = true;
        } else {
            mEntries.erase(mEntries.begin() + i);
        }
    }

    ZkArray<Entry> mEntries;
    int mDepth = 0;
    bool mBlanked = false;
};

} // namespace Zk

#endif
