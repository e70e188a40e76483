#ifndef KDTKORBODYINDEX_H
#define KDTKORBODYINDEX_H

struct KaIntPairArray;
struct KdtKorBody;

// The index of `body` in its partition, looked up in the partition's sorted
// (body, index) pair array; -1 when the map is null or lacks the body.
int KdtKorBodyIndexFind(const KaIntPairArray *map, const KdtKorBody *body);

#endif
