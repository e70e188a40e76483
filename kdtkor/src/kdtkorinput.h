#ifndef KDTKORINPUT_H
#define KDTKORINPUT_H

#include <cstdint>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/katypes.h"

// The packed constraint rows of one partition: Jacobian blocks per body,
// bounds, right-hand-side terms and solved forces, plus the bookkeeping that
// ties rows to constraints and bodies. The packing and the row builders fill
// it, the stepper models and solvers read it and write the forces back.
//
// Rows are packed constraint after constraint. A block is one constraint
// paired with one of its bodies; each block owns `rows` Jacobian rows of 6
// reals (linear part 3, angular part 3) in `jacobian`, and the same rows of
// M^-1 J^T in `inv_mass_jacobian`. The blocks of one body form a list in
// packing order (body_first_block / block_next / body_last_block), indexed by
// the body's index in the partition.

struct KdtKorBody;
struct KaIntPairArray;

// Flags the row builders put in `row_flags`.
enum {
    kLokdRowLinear = 2,
    kLokdRowAngular = 4,
    kLokdRowPosition = 8,
    kLokdRowVelocity = 0x10,
    kLokdRowSoftnessGiven = 0x20,
};

// Result flags written by KdtKorOutputGetConstraintForces.
enum {
    kKdtKorRowAtBound = 1,
    kKdtKorRowAtUpper = 2,
    kKdtKorRowAtLower = 4,
};

// Most rows and most bodies one constraint may pack. 16 rows is also the
// largest block the iterative solver solves whole (smv_matrix).
enum { kKdtKorMaxConstraintRows = 16, kKdtKorMaxConstraintBodies = 6 };

// Marker written after the last row in KdtKorOutputGetConstraintForces.
#define KDTKOR_LAMBDA_END_MARKER 4294967295.0

typedef KaReal KdtKorJacobianRow[6];
// A row builder's Jacobian buffer for one body of a constraint.
typedef KdtKorJacobianRow KdtKorJacobianBuffer[kKdtKorMaxConstraintRows];

struct KdtKorInput {
    // Capacities and counts.
    int max_constraints;        // capacity of the per-constraint arrays
    int max_bodies;             // capacity of the per-body arrays
    int max_rows;               // capacity of the per-row arrays, a multiple of 12
    int max_blocks;             // 6 x max_constraints
    int max_jacobian_rows;      // 6 x max_rows
    int num_rows;
    int num_constraints;
    int num_blocks;
    int num_jacobian_rows;      // one per row and present body of a constraint
    int max_body_index;         // largest body index met while packing
    int lcp_iterations;         // accumulated by the standard constraint solver
    int scaled_box_rows;        // friction rows whose bounds scale with a normal force
    int scale_box_iterations;   // re-solves of the last standard solve
    double scale_box_change;    // relative change of the last re-solve
    int secondary;              // nonzero: set up and coupled, never integrated
    const KaIntPairArray *body_index_map;  // sorted (body, index) pairs of the partition
    // Blocks and Jacobian rows that may differ from their cleared state:
    // every block and Jacobian row from these on is as a reset leaves it, so
    // a reset clears only what the packings since the last reset wrote.
    int written_blocks;
    int written_jacobian_rows;
    // Rows that may differ from their cleared state, likewise: every row from
    // here on is as a reset leaves it. A packing writes rows through its row
    // views, at most kKdtKorMaxConstraintRows past its last row, and the
    // solvers write only packed rows.
    int written_rows;
    // What the arrays were allocated for (at least the max_ counts above,
    // with room to grow): a resize within them keeps the arrays.
    int alloc_constraints;
    int alloc_bodies;
    int alloc_rows;
    int alloc_blocks;           // 6 x alloc_constraints
    int alloc_jacobian_rows;    // 6 x alloc_rows
    // Rows [clean_from, clean_until) of xi, c, lo, hi, epsilon, gamma and
    // row_flags hold zeros as a reset left them, so a row builder starting
    // there need not clear them again. Empty when nothing is known (both 0,
    // as a zeroed record has them); handing out a row view empties it, since
    // its user may write any row.
    int clean_from;
    int clean_until;

    // Per row.
    KaReal *xi;                 // position error
    KaReal *c;                  // velocity-level right-hand-side term
    KaReal *lo;                 // force bounds
    KaReal *hi;
    KaReal *lambda;             // solved force; survives between coupling passes
    KaReal *epsilon;            // regularisation on the system matrix's diagonal
    KaReal *gamma;              // stabilisation factor applied to xi
    int *row_flags;             // kLokdRow* bits
    int *lcp_state;             // LCP row state (0 free, 2 lower, 4 upper, 0x10 fixed)
    int *normal_offset;         // -1, or distance back to a friction row's normal row
    KaReal *friction_coefficient;
    KaReal *cohesion;
    KaReal *rhs;                // right-hand side handed to the LCP solver

    // Per constraint.
    intptr_t *constraint_ids;   // reference given when added (its type id)
    int *constraint_first_block;
    int *constraint_block_count;

    // Per block.
    int *block_rows;            // rows of the block's constraint
    int *block_first_row;       // first row of the block's constraint
    int *block_next;            // next block of the same body, -1 ends
    KdtKorBody **block_body;
    int *block_body_index;      // the body's index in the partition
    KaReal *block_force;        // 8 per block: J^T lambda, force in [0..2], torque in [4..6]
    KaReal **block_jacobian;          // first row of the block in `jacobian`
    KaReal **block_inv_mass_jacobian; // first row of the block in `inv_mass_jacobian`

    // Jacobian storage: max_jacobian_rows rows of 6 reals each.
    KaReal *jacobian;
    KaReal *inv_mass_jacobian;

    // Per body.
    int *body_first_block;      // -1: none
    int *body_last_block;
};

// The window through which a row builder writes one constraint's rows. The
// row pointers point at the input's arrays at its current `num_rows`; the
// Jacobian buffers (one per body slot of the constraint) belong to the caller
// and are copied into the input by KdtKorInputAddConstraint.
struct KdtKorRowView {
    KaReal *xi;
    KaReal *c;
    KaReal *lo;
    KaReal *hi;
    KaReal *epsilon;
    KaReal *gamma;
    KdtKorJacobianBuffer *jacobians;
    int *row_flags;
};

// Which pair of body vectors KdtKorInputMultiplyJacobian reads.
enum KdtKorBodyVectors {
    kKdtKorBodyForceTorque = 0,      // force and torque accumulators
    kKdtKorBodyMomentum = 1,         // start-of-step linear and angular momentum
    kKdtKorBodyConstraintForce = 2,  // constraint force and torque accumulators
};

// All memory of an input comes from `memory` (the world's hooks; null means
// the process-wide KaMemoryAPI). Arrays are 64-byte aligned (createAligned),
// except constraint_ids, which is grown with resize.

// A zero-filled record with all capacities 0 (createZeroed); null when the
// hook fails. Free with KdtKorInputFree, then the hooks' destroy.
KdtKorInput *KdtKorInputCreate(const KaMemoryAPIType *memory);

// Grows the capacities: constraints and bodies never shrink, max_rows becomes
// `rows` rounded up to a multiple of 12. Clears the counts and scaled_box_rows;
// when the arrays' allocation is too small for the new capacities, reallocates
// every array (64-byte aligned) with half as much again to grow into, so that
// a partition that gains a few rows a step does not reallocate every step;
// contents are not kept (the next reset clears what it must). Negative
// requests count as 0. Returns false (with a warning at
// level 12) for a null input or when an allocation fails; the input then has
// no arrays and all capacities 0.
bool KdtKorInputResize(KdtKorInput *input, int constraints, int bodies, int rows,
                       const KaMemoryAPIType *memory);

// Frees every array of the input (not the record itself); capacities become 0.
void KdtKorInputFree(KdtKorInput *input, const KaMemoryAPIType *memory);

// Prepares a packing of up to `rows` rows, `constraints` constraints and
// `bodies` bodies: clears the counts and statistics and the arrays over those
// sizes (normal_offset -1, friction_coefficient NaN, block and body lists -1).
// Requests beyond the capacities are clamped to them. Rows, blocks and
// Jacobian rows are cleared as far as the packings since the last clear wrote
// them; the rest are still clear, so every one reads as cleared.
void KdtKorInputReset(KdtKorInput *input, int rows, int constraints, int bodies);

// Hooks around the row builders; they do nothing.
void KdtKorInputBeginHook(KdtKorInput *input);
void KdtKorInputEndHook(KdtKorInput *input);

void KdtKorInputSetBodyIndexArray(KdtKorInput *input, const KaIntPairArray *map);
void KdtKorInputSetSecondary(KdtKorInput *input, int flag);
int KdtKorInputIsSecondary(const KdtKorInput *input);
// Jacobian rows packed so far (the world sizes the workspace from it).
int KdtKorInputGetRowCount(const KdtKorInput *input);
int KdtKorInputGetScaleBoxIterations(const KdtKorInput *input);
double KdtKorInputGetScaleBoxChange(const KdtKorInput *input);

// Points `view` at the input's current row and at the caller's Jacobian
// buffers (one per body slot). Returns `view`. The input then knows no row
// to be cleared (clean_from, clean_until): the view's user may write any.
KdtKorRowView *KdtKorInputGetRowView(KdtKorInput *input, KdtKorRowView *view,
                                     KdtKorJacobianBuffer *jacobians);

// Appends one constraint of `rows` rows whose bodies are `bodies[0..bodyCount)`
// (null entries are absent bodies): one block per present body, its Jacobian
// rows copied from the view's buffer of the same slot. Nothing happens for
// rows <= 0. Returns false, with a warning at level 12, when the constraint
// does not fit the capacities, has more than kKdtKorMaxConstraintRows rows or more than 6 bodies.
bool KdtKorInputAddConstraint(KdtKorInput *input, const KdtKorRowView *view,
                              KdtKorBody *const *bodies, int bodyCount, int rows,
                              intptr_t reference);

// Reads constraint `index` back: for each of `bodies[0..bodyCount)` its block's
// force and torque (4 reals each, zeros for a body without a block), then per
// row lambda, xi and the result flags (|= 3 when lambda >= hi, |= 5 when
// lambda <= lo). `lambdaOut` gets the end marker after the last row, so it
// needs room for rows + 1 values. Out-of-range index: warning at level 12,
// returns -1; otherwise returns the row count.
int KdtKorOutputGetConstraintForces(const KdtKorInput *input, int index,
                                    KdtKorBody *const *bodies, int bodyCount,
                                    KaReal (*forcesOut)[4], KaReal (*torquesOut)[4],
                                    KaReal *lambdaOut, KaReal *xiOut, int *flagsOut);

// Fills inv_mass_jacobian (M^-1 J^T, same layout as jacobian) for every block
// from the bodies' inverse-mass records: `inverseMasses` holds 12 reals (3 rows
// of 4) per body index; [0][3] is the inverse mass, the 3 x 3 part the inverse
// inertia in the world frame.
void KdtKorInputComputeInvMassJacobian(KdtKorInput *input, const KaReal *inverseMasses);

// out[r] += alpha * (J_lin . v + J_ang . w) over every block row, with
// `blockRows` = input->block_jacobian or input->block_inv_mass_jacobian and
// (v, w) the body vectors chosen by `which`.
void KdtKorInputMultiplyJacobian(KaReal alpha, const KdtKorInput *input,
                                 KaReal *const *blockRows, KdtKorBodyVectors which,
                                 KaReal *out);

// block_force = J^T lambda for every block; then scale * block_force is added
// to the body's constraint force and torque accumulators (-1 takes a previous
// contribution out, +1 puts the new one in).
void KdtKorInputApplyConstraintForces(KdtKorInput *input, KaReal scale);

#endif
