/*
 * Checks a record pool that hands out fixed-size, aligned records from blocks it allocates. Each
 * new block is grown from the previous one by a factor and an addend. Given-back records are kept
 * for reuse, pointers that are not its records are refused, and every record ever handed out can
 * be visited. The fixture captures warnings and destroys the pool after each test, even one whose
 * Init was refused.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "kaglobals/include/kapool.h"
#include "kaglobals/include/kamessage.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_pool {

namespace {

std::string gWarnings;
void captureWarning(int, const char *text) { gWarnings += text; }

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWarnings.clear();
        old = KaSetWarningOutput(captureWarning);
    }
    void TearDown() override
    {
        KaSetWarningOutput(old);
        LokPoolDestroy(&pool);
    }
    KaOutputFunction old;
    // Value-initialised, so every field is zero before Init.
    LokPool pool{};
};

TEST_F(PoolTest, ElementSizeAndStride)
{
    // A 2-byte record is reported as 4 bytes.
    LokPoolInitDefault(&pool, 2, 2, 0);
    EXPECT_EQ(LokPoolGetStructSize(&pool), 4);
    LokPoolDestroy(&pool);
    // Size 10 rounded up to the next multiple of 8 gives a stride of 16.
    LokPoolInitDefault(&pool, 2, 10, 8);
    EXPECT_EQ(pool.stride, 16);
    EXPECT_EQ(pool.flags, 0u);
}

TEST_F(PoolTest, GrowsByWholeBlocksDoublingEachTime)
{
    LokPoolInitDefault(&pool, 3, 24, 16);
    std::set<void *> seen;
    int blockSizes[10];
    for (int i = 0; i < 10; ++i) {
        void *r = LokPoolGetStruct(&pool);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u);
        EXPECT_TRUE(seen.insert(r).second);
        // Read after each take: it is 3 until the fourth take opens a block of 6, and 12 once the
        // tenth opens a third block.
        blockSizes[i] = pool.countPerBlock;
    }
    EXPECT_EQ(blockSizes[2], 3);  // first block: records 0-2
    EXPECT_EQ(blockSizes[3], 6);  // second block: records 3-8
    EXPECT_EQ(blockSizes[8], 6);
    EXPECT_EQ(blockSizes[9], 12); // third block
    EXPECT_EQ(LokPoolGetUsedCount(&pool), 10);
    EXPECT_EQ(pool.countInUse, 10);
}

TEST_F(PoolTest, CustomGrowthUsesFactorThenAddend)
{
    // Count 5, addend 2, factor 0: five records fill the first block, so the sixth take needs a
    // second, holding 0 x 5 + 2 = 2 records.
    LokPoolInit(&pool, 5, 16, 2, 0.0f, 0);
    for (int i = 0; i < 6; ++i)
        LokPoolGetStruct(&pool);
    EXPECT_EQ(pool.countPerBlock, 2);
}

TEST_F(PoolTest, GivenBackRecordIsTakenFirst)
{
    LokPoolInitDefault(&pool, 4, 32, 0);
    void *a = LokPoolGetStruct(&pool);
    void *b = LokPoolGetStruct(&pool);
    // A successful give-back returns the pool itself.
    EXPECT_EQ(LokPoolPutStruct(&pool, a), &pool);
    EXPECT_EQ(LokPoolPutStruct(&pool, b), &pool);
    EXPECT_EQ(LokPoolGetUsedCount(&pool), 0);
    // Given-back records come out last in, first out: b before a.
    EXPECT_EQ(LokPoolGetStruct(&pool), b);
    EXPECT_EQ(LokPoolGetStruct(&pool), a);
    EXPECT_EQ(LokPoolGetUsedCount(&pool), 2);
}

TEST_F(PoolTest, ForeignPointerIsRefusedWithWarning)
{
    LokPoolInitDefault(&pool, 3, 16, 0);
    LokPoolSetName(&pool, "test pool");
    char *first = static_cast<char *>(LokPoolGetStruct(&pool));
    int local = 0;
    // A stack address, one byte past the first block's three records, a misaligned address inside
    // the first record, and null; each must be refused.
    void *bad[] = {&local, first + 3 * pool.stride + 1, first + 1, nullptr};
    for (void *p : bad) {
        gWarnings.clear();
        EXPECT_EQ(LokPoolPutStruct(&pool, p), nullptr);
        EXPECT_NE(gWarnings.find("LokPoolPutStruct(test pool): pointer"), std::string::npos);
        // A refused pointer leaves the in-use count alone.
        EXPECT_EQ(pool.countInUse, 1);
    }
    EXPECT_EQ(LokPoolGetUsedCount(&pool), 1);
}

TEST_F(PoolTest, ResetKeepsNewestBlockWhollyUnused)
{
    LokPoolInitDefault(&pool, 2, 16, 0);
    // Two blocks, of 2 and 4 records; the second keeps one record never handed out.
    for (int i = 0; i < 5; ++i)
        LokPoolGetStruct(&pool);
    LokPoolReset(&pool);
    void *r = LokPoolGetStruct(&pool);
    // After reset the next record is expected to be the one whose address is the second pointer at
    // the head of the newest block, so that block is reused from its start.
    EXPECT_EQ(r, pool.newestBlock ? static_cast<void *>(reinterpret_cast<char **>(pool.newestBlock)[1]) : nullptr);
    EXPECT_EQ(pool.countInUse, 1);
    EXPECT_EQ(LokPoolGetUsedCount(&pool), 1);
}

TEST_F(PoolTest, ZeroCountWarnsAndGivesNoRecord)
{
    // With count 0 no block can be made: Init warns and the pool has nothing to hand out.
    LokPoolInitDefault(&pool, 0, 16, 0);
    EXPECT_NE(gWarnings.find("Failed resizing pool"), std::string::npos);
    EXPECT_EQ(LokPoolGetStruct(&pool), nullptr);
    EXPECT_EQ(pool.countInUse, 0);
}

// Rounding a record of nearly INT_MAX bytes up to its alignment would
// overflow the stride: such a pool is refused, and takes nothing.
TEST_F(PoolTest, RecordTooLargeToAlignIsRefused)
{
    EXPECT_EQ(LokPoolInit(&pool, 4, INT_MAX - 3, 0, 2.0f, 16), nullptr);
    EXPECT_NE(gWarnings.find("do not fit in a pool"), std::string::npos) << gWarnings;
    EXPECT_EQ(LokPoolGetStruct(&pool), nullptr);
    EXPECT_EQ(LokPoolGetUsedCount(&pool), 0);
}

TEST_F(PoolTest, DestroyedPoolCanBeInitialisedAgain)
{
    LokPoolInitDefault(&pool, 2, 16, 0);
    LokPoolGetStruct(&pool);
    // Destroy leaves nothing in use and the pool ready for another Init.
    LokPoolDestroy(&pool);
    EXPECT_EQ(LokPoolGetUsedCount(&pool), 0);
    LokPoolInitDefault(&pool, 2, 16, 0);
    EXPECT_NE(LokPoolGetStruct(&pool), nullptr);
    EXPECT_EQ(LokPoolReportLeaks(nullptr), 0);
}

} // namespace

namespace {

TEST_F(PoolTest, EachRecordEverHandedOutIsVisitedOnce)
{
    LokPoolInitDefault(&pool, 2, 16, 0);
    std::set<void *> taken;
    for (int i = 0; i < 5; ++i) // two blocks: 2 records, then 4
        taken.insert(LokPoolGetStruct(&pool));
    // One record is given back; it must still be visited.
    LokPoolPutStruct(&pool, *taken.begin());
    std::set<void *> visited;
    int calls = 0;
    struct Seen {
        std::set<void *> *visited;
        int *calls;
    } seen{&visited, &calls};
    // A lambda without captures converts to a plain function pointer, so the set and the counter
    // travel through the data pointer.
    LokPoolForEachRecord(&pool, [](void *record, void *data) {
        Seen *s = static_cast<Seen *>(data);
        s->visited->insert(record);
        ++*s->calls;
    }, &seen);
    EXPECT_EQ(calls, 5); // the given-back one too; the never-used one of the second block not
    EXPECT_EQ(visited, taken);
    // Null arguments are expected to do nothing.
    LokPoolForEachRecord(nullptr, nullptr, nullptr);
}

} // namespace

} // namespace test_pool
