#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "kcd/src/frame/kcdsortpairtable.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_sortspace_pairtable {

namespace {

struct PairTable : ::testing::Test {
    CxSortPairTable table{};
    void TearDown() override { CxSortPairTableTerm(&table); }
};

// Records are handed out by a cursor sweeping the pool: after the first
// records, freed ones come back in address order from the cursor on,
// wrapping round, whatever order they were freed in.
TEST_F(PairTable, RecordsComeFromACursorThatSweepsThePoolInAddressOrder)
{
    const int n = 130; // three bitmap words, the last one partly used
    ASSERT_TRUE(CxSortPairTableInit(&table, n));
    ASSERT_TRUE(CxSortPairTableReserveModels(&table, 3200));
    std::vector<CxSortPairEntry *> taken;
    for (int i = 0; i < n; ++i) {
        taken.push_back(CxSortPairTableTake(&table, CxSortPairKey(i, 1000 + i)));
        ASSERT_NE(taken.back(), nullptr);
        if (i > 0) {
            EXPECT_EQ(taken[static_cast<size_t>(i)], taken[static_cast<size_t>(i) - 1] + 1);
        }
    }
    for (int i : {129, 64, 3, 63})
        CxSortPairTablePut(&table, taken[static_cast<size_t>(i)]);
    for (int i : {3, 63, 64, 129})
        EXPECT_EQ(CxSortPairTableTake(&table, CxSortPairKey(i, 2000 + i)), taken[static_cast<size_t>(i)]) << i;
    // Deferred records are free only after the release, and then from the
    // cursor, which lies past the last record: the sweep starts again.
    CxSortPairTableDefer(&table, taken[100]);
    CxSortPairTableDefer(&table, taken[7]);
    EXPECT_EQ(CxSortPairTablePeek(&table, CxSortPairKey(100, 2100)), nullptr);
    CxSortPairTableRelease(&table);
    EXPECT_EQ(CxSortPairTableTake(&table, CxSortPairKey(7, 3007)), taken[7]);
    EXPECT_EQ(CxSortPairTableTake(&table, CxSortPairKey(100, 3100)), taken[100]);
    EXPECT_EQ(table.maxPairCount, n);
}

// Random churn through several growths of the pool (blocks of 5, 5, 10,
// 20 and 40 records, some below a bitmap word, some across one): a record
// in use is never handed out again, every key in the table finds its own
// record, and records in use and free ones add up to those allocated.
TEST_F(PairTable, ChurnAcrossGrowthsNeverHandsOutARecordInUse)
{
    ASSERT_TRUE(CxSortPairTableInit(&table, 5));
    ASSERT_TRUE(CxSortPairTableReserveModels(&table, 400));
    std::mt19937 rng(11);
    std::map<uint32_t, CxSortPairEntry *> live;
    std::set<CxSortPairEntry *> inUse, deferred;
    auto check = [&] {
        for (const auto &[key, entry] : live) {
            ASSERT_EQ(CxSortPairTablePeek(&table, key), entry);
            ASSERT_EQ(entry->key, key);
        }
        ASSERT_EQ(static_cast<int>(inUse.size() + deferred.size()) + table.freeCount, table.recordsAllocated);
    };
    for (int round = 0; round < 3000; ++round) {
        // Grow to about 70 pairs over the first half, then shrink.
        const size_t target = round < 1500 ? 70 : 20;
        const unsigned action = rng() % 8;
        if (action < 5 && live.size() < target) {
            uint32_t key;
            do
                key = CxSortPairKey(static_cast<int>(rng() % 200), 200 + static_cast<int>(rng() % 200));
            while (live.count(key));
            CxSortPairEntry *entry = CxSortPairTableTake(&table, key);
            ASSERT_NE(entry, nullptr);
            ASSERT_TRUE(inUse.insert(entry).second) << "a record in use handed out again";
            ASSERT_EQ(deferred.count(entry), 0u) << "a deferred record handed out before its release";
            live[key] = entry;
        } else if (action < 7 && !live.empty()) {
            auto it = live.begin();
            std::advance(it, static_cast<long>(rng() % live.size()));
            CxSortPairEntry *entry = it->second;
            live.erase(it);
            inUse.erase(entry);
            if (action == 5) {
                CxSortPairTablePut(&table, entry);
            } else {
                CxSortPairTableDefer(&table, entry);
                deferred.insert(entry);
            }
        } else {
            CxSortPairTableRelease(&table);
            deferred.clear();
        }
        check();
    }
    EXPECT_GE(table.recordsAllocated, 70);
}

} // namespace

} // namespace test_sortspace_pairtable
