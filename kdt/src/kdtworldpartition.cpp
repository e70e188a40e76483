#include <climits>

#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtcheck.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldinternal.h"

// The world's partition output and partitioning settings.

void KdtWorldPartitionOutputInit(LokdWorldID world)
{
    LokdPartitionOutput &po = world->partitionOutput;
    po = LokdPartitionOutput();
    po.seedCount = -1;
}

void KdtWorldPartitionOutputFree(LokdWorldID world) { (void)world; }

void KdtWorldPartitionParamsInit(LokdWorldID world)
{
    LokdPartitionParameters &pp = world->partitionParameters;
    pp.crossGroupingEnabled = 0;
    pp.autoDisableEnabled = 1;
    pp.maxSecondarySize = 10;
    pp.partitioner = nullptr;
    pp.autoDisableCallback = nullptr;
    pp.crossGroupingDepth = 5;
}

bool KdtWorldSetCapacities(LokdWorldID world, int maxBodies, int maxConstraints)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetCapacities", false);
    world->maxBodies = maxBodies;
    world->maxConstraints = maxConstraints;
    return true;
}
