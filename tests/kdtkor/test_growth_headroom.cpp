#include <gtest/gtest.h>

#include "kdtkor/src/kdtkorcoupling.h"
#include "tests/support/allocation_counter.h"

// A slot's coupling share grows with room for half as many blocks again: a
// partition that comes back with a few more blocks than the most it had
// (a heap's new high by one contact) does not allocate again.

namespace test_growth_headroom {

TEST(GrowthHeadroom, CouplingShareKeepsRoomForHalfAsManyBlocksAgain)
{
    KdtKorCouplingShare share = {nullptr, 0};
    ASSERT_TRUE(KdtKorCouplingShareReserve(&share, 100));
    EXPECT_GE(share.capacity, 150);
    long calls = 0;
    {
        zktest::AllocationCounter counter;
        for (int blocks : {101, 120, 150, 7})
            ASSERT_TRUE(KdtKorCouplingShareReserve(&share, blocks));
        calls = zktest::AllocationCounter::calls();
    }
    EXPECT_EQ(calls, 0) << "a share grown to 100 blocks allocated again for at most 150";
    {
        zktest::AllocationCounter counter;
        ASSERT_TRUE(KdtKorCouplingShareReserve(&share, 151));
        calls = zktest::AllocationCounter::calls();
    }
    EXPECT_EQ(calls, 1);
    EXPECT_GE(share.capacity, 226);
    KdtKorCouplingShareFree(&share);
    EXPECT_EQ(share.capacity, 0);
}

} // namespace test_growth_headroom
