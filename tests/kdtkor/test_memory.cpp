#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/memory.h"
#include "solver_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_memory {

namespace {

class MemoryPoolTest : public ::testing::Test {
protected:
    void SetUp() override { buffer.assign(4096, 0); }
    unsigned char *base() { return buffer.data(); }
    std::vector<unsigned char> buffer;
    MemoryPool pool;
};

TEST_F(MemoryPoolTest, AlignedRequestConsumesSizePlusWordPlusAlignmentRoundedTo16)
{
    pool.init(base(), 1024);
    void *p = pool.create_aligned(100, 16, "a");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(pool.get_top() - base(), 128);
    void *q = pool.create_aligned(8, 64, "b");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
    EXPECT_EQ(pool.get_top() - base(), 128 + 80);
    EXPECT_EQ(pool.create_aligned(0, 16, "none"), nullptr);
    EXPECT_EQ(pool.get_top() - base(), 128 + 80);
    EXPECT_EQ(pool.take_heap_bytes(), 0u);
}

TEST_F(MemoryPoolTest, RequestEndingExactlyAtTheEndGoesToTheHeap)
{
    pool.init(base(), 128);
    void *p = pool.create(128, "exact");
    EXPECT_EQ(pool.get_top(), base());
    EXPECT_EQ(pool.get_heap_count(), 1);
    EXPECT_TRUE(p < static_cast<void *>(base()) || p >= static_cast<void *>(base() + 4096));
    void *q = pool.create(112, "fits");
    EXPECT_EQ(q, base());
    pool.reset();
    EXPECT_EQ(pool.get_heap_count(), 0);
}

TEST_F(MemoryPoolTest, MarksNestAndPopWithoutMarkKeepsTop)
{
    pool.init(base(), 4096);
    pool.create_aligned(10, 16, "keep");
    const unsigned char *afterKeep = pool.get_top();
    pool.pop_mark();
    EXPECT_EQ(pool.get_top(), afterKeep);
    // More marks than the stack's first capacity of 10.
    for (int i = 0; i < 25; ++i) {
        pool.push_mark();
        pool.create_aligned(20, 16, "scratch");
    }
    EXPECT_EQ(pool.get_mark_count(), 25);
    for (int i = 0; i < 24; ++i)
        pool.pop_mark();
    EXPECT_EQ(pool.get_top(), afterKeep + 48);
    pool.pop_mark();
    EXPECT_EQ(pool.get_top(), afterKeep);
    pool.create_aligned(10, 16, "more");
    pool.reset();  // back to the first mark taken since init
    EXPECT_EQ(pool.get_top(), afterKeep);
    pool.init(base(), 4096);
    pool.create_aligned(10, 16, "x");
    pool.reset();  // no mark since init: back to the start
    EXPECT_EQ(pool.get_top(), base());
}

TEST_F(MemoryPoolTest, SizeNotMultipleOf16IsFatal)
{
    kortest::MessageCapture capture;
    pool.init(base(), 4096);
    EXPECT_EQ(pool.create(24, "odd"), nullptr);
    EXPECT_TRUE(capture.contains("PoolAlloc: allocating odd of size 24. Size must be a multiple of 16 bytes (remainder = 8).\n"));
}

// The sequence of one partition's solve: persistent arrays, then scratch
// arrays between marks, zeroed arrays among them.
void runSolve(MemoryPool &pool, unsigned char *workspace, size_t size)
{
    pool.init(workspace, size);
    double *invM = static_cast<double *>(pool.create_aligned_zeroed(12 * 8 * 17, 16, "inv M"));
    double *rhs0 = static_cast<double *>(pool.create_aligned_zeroed(8 * 37, 16, "rhs0"));
    invM[0] = rhs0[36] = 1.0;
    for (int pass = 0; pass < 3; ++pass) {
        pool.push_mark();
        for (size_t bytes : {40u, 296u, 1000u, 64u}) {
            unsigned char *p = static_cast<unsigned char *>(pool.create_aligned_zeroed(bytes, 16, "z0"));
            for (size_t i = 0; i < bytes; ++i)
                ASSERT_EQ(p[i], 0);
            p[bytes - 1] = 1;
        }
        pool.pop_mark();
    }
}

TEST_F(MemoryPoolTest, SpillToTheHeapIsReportedAndTheGrownWorkspaceHoldsTheNextStep)
{
    std::vector<unsigned char> workspace(64 * 1024);
    size_t size = 10;  // a fresh partition slot
    runSolve(pool, workspace.data(), size);
    EXPECT_TRUE(pool.is_overflowed());
    EXPECT_GT(pool.get_heap_count(), 0);
    pool.reset();
    EXPECT_FALSE(pool.is_overflowed());
    const size_t shortfall = pool.take_heap_bytes();
    EXPECT_GT(shortfall, 0u);
    EXPECT_EQ(pool.take_heap_bytes(), 0u);

    size += shortfall;
    runSolve(pool, workspace.data(), size);
    EXPECT_FALSE(pool.is_overflowed());
    EXPECT_EQ(pool.get_heap_count(), 0);
    pool.reset();
    EXPECT_EQ(pool.take_heap_bytes(), 0u);
}

// Bytes a later solve will need beyond this one's (a cache that grows with
// the demand) count with the solve's fullest extent, in whole 16-byte units;
// only what the workspace cannot hold is reported (plus the unit of slack of
// the strict fit), so a workspace that holds them reports nothing however
// often it is told: a caller that grows its workspace by the report (with
// headroom) stops growing. A handler without a workspace ignores them.
TEST_F(MemoryPoolTest, NeededBytesAddToTheReportedShortfall)
{
    pool.init(base(), 16);
    pool.add_needed_bytes(0);
    EXPECT_EQ(pool.take_heap_bytes(), 0u);
    pool.add_needed_bytes(100);
    pool.add_needed_bytes(16);
    EXPECT_EQ(pool.take_heap_bytes(), 112u + 16u + 16u - 16u);
    EXPECT_EQ(pool.take_heap_bytes(), 0u);
    EXPECT_EQ(pool.get_heap_count(), 0);

    // A workspace with room for them: nothing is short, every time.
    pool.init(base(), 1024);
    for (int i = 0; i < 3; ++i) {
        pool.create_aligned(200, 16, "now");
        pool.add_needed_bytes(100);
        pool.reset();
        EXPECT_EQ(pool.take_heap_bytes(), 0u);
    }

    // A 200-byte request that does not fit, then a future 100 bytes: a
    // workspace of the reported size holds both.
    pool.init(base(), 16);
    pool.create_aligned(200, 16, "now");
    pool.add_needed_bytes(100);
    pool.reset();
    const size_t size = 16 + pool.take_heap_bytes();
    pool.init(base(), size);
    pool.create_aligned(200, 16, "now");
    pool.create_aligned(100 - 4 - 16, 16, "later");
    EXPECT_FALSE(pool.is_overflowed());
    pool.reset();

    StdMemoryAllocator heap;
    heap.add_needed_bytes(64);
    EXPECT_EQ(heap.take_heap_bytes(), 0u);
}

TEST_F(MemoryPoolTest, ShortfallCoversTheWorstCaseSingleRequest)
{
    // One request of 100 bytes at alignment 16 needs 128 bytes of workspace
    // (and the workspace may not end exactly with it).
    pool.init(base(), 10);
    pool.create_aligned(100, 16, "one");
    pool.reset();
    const size_t need = pool.take_heap_bytes();
    pool.init(base(), 10 + need);
    EXPECT_NE(pool.create_aligned(100, 16, "one"), nullptr);
    EXPECT_FALSE(pool.is_overflowed());
}

void *refuseResize(void *, size_t) { return nullptr; }
void *refuseAligned(size_t, size_t) { return nullptr; }
int gPoolWarnings = 0, gPoolFatals = 0;
void countPoolWarning(int, const char *, va_list) { ++gPoolWarnings; }
void countPoolFatal(int, const char *, va_list) { ++gPoolFatals; }

// Memory that cannot be had is a warning and the caller's failure path,
// never a stop: a heap block comes back null, and a mark whose stack cannot
// grow is not saved, so that its pop gives nothing back (the outer scope's
// blocks stay taken; handing them out again would overlap live arrays).
TEST_F(MemoryPoolTest, NoMemoryForAMarkOrABlockWarnsAndNothingLiveIsHandedOutAgain)
{
    const KaMessageHandler warning = KaSetWarningHandler(countPoolWarning);
    const KaMessageHandler fatal = KaSetFatalErrorHandler(countPoolFatal);
    gPoolWarnings = gPoolFatals = 0;
    pool.init(base(), 4096);
    pool.push_mark();
    void *outer = pool.create_aligned(64, 16, "outer");
    for (int i = 1; i < 9; ++i)
        pool.push_mark();  // the stack holds 9 marks without growing
    const KaMemoryAPIType saved = KaMemoryAPI;
    KaMemoryAPI.resize = refuseResize;
    KaMemoryAPI.createAligned = refuseAligned;
    pool.push_mark();  // needs a larger stack: not saved
    pool.push_mark();  // inside it: not saved either
    void *inner = pool.create_aligned(64, 16, "inner");
    pool.pop_mark();
    pool.pop_mark();
    EXPECT_EQ(pool.get_mark_count(), 9);
    void *next = pool.create_aligned(64, 16, "next");
    EXPECT_NE(next, inner);
    EXPECT_NE(next, outer);
    EXPECT_EQ(pool.create_aligned(8192, 16, "too large"), nullptr);
    KaMemoryAPI = saved;
    KaSetWarningHandler(warning);
    KaSetFatalErrorHandler(fatal);
    EXPECT_EQ(gPoolFatals, 0);
    EXPECT_GE(gPoolWarnings, 2);
    pool.reset();
}

TEST(StdMemoryAllocator, TakesEveryBlockFromTheHooks)
{
    StdMemoryAllocator a;
    double *p = static_cast<double *>(a.create_aligned_zeroed(64, 32, "p"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    EXPECT_EQ(p[7], 0.0);
    void *q = a.create(48, "q");
    a.destroy(q);
    a.destroy_aligned(p);
    a.destroy(nullptr);
    EXPECT_EQ(a.take_heap_bytes(), 0u);
}

} // namespace

} // namespace test_memory
