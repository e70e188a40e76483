/*
 * Checks the chained hash table: insert, lookup, remove and clear, the default string hash and
 * compare, custom hash and compare functions, iteration order, and the free callbacks. The tests
 * expect each bucket's chain to stay sorted by the compare function, so a lookup stops at the
 * first key that sorts after the one sought. A walk visits buckets in index order and each chain
 * from front to back. The values stored are C strings, so a walk can be collected as text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kaglobals/include/kahash.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_hash {

namespace {

// Gathers the values in iteration order; each value must be a C string.
std::vector<std::string> collect(KaHashTable *table)
{
    std::vector<std::string> out;
    KaHashTableIterator it;
    KaHashTableIteratorInit(&it, table);
    while (void *v = KaHashTableIteratorNext(&it))
        out.push_back(static_cast<const char *>(v));
    return out;
}

// Counts compare calls since the last reset; the wrapped function is the default string compare,
// so lookups behave as usual.
int gCompares = 0;
int countingCompare(const void *a, const void *b)
{
    ++gCompares;
    return KaHashTableStringCompare(a, b);
}

TEST(HashTable, DuplicateKeyKeepsTheFirstValue)
{
    KaHashTable *t = KaHashTableCreate(17);
    ASSERT_NE(t, nullptr);
    int first = 1, second = 2;
    // Insert returns the stored value; inserting the same key again returns the first value,
    // leaves one entry and adds no collision.
    EXPECT_EQ(KaHashTableInsert("abc", &first, t), &first);
    long long collisions = t->collisionCount;
    EXPECT_EQ(KaHashTableInsert("abc", &second, t), &first);
    EXPECT_EQ(t->entryCount, 1);
    EXPECT_EQ(t->collisionCount, collisions);
    EXPECT_EQ(KaHashTableLookup("abc", t), &first);
    KaHashTableDestroy(t);
}

TEST(HashTable, SingleBucketKeepsChainSortedAndStopsEarly)
{
    KaHashTable *t = KaHashTableCreate(1);
    const char *keys[] = {"b", "a", "d", "c"};
    for (const char *k : keys)
        KaHashTableInsert(k, const_cast<char *>(k), t);
    // b: empty bucket; a: 1 (front); d: a, b = 2; c: a, b = 2 then before d.
    EXPECT_EQ(t->collisionCount, 5);
    EXPECT_EQ(collect(t), (std::vector<std::string>{"a", "b", "c", "d"}));

    KaHashTableSetCompareFunction(t, countingCompare);
    gCompares = 0;
    EXPECT_EQ(KaHashTableLookup("bb", t), nullptr);
    EXPECT_EQ(gCompares, 3); // a, b, then c sorts after bb: d is never looked at
    KaHashTableDestroy(t);
}

TEST(HashTable, DefaultHashTakesBytesAsSigned)
{
    struct Case {
        const char *key;
        int buckets;
        int bucket;
    };
    // Each case gives the expected bucket. For "ab" that is (97*33 + 98) % 1000 = 3299 % 1000 =
    // 299. The byte 0xff counts as -1, which wraps to 4294967295, and 4294967295 % 7 = 3.
    const Case cases[] = {
        {"", 13, 0},
        {"ab", 1000, (97 * 33 + 98) % 1000},
        {"\xff", 7, int(0xffffffffu % 7u)}, // -1 wraps to 2^32 - 1
    };
    for (const Case &c : cases)
        EXPECT_EQ(KaHashTableStringHash(c.key, c.buckets), c.bucket) << c.key;
}

TEST(HashTable, BucketCountOutsideRangeGivesNull)
{
    // Zero, negative and 0x40000000 bucket counts are all refused.
    EXPECT_EQ(KaHashTableCreate(0), nullptr);
    EXPECT_EQ(KaHashTableCreate(-3), nullptr);
    EXPECT_EQ(KaHashTableCreate(0x40000000), nullptr);
}

TEST(HashTable, EmptyIteratorEndsAtOnceAndAfterReset)
{
    KaHashTable *t = KaHashTableCreate(8);
    KaHashTableIterator it;
    EXPECT_EQ(KaHashTableIteratorInit(&it, t), &it);
    // On an empty table the iterator gives null at once and on each later call; Init with a null
    // iterator returns null.
    EXPECT_EQ(KaHashTableIteratorNext(&it), nullptr);
    EXPECT_EQ(KaHashTableIteratorNext(&it), nullptr);
    EXPECT_EQ(KaHashTableIteratorInit(nullptr, t), nullptr);
    KaHashTableDestroy(t);
}

// Pointer-sized integer keys: the key is the bucket, so the walk order is known.
int keyAsBucket(const void *key, int n) { return int(reinterpret_cast<uintptr_t>(key) % uintptr_t(n)); }
// Compares the addresses as -1, 0 or 1 without subtracting, which could overflow an int.
int compareAddresses(const void *a, const void *b)
{
    uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return (x > y) - (x < y);
}

TEST(HashTable, IteratesBucketByBucketWithCustomFunctions)
{
    KaHashTable *t = KaHashTableCreate(4);
    KaHashTableSetHashFunction(t, keyAsBucket);
    KaHashTableSetCompareFunction(t, compareAddresses);
    // 7 and 3 both fall in bucket 3 and come out as 3, 7, because each chain is sorted rather than
    // kept in insertion order.
    const uintptr_t keys[] = {7, 2, 3, 6, uintptr_t(1) << 40};
    static const char *names[] = {"7", "2", "3", "6", "2^40"};
    for (int i = 0; i < 5; ++i)
        KaHashTableInsert(reinterpret_cast<void *>(keys[i]), const_cast<char *>(names[i]), t);
    // bucket 0: 2^40; bucket 2: 2, 6; bucket 3: 3, 7.
    EXPECT_EQ(collect(t), (std::vector<std::string>{"2^40", "2", "6", "3", "7"}));
    EXPECT_EQ(collect(t), collect(t)); // a finished walk starts over
    EXPECT_STREQ(static_cast<const char *>(KaHashTableLookup(reinterpret_cast<void *>(uintptr_t(1) << 40), t)),
                 "2^40");
    // Key 10 maps to bucket 2, whose chain of 2 and 6 holds no match.
    EXPECT_EQ(KaHashTableLookup(reinterpret_cast<void *>(uintptr_t(10)), t), nullptr);
    KaHashTableDestroy(t);
}

std::vector<std::string> gFreed;
// Keys and values are both freed through this function, so the record shows which is freed first.
void recordFree(void *p) { gFreed.push_back(static_cast<const char *>(p)); }

TEST(HashTable, RemoveClearAndDestroyHandEntriesToFreeFunctions)
{
    gFreed.clear();
    KaHashTable *t = KaHashTableCreate(3);
    KaHashTableSetValueFreeFunction(t, recordFree);
    KaHashTableSetKeyFreeFunction(t, recordFree);
    static char k1[] = "k1", v1[] = "v1", k2[] = "k2", v2[] = "v2", k3[] = "k3", v3[] = "v3";
    KaHashTableInsert(k1, v1, t);
    KaHashTableInsert(k2, v2, t);
    KaHashTableInsert(k3, v3, t);

    EXPECT_EQ(KaHashTableRemove("k2", t), v2);
    // Remove returns the value, then passes the value and then the key to the free functions.
    EXPECT_EQ(gFreed, (std::vector<std::string>{"v2", "k2"}));
    EXPECT_EQ(t->entryCount, 2);
    // Removing the same key again finds nothing.
    EXPECT_EQ(KaHashTableRemove("k2", t), nullptr);
    EXPECT_EQ(KaHashTableLookup("k2", t), nullptr);

    KaHashTableClear(t);
    EXPECT_EQ(t->entryCount, 0);
    // Clear frees the two remaining pairs: 2 + 4 = 6 records.
    EXPECT_EQ(gFreed.size(), 6u);
    EXPECT_EQ(KaHashTableLookup("k1", t), nullptr);

    KaHashTableInsert(k1, v1, t);
    KaHashTableDestroy(t);
    // Destroy frees the one pair still held: 6 + 2 = 8.
    EXPECT_EQ(gFreed.size(), 8u);
}

TEST(HashTable, NullTableIsHarmless)
{
    int v = 0;
    // Each call on a null table returns null or does nothing.
    EXPECT_EQ(KaHashTableInsert("a", &v, nullptr), nullptr);
    EXPECT_EQ(KaHashTableLookup("a", nullptr), nullptr);
    EXPECT_EQ(KaHashTableRemove("a", nullptr), nullptr);
    KaHashTableClear(nullptr);
    KaHashTableDestroy(nullptr);
}

} // namespace

} // namespace test_hash
