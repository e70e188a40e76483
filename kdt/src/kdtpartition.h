#ifndef KDTPARTITION_H
#define KDTPARTITION_H

#include "kaglobals/include/kamemory.h"
#include "kdt/src/kdttypes.h"

// Partitioning of a world step and automatic disabling.
//
// At the start of every step the partitioner splits the enabled bodies and the
// constraints between them into partitions that the solver treats separately:
// a partition is a set of dynamic bodies with the constraints that join them.
// Static and kinematic bodies, and the fixed world, never join a partition;
// they only appear as the other end of a constraint.
//
// With cross grouping off the partitions are exactly the connected components
// (islands). With cross grouping on, a walk grows a partition only while the
// solver group of its seed, a depth limit and a size limit allow; constraints
// that would cross those limits become cross constraints, which the grouping
// stage gathers into secondary partitions that couple the primary partitions
// they touch into one group. The solver steps a group together, with coupling
// iterations between its partitions.
//
// A walk wakes every disabled body it reaches. Each primary partition without
// cross constraints is offered to the automatic-disable callback, which puts
// the whole partition to sleep when none of its bodies moves.
//
// Everything here runs on the thread that steps the world, without locks, and
// allocates only when an array of the output has to grow (by doubling).

struct KaIntPair;
struct KdtKorBody;
struct LokdPartitionOutput;
struct LokdPartitionParameters;

// Splits the enabled-body list (head `bodies`, linked by `enabledNext`) into
// the partitions of `output`.
typedef void (*LokdPartitioner)(LokdBody *bodies, LokdPartitionOutput *output,
                                LokdPartitionParameters *parameters);
// Runs when a primary partition without cross constraints has been closed;
// the partition is the output's last (nPartitions - 1).
typedef void (*LokdPartitionCallback)(LokdPartitionParameters *parameters, LokdPartitionOutput *output);

// Partitioning settings of a world.
struct LokdPartitionParameters {
    int crossGroupingEnabled;                  // 1: limit partitions by group, depth and size
    int autoDisableEnabled;                    // automatic disabling requested
    int maxSecondarySize;                      // most constraints in one secondary partition
    LokdPartitioner partitioner;               // called by the world step
    LokdPartitionCallback autoDisableCallback; // null while automatic disabling is off
    int crossGroupingDepth;                    // depth limit of a walk (a solver group may override it)
};

// The partitions of the current step. Per-partition arrays have `maxPartition`
// entries, per-body arrays `maxBodies`, per-constraint arrays `maxConstraints`.
// A partition's bodies and constraints are contiguous runs of `bodies` and
// `constraints` (`bodyStart`/`bodyCount`, `constraintStart`/`constraintCount`).
struct LokdPartitionOutput {
    LokdBaseConstraint **constraints;      // placed constraints, partition after partition
    LokdBaseConstraint **crossConstraints; // cross constraints found by the walks
    int crossConstraintCount;
    int *constraintStart;
    int *constraintCount;
    int *rowCount;               // rows of each partition (filled by the world step)
    int *order;                  // partition index at each batch position (world step)
    int *pgroupIndex;            // INT_MAX: independent; else the smallest partition of its group
    int *crossCount;             // cross constraints touching the partition
    LokdBody **bodies;           // a body appears once in its primary partition and
                                 // again in each secondary partition it belongs to
    KdtKorBody **korBodies;      // the bodies' solver records, same order as `bodies`
    KaIntPair *bodyIndexPairs;   // scratch of the packing's body index map
    int *bodyStart;
    int *bodyCount;
    int *secondary;              // 1 for a secondary partition
    int *touchesMovingKinematic; // a constraint of the partition touches a moving kinematic body
    int *couplingIterations;     // coupling iterations asked for (0: independent)
    int nPartitions;
    int maxPartition;
    int totalBodies;             // entries used in `bodies`
    int totalConstraints;        // entries used in `constraints`
    int maxBodies;
    LokdBody **visitedBodies;    // every body coloured, for the clean-up
    int visitedBodyCount;
    LokdBaseConstraint **visitedConstraints; // every constraint placed, for the clean-up
    int visitedConstraintCount;
    int maxConstraints;
    LokdBody **seeds;            // seed bodies of this step
    int seedCount;               // -1 after creation and resizing
    LokdBody **stack;            // the walk's work list
    const KaMemoryAPIType *memory; // hooks used for growing the arrays
    // 1 when the last world step left no constraint waiting to be packed
    // (every gflag back at 0); the partitioner and a resize clear it.
    int waitingCleared;
};

// ---------------------------------------------------------------------------
// Output

// Capacities 0, arrays null, seedCount -1, no memory hooks. Null is ignored.
void KdtPartitionOutputInit(LokdPartitionOutput *output);
// Grows the per-partition, per-body and per-constraint arrays to the given
// capacities where they are larger than the current ones (capacities never
// shrink; contents are kept) and sets seedCount -1. `memory` replaces the
// stored hooks when given; without any hooks the process-wide KaMemoryAPI is
// used (debug: assertion report "mem != 0"). Returns false, with a warning at
// level 0, when an allocation fails; the arrays that did grow are kept.
bool KdtPartitionOutputResize(LokdPartitionOutput *output, int partitions, int bodies, int constraints,
                              const KaMemoryAPIType *memory);
// Frees every array (with `memory`, or the stored hooks when null) and leaves
// the output as KdtPartitionOutputInit does.
void KdtPartitionOutputFree(LokdPartitionOutput *output, const KaMemoryAPIType *memory);

// ---------------------------------------------------------------------------
// Parameters (a null record: getters return 0/null, setters do nothing)

// Cross grouping off, automatic disabling on (callback
// KdtWorldPartitionAutoDisable), 10 constraints per secondary partition,
// partitioner KdtPartition, depth 5.
void KdtPartitionParamsInit(LokdPartitionParameters *parameters);
void KdtPartitionParamsSetCrossGroupingEnabled(LokdPartitionParameters *parameters, int enabled);
int KdtPartitionParamsGetCrossGroupingEnabled(const LokdPartitionParameters *parameters);
int KdtPartitionParamsGetAutoDisable(const LokdPartitionParameters *parameters);
// Stores the flag and installs KdtWorldPartitionAutoDisable as the callback
// (nonzero) or removes it (0).
void KdtPartitionParamsSetAutoDisable(LokdPartitionParameters *parameters, int enabled);
void KdtPartitionParamsSetPartitioner(LokdPartitionParameters *parameters, LokdPartitioner partitioner);
LokdPartitioner KdtPartitionParamsGetPartitioner(const LokdPartitionParameters *parameters);
void KdtPartitionParamsSetCallback(LokdPartitionParameters *parameters, LokdPartitionCallback callback);
LokdPartitionCallback KdtPartitionParamsGetCallback(const LokdPartitionParameters *parameters);
// Returns the previous depth (0 for a null record).
int KdtPartitionParamsSetCrossGroupingDepth(LokdPartitionParameters *parameters, int depth);
int KdtPartitionParamsGetCrossGroupingDepth(const LokdPartitionParameters *parameters);
// Calls the stored partitioner; nothing when there is none.
void KdtPartitionParamsCallPartitioner(LokdBody *bodies, LokdPartitionOutput *output,
                                       LokdPartitionParameters *parameters);

// ---------------------------------------------------------------------------
// Partitioning

// The default partitioner. Fills `output` from the enabled-body list that
// starts at `bodies`; wakes the disabled bodies the walks reach; runs the
// automatic-disable callback on every closed primary partition without cross
// constraints. Null output or parameters: nothing happens.
void KdtPartition(LokdBody *bodies, LokdPartitionOutput *output, LokdPartitionParameters *parameters);
// The automatic-disable callback: when no body of the last closed partition
// moves (KdtBodyIsMoving) and no constraint of it touches a moving kinematic
// body, disables its bodies (with the world's callback), empties their forces
// and velocities and removes the partition from the output.
void KdtWorldPartitionAutoDisable(LokdPartitionParameters *parameters, LokdPartitionOutput *output);

#endif
