#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>

#include "api/collision/zkcollisionpairrequest.h"
#include "api/collision/zksymmetrictable.h"
#include "api_foundation/messagecapture.h"

namespace {

using Zk::ZkSymmetricTable;

typedef std::map<std::pair<int, int>, int> PairMap;

std::pair<int, int> key(int i, int j) { return i < j ? std::make_pair(i, j) : std::make_pair(j, i); }

// Every entry of the table against the brute-force map of unordered pairs,
// where a pair missing from the map holds the value its first id was created
// with.
void expectSameAsMap(const ZkSymmetricTable<int> &table, const PairMap &map, const std::map<int, int> &created)
{
    for (int i = 0; i < table.getSize(); ++i)
        for (int j = 0; j < table.getSize(); ++j) {
            auto at = map.find(key(i, j));
            const int expected = at != map.end() ? at->second : created.at(i > j ? i : j);
            ASSERT_EQ(table.getEntry(i, j), expected) << "(" << i << ", " << j << ")";
        }
}

TEST(SymmetricTable, IndexCoversTheUpperTriangleOnce)
{
    // j + n·i − i(i+1)/2 maps the pairs i <= j < n onto 0 .. n(n+1)/2 − 1.
    for (int n = 1; n <= 9; ++n) {
        std::vector<int> hits(ZkSymmetricTable<int>::entryCount(n), 0);
        for (int i = 0; i < n; ++i)
            for (int j = i; j < n; ++j) {
                const size_t at = ZkSymmetricTable<int>::index(i, j, n);
                ASSERT_LT(at, hits.size());
                EXPECT_EQ(at, ZkSymmetricTable<int>::index(j, i, n));
                ++hits[at];
            }
        for (int h : hits)
            EXPECT_EQ(h, 1) << n;
    }
}

TEST(SymmetricTable, AgreesWithABruteForceMapOverRandomIdsAndGrowths)
{
    std::mt19937 random(4711);
    ZkSymmetricTable<int> table(2, -1);
    PairMap map;
    std::map<int, int> created = {{0, -1}, {1, -1}, {2, -1}};
    for (int step = 0; step < 400; ++step) {
        // Mostly known ids; now and then a new one a few past the end.
        const int limit = table.getSize() + (step % 7 == 0 ? 4 : 0);
        const int i = static_cast<int>(random() % limit);
        const int j = static_cast<int>(random() % limit);
        const int value = step;
        const int oldSize = table.getSize();
        ASSERT_TRUE(table.setEntry(i, j, value));
        for (int id = oldSize; id < table.getSize(); ++id) {
            // Every entry touching a new id starts as a copy of the value set.
            created[id] = value;
            for (int other = 0; other <= id; ++other)
                map.erase(key(id, other));
        }
        map[key(i, j)] = value;
        if (step % 50 == 0)
            expectSameAsMap(table, map, created);
    }
    EXPECT_GT(table.getSize(), 10);
    expectSameAsMap(table, map, created);
}

TEST(SymmetricTable, GrowRefusesSmallerSizesAndAddsIdsWithTheDefault)
{
    ZkSymmetricTable<int> table(5, 7);
    EXPECT_EQ(table.getMaxIndex(), 5);
    EXPECT_FALSE(table.grow(5, 1));
    EXPECT_FALSE(table.grow(2, 1));
    EXPECT_TRUE(table.grow(6, 1));
    EXPECT_EQ(table.getMaxIndex(), 6);
    EXPECT_EQ(table.getEntry(6, 0), 1);
    EXPECT_EQ(table.getEntry(5, 5), 7);

    ZkSymmetricTable<int> empty;
    EXPECT_EQ(empty.getMaxIndex(), -1);
    EXPECT_TRUE(empty.grow(0, 3));
    EXPECT_EQ(empty.getEntry(0, 0), 3);
}

TEST(SymmetricTable, ANewIdMayBeSetFromAnEntryOfTheOldArray)
{
    // The value lies in the array the growth replaces.
    ZkSymmetricTable<std::string> table(1, "old");
    table.setEntry(1, 1, "template");
    ASSERT_TRUE(table.setEntry(3, 3, table.getEntry(1, 1)));
    EXPECT_EQ(table.getEntry(3, 0), "template");
    EXPECT_EQ(table.getEntry(2, 2), "template");
    EXPECT_EQ(table.getEntry(1, 0), "old");
}

TEST(SymmetricTable, OutOfRangeReadsAreFatalAndTouchNothingOutsideTheArray)
{
    MessageCapture messages;
    ZkSymmetricTable<Zk::ZkCollisionPairRequest> table(2, Zk::ZkCollisionPairRequest(9, false));
    // The host's handler returns: the read answers a spare default entry.
    Zk::ZkCollisionPairRequest &spare = table.getEntry(3, 0);
    ASSERT_EQ(messages.fatals.size(), 1u);
    EXPECT_EQ(messages.fatals[0], "ZkSymmetricTable::getEntry: invalid index (3,0).\n");
    EXPECT_EQ(spare.getContactMaxCount(), 4);
    spare.setContactMaxCount(1);   // lands in the spare
    EXPECT_EQ(table.getEntry(-1, 1).getContactMaxCount(), 4);
    EXPECT_EQ(messages.fatals.size(), 2u);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(table.getEntry(i, j).getContactMaxCount(), 9);
}

TEST(SymmetricTable, GrowthPastTheLimitOrToANegativeIdIsRefusedWithoutChange)
{
    MessageCapture messages;
    ZkSymmetricTable<int> table(3, 1);
    const int huge[] = {ZkSymmetricTable<int>::kMaxIdCount, 1 << 20, 2147483647};
    for (int id : huge) {
        EXPECT_FALSE(table.setEntry(id, 0, 5)) << id;
        EXPECT_FALSE(table.grow(id, 5)) << id;
    }
    EXPECT_FALSE(table.setEntry(-1, 2, 5));
    EXPECT_EQ(table.getSize(), 4);
    EXPECT_EQ(table.getEntry(3, 3), 1);
    EXPECT_EQ(messages.warnings.size(), 7u);
    EXPECT_TRUE(messages.fatals.empty());

    // A table that cannot be built stays empty.
    ZkSymmetricTable<int> refused(1 << 30, 0);
    EXPECT_EQ(refused.getSize(), 0);
}

} // namespace
