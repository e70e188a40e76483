#ifndef KDTWORLDINTERNAL_H
#define KDTWORLDINTERNAL_H

#include "kdt/src/kdttypes.h"

// The world's side of the partitioning module: creating, sizing and freeing
// the world's partition output and resetting its partitioning settings. For
// the world's own sources (kdtworldpartition.cpp).

// The output as the partitioner's initialisation leaves it.
void KdtWorldPartitionOutputInit(LokdWorldID world);
// Frees the output's arrays.
void KdtWorldPartitionOutputFree(LokdWorldID world);
// The partitioning defaults.
void KdtWorldPartitionParamsInit(LokdWorldID world);

#endif
