#include "kaglobals/include/kapool.h"

#include <climits>
#include <cstring>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"

// Every block is one allocation: this header, then the records starting at the
// first address at or after the header that is a multiple of the alignment.
struct LokPoolBlock {
    LokPoolBlock *next; // next older block
    char *first;        // first record
    char *end;          // just past the last record
};

namespace {

const char *poolName(const LokPool *pool) { return pool->name ? pool->name : "unnamed"; }

// A free record holds the free-list link in its first bytes. Records need not
// be pointer-aligned (alignment 0), so the link is copied, not dereferenced.
void *readLink(const void *record)
{
    void *link;
    std::memcpy(&link, record, sizeof link);
    return link;
}

void writeLink(void *record, void *link) { std::memcpy(record, &link, sizeof link); }

// Allocates a block of `count` records and makes it the newest. Returns false,
// leaving the pool unchanged, when count is not positive, the block would not
// fit in memory, or the allocation fails.
bool poolAddBlock(LokPool *pool, int count)
{
    if (count <= 0)
        return false;
    size_t align = pool->alignment > 0 ? size_t(pool->alignment) : 1;
    size_t stride = size_t(pool->stride);
    if (size_t(count) > (SIZE_MAX / 2 - sizeof(LokPoolBlock) - align) / stride)
        return false;
    size_t bytes = sizeof(LokPoolBlock) + stride * size_t(count) + align;
    char *raw = static_cast<char *>(KaMemoryAPI.create(bytes));
    if (!raw)
        return false;
    LokPoolBlock *block = reinterpret_cast<LokPoolBlock *>(raw);
    uintptr_t start = reinterpret_cast<uintptr_t>(raw + sizeof(LokPoolBlock));
    uintptr_t misalign = start % align;
    char *first = raw + sizeof(LokPoolBlock) + (misalign ? align - misalign : 0);
    block->next = pool->newestBlock;
    block->first = first;
    block->end = first + stride * size_t(count);
    pool->newestBlock = block;
    pool->nextFreeSlot = first;
    pool->countPerBlock = count;
    return true;
}

// The count of the block after the newest: count * factor + 0.5, truncated,
// plus the addend; 0 when that is not a usable count.
int nextBlockCount(const LokPool *pool)
{
    double grown = double(pool->countPerBlock) * double(pool->growthFactor) + 0.5;
    if (!(grown < double(INT_MAX)))
        return 0;
    long long next = (long long)grown + pool->growthAddend;
    return (next > 0 && next <= INT_MAX) ? int(next) : 0;
}

const LokPoolBlock *blockHolding(const LokPool *pool, const char *p)
{
    for (const LokPoolBlock *b = pool->newestBlock; b; b = b->next)
        if (b->first <= p && p < b->end)
            return b;
    return nullptr;
}

} // namespace

LokPool *LokPoolInit(LokPool *pool, int count, int elementSize, int growthAddend,
                     float growthFactor, int alignment)
{
    if (!pool)
        return nullptr;
    pool->name = nullptr;
    if (elementSize < 4)
        elementSize = 4;
    if (alignment < 0)
        alignment = 0;
    if (alignment % 4 != 0)
        KaWarning(0, "LokPoolInit(%s): Alignment must be a multiple of sizeof(unsigned int).\n",
                  poolName(pool));
    // The free-list link must fit in a record, whatever was asked for.
    int linked = elementSize < int(sizeof(void *)) ? int(sizeof(void *)) : elementSize;
    long long stride = linked;
    if (alignment != 0 && linked % alignment != 0)
        stride = (long long)linked - linked % alignment + alignment;
    // A record that rounded up no longer has an int size cannot be pooled.
    const bool fits = stride <= INT_MAX;
    pool->elementSize = elementSize;
    pool->stride = fits ? int(stride) : linked;
    pool->countPerBlock = count;
    pool->growthFactor = growthFactor;
    pool->growthAddend = growthAddend;
    pool->alignment = alignment;
    pool->newestBlock = nullptr;
    pool->nextFreeSlot = nullptr;
    pool->freeList = nullptr;
    pool->countInUse = 0;
    pool->flags = 0;
    if (!fits) {
        pool->countPerBlock = 0; // no block is ever made
        KaWarning(0, "LokPoolInit(%s): records of %d bytes aligned to %d do not fit in a pool.\n", poolName(pool),
                  elementSize, alignment);
        return nullptr;
    }
    if (!poolAddBlock(pool, count))
        KaWarning(0, "Failed resizing pool %s\n", poolName(pool));
    return pool;
}

LokPool *LokPoolInitDefault(LokPool *pool, int count, int elementSize, int alignment)
{
    return LokPoolInit(pool, count, elementSize, 0, 2.0f, alignment);
}

void LokPoolSetGrowth(LokPool *pool, int growthAddend, float growthFactor)
{
    if (!pool)
        return;
    pool->growthAddend = growthAddend;
    pool->growthFactor = growthFactor;
}

void LokPoolSetName(LokPool *pool, const char *name)
{
    if (pool)
        pool->name = name;
}

void *LokPoolGetStruct(LokPool *pool)
{
    if (!pool)
        return nullptr;
    void *record;
    if (pool->freeList) {
        record = pool->freeList;
        pool->freeList = readLink(record);
    } else if (pool->newestBlock && pool->nextFreeSlot < pool->newestBlock->end) {
        record = pool->nextFreeSlot;
        pool->nextFreeSlot += pool->stride;
    } else {
        int count = pool->newestBlock ? nextBlockCount(pool) : pool->countPerBlock;
        if (!poolAddBlock(pool, count))
            return nullptr;
        record = pool->nextFreeSlot;
        pool->nextFreeSlot += pool->stride;
    }
    ++pool->countInUse;
    return record;
}

LokPool *LokPoolPutStruct(LokPool *pool, void *record)
{
    if (!pool)
        return nullptr;
    // A foreign pointer on the free list would later be handed out as a
    // record and corrupt whatever it points into, so it is refused in both
    // configurations. The search is linear in the (few) blocks.
    const char *p = static_cast<const char *>(record);
    const LokPoolBlock *block = p ? blockHolding(pool, p) : nullptr;
    if (!block || (p - block->first) % pool->stride != 0) {
        KaWarning(0, "LokPoolPutStruct(%s): pointer %p does not appear to come from this pool.\n",
                  poolName(pool), record);
        return nullptr;
    }
    --pool->countInUse;
    writeLink(record, pool->freeList);
    pool->freeList = record;
    return pool;
}

int LokPoolGetUsedCount(const LokPool *pool)
{
    if (!pool || !pool->newestBlock)
        return 0;
    const LokPoolBlock *newest = pool->newestBlock;
    long long used = (pool->nextFreeSlot - newest->first) / pool->stride;
    for (const LokPoolBlock *b = newest->next; b; b = b->next)
        used += (b->end - b->first) / pool->stride;
    for (const void *f = pool->freeList; f; f = readLink(f))
        --used;
    return int(used);
}

void LokPoolForEachRecord(const LokPool *pool, void (*fn)(void *record, void *data), void *data)
{
    if (!pool || !fn)
        return;
    for (const LokPoolBlock *b = pool->newestBlock; b; b = b->next) {
        char *end = b == pool->newestBlock ? pool->nextFreeSlot : b->end;
        for (char *p = b->first; p < end; p += pool->stride)
            fn(p, data);
    }
}

int LokPoolGetStructSize(const LokPool *pool) { return pool ? pool->elementSize : 0; }

void LokPoolReset(LokPool *pool)
{
    if (!pool || !pool->newestBlock)
        return;
    LokPoolBlock *older = pool->newestBlock->next;
    while (older) {
        LokPoolBlock *next = older->next;
        KaMemoryAPI.destroy(older);
        older = next;
    }
    pool->newestBlock->next = nullptr;
    pool->nextFreeSlot = pool->newestBlock->first;
    pool->freeList = nullptr;
    pool->countInUse = 0;
}

void LokPoolDestroy(LokPool *pool)
{
    if (!pool)
        return;
    LokPoolBlock *b = pool->newestBlock;
    while (b) {
        LokPoolBlock *next = b->next;
        KaMemoryAPI.destroy(b);
        b = next;
    }
    pool->newestBlock = nullptr;
    pool->nextFreeSlot = nullptr;
    pool->freeList = nullptr;
    pool->countInUse = 0;
}

int LokPoolReportLeaks(LokPoolLeakPrinter) { return 0; }
