#ifndef KAHASH_H
#define KAHASH_H

// KaHashTable: a chained hash table with a fixed number of buckets and
// replaceable hash, compare and free functions. Keys and values are pointers
// stored as given, never copied. By default keys are C strings: the hash is
// h = 33 h + c over the key's bytes (each taken as signed 8-bit, 32-bit
// wrap-around) modulo the bucket count, and keys compare byte-wise (strcmp).
// Each chain is kept in ascending compare order, so a search stops at the
// first entry that sorts after the key.
//
// Only null results signal failure; nothing is printed. All memory comes from
// the create and destroy hooks of KaMemoryAPI.

// (key, bucket count) -> bucket index in [0, bucket count).
typedef int (*KaHashFunction)(const void *key, int bucketCount);
// (key a, key b) -> negative when a sorts first, 0 when equal, else positive.
typedef int (*KaHashCompareFunction)(const void *a, const void *b);
// Frees a key or a value when its entry goes.
typedef void (*KaHashFreeFunction)(void *keyOrValue);

struct KaHashEntry;

struct KaHashTable {
    int bucketCount;
    int entryCount;
    KaHashFunction hash;
    KaHashCompareFunction compare;
    KaHashFreeFunction keyFree;   // null by default
    KaHashFreeFunction valueFree; // null by default
    KaHashEntry **buckets;
    long long collisionCount;     // comparisons during insertion that did not find the key
};

struct KaHashTableIterator {
    KaHashTable *table;
    KaHashEntry *current; // null before the first value
    int bucket;
};

// An empty table with string keys, or null when the bucket count is not in
// 1 .. 0x3fffffff or memory runs out.
KaHashTable *KaHashTableCreate(int bucketCount);
// Replace one function of the table; a null table is ignored. A null hash or
// compare function restores the string default.
void KaHashTableSetHashFunction(KaHashTable *table, KaHashFunction hash);
void KaHashTableSetCompareFunction(KaHashTable *table, KaHashCompareFunction compare);
void KaHashTableSetKeyFreeFunction(KaHashTable *table, KaHashFreeFunction keyFree);
void KaHashTableSetValueFreeFunction(KaHashTable *table, KaHashFreeFunction valueFree);

// Stores value under key unless the key is present. Returns the value now
// stored for the key: the old one when the key was present (the new value is
// not stored), the new one otherwise; null when memory runs out or the table
// is null.
void *KaHashTableInsert(const void *key, void *value, KaHashTable *table);
// The value stored under key, or null.
void *KaHashTableLookup(const void *key, KaHashTable *table);
// Unlinks the key's entry, hands its value and key to the free functions when
// they are set, and returns the value pointer (already freed when a value-free
// function is set, so only to be compared). Null when the key is absent.
void *KaHashTableRemove(const void *key, KaHashTable *table);
// Removes every entry, calling the free functions.
void KaHashTableClear(KaHashTable *table);
// Clears the table, then frees buckets and table. Null is ignored.
void KaHashTableDestroy(KaHashTable *table);

// Prepares the iterator to walk the table; returns it (null iterator: null).
KaHashTableIterator *KaHashTableIteratorInit(KaHashTableIterator *iterator, KaHashTable *table);
// The next value, bucket by bucket in increasing index and each chain in
// compare order; null past the end, which also resets the iterator to the
// start. The table must not change during a walk.
void *KaHashTableIteratorNext(KaHashTableIterator *iterator);

// The default string hash and comparison, usable by callers that replace one
// of them. A null key hashes like "" and sorts before every other key.
int KaHashTableStringHash(const void *key, int bucketCount);
int KaHashTableStringCompare(const void *a, const void *b);

#endif
