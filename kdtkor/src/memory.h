#ifndef KDTKOR_MEMORY_H
#define KDTKOR_MEMORY_H

#include <cstddef>

// Working memory of a partition's solve. Every temporary array of a solve
// (inverse masses, right-hand sides, matrix storage, LCP work arrays, block
// matrices) is taken from a MemoryHandler. Names are short labels ("rhs0",
// "inv M", "z0") used only in messages. Sizes and alignments are in bytes.
class MemoryHandler {
public:
    virtual ~MemoryHandler() {}
    // A block of `size` bytes (a multiple of 16).
    virtual void *create(size_t size, const char *name) = 0;
    // A block of `size` bytes aligned to `alignment`; null for size 0.
    virtual void *create_aligned(size_t size, size_t alignment, const char *name) = 0;
    // create_aligned, then zero-filled.
    virtual void *create_aligned_zeroed(size_t size, size_t alignment, const char *name) = 0;
    virtual void destroy(void *block) = 0;
    virtual void destroy_aligned(void *block) = 0;
    // Bytes taken from the heap since the last call; clears the count.
    virtual size_t take_heap_bytes() = 0;
    // Bytes a later solve of the same partition will take beyond what this
    // one did (a cache found too small, sized from this solve's demand the
    // next time). A pool adds them to the fullest extent of the solve, so
    // that the workspace it reports short (take_heap_bytes) holds them next
    // time; the base ignores them.
    virtual void add_needed_bytes(size_t) {}
    // A block that no scratch mark gives back (a cache that grows in the
    // middle of a marked solve and must outlive it): the base takes it as
    // create_aligned does, a pool from the heap, kept until reset. Its bytes
    // are not reported by take_heap_bytes: the caller tells what the next
    // solve needs with add_needed_bytes. Null for size 0 or no memory.
    virtual void *create_unmarked(size_t size, size_t alignment, const char *name)
    {
        return create_aligned(size, alignment, name);
    }
    // Gives back everything taken since the last init; the base does nothing.
    virtual void reset() {}
};

// A bump allocator over a caller's workspace with a stack of marks for nested
// scratch use and a heap fallback for what does not fit. Blocks are never
// freed one by one: pop_mark gives back everything taken since the matching
// push_mark, reset everything. take_heap_bytes reports by how much the
// workspace fell short of what the solves since the last report needed at
// their fullest, plus what they told a later solve needs (add_needed_bytes):
// the heap blocks count as if they lay in the workspace, and scratch given
// back by pop_mark is taken again by the next marked use, as it would be
// there (two solves' scratch arrays are one workspace's, not two). A
// workspace grown by the reported bytes holds the same requests the next
// time, and one that holds them reports 0 whatever it was told.
class MemoryPool : public MemoryHandler {
public:
    MemoryPool();
    ~MemoryPool() override;
    MemoryPool(const MemoryPool &) = delete;
    MemoryPool &operator=(const MemoryPool &) = delete;

    // Starts using `buffer` (`size` bytes; null with 0 sends everything to
    // the heap). Marks are dropped; heap blocks and the overflow state stay
    // until reset.
    void init(void *buffer, size_t size);
    // Saves the current top. Growing the mark stack may allocate; when that
    // fails (warning at level 3) the mark and the marks inside it are not
    // saved, and their pop_mark calls give nothing back.
    void push_mark();
    // Returns to the last saved top; nothing happens without a mark.
    void pop_mark();

    // A size that is not a multiple of 16 is a fatal error at level 3 and
    // returns null. Takes from the workspace when top + size < end, else from
    // the heap (16-byte aligned). A heap block that cannot be had (or
    // recorded) is a warning at level 3 and null: the solver's failure path,
    // never a stop.
    void *create(size_t size, const char *name) override;
    // Consumes (size + 4 + alignment) rounded up to 16 bytes of the workspace,
    // or, once a request did not fit, takes every further block of the solve
    // from the heap until reset.
    void *create_aligned(size_t size, size_t alignment, const char *name) override;
    void *create_aligned_zeroed(size_t size, size_t alignment, const char *name) override;
    // From the heap whatever room the workspace has, freed at reset.
    void *create_unmarked(size_t size, size_t alignment, const char *name) override;
    void destroy(void *) override {}
    void destroy_aligned(void *) override {}
    size_t take_heap_bytes() override;
    void add_needed_bytes(size_t bytes) override;
    // Frees the heap blocks, clears the overflow state and the marks, and
    // returns top to the first mark taken since init (the workspace start
    // when none was taken).
    void reset() override;

    // Inspection.
    const unsigned char *get_top() const { return top; }
    const unsigned char *get_end() const { return end; }
    int get_mark_count() const { return mark_count; }
    int get_heap_count() const { return heap_count; }
    bool is_overflowed() const { return overflowed != 0; }

private:
    // A heap block kept until reset; `footprint` workspace bytes are added to
    // the heap report.
    void *heap_create_aligned(size_t size, size_t alignment, size_t footprint);

    unsigned char **_pool_stack;   // saved tops
    int mark_count;
    int mark_capacity;
    unsigned char *start;          // workspace start given to init
    unsigned char *first_mark;     // first top saved since init, null when none
    unsigned char *top;            // next free byte
    unsigned char *end;            // one past the last byte
    void **heap_pointers;          // blocks taken from the heap
    int heap_count;
    int heap_capacity;
    size_t heap_bytes;             // bytes told by add_needed_bytes since the last take
    size_t *_spill_stack;          // `spilled` at each saved top
    size_t spilled;                // workspace bytes the heap blocks held now stand for
    size_t spill_peak;             // most workspace in use (top - start + spilled) since the last take,
                                   // whether it fitted or not
    int lost_marks;                // marks that could not be saved (no memory), still open
    int overflowed;                // an aligned request did not fit: heap until reset
};

// The same operations without a workspace: every block comes from the memory
// hooks and goes back through them. A failed request is a warning at level
// 20 naming the buffer, and returns null.
class StdMemoryAllocator : public MemoryHandler {
public:
    void *create(size_t size, const char *name) override;
    void *create_aligned(size_t size, size_t alignment, const char *name) override;
    void *create_aligned_zeroed(size_t size, size_t alignment, const char *name) override;
    void destroy(void *block) override;
    void destroy_aligned(void *block) override;
    size_t take_heap_bytes() override { return 0; }
};

#endif
