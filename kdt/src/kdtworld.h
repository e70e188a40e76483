#ifndef KDTWORLD_H
#define KDTWORLD_H

#include "kaglobals/include/katypes.h"
#include "kaglobals/include/kapool.h"
#include "kdt/src/kdttypes.h"

// The world: container of one dynamics simulation. It owns the pools of its
// bodies and constraint nodes, keeps every body in one list and the enabled
// bodies in a second one, and tells its owner through two callbacks when a
// body enters or leaves the enabled list.
//
// This record holds what bodies need today; the solver settings, constraint
// softness, partitioning and stepping state join it in the places marked below.

struct LokdWorld {
    LokdBody *bodies;                   // head of the list of all bodies
    LokdBaseConstraint *constraints;    // head of the list of enabled constraints
    LokdBody *enabledBodies;            // head of the list of enabled bodies
    int maxBodies;                      // capacity the partition output is sized for
    int totalBodies;                    // length of the all-bodies list
    int enabledBodyCount;               // length of the enabled list
    LokPool bodyPool;                   // LokdBody records, 16-byte aligned
    int maxConstraints;
    int enabledConstraintCount;
    int totalConstraints;
    LokPool constraintPool;             // "world constraintPool"; initialised with the constraint records
    LokPool constraintNodePool;         // "world cNodePool": LokdConstraintNode records
    // constraintFrames, partitionRecords, partitionRecordCapacity and
    // partitionOutput go here with the step.
    KaReal timeStep;                    // s, of the last or current step
    KaVector4 gravity;                  // m/s^2
    // korParameters, constraintParameters and partitionParameters go here.
    LokdBodyCallback enableCallback;    // a body entered the enabled list
    LokdBodyCallback disableCallback;   // a body left the enabled list
    int safeTimeOption;
    int capacityChangePending;          // insertions since the last step
    LokPool groupingsPool;              // "Groupings Pool"; initialised with the solver groups
    void **solverGroups;                // solver-group records by index
    int solverGroupCount;
    int solverGroupCapacity;
    int maxSimultaneousSolvers;         // batch size limit for independent partitions
};

// Creates a world whose pools start with room for maxBodies bodies and
// 6 x maxConstraints constraint nodes (they grow on demand). Time step 1/60 s,
// gravity zero, no callbacks. Memory hooks without an allocator: debug fatal.
// Allocation failure: debug warning and null.
LokdWorldID KdtWorldCreate(int maxBodies, int maxConstraints);
// Frees the world and its pools; bodies still in the pools vanish with them.
// Null is ignored.
void KdtWorldDestroy(LokdWorldID world);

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

// Counts (0 for a null world).
int KdtWorldGetMaxBodies(LokdWorldID world);
int KdtWorldGetTotalBodies(LokdWorldID world);
int KdtWorldGetEnabledBodies(LokdWorldID world);

// Time step in seconds and gravity in m/s^2.
KaReal KdtWorldTimeStep(LokdWorldID world);
int KdtWorldSetTimeStep(LokdWorldID world, KaReal h);    // returns 0
void KdtWorldGetGravity(LokdWorldID world, KaVector3 out);
void KdtWorldSetGravity(LokdWorldID world, KaReal gx, KaReal gy, KaReal gz);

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
int KdtWorldGetMaxConstraints(LokdWorldID world);
int KdtWorldGetTotalConstraints(LokdWorldID world);
int KdtWorldGetEnabledConstraints(LokdWorldID world);

// KdtBodyResetForces on every body of the world.
void KdtWorldResetForces(LokdWorldID world);
// KdtBodyResetDynamics on every body of the world (the enabled constraints'
// results are cleared here too once constraint records take part).
void KdtWorldResetDynamics(LokdWorldID world);

#endif
