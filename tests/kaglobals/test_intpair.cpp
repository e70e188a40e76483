#include <gtest/gtest.h>

#include <cstdint>

#include "kaglobals/include/kaintpair.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_intpair {

namespace {

TEST(IntPairArray, FindsByBisection)
{
    KaIntPair pairs[] = {{9, 90}, {1, 10}, {5, 50}};
    KaIntPairArray array{3, pairs};
    KaIntPairArraySort(&array);
    EXPECT_EQ(pairs[0].key, 1);
    EXPECT_EQ(pairs[2].key, 9);
    const struct {
        intptr_t key;
        int value;
    } cases[] = {{5, 50}, {4, -1}, {1, 10}, {9, 90}, {0, -1}, {10, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(KaIntPairArrayFind(&array, c.key), c.value) << c.key;
}

// Keys are body addresses; keys further apart than 2^31 must still order
// correctly (a comparison by subtraction would wrap and misplace them).
TEST(IntPairArray, AddressKeysFarApartSortAndFind)
{
    const intptr_t far = intptr_t(1) << 40;
    KaIntPair pairs[] = {{INTPTR_MAX, 0}, {far, 1}, {INTPTR_MIN, 2}, {8, 3}, {-far, 4}};
    KaIntPairArray array{5, pairs};
    KaIntPairArraySort(&array);
    for (int i = 1; i < 5; ++i)
        EXPECT_LT(pairs[i - 1].key, pairs[i].key);
    EXPECT_EQ(KaIntPairArrayFind(&array, INTPTR_MIN), 2);
    EXPECT_EQ(KaIntPairArrayFind(&array, far), 1);
    EXPECT_EQ(KaIntPairArrayFind(&array, INTPTR_MAX), 0);
    EXPECT_EQ(KaIntPairArrayFind(&array, far + 1), -1);
}

TEST(IntPairArray, EmptyOrNullArrayFindsNothing)
{
    KaIntPairArray empty{0, nullptr};
    KaIntPairArraySort(&empty);
    KaIntPairArraySort(nullptr);
    EXPECT_EQ(KaIntPairArrayFind(&empty, 3), -1);
    EXPECT_EQ(KaIntPairArrayFind(nullptr, 3), -1);
}

} // namespace

} // namespace test_intpair
