#ifndef KDTPACK_H
#define KDTPACK_H

#include "kaglobals/include/katypes.h"
#include "kdt/src/kdttypes.h"

// Packing and unpacking of one partition of the current step.
//
// Packing turns partition p of the partition output into the solver's packed
// input: it prepares the partition's bodies for the step (gravity, pending
// impulses, step counter), builds the sorted body index through which the row
// builders find a body's position in the partition, clears the input for the
// partition's sizes and lets every constraint's row builder append its rows.
// Unpacking runs after the solve: it derives each body frame from the
// integrated centre-of-mass frame, copies each constraint's solved forces, row
// forces and row flags back into the constraint record, and recomputes the
// limits of proportional friction from the new constraint forces.
//
// Both run on the thread that steps the world, once per partition of a batch,
// before and after the solve.

struct KdtKorInput;
struct LokdPartitionOutput;
struct LokdConstraintParameters;

// Packs partition p. `h` is the partition's time step (s); `worldStepAndGravity`
// holds the world's time step followed by its gravity (4 reals: s, then m/s^2),
// of which only the gravity is read; `parameters` is handed to every row
// builder. Returns the number of Jacobian rows packed (KdtKorInputGetRowCount),
// or 0 for a null output or input or a partition index out of range.
// A constraint whose builder adds no rows is dropped for this step: it leaves
// the partition's list and its results read as zero (no force, no row forces).
// Debug: a negative maxRows is a fatal error (level 12); a constraint that is
// not waiting to be packed (gflag != 1) is an assertion report.
int KdtPackPartition(LokdPartitionOutput *output, int p, KaReal h, const KaReal *worldStepAndGravity,
                     LokdConstraintParameters *parameters, KdtKorInput *input);

// Readies one body for a step of h seconds under `gravity` (m/s^2): marks
// whether it has constraints, adds m g to its force, counts the step, and turns
// a pending impulse j into the force j/h (torque likewise) and clears it.
// Null body or gravity: nothing happens.
void KdtBodyPrepareForStep(LokdBody *body, KaReal h, const KaReal *gravity);

// Writes the solved results of partition p back into its bodies and
// constraints. Null arguments or an index out of range: nothing happens.
void KdtUnpackPartition(KdtKorInput *input, int p, LokdPartitionOutput *output);

#endif
