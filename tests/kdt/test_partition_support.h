#ifndef TEST_PARTITION_SUPPORT_H
#define TEST_PARTITION_SUPPORT_H

// A small world with its own partition output and settings, and helpers that
// read a partition back as sets of bodies and constraints.

#include <set>
#include <vector>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtworld.h"

struct PartitionScene {
    LokdWorld *world;
    LokdPartitionOutput out;
    LokdPartitionParameters params;

    PartitionScene() : world(KdtWorldCreate(4, 4))
    {
        KdtPartitionOutputInit(&out);
        // Deliberately small: the partitioner has to grow every array.
        KdtPartitionOutputResize(&out, 1, 2, 1, &KaMemoryAPI);
        KdtPartitionParamsInit(&params);
        KdtPartitionParamsSetAutoDisable(&params, 0);
    }
    ~PartitionScene()
    {
        KdtPartitionOutputFree(&out, nullptr);
        KdtWorldDestroy(world);
    }
    PartitionScene(const PartitionScene &) = delete;
    PartitionScene &operator=(const PartitionScene &) = delete;

    // A unit-mass body; awake ones are enabled, others stay disabled.
    LokdBody *body(bool awake = true, int group = -1)
    {
        LokdBody *b = KdtBodyCreate(world);
        KdtBodySetSolverGroup(b, group);
        if (awake)
            KdtBodyEnable(b);
        return b;
    }
    // A ball joint between a and b (b null: the world), enabled.
    LokdConstraintID joint(LokdBody *a, LokdBody *b, bool weak = false)
    {
        LokdConstraintID c = KdtBSJointCreate(world);
        KdtConstraintSetBodies(c, a, b);
        KdtConstraintEnable(c);
        if (weak)
            KdtConstraintSetWeak(c, 2);
        return c;
    }
    // Puts an awake body at rest past its alive window.
    static void rest(LokdBody *b) { KdtBodySetEnabledTime(b, 1000); }

    void partition() { KdtPartition(world->enabledBodies, &out, &params); }

    std::set<LokdBody *> bodiesOf(int p) const
    {
        return std::set<LokdBody *>(out.bodies + out.bodyStart[p], out.bodies + out.bodyStart[p] + out.bodyCount[p]);
    }
    std::set<LokdConstraintID> constraintsOf(int p) const
    {
        return std::set<LokdConstraintID>(out.constraints + out.constraintStart[p],
                                          out.constraints + out.constraintStart[p] + out.constraintCount[p]);
    }
};

#endif
