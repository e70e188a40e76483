#ifndef KDTRELAXATION_H
#define KDTRELAXATION_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdtconstraint.h"

// Per-row relaxation, locking and the row results of the last step.
//
// A row is rigid until relaxed: a relaxed row becomes a spring-damper with
// loss (stiffness in N/m or N m/rad, stored as compliance = 1/stiffness; 0 is
// rigid) and its force is bounded by [rowMinForce, rowMaxForce]. Rows are
// numbered 0-15 in the order the type's builder adds them. A null constraint
// or a row index outside 0-15 is the caller's error, but one that would read
// or write past the record: every row function (relaxation and row results)
// then does nothing and returns 0, and the debug configuration reports it as
// a fatal error at level 0, "Invalid LokdConstraintID detected in %s().\n" or
// "Invalid row index %d detected in %s().\n" with the function's name in
// double quotes. The type of the constraint is not checked.
//
// The setters refuse a stiffness, damping, loss or force bound that is not
// finite: the warning "<setter>: refused a value that is not finite; nothing
// changed.\n" (kdtfinite.h) in both configurations, and the row keeps its values.
//
// Locking replaces the row builder by the six-row lock builder that holds the
// bodies of slots 0 and 1 together; nothing else changes, so unlocking returns
// the constraint to exactly its former behaviour.

// Relaxes row r: damping, loss and compliance (0 for the largest double) are
// stored and the row is marked relaxed. A zero stiffness warns at level 0 and
// changes nothing.
void KdtConstraintRelaxConstraint(LokdConstraintID constraint, int r, KaReal stiffness, KaReal damping,
                                  KaReal loss);
// Stiffness is 1/compliance, the largest double for a rigid row.
void KdtConstraintGetRelaxConstraint(LokdConstraintID constraint, int r, KaReal *stiffness,
                                     KaReal *damping, KaReal *loss);
// These three store the value without marking the row relaxed; a zero
// stiffness warns at level 0 and changes nothing.
void KdtConstraintSetRelaxConstraintStiffness(LokdConstraintID constraint, int r, KaReal stiffness);
void KdtConstraintSetRelaxConstraintDamping(LokdConstraintID constraint, int r, KaReal damping);
void KdtConstraintSetRelaxConstraintLoss(LokdConstraintID constraint, int r, KaReal loss);
KaReal KdtConstraintGetRelaxConstraintStiffness(LokdConstraintID constraint, int r);
KaReal KdtConstraintGetRelaxConstraintDamping(LokdConstraintID constraint, int r);
KaReal KdtConstraintGetRelaxConstraintLoss(LokdConstraintID constraint, int r);
// Force bounds of a relaxed row (N), stored as given, not ordered.
void KdtConstraintSetRelaxConstraintMinMaxForce(LokdConstraintID constraint, int r, KaReal minForce,
                                                KaReal maxForce);
void KdtConstraintGetRelaxConstraintMinMaxForce(LokdConstraintID constraint, int r, KaReal *minForce,
                                                KaReal *maxForce);
void KdtConstraintEnableRelaxConstraint(LokdConstraintID constraint, int r);
void KdtConstraintDisableRelaxConstraint(LokdConstraintID constraint, int r);
int KdtConstraintIsRelaxConstraintEnabled(LokdConstraintID constraint, int r);

// 1 when the type has more than 5 rows.
int KdtConstraintIsLockSupported(LokdConstraintID constraint);
// Installs the lock builder and returns 1; a type of 5 rows or fewer warns at
// level 0 and returns 0.
int KdtConstraintLockConstraint(LokdConstraintID constraint);
int KdtConstraintIsConstraintLocked(LokdConstraintID constraint);
// Puts the type's own row builder back; nothing when not locked. A type id
// that has no builder keeps the lock builder.
void KdtConstraintUnlockConstraint(LokdConstraintID constraint);

// Results of the last step for row r.
KaReal KdtConstraintGetRowForce(LokdConstraintID constraint, int r);
KaReal KdtConstraintGetRowError(LokdConstraintID constraint, int r);
// 1 when the force sat on the upper bound, -1 on the lower, else 0.
int KdtConstraintRowForceLimitReached(LokdConstraintID constraint, int r);
// 1 when the row's softness was raised (flag bits 3 or 4), -1 for bit 5, else 0.
int KdtConstraintRowComplianceOverride(LokdConstraintID constraint, int r);

#endif
