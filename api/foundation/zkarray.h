#ifndef ZKARRAY_H
#define ZKARRAY_H

#include <cstddef>
#include <functional>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkmessages.h"

namespace Zk {

// Stateless allocator of ZkArray: all element storage comes from ZkMemory.
template <typename T>
struct ZkArrayAllocator {
    T *allocate(size_t n) const { return static_cast<T *>(ZkMemory::create(n * sizeof(T))); }
    void deallocate(T *block, size_t) const { ZkMemory::destroy(block); }
};

// The library's growable contiguous array with value semantics.
//
// Growth: appending to a full array of capacity c reallocates to c + c/2 + 1
// (1, 2, 4, 7, 11, 17, 26, ...); inserting n > free elements at once
// reallocates to size + max(size, n). reserve, copy and assignment allocate
// exactly what they need; erase and clear keep the capacity, so lists that are
// refilled every step stop allocating once they reached their working size.
//
// When memory runs out, or a count's byte size would not fit size_t, the
// operation that needed it reports a warning and leaves the array as it was
// (an insertion inserts nothing).
template <typename T>
class ZkArray {
    static_assert(alignof(T) <= alignof(std::max_align_t), "ZkArray storage is aligned for fundamental types only");

public:
    typedef T value_type;
    typedef T *iterator;
    typedef const T *const_iterator;
    typedef T &reference;
    typedef const T &const_reference;
    typedef size_t size_type;

    ZkArray() = default;

    // n copies of value; storage for exactly n.
    ZkArray(size_t n, const T &value) { insert(end(), n, value); }

    template <typename It, typename = typename std::iterator_traits<It>::iterator_category>
    ZkArray(It first, It last) { insert(end(), first, last); }

    // Storage for exactly other.size() elements; none for an empty source.
    ZkArray(const ZkArray &other)
    {
        if (other.empty())
            return;
        if (!allocateExactly(other.size(), "ZkArray::ZkArray"))
            return;
        mLast = copyConstruct(other.mFirst, other.mLast, mFirst);
    }

    ZkArray(ZkArray &&other) noexcept { swap(other); }

    ~ZkArray() { release(); }

    ZkArray &operator=(const ZkArray &other)
    {
        if (this == &other)
            return *this;
        const size_t n = other.size();
        if (n > capacity()) {
            ZkArray fresh(other);
            if (fresh.size() != n)
                return *this; // out of memory, reported by the copy
            swap(fresh);
            return *this;
        }
        const size_t common = n < size() ? n : size();
        for (size_t i = 0; i < common; ++i)
            mFirst[i] = other.mFirst[i];
        if (n > size())
            mLast = copyConstruct(other.mFirst + common, other.mLast, mLast);
        else
            destroyTail(mFirst + n);
        return *this;
    }

    ZkArray &operator=(ZkArray &&other) noexcept
    {
        if (this != &other) {
            release();
            swap(other);
        }
        return *this;
    }

    void swap(ZkArray &other) noexcept
    {
        std::swap(mFirst, other.mFirst);
        std::swap(mLast, other.mLast);
        std::swap(mEnd, other.mEnd);
    }

    size_t size() const { return static_cast<size_t>(mLast - mFirst); }
    size_t capacity() const { return static_cast<size_t>(mEnd - mFirst); }
    bool empty() const { return mFirst == mLast; }
    iterator begin() { return mFirst; }
    iterator end() { return mLast; }
    const_iterator begin() const { return mFirst; }
    const_iterator end() const { return mLast; }
    T *data() { return mFirst; }
    const T *data() const { return mFirst; }
    // front and back need a non-empty array; operator[] an index below size().
    T &front() { return *mFirst; }
    const T &front() const { return *mFirst; }
    T &back() { return mLast[-1]; }
    const T &back() const { return mLast[-1]; }
    T &operator[](size_t index) { return mFirst[index]; }
    const T &operator[](size_t index) const { return mFirst[index]; }

    void push_back(const T &value) { insert(end(), value); }

    void pop_back()
    {
        if (!empty())
            destroyTail(mLast - 1);
    }

    // Inserts value before position; returns the new element's position (in
    // the new storage when the array grew). value may be an element of this
    // array: what is stored is its value before the call.
    iterator insert(iterator position, const T &value)
    {
        const size_t index = static_cast<size_t>(position - mFirst);
        T copy(value);
        if (mLast == mEnd) {
            const size_t c = capacity();
            if (c == maxCount()) {
                ZkWarning(0, "ZkArray::insert: the array holds the most elements memory can address.\n");
                return mFirst + index;
            }
            const size_t n = c / 2 + 1 > maxCount() - c ? maxCount() : c + c / 2 + 1;
            if (!reserveExactly(n, "ZkArray::insert"))
                return mFirst + index;
        }
        iterator at = mFirst + index;
        if (at == mLast) {
            new (static_cast<void *>(mLast)) T(std::move(copy));
            ++mLast;
            return at;
        }
        new (static_cast<void *>(mLast)) T(std::move(mLast[-1]));
        ++mLast;
        for (iterator p = mLast - 2; p != at; --p)
            *p = std::move(p[-1]);
        *at = std::move(copy);
        return at;
    }

    // Inserts count copies of value before position.
    void insert(iterator position, size_t count, const T &value)
    {
        if (count == 0)
            return;
        T copy(value);
        insertN(position, count, [&](size_t) -> const T & { return copy; });
    }

    // Inserts [first, last) before position. The range may lie in this array.
    template <typename It, typename = typename std::iterator_traits<It>::iterator_category>
    void insert(iterator position, It first, It last)
    {
        const size_t count = static_cast<size_t>(std::distance(first, last));
        if (count == 0)
            return;
        if (rangeAliases(first, last)) {
            const size_t index = static_cast<size_t>(position - mFirst);
            ZkArray copy(first, last);
            if (copy.size() == count)
                insert(mFirst + index, copy.begin(), copy.end());
            return;
        }
        insertN(position, count, [&](size_t i) -> decltype(*first) { return *std::next(first, static_cast<std::ptrdiff_t>(i)); });
    }

    // Removes the element at position; the following ones move down. Returns position.
    iterator erase(iterator position) { return erase(position, position + 1); }

    // Removes [first, last); the tail moves down. Returns first.
    iterator erase(iterator first, iterator last)
    {
        if (first == last)
            return first;
        iterator out = first;
        for (iterator in = last; in != mLast; ++in, ++out)
            *out = std::move(*in);
        destroyTail(out);
        return first;
    }

    // Destroys every element; keeps the storage.
    void clear() { erase(begin(), end()); }

    // Shrinking erases from index n on; growing appends value-initialised
    // elements (zero for numbers and pointers).
    void resize(size_t n) { resize(n, T()); }

    void resize(size_t n, const T &value)
    {
        if (n < size())
            destroyTail(mFirst + n);
        else
            insert(end(), n - size(), value);
    }

    // Replaces the contents with n copies of value; storage grows to exactly n
    // when needed. When that storage cannot be had the contents stay.
    void assign(size_t n, const T &value)
    {
        if (n > capacity()) {
            ZkArray fresh;
            if (!fresh.allocateExactly(n, "ZkArray::assign"))
                return;
            fresh.insert(fresh.end(), n, value);
            swap(fresh);
            return;
        }
        T copy(value);
        clear();
        insert(end(), n, copy);
    }

    // Moves the elements into storage of exactly n when the capacity is below n.
    void reserve(size_t n)
    {
        if (n > capacity())
            reserveExactly(n, "ZkArray::reserve");
    }

    // Arrays of pointers (or any comparable value): removes the first element
    // equal to value; false when there is none.
    bool remove(const T &value)
    {
        for (iterator p = mFirst; p != mLast; ++p) {
            if (*p == value) {
                erase(p);
                return true;
            }
        }
        return false;
    }

    // Appends value unless an equal element is present; true when appended.
    bool addUnique(const T &value)
    {
        for (iterator p = mFirst; p != mLast; ++p) {
            if (*p == value)
                return false;
        }
        const size_t before = size();
        push_back(value);
        return size() != before;
    }

private:
    // Largest element count whose byte size fits size_t.
    static constexpr size_t maxCount() { return static_cast<size_t>(-1) / sizeof(T); }

    bool allocateExactly(size_t n, const char *who)
    {
        if (n > maxCount()) {
            ZkWarning(0, "%s: %zu elements of %zu bytes do not fit in memory.\n", who, n, sizeof(T));
            return false;
        }
        T *block = ZkArrayAllocator<T>().allocate(n);
        if (!block) {
            ZkWarning(0, "%s: cannot allocate %zu elements of %zu bytes.\n", who, n, sizeof(T));
            return false;
        }
        mFirst = mLast = block;
        mEnd = block + n;
        return true;
    }

    // New storage of exactly n >= size() elements holding the old ones.
    bool reserveExactly(size_t n, const char *who)
    {
        ZkArray fresh;
        if (!fresh.allocateExactly(n, who))
            return false;
        fresh.mLast = moveConstruct(mFirst, mLast, fresh.mFirst);
        swap(fresh);
        return true;
    }

    // Shared body of the multi-element insertions; element(i) is the i-th
    // inserted value, which must not lie in this array.
    template <typename Element>
    void insertN(iterator position, size_t count, Element element)
    {
        const size_t index = static_cast<size_t>(position - mFirst);
        const size_t oldSize = size();
        if (count > capacity() - oldSize) {
            if (count > maxCount() - oldSize) {
                ZkWarning(0, "ZkArray::insert: %zu + %zu elements of %zu bytes do not fit in memory.\n", oldSize, count,
                          sizeof(T));
                return;
            }
            // Doubling past the limit falls back to exactly what is needed.
            const size_t grown = oldSize > count ? oldSize : count;
            const size_t n = grown > maxCount() - oldSize ? oldSize + count : oldSize + grown;
            ZkArray fresh;
            if (!fresh.allocateExactly(n, "ZkArray::insert"))
                return;
            T *out = moveConstruct(mFirst, mFirst + index, fresh.mFirst);
            for (size_t i = 0; i < count; ++i, ++out)
                new (static_cast<void *>(out)) T(element(i));
            fresh.mLast = moveConstruct(mFirst + index, mLast, out);
            swap(fresh);
            return;
        }
        iterator at = mFirst + index;
        const size_t after = oldSize - index;
        if (count < after) {
            // The last `count` elements move into raw storage, the rest of the
            // tail shifts up, and the new values are assigned into the gap.
            iterator oldLast = mLast;
            mLast = moveConstruct(oldLast - count, oldLast, oldLast);
            for (iterator p = oldLast - 1; p >= at + count; --p)
                *p = std::move(p[-static_cast<std::ptrdiff_t>(count)]);
            for (size_t i = 0; i < count; ++i)
                at[i] = element(i);
        } else {
            // The part of the new values beyond the old end goes into raw
            // storage, then the old tail after it, then the first new values
            // are assigned over the tail's old places.
            iterator oldLast = mLast;
            for (size_t i = after; i < count; ++i, ++mLast)
                new (static_cast<void *>(mLast)) T(element(i));
            mLast = moveConstruct(at, oldLast, mLast);
            for (size_t i = 0; i < after; ++i)
                at[i] = element(i);
        }
    }

    template <typename It>
    bool rangeAliases(It first, It last) const
    {
        if constexpr (std::is_pointer<It>::value &&
                      std::is_same<typename std::remove_cv<typename std::remove_pointer<It>::type>::type, T>::value) {
            (void)last;
            // Pointers into different objects may not be compared with <;
            // std::less gives the total order the test needs.
            std::less<const T *> before;
            return !before(first, mFirst) && before(first, mLast);
        } else {
            (void)first;
            (void)last;
            return false;
        }
    }

    static T *copyConstruct(const T *first, const T *last, T *out)
    {
        for (; first != last; ++first, ++out)
            new (static_cast<void *>(out)) T(*first);
        return out;
    }

    static T *moveConstruct(T *first, T *last, T *out)
    {
        for (; first != last; ++first, ++out)
            new (static_cast<void *>(out)) T(std::move_if_noexcept(*first));
        return out;
    }

    void destroyTail(T *from)
    {
        for (T *p = from; p != mLast; ++p)
            p->~T();
        mLast = from;
    }

    void release()
    {
        if (!mFirst)
            return;
        destroyTail(mFirst);
        ZkArrayAllocator<T>().deallocate(mFirst, capacity());
        mFirst = mLast = mEnd = nullptr;
    }

    T *mFirst = nullptr;
    T *mLast = nullptr;
    T *mEnd = nullptr;
};

// Element-wise equality: same size and equal elements in order.
template <typename T>
bool operator==(const ZkArray<T> &a, const ZkArray<T> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i]))
            return false;
    }
    return true;
}

template <typename T>
bool operator!=(const ZkArray<T> &a, const ZkArray<T> &b)
{
    return !(a == b);
}

// Makes room for one more element with the growth of an append (c + c/2 + 1),
// so that the next push_back cannot fail; false, after the array's warning,
// when memory runs out. For callers that must not change anything else
// before they know the element will be stored.
template <typename T>
bool reserveOneMore(ZkArray<T> &array)
{
    const size_t c = array.capacity();
    if (array.size() < c)
        return true;
    array.reserve(c + c / 2 + 1);
    return array.size() < array.capacity();
}

// Deletes every pointer of the array and empties it (the storage stays).
template <typename T>
void deleteAll(ZkArray<T *> &array)
{
    for (T *p : array)
        delete p;
    array.clear();
}

} // namespace Zk

#endif
