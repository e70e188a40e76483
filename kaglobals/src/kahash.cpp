/*
 * Keeps a chained hash table in which each bucket's list stays in ascending order of the table's
 * compare function, so lookup and removal stop at the first larger key. Keys and values are kept
 * as the caller's pointers. The optional free functions run on them when an entry is removed or
 * cleared, and destroying a table clears it first. Hash and compare must be chosen before the
 * first insert, because stored entries are never rehashed or reordered.
 */
#include "kaglobals/include/kahash.h"

#include <cstdint>
#include <cstring>

#include "kaglobals/include/kamemory.h"

// This is one chain node; next leads to the following larger key.
struct KaHashEntry {
    const void *key;
    void *value;
    KaHashEntry *next;
};

namespace {

const int kMaxBuckets = 0x3fffffff;

// A replaced hash function might step outside the table; fold its result back
// in rather than index out of bounds.
int bucketOf(const KaHashTable *table, const void *key)
{
    int b = table->hash(key, table->bucketCount);
    if (b < 0 || b >= table->bucketCount)
        b = int(uint32_t(b) % uint32_t(table->bucketCount));
    return b;
}

void releaseEntry(KaHashTable *table, KaHashEntry *entry)
{
    // The value is freed before the key, then the node; callers unlink the node first.
    if (table->valueFree)
        table->valueFree(entry->value);
    if (table->keyFree)
        table->keyFree(const_cast<void *>(entry->key));
    KaMemoryAPI.destroy(entry);
}

} // namespace

int KaHashTableStringHash(const void *key, int bucketCount)
{
    uint32_t h = 0;
    if (key) {
        for (const char *c = static_cast<const char *>(key); *c; ++c)
            h = h * 33u + uint32_t(int32_t(static_cast<signed char>(*c)));
    }
    return bucketCount > 0 ? int(h % uint32_t(bucketCount)) : 0;
}

int KaHashTableStringCompare(const void *a, const void *b)
{
    if (!a || !b)
        return (a != nullptr) - (b != nullptr);
    return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

KaHashTable *KaHashTableCreate(int bucketCount)
{
    if (bucketCount <= 0 || bucketCount > kMaxBuckets)
        return nullptr;
    KaHashTable *table = static_cast<KaHashTable *>(KaMemoryAPI.create(sizeof(KaHashTable)));
    if (!table)
        return nullptr;
    size_t bytes = sizeof(KaHashEntry *) * size_t(bucketCount);
    KaHashEntry **buckets = static_cast<KaHashEntry **>(KaMemoryAPI.create(bytes));
    if (!buckets) {
        KaMemoryAPI.destroy(table);
        return nullptr;
    }
    // Every bucket starts as an empty chain. The string hash and compare are installed, and the
    // remaining slots start null or zero.
    std::memset(buckets, 0, bytes);
    *table = KaHashTable{bucketCount, 0,       KaHashTableStringHash, KaHashTableStringCompare,
                         nullptr,     nullptr, buckets,               0};
    return table;
}

void KaHashTableSetHashFunction(KaHashTable *table, KaHashFunction hash)
{
    if (table)
        table->hash = hash ? hash : KaHashTableStringHash;
}

void KaHashTableSetCompareFunction(KaHashTable *table, KaHashCompareFunction compare)
{
    if (table)
        table->compare = compare ? compare : KaHashTableStringCompare;
}

void KaHashTableSetKeyFreeFunction(KaHashTable *table, KaHashFreeFunction keyFree)
{
    if (table)
        table->keyFree = keyFree;
}

void KaHashTableSetValueFreeFunction(KaHashTable *table, KaHashFreeFunction valueFree)
{
    if (table)
        table->valueFree = valueFree;
}

void *KaHashTableInsert(const void *key, void *value, KaHashTable *table)
{
    if (!table)
        return nullptr;
    KaHashEntry **head = &table->buckets[bucketOf(table, key)];
    KaHashEntry **link = head; // where the new entry goes
    long long collisions = 0;
    // An equal key returns the stored value and drops the new one, so inserts never replace.
    // Example: inserting "c" into the chain "b","d" compares greater than "b", then less than "d",
    // links after "b", and counts one collision.
    for (KaHashEntry *e = *head; e; e = e->next) {
        int c = table->compare(key, e->key);
        if (c == 0) {
            table->collisionCount += collisions;
            return e->value;
        }
        ++collisions;
        // Only the head can need the entry placed before it. Later nodes are reached only after
        // the key compared greater than them.
        if (e == *head && c < 0) {
            link = head;
            break;
        }
        if (!e->next || table->compare(key, e->next->key) < 0) {
            link = &e->next;
            break;
        }
    }
    KaHashEntry *entry = static_cast<KaHashEntry *>(KaMemoryAPI.create(sizeof(KaHashEntry)));
    if (!entry)
        return nullptr; // table unchanged, collision count included
    entry->key = key;
    entry->value = value;
    entry->next = *link;
    *link = entry;
    table->collisionCount += collisions;
    ++table->entryCount;
    return value;
}

void *KaHashTableLookup(const void *key, KaHashTable *table)
{
    if (!table)
        return nullptr;
    for (KaHashEntry *e = table->buckets[bucketOf(table, key)]; e; e = e->next) {
        int c = table->compare(key, e->key);
        if (c == 0)
            return e->value;
        if (c < 0)
            break; // the chain is sorted: the key cannot follow
    }
    return nullptr;
}

void *KaHashTableRemove(const void *key, KaHashTable *table)
{
    if (!table)
        return nullptr;
    for (KaHashEntry **link = &table->buckets[bucketOf(table, key)]; *link; link = &(*link)->next) {
        KaHashEntry *e = *link;
        int c = table->compare(key, e->key);
        if (c < 0)
            break;
        if (c == 0) {
            *link = e->next;
            void *value = e->value;
            releaseEntry(table, e);
            --table->entryCount;
            return value;
        }
    }
    return nullptr;
}

void KaHashTableClear(KaHashTable *table)
{
    if (!table)
        return;
    for (int b = table->bucketCount - 1; b >= 0; --b) {
        KaHashEntry *e = table->buckets[b];
        // Each head is detached before its nodes are released. collisionCount is left as it was.
        table->buckets[b] = nullptr;
        while (e) {
            KaHashEntry *next = e->next;
            releaseEntry(table, e);
            e = next;
        }
    }
    table->entryCount = 0;
}

void KaHashTableDestroy(KaHashTable *table)
{
    if (!table)
        return;
    // Clearing first lets the free functions see every entry.
    KaHashTableClear(table);
    KaMemoryAPI.destroy(table->buckets);
    KaMemoryAPI.destroy(table);
}

KaHashTableIterator *KaHashTableIteratorInit(KaHashTableIterator *iterator, KaHashTable *table)
{
    if (!iterator)
        return nullptr;
    iterator->table = table;
    iterator->current = nullptr;
    iterator->bucket = 0;
    return iterator;
}

void *KaHashTableIteratorNext(KaHashTableIterator *iterator)
{
    if (!iterator || !iterator->table)
        return nullptr;
    const KaHashTable *table = iterator->table;
    if (iterator->current) {
        // This reads the next link of the entry returned last, so that entry must not be removed
        // between calls.
        iterator->current = iterator->current->next;
        if (iterator->current)
            return iterator->current->value;
        ++iterator->bucket;
    }
    for (; iterator->bucket < table->bucketCount; ++iterator->bucket) {
        if (table->buckets[iterator->bucket]) {
            iterator->current = table->buckets[iterator->bucket];
            return iterator->current->value;
        }
    }
    // Past the last entry the iterator rewinds, so the next call starts again from bucket 0.
    iterator->current = nullptr;
    iterator->bucket = 0;
    return nullptr;
}
