#ifndef KCDTHREADWORK_H
#define KCDTHREADWORK_H

#include <cstddef>
#include <new>
#include <type_traits>

// Work objects that pair tests keep between calls (shared polyhedra, scratch
// workspaces) exist once per thread, so that the pair tests of different
// spaces can run at the same time on different threads with the results
// each thread would get alone. A pair test keeps its object in a
// thread_local and, when it first builds it on a thread, hands it to this
// registry with its release function. The object is then released when its
// thread ends, and the objects of every thread are released by LokcTerm (one
// termination callback), so that nothing made through the memory hooks
// outlives the framework.
//
// The registry takes a lock only when a thread keeps or releases an object
// (first use on the thread, thread end, LokcTerm); pair tests that find
// their object built take none. LokcTerm must not run while another thread
// is in a pair test.

// Releases the object at `object` (the address the pair test kept) and
// leaves it as it was before the thread first built it (null pointer, chunk
// without memory).
typedef void (*LokcThreadWorkRelease)(void *object);

// Keeps the calling thread's object at `object` with its release; it is
// released at the latest when the thread ends. Returns true when LokcTerm
// will release it too; false when there is no framework or its termination
// callback could not be added (out of memory, reported), in which case the
// caller that must not let it outlive the framework releases it itself
// (LokcThreadWorkReleaseNow). Keeping an object twice keeps it once.
bool LokcThreadWorkKeep(void *object, LokcThreadWorkRelease release);

// Releases the calling thread's object at `object` now and forgets it;
// nothing when it is not kept.
void LokcThreadWorkReleaseNow(void *object);

// The calling thread's zeroed block of `bytes` for the thread_local pointer
// `*slot`: made through the memory hooks on the thread's first call, stored
// in *slot and kept as above. Large work records live there rather than in
// thread_local storage itself, which every thread of the host would carry
// (and which must fit in each thread's stack). Null, with error 5 naming
// `name`, when memory runs out or the block could not be kept for LokcTerm
// (nothing is kept then).
void *LokcThreadWorkBlock(void **slot, size_t bytes, const char *name);

// The calling thread's record of type T in `slot` (a thread_local pointer),
// value-initialised on the thread's first call; null as above.
template <typename T>
T *LokcThreadWorkRecord(T *&slot, const char *name)
{
    static_assert(std::is_trivially_destructible<T>::value, "released without destruction");
    if (slot)
        return slot;
    void *block = LokcThreadWorkBlock(reinterpret_cast<void **>(&slot), sizeof(T), name);
    return block ? (slot = new (block) T()) : nullptr;
}

// Number of threads that keep work objects now (for tests).
int LokcThreadWorkGetThreadCount(void);

#endif
