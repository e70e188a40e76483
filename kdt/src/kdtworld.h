#ifndef KDTWORLD_H
#define KDTWORLD_H

#include <cstdint>

#include "kaglobals/include/kapool.h"
#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdttypes.h"
#include "kdtbcl/src/kdtbclsoftness.h"
#include "kdtkor/src/kdtkorparameters.h"

// The world: container of one dynamics simulation. It owns the pools of its
// bodies, constraints, constraint nodes and solver groups, keeps every body in
// one list, the enabled bodies and the enabled constraints in two more, and
// holds gravity, the time step, the default solver settings and constraint
// softness, the partitioning settings, the solver groups and the state the
// world step keeps from one step to the next (partition output, partition
// records and the solver frames with their scratch memory). The owner learns
// through two callbacks when a body enters or leaves the enabled list.
//
// Debug configuration: the operations that check report a null world as the
// fatal error "Invalid LokdWorldID detected in %s().\n" naming the operation
// in double quotes; the release configuration returns 0/null for a null world
// without a message. KdtWorldSetGravity refuses values that are not finite
// (warning of kdtfinite.h) and keeps the gravity it had.

class LokdsConstraintFrames;
struct LokdPartitionRecord;  // one per partition of the current step (world step)

// A solver group: solver settings and softness shared by the bodies whose
// solver group is its index. The world creates and owns the records (from
// its groupings pool); the class layer's solver-group settings operate on
// these very records.
struct ZkSolverParameters {
    LokdWorld *world;
    int solverGroup;                 // its index
    int secondarySolverGroup;        // group whose settings its secondary partitions use
    int spare;                       // -1; nothing reads it
    int partitionCrossGroupingDepth; // -1: the world's depth
    int partitionPartMaxCount;       // bodies per partition; -1: no limit
    KdtKorParameters korParameters;  // copy of the world's at creation
    LokdConstraintParameters constraintParameters;
};

struct LokdWorld {
    LokdBody *bodies;                   // head of the list of all bodies
    LokdBaseConstraint *constraints;    // head of the list of enabled constraints
    LokdBody *enabledBodies;            // head of the list of enabled bodies
    int maxBodies;                      // body capacity the partition output is sized for
    int totalBodies;                    // length of the all-bodies list
    int enabledBodyCount;               // length of the enabled list
    LokPool bodyPool;                   // LokdBody records, 16-byte aligned
    int maxConstraints;                 // constraint capacity the partition output is sized for
    int enabledConstraintCount;
    int totalConstraints;
    LokPool constraintPool;             // "world constraintPool"
    LokPool constraintNodePool;         // "world cNodePool": LokdConstraintNode records
    LokdsConstraintFrames *constraintFrames;   // solver slots of the step (process memory hooks)
    LokdPartitionRecord *partitionRecords;     // grown by the step; null at creation
    int partitionRecordCapacity;
    LokdPartitionOutput partitionOutput;       // partitions of the current step
    KaReal timeStep;                    // s, of the last or current step
    KaVector4 gravity;                  // m/s^2, applied to the bodies of primary partitions
    KdtKorParameters korParameters;     // default solver settings
    LokdConstraintParameters constraintParameters;  // default constraint softness
    LokdPartitionParameters partitionParameters;    // partitioning settings
    LokdBodyCallback enableCallback;    // a body entered the enabled list
    LokdBodyCallback disableCallback;   // a body left the enabled list
    int safeTimeOption;                 // nonzero: partitions step with their bodies' safe time
    int capacityChangePending;          // insertions since the last step
    LokPool groupingsPool;              // "Groupings Pool": ZkSolverParameters records
    ZkSolverParameters **solverGroups;  // by index
    int solverGroupCount;
    int solverGroupCapacity;
    int maxSimultaneousSolvers;         // batch size limit for independent partitions
    // Kor name: a free text of the solver settings that nothing reads. It
    // lives here rather than in a spare int of korParameters so that the
    // pointer has a pointer-sized home and group copies never share it.
    char *korName;                      // copy owned by the world (memory hooks)
};

// --- creation ----------------------------------------------------------------------

// Creates a world whose pools start with room for maxBodies bodies,
// maxConstraints constraints and 6 x maxConstraints constraint nodes (they grow
// on demand), solver frames, a partition output sized for the capacities, time
// step 1/60 s, the defaults of KdtWorldReset and no solver groups.
// Memory hooks without an allocator: debug fatal "KdtWorldCreate: KaMemory has
// not been initialized correctly.\n". Capacities outside 0 to INT_MAX / 6:
// warning level 0 (every configuration) and null. Allocation failure, of the
// record, a pool's first block or the partition output: debug warning
// "KdtWorldCreate: Could not allocate memory for world.\n" and null.
LokdWorldID KdtWorldCreate(int maxBodies, int maxConstraints);
// Frees the world, its partition output, solver frames, pools and solver
// groups; bodies and constraints still in the pools vanish with them. Null is
// ignored.
void KdtWorldDestroy(LokdWorldID world);
// Safe-time option off, gravity zero, default partitioning and solver
// settings, softness from compliances 1e-10 at 1/60 s (single precision) with
// damping ratio 5. The time step is kept.
void KdtWorldReset(LokdWorldID world);
// KdtBodyResetDynamics on every body, then KdtConstraintResetDynamics on
// every enabled constraint.
void KdtWorldResetDynamics(LokdWorldID world);
// Stores both capacities and grows the partition output to at least 10
// partitions and the capacities. Returns false (warning) when memory cannot
// be had, or for a negative capacity (nothing changes then).
bool KdtWorldSetCapacities(LokdWorldID world, int maxBodies, int maxConstraints);

// --- bodies and constraints ------------------------------------------------------

// Inserts a body at the head of the all-bodies list; a body enabled before
// insertion is linked into the enabled list (with the enable callback). A body
// already in this or another world warns at level 0 (every configuration) and
// changes nothing. Null body: debug fatal.
void KdtWorldInsertBody(LokdWorldID world, LokdBodyID body);
// Unlinks a body from its world; an enabled body is disabled first (with the
// disable callback). A body in no world warns and changes nothing.
void KdtWorldRemoveBody(LokdBodyID body);

// Installs the callback run when a body enters (enable) or leaves (disable)
// the world's enabled list; null removes it. Returns the previous callback.
LokdBodyCallback KdtWorldSetEnableCallback(LokdWorldID world, LokdBodyCallback callback);
LokdBodyCallback KdtWorldSetDisableCallback(LokdWorldID world, LokdBodyCallback callback);

// Binds a constraint to the world and counts it (it enters the enabled list
// only when it is enabled). A null constraint: debug fatal, nothing happens.
void KdtWorldInsertConstraint(LokdWorldID world, LokdConstraintID constraint);
// Uncounts a constraint that is not destroyed, disabling it first when enabled
// (debug warning level 12), and unbinds it.
void KdtWorldRemoveConstraint(LokdConstraintID constraint);
// Calls function(constraint, data) for every enabled constraint; the function
// may disable the constraint it is given.
void KdtWorldForAllConstraint(LokdWorldID world, void (*function)(LokdConstraintID, void *), void *data);

// Counts (0 for a null world).
int KdtWorldGetMaxBodies(LokdWorldID world);
int KdtWorldGetTotalBodies(LokdWorldID world);
int KdtWorldGetEnabledBodies(LokdWorldID world);
int KdtWorldGetMaxConstraints(LokdWorldID world);
int KdtWorldGetTotalConstraints(LokdWorldID world);
int KdtWorldGetEnabledConstraints(LokdWorldID world);

// KdtBodyResetForces on every body of the world.
void KdtWorldResetForces(LokdWorldID world);

// --- time step and gravity -------------------------------------------------------

// Time step in seconds and gravity in m/s^2.
KaReal KdtWorldTimeStep(LokdWorldID world);
int KdtWorldSetTimeStep(LokdWorldID world, KaReal h);    // returns 0
void KdtWorldGetGravity(LokdWorldID world, KaVector3 out);
void KdtWorldSetGravity(LokdWorldID world, KaReal gx, KaReal gy, KaReal gz);

// --- default constraint softness (on constraintParameters) -----------------------
// Compliances in m/N (angular: rad/(N m)); stiffness and gain forms store the
// reciprocal, the largest double standing for a stored 0. Setters return 0.

int KdtWorldSetCompliance(LokdWorldID world, KaReal compliance);
int KdtWorldSetAngularCompliance(LokdWorldID world, KaReal compliance);
int KdtWorldSetStiffness(LokdWorldID world, KaReal stiffness);
int KdtWorldSetAngularStiffness(LokdWorldID world, KaReal stiffness);
int KdtWorldSetDamping(LokdWorldID world, KaReal damping);
int KdtWorldSetAngularDamping(LokdWorldID world, KaReal damping);
int KdtWorldSetKineticLoss(LokdWorldID world, KaReal loss);
int KdtWorldSetAngularKineticLoss(LokdWorldID world, KaReal loss);
int KdtWorldSetKineticGain(LokdWorldID world, KaReal gain);
int KdtWorldSetAngularKineticGain(LokdWorldID world, KaReal gain);
KaReal KdtWorldGetCompliance(LokdWorldID world);
KaReal KdtWorldGetAngularCompliance(LokdWorldID world);
KaReal KdtWorldGetStiffness(LokdWorldID world);
KaReal KdtWorldGetAngularStiffness(LokdWorldID world);
KaReal KdtWorldGetDamping(LokdWorldID world);
KaReal KdtWorldGetAngularDamping(LokdWorldID world);
KaReal KdtWorldGetKineticLoss(LokdWorldID world);
KaReal KdtWorldGetAngularKineticLoss(LokdWorldID world);
KaReal KdtWorldGetKineticGain(LokdWorldID world);
KaReal KdtWorldGetAngularKineticGain(LokdWorldID world);
// The six setters in the order compliance, damping, loss, angular compliance,
// angular damping, angular loss. Returns 0.
int KdtWorldSetComplianceParameters(LokdWorldID world, KaReal linearCompliance, KaReal angularCompliance,
                                    KaReal linearDamping, KaReal angularDamping, KaReal linearLoss,
                                    KaReal angularLoss);
// compliance = c^3 a / b, damping = (1 - b) / (c a), loss = compliance / c^2,
// the same for both linear and angular rows. Returns 0.
int KdtWorldSetParametersFromScalars(LokdWorldID world, KaReal a, KaReal b, KaReal c);

// --- default solver settings (on korParameters) -----------------------------------
// Setters return the previous value. The stepper model, linear solver and
// reserved option are checked (KdtKorCheckParameters): a failing value is
// reported there and the previous one stays in force.

int KdtWorldSetStepperModel(LokdWorldID world, int model);
int KdtWorldGetStepperModel(LokdWorldID world);
int KdtWorldSetLinearSolver(LokdWorldID world, int solver);
int KdtWorldGetLinearSolver(LokdWorldID world);
int KdtWorldSetReservedOption(LokdWorldID world, int option);
int KdtWorldGetReservedOption(LokdWorldID world);
int KdtWorldSetLCPSolver(LokdWorldID world, int solver);
int KdtWorldGetLCPSolver(LokdWorldID world);
int KdtWorldSetLCPMaxIterations(LokdWorldID world, int iterations);
int KdtWorldGetLCPMaxIterations(LokdWorldID world);
int KdtWorldSetLCPStrictIteration(LokdWorldID world, int iteration);
int KdtWorldGetLCPStrictIteration(LokdWorldID world);
KaReal KdtWorldSetLCPTolerance(LokdWorldID world, KaReal tolerance);
KaReal KdtWorldGetLCPTolerance(LokdWorldID world);
KaReal KdtWorldSetLCPFactor(LokdWorldID world, KaReal factor);
KaReal KdtWorldGetLCPFactor(LokdWorldID world);
int KdtWorldSetScaleBoxMaxIterations(LokdWorldID world, int iterations);
int KdtWorldGetScaleBoxMaxIterations(LokdWorldID world);
KaReal KdtWorldSetScaleBoxTolerance(LokdWorldID world, KaReal tolerance);
KaReal KdtWorldGetScaleBoxTolerance(LokdWorldID world);
int KdtWorldSetIterativeMaxIterations(LokdWorldID world, int iterations);
int KdtWorldGetIterativeMaxIterations(LokdWorldID world);
KaReal KdtWorldSetIterativeTolerance(LokdWorldID world, KaReal tolerance);
KaReal KdtWorldGetIterativeTolerance(LokdWorldID world);
int KdtWorldSetConstraintSolver(LokdWorldID world, int solver);
int KdtWorldGetConstraintSolver(LokdWorldID world);
// Free tag and name of the world's solver settings; nothing reads them. The
// tag goes to the first spare int of korParameters, the name is copied (null
// clears it). Return the previous tag / false when the copy cannot be made.
int KdtWorldSetKorTag(LokdWorldID world, int tag);
bool KdtWorldSetKorName(LokdWorldID world, const char *name);
const char *KdtWorldGetKorName(LokdWorldID world);

// --- threaded solving (forwarded to the solver frames) ------------------------------

int KdtWorldSetSolverThreadCount(LokdWorldID world, int n);       // returns the previous count
int KdtWorldGetSolverThreadCount(LokdWorldID world);
int KdtWorldSetSolverMaxCouplingIteration(LokdWorldID world, int n);
int KdtWorldGetSolverMaxCouplingIteration(LokdWorldID world);
// Coupling iterations of solver slot `index` of the current batch.
void KdtWorldSetPartitionCouplingIterations(LokdWorldID world, int index, int n);
KaReal KdtWorldSetSolverCouplingTolerance(LokdWorldID world, KaReal tolerance);
KaReal KdtWorldGetSolverCouplingTolerance(LokdWorldID world);

// --- partitioning settings (on partitionParameters) ---------------------------------

void KdtWorldSetCrossGroupingEnabled(LokdWorldID world, int enabled);
int KdtWorldGetCrossGroupingEnabled(LokdWorldID world);
void KdtWorldResetPartitionParameters(LokdWorldID world);
int KdtWorldGetAutoDisable(LokdWorldID world);
void KdtWorldSetAutoDisableMode(LokdWorldID world, int enabled);
void KdtWorldSetPartitionerMaxSecondarySize(LokdWorldID world, int size);
int KdtWorldGetPartitionerMaxSecondarySize(LokdWorldID world);
int KdtWorldSetPartitionerCrossGroupingDepth(LokdWorldID world, int depth);  // returns the previous depth
int KdtWorldGetPartitionerCrossGroupingDepth(LokdWorldID world);
void KdtWorldSetPartitioner(LokdWorldID world, LokdPartitioner partitioner);
LokdPartitioner KdtWorldGetPartitioner(LokdWorldID world);
void KdtWorldSetPartitionCallback(LokdWorldID world, LokdPartitionCallback callback);
LokdPartitionCallback KdtWorldGetPartitionCallback(LokdWorldID world);

// --- solver groups ----------------------------------------------------------------

// Group i, creating groups up to i as needed; null for i < 0 or when memory
// cannot be had.
ZkSolverParameters *KdtWorldGetSolverGroup(LokdWorldID world, int i);
// Appends a group whose settings copy the world's; null (warning) when memory
// cannot be had.
ZkSolverParameters *KdtWorldAddSolverGroup(LokdWorldID world);
int KdtWorldGetSolverGroupCount(LokdWorldID world);
int KdtSolverGroupGetIndex(const ZkSolverParameters *group);   // -1 for null
KdtKorParameters *KdtSolverGroupGetKorParameters(ZkSolverParameters *group);                 // null for null
LokdConstraintParameters *KdtSolverGroupGetConstraintParameters(ZkSolverParameters *group);  // null for null
void KdtSolverGroupSetKorParameters(ZkSolverParameters *group, KdtKorParameters parameters);
void KdtSolverGroupSetConstraintParameters(ZkSolverParameters *group, LokdConstraintParameters parameters);
// Puts a body into the group (KdtBodySetSolverGroup with the group's index)
// or back into the world's own settings (-1). Nulls are ignored.
void KdtSolverGroupAddBody(ZkSolverParameters *group, LokdBodyID body);
void KdtSolverGroupRemoveBody(ZkSolverParameters *group, LokdBodyID body);

#endif
