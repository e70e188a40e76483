#include <gtest/gtest.h>

#include <vector>

#include "kdtkor/src/bandprofile.h"
#include "kdtkor/src/memory.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_bandprofile {

namespace {

// Fills every stored element of the profile with a value naming it, so that
// a shift that loses or moves an element shows.
double tag(int i, int j, int e) { return 1000.0 * i + 10.0 * j + e; }

void fill(KdtKorBandProfile &p)
{
    for (int i = 0; i < p.rows; ++i)
        for (int j = p.first[i]; j <= i; ++j)
            for (int e = 0; e < p.unit; ++e)
                p.at(i, j)[e] = tag(i, j, e);
}

TEST(BandProfile, RowsArePackedAfterTheirFirstColumns)
{
    StdMemoryAllocator memory;
    KdtKorBandProfile p;
    ASSERT_TRUE(p.init(&memory, 5, 1));
    const int first[5] = {0, 0, 2, 1, 3};
    for (int i = 0; i < 5; ++i)
        p.first[i] = first[i];
    ASSERT_TRUE(p.layout());
    EXPECT_EQ(p.used, 1u + 2u + 1u + 3u + 2u);
    EXPECT_EQ(p.neededBytes(), 9 * sizeof(double));
    for (int i = 0; i < 5; ++i)
        for (int j = first[i]; j <= i; ++j)
            EXPECT_EQ(*p.at(i, j), 0.0);
    // Consecutive elements of a row, and row i + 1 right after row i.
    EXPECT_EQ(p.at(3, 2), p.at(3, 1) + 1);
    EXPECT_EQ(p.at(4, 3), p.at(3, 3) + 1);
    p.release();
}

// Widening a row in the middle shifts the rows after it and grows the block
// when full; every element keeps its value, the new ones read zero. Scalars
// and 4 x 4 tiles alike.
TEST(BandProfile, WideningARowKeepsEveryOtherElement)
{
    for (int unit : {1, 16}) {
        SCOPED_TRACE(unit);
        StdMemoryAllocator memory;
        KdtKorBandProfile p;
        ASSERT_TRUE(p.init(&memory, 6, unit));
        ASSERT_TRUE(p.setDiagonalOnly());
        fill(p);
        ASSERT_TRUE(p.widen(3, 1));
        ASSERT_TRUE(p.widen(5, 0));
        ASSERT_TRUE(p.widen(3, 0));
        ASSERT_TRUE(p.widen(3, 2));  // inside the band: nothing to do
        EXPECT_EQ(p.first[3], 0);
        EXPECT_EQ(p.first[5], 0);
        EXPECT_EQ(p.used, 6u + 3u + 5u);
        for (int i = 0; i < 6; ++i)
            for (int j = p.first[i]; j <= i; ++j)
                for (int e = 0; e < unit; ++e)
                    ASSERT_EQ(p.at(i, j)[e], j == i ? tag(i, j, e) : 0.0) << i << "," << j;
        p.release();
    }
}

TEST(BandProfile, KeptCopyRestoresTheElementsUntilTheLayoutChanges)
{
    StdMemoryAllocator memory;
    KdtKorBandProfile p;
    ASSERT_TRUE(p.init(&memory, 4, 1));
    p.first[3] = 1;
    ASSERT_TRUE(p.layout());
    fill(p);
    EXPECT_FALSE(p.hasCopy());
    ASSERT_TRUE(p.keepCopy());
    *p.at(3, 1) = -1.0;
    *p.at(0, 0) = -2.0;
    ASSERT_TRUE(p.restoreCopy());
    EXPECT_EQ(*p.at(3, 1), tag(3, 1, 0));
    EXPECT_EQ(*p.at(0, 0), tag(0, 0, 0));
    p.widen(2, 0);
    EXPECT_FALSE(p.hasCopy());
    EXPECT_FALSE(p.restoreCopy());
    p.release();
}

} // namespace

} // namespace test_bandprofile
