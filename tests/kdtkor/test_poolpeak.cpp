// The working memory a pool reports after spilling to the heap is what its
// workspace would have held at its fullest: scratch given back between two
// marked uses is counted once, so the grown workspace is no larger than the
// solve needs, and it holds the same requests the next time.

#include <gtest/gtest.h>

#include <vector>

#include "kdtkor/src/memory.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_poolpeak {

namespace {

// A solve's requests: a lasting array, then two marked scratch uses (two
// pivoting solves) of 40 kB each, the second also taking 8 kB more.
void Solve(MemoryPool &pool)
{
    ASSERT_NE(pool.create_aligned(20000, 16, "lasting"), nullptr);
    for (int use = 0; use < 2; ++use) {
        pool.push_mark();
        ASSERT_NE(pool.create_aligned(40000, 16, "scratch"), nullptr);
        if (use == 1) {
            ASSERT_NE(pool.create_aligned(8000, 16, "more"), nullptr);
        }
        pool.pop_mark();
    }
}

TEST(PoolPeak, ShortfallIsTheFullestExtentNotTheSumOfSpilledBlocks)
{
    std::vector<unsigned char> space(1 << 20);
    // Each request takes its size + 4 + alignment in whole 16-byte units.
    const size_t lasting = 20032, scratch = 40032, more = 8032;
    for (size_t size : {size_t(16), size_t(30000)}) {
        MemoryPool pool;
        pool.init(space.data(), size);
        Solve(pool);
        EXPECT_TRUE(pool.is_overflowed());
        pool.reset();
        const size_t shortfall = pool.take_heap_bytes();
        // Fullest: lasting + scratch + more, one strictness unit beyond.
        EXPECT_EQ(size + shortfall, lasting + scratch + more + 16) << size;
        EXPECT_EQ(pool.take_heap_bytes(), 0u);
        pool.init(space.data(), size + shortfall);
        Solve(pool);
        EXPECT_FALSE(pool.is_overflowed()) << size;
        EXPECT_EQ(pool.get_heap_count(), 0);
        pool.reset();
        EXPECT_EQ(pool.take_heap_bytes(), 0u);
    }
}

} // namespace

} // namespace test_poolpeak
