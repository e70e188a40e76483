/*
 * Connects a world to the partitioning module: it initialises and frees the world's partition
 * output, sizes that output from the world's capacities, and reads and writes the partitioning
 * parameters held in the world. Every public entry point first runs KDT_CHECK_WORLD and returns
 * its stated fallback (false, 0, null or nothing) when the check fails. Partitioner, callback,
 * cross-grouping, depth and auto-disable settings pass through the module's accessors, while the
 * secondary-size limit is read and written in the record directly.
 */
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtcheck.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldinternal.h"

// The world's partition output and partitioning settings, over the
// partitioning module.

void KdtWorldPartitionOutputInit(LokdWorldID world) { KdtPartitionOutputInit(&world->partitionOutput); }

// The output is freed through the same memory hooks that KdtWorldSetCapacities resizes it with.
void KdtWorldPartitionOutputFree(LokdWorldID world)
{
    KdtPartitionOutputFree(&world->partitionOutput, &KaMemoryAPI);
}

void KdtWorldPartitionParamsInit(LokdWorldID world) { KdtPartitionParamsInit(&world->partitionParameters); }

// Stores the capacities and resizes the partition output to them; returns what the resize returns.
bool KdtWorldSetCapacities(LokdWorldID world, int maxBodies, int maxConstraints)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetCapacities", false);
    // A negative capacity is refused with a level-0 warning, and neither the world nor its output
    // changes.
    if (maxBodies < 0 || maxConstraints < 0) {
        KaWarning(0, "KdtWorldSetCapacities: negative capacities (%d bodies, %d constraints) refused.\n", maxBodies,
                  maxConstraints);
        return false;
    }
    // The capacities are stored before the resize, so they stay set even when the resize returns
    // false.
    world->maxBodies = maxBodies;
    world->maxConstraints = maxConstraints;
    // The partitioner doubles the per-partition arrays when it needs more;
    // 10 partitions is only a start.
    return KdtPartitionOutputResize(&world->partitionOutput, 10, maxBodies, maxConstraints, &KaMemoryAPI);
}

// --- partitioning settings -------------------------------------------------------------

void KdtWorldSetCrossGroupingEnabled(LokdWorldID world, int enabled)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetCrossGroupingEnabled", );
    KdtPartitionParamsSetCrossGroupingEnabled(&world->partitionParameters, enabled);
}

int KdtWorldGetCrossGroupingEnabled(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetCrossGroupingEnabled", 0);
    return KdtPartitionParamsGetCrossGroupingEnabled(&world->partitionParameters);
}

// Runs the same initialiser as KdtWorldPartitionParamsInit, but behind the world check.
void KdtWorldResetPartitionParameters(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldResetPartitionParameters", );
    KdtPartitionParamsInit(&world->partitionParameters);
}

int KdtWorldGetAutoDisable(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetAutoDisable", 0);
    return KdtPartitionParamsGetAutoDisable(&world->partitionParameters);
}

void KdtWorldSetAutoDisableMode(LokdWorldID world, int enabled)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetAutoDisableMode", );
    KdtPartitionParamsSetAutoDisable(&world->partitionParameters, enabled);
}

// Stored as given, with no range check in this setter.
void KdtWorldSetPartitionerMaxSecondarySize(LokdWorldID world, int size)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetPartitionerMaxSecondarySize", );
    world->partitionParameters.maxSecondarySize = size;
}

int KdtWorldGetPartitionerMaxSecondarySize(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetPartitionerMaxSecondarySize", 0);
    return world->partitionParameters.maxSecondarySize;
}

// Returns whatever the module's depth setter returns, or 0 for a world that fails the check.
int KdtWorldSetPartitionerCrossGroupingDepth(LokdWorldID world, int depth)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetPartitionerCrossGroupingDepth", 0);
    return KdtPartitionParamsSetCrossGroupingDepth(&world->partitionParameters, depth);
}

int KdtWorldGetPartitionerCrossGroupingDepth(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetPartitionerCrossGroupingDepth", 0);
    return KdtPartitionParamsGetCrossGroupingDepth(&world->partitionParameters);
}

void KdtWorldSetPartitioner(LokdWorldID world, LokdPartitioner partitioner)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetPartitioner", );
    KdtPartitionParamsSetPartitioner(&world->partitionParameters, partitioner);
}

LokdPartitioner KdtWorldGetPartitioner(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetPartitioner", nullptr);
    return KdtPartitionParamsGetPartitioner(&world->partitionParameters);
}

void KdtWorldSetPartitionCallback(LokdWorldID world, LokdPartitionCallback callback)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetPartitionCallback", );
    KdtPartitionParamsSetCallback(&world->partitionParameters, callback);
}

LokdPartitionCallback KdtWorldGetPartitionCallback(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetPartitionCallback", nullptr);
    return KdtPartitionParamsGetCallback(&world->partitionParameters);
}
