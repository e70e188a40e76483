#ifndef KDTWORLDSTEP_H
#define KDTWORLDSTEP_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdttypes.h"

// The world step: advances one world by one time step.
//
// A step partitions the enabled bodies and constraints (kdtpartition.h),
// counts the rows of every partition, orders the partitions and groups them
// into batches, and for each batch readies one solver slot per partition,
// packs every partition (kdtpack.h), solves and integrates the whole batch
// (KdtKorStep, which may use worker threads) and unpacks the results. It ends
// by moving every enabled body's force accumulators into its last-force
// record, so that after a step `lastForce` holds m g plus what was applied.
//
// Batching: a batch is either a whole coupled group (its primary and
// secondary partitions, which the solver steps together with coupling passes)
// or a run of at most `maxSimultaneousSolvers` independent partitions, larger
// ones first. With a threaded solver and few partitions, or one partition that
// dominates, all partitions go into one batch instead ("one pass") so that
// the threads can work on them at once. When the batches are runs of
// independent partitions packed in the slots' units (see Threads), a slot
// done with its partition takes the next partition of the later batches at
// once instead of waiting for its batch's other slots (the taken record
// moves to the slot's place in `partitionRecords`, its `batchIndex` the
// slot); the batches formed after the wave hold only what no slot took. No
// more slots are in use at a time than a batch has, and the bits are those
// of the batches one after the other.
//
// Threads: KdtKorStep may spread a batch over the worker pool. When no
// partition of the step is secondary, no safe-time clamp applies, the step is
// positive and every constraint builds its rows with one of the library's own
// builders, each partition's packing and unpacking (its bodies' preparation,
// its row building, its slot's settings and workspace, the transforms and
// constraint results written back) run inside its slot's work unit, on a
// worker when the step is threaded; the softness records get the step's
// parameters once each beforehand, on the caller's thread. The results are
// the same bits as packing every partition before the solve. A caller's row
// builder keeps every partition of the step packed and unpacked on the
// caller's thread. Everything else (partitioning, ordering, the force
// accumulators) runs on the caller's thread.

struct LokdPartitionOutput;

// One partition of the current step (the world's `partitionRecords`).
struct LokdPartitionRecord {
    LokdWorld *world;
    int partition;   // index in the partition output
    int batchIndex;  // slot of the partition within its batch
};

// One step of h seconds (see above). A null world does nothing; a world
// without enabled bodies only stores h as its time step. A negative or
// non-finite h is refused with a warning at level 12 and changes nothing.
void KdtWorldStep(LokdWorldID world, KaReal h);
// KdtWorldStep with the world's current time step.
void KdtWorldStepStored(LokdWorldID world);

// When bodies or constraints were inserted since the last step, raises the
// capacities to the totals where they are smaller and resizes the partition
// output; clears the pending count.
void KdtWorldApplyCapacityChange(LokdWorldID world);

// Calls function(record) for the partition records first .. end-1.
void KdtWorldForPartitions(LokdWorldID world, int (*function)(LokdPartitionRecord *), int first, int end);
// The work on one partition before the batch is solved (on the caller's
// thread, as the step does when it cannot pack inside the slots' units):
// coupling count,
// secondary mark, softness for the partition's step, packing, and the solver
// parameters and workspace of its slot. Returns 0.
int KdtWorldPreparePartition(LokdPartitionRecord *record);
// The work after the solve: unpacks the partition's results. Returns 0.
int KdtWorldFinishPartition(LokdPartitionRecord *record);
// The smallest safe time (s) of partition p's bodies; the largest double when
// it has none or for a null output.
KaReal KdtWorldPartitionSafeTime(const LokdPartitionOutput *output, int p);

// Orders the first n partition records of the world's current step for
// batching (the step's own ordering, exposed so that it can be checked):
// fills the records and the output's `order`, and returns 1 when all n
// partitions go into one batch, else 0. The row counts must be filled.
int KdtWorldOrderPartitions(LokdWorldID world, int n);
// The end (exclusive) of the batch that starts at position `start` of the
// ordered records, for n partitions.
int KdtWorldBatchEnd(LokdWorldID world, int start, int n, int onePass);

// The one-pass thresholds, shared by all worlds (defaults 100 partitions,
// 128 rows, ratio 128). The ratio setter ignores 0.
void KdtWorldSetOnePassPartitionCountThreshold(unsigned int count);
void LokdWorldSetLokdWorldOnePassPartitionSizeTreshold(unsigned int rows);
void KdtWorldSetOnePassRatioThreshold(unsigned int ratio);

#endif
