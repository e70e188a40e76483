#ifndef ZKSYMMETRICTABLE_H
#define ZKSYMMETRICTABLE_H

#include <cstddef>
#include <new>

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

// A table indexed by an unordered pair of small ids: n ids, n(n+1)/2 entries,
// entry (i, j) the same entry as (j, i). With i <= j the entry lies at
// j + n·i − i(i+1)/2 of one array allocated through ZkMemory.
//
// Setting an entry of a new id grows the table to that id: the entries of the
// old ids keep their values, every entry that touches a new id starts as a
// copy of the value being set. A table holds at most kMaxIdCount ids; a
// larger id, a negative one, or an array that cannot be allocated is refused
// with a warning and leaves the table as it was. Reading outside the table is
// the fatal error "ZkSymmetricTable::getEntry: invalid index (i,j)."; when the
// host's fatal handler returns, the read answers a spare entry of the table
// (a default value), never memory outside the array.
//
// T must be default-constructible and copyable. One thread at a time.
template <typename T>
class ZkSymmetricTable {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    enum { kMaxIdCount = 4096 };

    // An empty table (no ids).
    ZkSymmetricTable() = default;
    // Ids 0 to maxIndex, every entry a copy of value.
    ZkSymmetricTable(int maxIndex, const T &value) { setEntry(maxIndex, maxIndex, value); }
    ~ZkSymmetricTable() { clear(); }
    ZkSymmetricTable(const ZkSymmetricTable &) = delete;
    ZkSymmetricTable &operator=(const ZkSymmetricTable &) = delete;

    // The largest id: size − 1 (−1 for an empty table).
    int getMaxIndex() const { return mSize - 1; }
    int getSize() const { return mSize; }
    bool empty() const { return mSize == 0; }

    // Entry (i, j); both ids must be below the size (see above).
    T &getEntry(int i, int j)
    {
        if (!contains(i, j))
            return spare(i, j);
        return mEntries[index(i, j, mSize)];
    }
    const T &getEntry(int i, int j) const { return const_cast<ZkSymmetricTable *>(this)->getEntry(i, j); }

    // Assigns value to entry (i, j), growing the table to max(i, j) first when
    // either id is new. False, with a warning and nothing changed, when the
    // table cannot grow that far.
    bool setEntry(int i, int j, const T &value)
    {
        if (i < 0 || j < 0) {
            ZkWarning(0, "ZkSymmetricTable::setEntry: invalid index (%d,%d).\n", i, j);
            return false;
        }
        if (!contains(i, j))
            // Entry (i, j) touches the new id max(i, j): the rebuilt table
            // holds a copy of value there already (value may lie in the old
            // array, which is gone afterwards).
            return rebuild(i > j ? i : j, value);
        mEntries[index(i, j, mSize)] = value;
        return true;
    }

    // Grows the table to ids 0 to maxIndex, new entries copies of value.
    // False without change when the table is not empty and maxIndex is below
    // its size, or when it cannot grow that far.
    bool grow(int maxIndex, const T &value)
    {
        if (mSize > 0 && maxIndex < mSize)
            return false;
        return setEntry(maxIndex, maxIndex, value);
    }

    // Destroys every entry and frees the array; the table is empty.
    void clear()
    {
        if (mEntries) {
            size_t count = entryCount(mSize);
            for (size_t k = 0; k < count; ++k)
                mEntries[k].~T();
            ZkMemory::destroy(mEntries);
        }
        mEntries = nullptr;
        mSize = 0;
    }

    // Where entry (i, j) lies in a table of n ids (0 <= i, j < n).
    static size_t index(int i, int j, int n)
    {
        if (i > j) {
            int t = i;
            i = j;
            j = t;
        }
        const size_t si = static_cast<size_t>(i);
        return static_cast<size_t>(j) + static_cast<size_t>(n) * si - si * (si + 1) / 2;
    }
    static size_t entryCount(int n) { return static_cast<size_t>(n) * (static_cast<size_t>(n) + 1) / 2; }

private:
    bool contains(int i, int j) const { return i >= 0 && j >= 0 && i < mSize && j < mSize; }

    T &spare(int i, int j)
    {
        ZkFatalError(0, "ZkSymmetricTable::getEntry: invalid index (%d,%d).\n", i, j);
        mSpare = T();
        return mSpare;
    }

    // The table for ids 0 to maxIndex: old entries copied, new ones copies of value.
    bool rebuild(int maxIndex, const T &value)
    {
        if (maxIndex >= kMaxIdCount) {
            ZkWarning(0, "ZkSymmetricTable::setEntry: cannot grow the table to index %d (at most %d ids).\n",
                      maxIndex, static_cast<int>(kMaxIdCount));
            return false;
        }
        const int n = maxIndex + 1;
        const size_t count = entryCount(n);
        T *entries = static_cast<T *>(ZkMemory::create(count * sizeof(T)));
        if (!entries) {
            ZkWarning(0, "ZkSymmetricTable::setEntry: no memory for %d ids.\n", n);
            return false;
        }
        for (int a = 0; a < n; ++a)
            for (int b = a; b < n; ++b)
                ::new (static_cast<void *>(entries + index(a, b, n)))
                    T(b < mSize ? mEntries[index(a, b, mSize)] : value);
        clear();
        mEntries = entries;
        mSize = n;
        return true;
    }

    int mSize = 0;
    T *mEntries = nullptr;
    T mSpare{};
};

} // namespace Zk

#endif
