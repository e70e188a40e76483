#ifndef ZKFIXEDARRAY_H
#define ZKFIXEDARRAY_H

#include <cstddef>

#include "api/foundation/zkarray.h"

namespace Zk {

// A view of caller-owned contiguous elements [begin, end). It owns nothing:
// copying copies the view, and the elements must outlive every view of them.
template <typename T>
class ZkFixedArray {
public:
    typedef T value_type;
    typedef T *iterator;
    typedef const T *const_iterator;

    ZkFixedArray() = default;
    ZkFixedArray(T *first, T *last) : mFirst(first), mLast(first && last >= first ? last : first) {}
    ZkFixedArray(T *first, size_t count) : mFirst(first), mLast(first ? first + count : first) {}
    // A view of the array's current elements (invalid once the array reallocates).
    ZkFixedArray(ZkArray<T> &array) : mFirst(array.begin()), mLast(array.end()) {}

    size_t size() const { return static_cast<size_t>(mLast - mFirst); }
    bool empty() const { return mFirst == mLast; }
    T *begin() const { return mFirst; }
    T *end() const { return mLast; }
    // index must be below size().
    T &operator[](size_t index) const { return mFirst[index]; }

private:
    T *mFirst = nullptr;
    T *mLast = nullptr;
};

} // namespace Zk

#endif
