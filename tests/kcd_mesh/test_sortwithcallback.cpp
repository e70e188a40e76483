#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "kcd/src/mesh/sortwithcallback.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_sortwithcallback {

namespace {

// Records of `size` bytes compared by their first byte, then their last
// (many equal keys), so an unstable sort can still be checked against
// std::sort: records that compare equal are equal byte for byte.
template <int size> struct Record {
    unsigned char bytes[size];
    bool operator<(const Record &o) const
    {
        return bytes[0] != o.bytes[0] ? bytes[0] < o.bytes[0] : bytes[size - 1] < o.bytes[size - 1];
    }
    bool operator==(const Record &o) const { return std::memcmp(bytes, o.bytes, size) == 0; }
};

template <int size> int compareRecords(const void *a, const void *b, void *calls)
{
    ++*static_cast<long *>(calls);
    const Record<size> &x = *static_cast<const Record<size> *>(a), &y = *static_cast<const Record<size> *>(b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Random, sorted, reversed and all-equal inputs of 0 to 1000 records; the
// middle bytes follow from the compared ones, so equal records are identical.
template <int size> void expectSortsLikeStdSort(bool offsetBase)
{
    std::mt19937 rng(size);
    for (int count : {0, 1, 2, 3, 6, 7, 8, 40, 41, 100, 257, 1000}) {
        for (int shape = 0; shape < 4; ++shape) {
            std::vector<Record<size>> records(count);
            std::uniform_int_distribution<int> key(0, shape == 3 ? 0 : 9);
            for (Record<size> &r : records) {
                r.bytes[0] = static_cast<unsigned char>(key(rng));
                r.bytes[size - 1] = static_cast<unsigned char>(key(rng));
                for (int k = 1; k < size - 1; ++k)
                    r.bytes[k] = static_cast<unsigned char>(r.bytes[0] * 7 + r.bytes[size - 1] + k);
            }
            if (shape == 1)
                std::sort(records.begin(), records.end());
            if (shape == 2)
                std::sort(records.rbegin(), records.rend());
            std::vector<Record<size>> expected = records;
            std::sort(expected.begin(), expected.end());

            // An odd base address takes the byte-by-byte exchange.
            std::vector<unsigned char> storage(count * size + 1);
            unsigned char *base = storage.data() + (offsetBase ? 1 : 0);
            if (count > 0)
                std::memcpy(base, records.data(), count * size);
            long calls = 0;
            SortWithCallback(base, count, size, compareRecords<size>, &calls);
            if (count > 0)
                std::memcpy(records.data(), base, count * size);
            EXPECT_TRUE(records == expected) << "size " << size << " count " << count << " shape " << shape;
            if (count <= 1) {
                EXPECT_EQ(calls, 0);
            }
        }
    }
}

TEST(SortWithCallback, MatchesStdSortForRecordsOfThreeFourEightAndTwelveBytes)
{
    expectSortsLikeStdSort<3>(false);
    expectSortsLikeStdSort<4>(false);
    expectSortsLikeStdSort<4>(true);
    expectSortsLikeStdSort<8>(false);
    expectSortsLikeStdSort<12>(false);
    expectSortsLikeStdSort<12>(true);
}

TEST(SortWithCallback, SortsIntegersAndIgnoresBadArguments)
{
    std::vector<int> values(5000);
    std::mt19937 rng(1);
    for (int &v : values)
        v = static_cast<int>(rng() % 100000) - 50000;
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    SortWithCallback(values.data(), 5000, 4,
                     [](const void *a, const void *b, void *) {
                         const int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
                         return x < y ? -1 : (x > y ? 1 : 0);
                     },
                     nullptr);
    EXPECT_EQ(values, expected);

    int two[2] = {2, 1};
    SortWithCallback(two, 2, 0, [](const void *, const void *, void *) { return 1; }, nullptr);
    SortWithCallback(two, -3, 4, [](const void *, const void *, void *) { return 1; }, nullptr);
    SortWithCallback(two, 2, 4, nullptr, nullptr);
    EXPECT_EQ(two[0], 2);
}

} // namespace

} // namespace test_sortwithcallback
