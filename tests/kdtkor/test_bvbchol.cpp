#include <gtest/gtest.h>

#include <vector>

#include "kdtkor/src/bvbcholrrt.h"
#include "kdtkor/src/memory.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_bvbchol {

namespace {

class BvbCholTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m.setMemoryHandler(&memory);
        m.allocate(5);
        m.clear();
    }
    void TearDown() override { m.deallocate(); }
    StdMemoryAllocator memory;
    bvbCholRRT m;
};

TEST_F(BvbCholTest, PaddingRowsAreIdentityAndFactorToIdentity)
{
    EXPECT_EQ(m.num_tiles, 2);
    EXPECT_EQ(m.N, 8);
    for (int i = 0; i < 5; ++i)
        m.setElement(i, i, 4.0);
    m.setElement(4, 0, 1.0);
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ(m.getElement(i, i), 1.0);
    m.factorize();
    for (int i = 5; i < 8; ++i) {
        EXPECT_EQ(m.getFactorElement(i, i), 1.0);
        for (int j = 0; j < i; ++j)
            EXPECT_EQ(m.getFactorElement(i, j), 0.0);
    }
    std::vector<double> x = {1, 2, 3, 4, 5, 7, 8, 9};
    m.solve(x.data(), 1);
    EXPECT_NEAR(x[5], 7.0, 1e-12);
    EXPECT_NEAR(x[7], 9.0, 1e-12);
}

TEST_F(BvbCholTest, ZeroValueIsNotStoredAndDoesNotWidenTheBand)
{
    m.setElement(4, 4, 2.0);
    EXPECT_EQ(m.getMinTileColumn(1), 1);
    EXPECT_EQ(m.setElement(4, 0, 0.0), 0);
    EXPECT_EQ(m.getMinTileColumn(1), 1);
    m.setElement(4, 1, 3.0);
    EXPECT_EQ(m.getMinTileColumn(1), 0);
    EXPECT_EQ(m.getElement(4, 1), 3.0);  // first tile of the band
    EXPECT_EQ(m.getElement(1, 4), 3.0);
    EXPECT_EQ(m.getElement(4, 0), 0.0);  // zeroed when the band grew
}

TEST_F(BvbCholTest, NegativePivotTakesItsAbsoluteValue)
{
    m.setElement(0, 0, -4.0);
    for (int i = 1; i < 5; ++i)
        m.setElement(i, i, 1.0);
    m.factorize();
    EXPECT_EQ(m.getFactorElement(0, 0), 2.0);
    EXPECT_EQ(m.getInverseDiagonal(0), 1.0 / (2.0 + 1e-14));
}

TEST_F(BvbCholTest, MirrorTracksTheUpperEnvelope)
{
    // 12 rows: tile row 2 reaches back to tile column 0, tile row 1 only to itself.
    m.deallocate();
    m.allocate(12);
    m.clear();
    for (int i = 0; i < 12; ++i)
        m.setElement(i, i, 10.0);
    m.setElement(9, 1, 1.0);
    m.factorize();
    EXPECT_EQ(m.getMinTileColumn(2), 0);
    EXPECT_EQ(m.getMaxTileColumn(0), 2);
    EXPECT_EQ(m.getMaxTileColumn(1), 2);  // zeroed tile (1, 2) kept inside the envelope
    std::vector<double> x(12, 1.0), y(12, 0.0);
    m.multiply(x.data(), y.data());
    EXPECT_NEAR(y[9], 11.0, 1e-12);
    EXPECT_NEAR(y[1], 11.0, 1e-12);
    EXPECT_NEAR(y[5], 10.0, 1e-12);
}

} // namespace

} // namespace test_bvbchol
