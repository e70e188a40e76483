/*
 * Keeps the packed constraint rows of one solver slot: aligned per-row arrays, per-constraint
 * block ranges, one block per (constraint, body) with a copy of that body's Jacobian rows, and a
 * linked list of blocks per body. KdtKorInputResize sets capacities and reallocates only when they
 * grow. KdtKorInputReset clears only what earlier packings wrote, as tracked by the written_*
 * marks that markWritten folds in. A packer then takes a row view at the next free row, fills it,
 * and commits it with KdtKorInputAddConstraint. After the solve, the Jacobian helpers turn the
 * multipliers into block and body forces, which KdtKorOutputGetConstraintForces reads back.
 */
#include "kdtkor/src/kdtkorinput.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kaglobals/include/kaintpair.h"
#include "kaglobals/include/kamessage.h"
#include "kdtkor/src/kdtkorbody.h"

namespace {

// A null record selects the process-wide KaMemoryAPI. Each function releases arrays through the
// hooks passed to it, so resize, reset and free must get the hooks that allocated.
const KaMemoryAPIType &korInputHooks(const KaMemoryAPIType *memory) { return memory ? *memory : KaMemoryAPI; }

// Every array of listArrays starts on a 64-byte boundary; constraint_ids is allocated apart,
// without this alignment.
const size_t kArrayAlignment = 64;

// The aligned arrays of an input, with their element sizes, so that
// allocation and release walk one list.
struct ArraySlot {
    void **field;
    size_t elementSize;
    // A pointer to the KdtKorInput member whose value sizes the array, so a single loop can size
    // every array from the current alloc_* counts.
    int KdtKorInput::*count;  // allocated capacity the array follows
    // For example, block_force takes 8 reals per block (force and torque, each padded to 4), and
    // jacobian takes 6 reals per Jacobian row.
    int multiplier;           // elements per counted item
};

// Fills `slots` with the 27 aligned arrays and sets `n`. constraint_ids is not listed: it is
// resized and released on its own.
void listArrays(KdtKorInput *in, ArraySlot *slots, int &n)
{
    n = 0;
    auto add = [&](void *field, size_t size, int KdtKorInput::*count, int mult) {
        slots[n++] = ArraySlot{static_cast<void **>(field), size, count, mult};
    };
    const size_t R = sizeof(KaReal), I = sizeof(int), P = sizeof(void *);
    add(&in->xi, R, &KdtKorInput::alloc_rows, 1);
    add(&in->c, R, &KdtKorInput::alloc_rows, 1);
    add(&in->lo, R, &KdtKorInput::alloc_rows, 1);
    add(&in->hi, R, &KdtKorInput::alloc_rows, 1);
    add(&in->lambda, R, &KdtKorInput::alloc_rows, 1);
    add(&in->epsilon, R, &KdtKorInput::alloc_rows, 1);
    add(&in->gamma, R, &KdtKorInput::alloc_rows, 1);
    add(&in->row_flags, I, &KdtKorInput::alloc_rows, 1);
    add(&in->lcp_state, I, &KdtKorInput::alloc_rows, 1);
    add(&in->normal_offset, I, &KdtKorInput::alloc_rows, 1);
    add(&in->friction_coefficient, R, &KdtKorInput::alloc_rows, 1);
    add(&in->cohesion, R, &KdtKorInput::alloc_rows, 1);
    add(&in->rhs, R, &KdtKorInput::alloc_rows, 1);
    add(&in->constraint_first_block, I, &KdtKorInput::alloc_constraints, 1);
    add(&in->constraint_block_count, I, &KdtKorInput::alloc_constraints, 1);
    add(&in->block_rows, I, &KdtKorInput::alloc_blocks, 1);
    add(&in->block_first_row, I, &KdtKorInput::alloc_blocks, 1);
    add(&in->block_next, I, &KdtKorInput::alloc_blocks, 1);
    add(&in->block_body, P, &KdtKorInput::alloc_blocks, 1);
    add(&in->block_body_index, I, &KdtKorInput::alloc_blocks, 1);
    add(&in->block_force, R, &KdtKorInput::alloc_blocks, 8);
    add(&in->block_jacobian, P, &KdtKorInput::alloc_blocks, 1);
    add(&in->block_inv_mass_jacobian, P, &KdtKorInput::alloc_blocks, 1);
    add(&in->jacobian, R, &KdtKorInput::alloc_jacobian_rows, 6);
    add(&in->inv_mass_jacobian, R, &KdtKorInput::alloc_jacobian_rows, 6);
    add(&in->body_first_block, I, &KdtKorInput::alloc_bodies, 1);
    add(&in->body_last_block, I, &KdtKorInput::alloc_bodies, 1);
}

// Bounds the stack arrays that listArrays fills, so it must stay at least the number of add calls
// there.
enum { kMaxArrays = 32 };

// Nulls every pointer after release, so that the allocation test in KdtKorInputResize and a second
// free both see an empty input.
void freeArrays(KdtKorInput *in, const KaMemoryAPIType &mem)
{
    ArraySlot slots[kMaxArrays];
    int n;
    listArrays(in, slots, n);
    for (int i = 0; i < n; ++i) {
        if (*slots[i].field)
            mem.destroyAligned(*slots[i].field);
        *slots[i].field = nullptr;
    }
}

void fillInts(int *p, int count, int value)
{
    for (int i = 0; i < count; ++i)
        p[i] = value;
}

// Rows and constraints up to which a reset clears the per-row and
// per-constraint arrays by plain stores, all of a row in one pass: for a
// small partition a library call per array costs more than its few stores.
enum { kSmallResetRows = 32, kSmallResetConstraints = 16 };

// KdtKorInputReset's clearing for a small partition, the same values
// written. The loops are kept from being turned back into one memset call
// per array.
__attribute__((optimize("no-tree-loop-distribute-patterns"))) void resetSmall(KdtKorInput *input, int rows,
                                                                               int dirty, int constraints,
                                                                               int bodies)
{
    // A NaN built from all-ones bits, the same bytes as the 0xff memset of the large path, so both
    // paths leave identical bits.
    const std::uint64_t allOnes = ~std::uint64_t(0);
    KaReal notANumber;
    std::memcpy(&notANumber, &allOnes, sizeof notANumber);
    // Clears only the rows written since the last clear (`dirty`), not `rows`; rows past `dirty`
    // are already clear.
    for (int i = 0; i < dirty; ++i) {
        input->xi[i] = 0.0;
        input->c[i] = 0.0;
        input->lo[i] = 0.0;
        input->hi[i] = 0.0;
        input->lambda[i] = 0.0;
        input->epsilon[i] = 0.0;
        input->gamma[i] = 0.0;
        input->cohesion[i] = 0.0;
        input->rhs[i] = 0.0;
        input->lcp_state[i] = 0;
        input->row_flags[i] = 0;
        input->normal_offset[i] = -1;
        // All-ones bytes: a friction coefficient nobody set reads as not a number.
        input->friction_coefficient[i] = notANumber;
    }
    for (int i = 0; i < constraints; ++i) {
        input->constraint_ids[i] = 0;
        input->constraint_first_block[i] = 0;
        input->constraint_block_count[i] = 0;
    }
    // The blocks and Jacobian rows written since the last clear, as below.
    const int blocks = input->written_blocks < input->alloc_blocks ? input->written_blocks : input->alloc_blocks;
    for (int k = 0; k < blocks; ++k) {
        input->block_rows[k] = 0;
        input->block_first_row[k] = 0;
        input->block_body[k] = nullptr;
        input->block_body_index[k] = 0;
        input->block_jacobian[k] = nullptr;
        input->block_next[k] = -1;
    }
    std::memset(input->block_force, 0, sizeof(KaReal) * 8 * static_cast<size_t>(blocks));
    for (int b = 0; b < bodies; ++b)
        input->body_first_block[b] = input->body_last_block[b] = -1;
    const int jrows = input->written_jacobian_rows < input->alloc_jacobian_rows ? input->written_jacobian_rows
                                                                                : input->alloc_jacobian_rows;
    std::memset(input->jacobian, 0, sizeof(KaReal) * 6 * static_cast<size_t>(jrows));
    input->written_blocks = input->written_jacobian_rows = input->written_rows = 0;
    // Marks rows 0 .. rows-1 as known clear for the packing that follows.
    input->clean_until = rows;
}

// Picks the linear (angular false) or angular 3-vector of a body that a Jacobian row multiplies;
// any unlisted selector falls back to the constraint force and torque.
const KaReal *bodyVector(const KdtKorBody *b, KdtKorBodyVectors which, bool angular)
{
    switch (which) {
    case kKdtKorBodyForceTorque:
        return angular ? b->torque : b->force;
    case kKdtKorBodyMomentum:
        return angular ? b->angularMomentum : b->linearMomentum;
    case kKdtKorBodyConstraintForce:
    default:
        return angular ? b->constraintTorque : b->constraintForce;
    }
}

// The body's index in the partition from the sorted (body, index) map, as
// KdtKorBodyIndexFind finds it (-1 when absent), by a binary search whose
// halvings select instead of branching: a contact's bodies come in no order
// the branch predictor could learn, and each mispredicted halving cost more
// than the comparison.
int findBodyIndex(const KaIntPairArray *map, const KdtKorBody *body)
{
    // The map must be sorted by key (the body pointer) ascending; a missing or empty map makes
    // every body absent.
    if (!map || !map->pairs || map->count <= 0)
        return -1;
    const intptr_t key = reinterpret_cast<intptr_t>(body);
    const KaIntPair *base = map->pairs;
    int n = map->count;
    // Keeps base at the last pair whose key is <= the search key. For keys 10,20,30,40,50 and key
    // 40: n=5 moves base to 30 and leaves n=3; then to 40 with n=2; 50 > 40 keeps it, n=1, and 40
    // matches.
    while (n > 1) {
        const int half = n / 2;
        base = base[half].key <= key ? base + half : base;
        n -= half;
    }
    return base->key == key ? base->value : -1;
}

// Folds what the last packing wrote (its counts, which a resize or reset is
// about to clear) into the marks of what the next reset must clear.
void markWritten(KdtKorInput *input)
{
    // The marks only grow until a reset clears them, so several resets without constraints in
    // between still remember the largest packing.
    if (input->num_blocks > input->written_blocks)
        input->written_blocks = input->num_blocks;
    if (input->num_jacobian_rows > input->written_jacobian_rows)
        input->written_jacobian_rows = input->num_jacobian_rows;
    // The last packing's row views reached at most kKdtKorMaxConstraintRows
    // past its last row.
    if (input->num_rows + kKdtKorMaxConstraintRows > input->written_rows)
        input->written_rows = input->num_rows + kKdtKorMaxConstraintRows;
    if (input->written_rows > input->alloc_rows)
        input->written_rows = input->alloc_rows;
}

} // namespace

// The record comes back zeroed with no arrays; KdtKorInputResize must size it before anything can
// be packed.
KdtKorInput *KdtKorInputCreate(const KaMemoryAPIType *memory)
{
    return static_cast<KdtKorInput *>(korInputHooks(memory).createZeroed(sizeof(KdtKorInput)));
}

bool KdtKorInputResize(KdtKorInput *input, int constraints, int bodies, int rows,
                       const KaMemoryAPIType *memory)
{
    if (!input) {
        KaWarning(12, "KdtKorInputResize: null input.\n");
        return false;
    }
    const KaMemoryAPIType &mem = korInputHooks(memory);
    // Negative counts are taken as 0.
    constraints = constraints > 0 ? constraints : 0;
    bodies = bodies > 0 ? bodies : 0;
    rows = rows > 0 ? rows : 0;
    // Constraint and body capacities never shrink through a resize; the row capacity follows the
    // latest request.
    if (constraints > input->max_constraints)
        input->max_constraints = constraints;
    if (bodies > input->max_bodies)
        input->max_bodies = bodies;
    // Rounded up to a multiple of 12: 13 rows give 24.
    input->max_rows = (rows + 11) / 12 * 12;
    // Up to 6 blocks per constraint and 6 Jacobian rows per row; these are the limits
    // KdtKorInputAddConstraint checks.
    input->max_blocks = 6 * input->max_constraints;
    input->max_jacobian_rows = 6 * input->max_rows;
    input->scaled_box_rows = 0;
    // Must run before the counts are zeroed below, or the last packing's extent would be lost and
    // the next reset would leave it dirty.
    markWritten(input);
    input->num_rows = input->num_constraints = input->num_blocks = input->num_jacobian_rows = 0;
    input->clean_from = input->clean_until = 0;

    // Arrays that hold the new capacities are kept, and so are the marks of
    // what the packings wrote in them: no allocation at all.
    if (input->xi && input->constraint_ids && input->max_constraints <= input->alloc_constraints &&
        input->max_bodies <= input->alloc_bodies && input->max_rows <= input->alloc_rows)
        return true;
    freeArrays(input, mem);
    // Allocates 50% slack: 10 constraints give 15, so 90 blocks; 24 rows give (24+12+11)/12*12 =
    // 36 rows and 216 Jacobian rows.
    input->alloc_constraints = input->max_constraints + input->max_constraints / 2;
    input->alloc_bodies = input->max_bodies + input->max_bodies / 2;
    input->alloc_rows = (input->max_rows + input->max_rows / 2 + 11) / 12 * 12;
    input->alloc_blocks = 6 * input->alloc_constraints;
    input->alloc_jacobian_rows = 6 * input->alloc_rows;
    // Fresh arrays hold anything: the next reset clears them whole.
    input->written_blocks = input->alloc_blocks;
    input->written_jacobian_rows = input->alloc_jacobian_rows;
    input->written_rows = input->alloc_rows;
    bool ok = true;
    // With no constraints nothing is allocated and every array stays null, which makes
    // KdtKorInputReset return early.
    if (input->max_constraints > 0) {
        // On failure the old pointer is kept in place, so the KdtKorInputFree below still releases
        // it.
        void *ids = mem.resize(input->constraint_ids,
                               sizeof(intptr_t) * static_cast<size_t>(input->alloc_constraints));
        if (ids)
            input->constraint_ids = static_cast<intptr_t *>(ids);
        else
            ok = false;
    } else if (input->constraint_ids) {
        mem.destroy(input->constraint_ids);
        input->constraint_ids = nullptr;
    }
    if (ok && input->max_constraints > 0) {
        ArraySlot slots[kMaxArrays];
        int n;
        listArrays(input, slots, n);
        for (int i = 0; i < n && ok; ++i) {
            size_t count = static_cast<size_t>(input->*(slots[i].count)) * static_cast<size_t>(slots[i].multiplier);
            // Zero-sized arrays (no rows yet) still get one element so that
            // every pointer of a sized input is valid.
            size_t bytes = (count ? count : 1) * slots[i].elementSize;
            *slots[i].field = mem.createAligned(bytes, kArrayAlignment);
            ok = *slots[i].field != nullptr;
        }
    }
    // A failed resize leaves the input empty, all capacities 0 and all pointers null, rather than
    // half allocated.
    if (!ok) {
        KaWarning(12, "KdtKorInputResize: cannot allocate the packed rows (%d constraints, %d bodies, %d rows).\n",
                  constraints, bodies, rows);
        KdtKorInputFree(input, memory);
        return false;
    }
    return true;
}

// Releases the arrays and zeroes every count and mark; the KdtKorInput record itself stays
// allocated.
void KdtKorInputFree(KdtKorInput *input, const KaMemoryAPIType *memory)
{
    if (!input)
        return;
    const KaMemoryAPIType &mem = korInputHooks(memory);
    if (input->constraint_ids)
        mem.destroy(input->constraint_ids);
    input->constraint_ids = nullptr;
    freeArrays(input, mem);
    input->max_constraints = input->max_bodies = input->max_rows = 0;
    input->max_blocks = input->max_jacobian_rows = 0;
    input->alloc_constraints = input->alloc_bodies = input->alloc_rows = 0;
    input->alloc_blocks = input->alloc_jacobian_rows = 0;
    input->num_rows = input->num_constraints = input->num_blocks = input->num_jacobian_rows = 0;
    input->written_blocks = input->written_jacobian_rows = input->written_rows = 0;
    input->clean_from = input->clean_until = 0;
}

void KdtKorInputReset(KdtKorInput *input, int rows, int constraints, int bodies)
{
    if (!input)
        return;
    // These per-packing results are zeroed even when the reset goes no further.
    input->max_body_index = 0;
    input->scaled_box_rows = 0;
    input->scale_box_iterations = 0;
    input->scale_box_change = 0.0;
    // What the last packing (and the solve, which writes only within the
    // packed blocks) left behind; a reset without constraints clears nothing
    // and carries it to the next one.
    markWritten(input);
    input->num_rows = input->num_constraints = input->num_blocks = input->num_jacobian_rows = 0;
    input->clean_from = input->clean_until = 0;
    // Without arrays, or with nothing to pack, every count is 0 but nothing is cleared.
    if (constraints <= 0 || !input->xi)
        return;
    // Clamped to the capacities from the last resize; the clamped `rows` becomes clean_until.
    rows = rows < 0 ? 0 : (rows > input->max_rows ? input->max_rows : rows);
    constraints = constraints > input->max_constraints ? input->max_constraints : constraints;
    bodies = bodies < 0 ? 0 : (bodies > input->max_bodies ? input->max_bodies : bodies);
    // Rows past written_rows are still as the last clear left them: a
    // packing sized by every constraint's largest row count (six for a
    // contact that writes one) clears only what was written (also past
    // `rows`, so that every row from written_rows on stays clear).
    const int dirty = input->written_rows;
    const size_t r = static_cast<size_t>(dirty);
    const size_t R = sizeof(KaReal) * r, I = sizeof(int) * r;
    // For example, 20 dirty rows and 10 constraints take the per-element path; 40 dirty rows take
    // the memset path below.
    if (dirty <= kSmallResetRows && constraints <= kSmallResetConstraints) {
        resetSmall(input, rows, dirty, constraints, bodies);
        return;
    }
    std::memset(input->xi, 0, R);
    std::memset(input->c, 0, R);
    std::memset(input->lo, 0, R);
    std::memset(input->hi, 0, R);
    std::memset(input->lambda, 0, R);
    std::memset(input->epsilon, 0, R);
    std::memset(input->gamma, 0, R);
    std::memset(input->cohesion, 0, R);
    std::memset(input->rhs, 0, R);
    std::memset(input->lcp_state, 0, I);
    std::memset(input->row_flags, 0, I);
    fillInts(input->normal_offset, dirty, -1);
    // All-ones bytes: a friction coefficient nobody set reads as not a number.
    std::memset(input->friction_coefficient, 0xff, R);

    // Per-constraint and per-body arrays are cleared only up to the counts of the coming packing,
    // not by written marks.
    const size_t nc = static_cast<size_t>(constraints);
    std::memset(input->constraint_ids, 0, sizeof(intptr_t) * nc);
    std::memset(input->constraint_first_block, 0, sizeof(int) * nc);
    std::memset(input->constraint_block_count, 0, sizeof(int) * nc);
    // The blocks and Jacobian rows: only those written since the last clear
    // (every later one is still cleared), which for small partitions is a
    // fraction of the 6 blocks per constraint and 4 Jacobian rows per row
    // the packing may use.
    const int blocks = input->written_blocks < input->alloc_blocks ? input->written_blocks : input->alloc_blocks;
    const size_t nb = static_cast<size_t>(blocks);
    std::memset(input->block_rows, 0, sizeof(int) * nb);
    std::memset(input->block_first_row, 0, sizeof(int) * nb);
    std::memset(input->block_body, 0, sizeof(KdtKorBody *) * nb);
    std::memset(input->block_body_index, 0, sizeof(int) * nb);
    std::memset(input->block_force, 0, sizeof(KaReal) * 8 * nb);
    std::memset(input->block_jacobian, 0, sizeof(KaReal *) * nb);
    // -1 marks the end of a body's block list and a body with no blocks; every list walk relies on
    // it.
    fillInts(input->block_next, blocks, -1);
    fillInts(input->body_first_block, bodies, -1);
    fillInts(input->body_last_block, bodies, -1);
    const int jrows = input->written_jacobian_rows < input->alloc_jacobian_rows ? input->written_jacobian_rows
                                                                                : input->alloc_jacobian_rows;
    std::memset(input->jacobian, 0, sizeof(KaReal) * 6 * static_cast<size_t>(jrows));
    // Everything written is now clear, so the marks restart at 0 for the next packing.
    input->written_blocks = input->written_jacobian_rows = input->written_rows = 0;
    input->clean_until = rows;
}

void KdtKorInputBeginHook(KdtKorInput *) {}
void KdtKorInputEndHook(KdtKorInput *) {}

void KdtKorInputSetBodyIndexArray(KdtKorInput *input, const KaIntPairArray *map)
{
    if (input)
        input->body_index_map = map;
}

void KdtKorInputSetSecondary(KdtKorInput *input, int flag)
{
    if (input)
        input->secondary = flag;
}

int KdtKorInputIsSecondary(const KdtKorInput *input) { return input ? input->secondary : 0; }
int KdtKorInputGetRowCount(const KdtKorInput *input) { return input ? input->num_jacobian_rows : 0; }
int KdtKorInputGetScaleBoxIterations(const KdtKorInput *input) { return input ? input->scale_box_iterations : 0; }
double KdtKorInputGetScaleBoxChange(const KdtKorInput *input) { return input ? input->scale_box_change : 0.0; }

// Points the view at the next free row (num_rows), where the caller writes a constraint's rows
// before KdtKorInputAddConstraint commits them. The view carries no row count and does not advance
// num_rows.
KdtKorRowView *KdtKorInputGetRowView(KdtKorInput *input, KdtKorRowView *view, KdtKorJacobianBuffer *jacobians)
{
    if (!input || !view)
        return view;
    const int r = input->num_rows;
    // Writing through the view dirties the rows, so the known-clear range is dropped.
    input->clean_from = input->clean_until = 0;
    view->xi = input->xi + r;
    view->c = input->c + r;
    view->lo = input->lo + r;
    view->hi = input->hi + r;
    view->epsilon = input->epsilon + r;
    view->gamma = input->gamma + r;
    view->jacobians = jacobians;
    view->row_flags = input->row_flags + r;
    return view;
}

bool KdtKorInputAddConstraint(KdtKorInput *input, const KdtKorRowView *view, KdtKorBody *const *bodies,
                              int bodyCount, int rows, intptr_t reference)
{
    // A constraint with no rows is skipped and counts as success.
    if (rows <= 0)
        return true;
    if (!input || !view || (bodyCount > 0 && !bodies)) {
        KaWarning(12, "KdtKorInputAddConstraint: null input, view or bodies.\n");
        return false;
    }
    // Only non-null bodies get a block, so the capacity check below counts `present` blocks and
    // present*rows Jacobian rows. For example, a 3-row contact between two bodies needs 2 blocks
    // and 6 Jacobian rows.
    int present = 0;
    for (int i = 0; i < bodyCount; ++i)
        present += bodies[i] != nullptr;
    if (rows > kKdtKorMaxConstraintRows || bodyCount > kKdtKorMaxConstraintBodies ||
        input->num_constraints >= input->max_constraints || input->num_rows + rows > input->max_rows ||
        input->num_blocks + present > input->max_blocks ||
        input->num_jacobian_rows + present * rows > input->max_jacobian_rows) {
        KaWarning(12, "KdtKorInputAddConstraint: constraint of %d rows and %d bodies does not fit the packed input.\n",
                  rows, bodyCount);
        return false;
    }
    if (present > 0 && !view->jacobians) {
        KaWarning(12, "KdtKorInputAddConstraint: no Jacobian buffers in the row view.\n");
        return false;
    }

    // constraint_ids[ci] is written before any block exists. If every body is null, made stays 0,
    // num_constraints does not advance, and the next constraint overwrites this slot.
    const int ci = input->num_constraints;
    input->constraint_ids[ci] = reference;
    int made = 0;
    // view->jacobians is indexed by the body's position in `bodies`, null positions included, so
    // each body's rows must sit at its own position.
    for (int slot = 0; slot < bodyCount; ++slot) {
        KdtKorBody *body = bodies[slot];
        if (!body)
            continue;
        const int b = input->num_blocks;
        if (made == 0)
            input->constraint_first_block[ci] = b;
        int index = findBodyIndex(input->body_index_map, body);
        // An index at or above max_bodies is also taken as 0, which keeps the per-body list arrays
        // in bounds.
        if (index < 0 || index >= input->max_bodies) {
            // A body missing from the map counts as index 0.
            index = 0;
        }
        if (index > input->max_body_index)
            input->max_body_index = index;
        input->block_body[b] = body;
        input->block_body_index[b] = index;
        input->block_rows[b] = rows;
        // All blocks of one constraint share its first row and row count, so Jacobian products
        // from all of them add into the same rows.
        input->block_first_row[b] = input->num_rows;
        input->block_next[b] = -1;
        input->block_jacobian[b] = input->jacobian + 6 * static_cast<size_t>(input->num_jacobian_rows);
        input->block_inv_mass_jacobian[b] =
            input->inv_mass_jacobian + 6 * static_cast<size_t>(input->num_jacobian_rows);
        // Appends the block to the end of this body's list, so the list follows packing order.
        if (input->body_first_block[index] < 0)
            input->body_first_block[index] = b;
        else
            input->block_next[input->body_last_block[index]] = b;
        input->body_last_block[index] = b;

        if (rows == 3)  // a point joint's rows: a copy of known size, made inline
            std::memcpy(input->block_jacobian[b], view->jacobians[slot], sizeof(KaReal) * 6 * 3);
        else
            std::memcpy(input->block_jacobian[b], view->jacobians[slot], sizeof(KaReal) * 6 * static_cast<size_t>(rows));
        // Each block takes `rows` Jacobian rows of its own, so the per-body copies are laid out
        // one after another in jacobian and inv_mass_jacobian.
        input->num_jacobian_rows += rows;
        input->num_blocks += 1;
        ++made;
    }
    if (made > 0) {
        input->constraint_block_count[ci] = made;
        input->num_constraints += 1;
        input->num_rows += rows;
    }
    return true;
}

// Reports one packed constraint. The force and torque of the body at each position of `bodies` are
// zero unless that body owns the next block. Flags are ORed into flagsOut, so the caller must
// clear it. lambdaOut needs rows+1 entries. Returns the row count, or -1 for an unknown index.
int KdtKorOutputGetConstraintForces(const KdtKorInput *input, int index, KdtKorBody *const *bodies,
                                    int bodyCount, KaReal (*forcesOut)[4], KaReal (*torquesOut)[4],
                                    KaReal *lambdaOut, KaReal *xiOut, int *flagsOut)
{
    if (!input || index < 0 || index >= input->num_constraints) {
        KaWarning(12, "KdtKorOutputGetConstraintForces: no packed constraint %d.\n", index);
        return -1;
    }
    int b = input->constraint_first_block[index];
    const int endBlock = b + input->constraint_block_count[index];
    for (int i = 0; i < bodyCount; ++i) {
        KaReal *f = forcesOut ? forcesOut[i] : nullptr;
        KaReal *t = torquesOut ? torquesOut[i] : nullptr;
        // Blocks were made in body order with nulls skipped, so passing the same bodies in the
        // same order matches each body to its block; a body found out of order gets zeros.
        if (b < endBlock && bodies && bodies[i] == input->block_body[b]) {
            const KaReal *bf = input->block_force + 8 * static_cast<size_t>(b);
            if (f)
                std::memcpy(f, bf, 4 * sizeof(KaReal));
            if (t)
                std::memcpy(t, bf + 4, 4 * sizeof(KaReal));
            ++b;
        } else {
            if (f)
                std::memset(f, 0, 4 * sizeof(KaReal));
            if (t)
                std::memset(t, 0, 4 * sizeof(KaReal));
        }
    }
    const int first = input->constraint_first_block[index];
    const int r0 = input->block_first_row[first];
    const int rows = input->block_rows[first];
    for (int k = 0; k < rows; ++k) {
        const int r = r0 + k;
        const KaReal lambda = input->lambda[r];
        if (flagsOut) {
            // A multiplier at or below lo is flagged lower, and one at or above hi is flagged
            // upper. For lo=0, hi=5: lambda 0 gives lower, 5 gives upper, 2 gives neither.
            if (input->hi[r] > lambda) {
                if (lambda <= input->lo[r])
                    flagsOut[k] |= kKdtKorRowAtBound | kKdtKorRowAtLower;
            } else {
                flagsOut[k] |= kKdtKorRowAtBound | kKdtKorRowAtUpper;
            }
        }
        if (lambdaOut)
            lambdaOut[k] = lambda;
        if (xiOut)
            xiOut[k] = input->xi[r];
    }
    if (lambdaOut)
        lambdaOut[rows] = KDTKOR_LAMBDA_END_MARKER;
    return rows;
}

// `inverseMasses` holds 12 reals per partition body index: m[3] is the inverse mass, and m[0..2],
// m[4..6], m[8..10] are the rows of the 3x3 inverse inertia, each padded to 4.
void KdtKorInputComputeInvMassJacobian(KdtKorInput *input, const KaReal *inverseMasses)
{
    if (!input || !inverseMasses)
        return;
    for (int b = 0; b < input->num_blocks; ++b) {
        // The offset keeps inv_mass_jacobian parallel to jacobian, so a block's inverse-mass rows
        // sit where its Jacobian rows sit.
        const size_t offset = static_cast<size_t>(input->block_jacobian[b] - input->jacobian);
        KaReal *out = input->inv_mass_jacobian + offset;
        input->block_inv_mass_jacobian[b] = out;
        const KaReal *J = input->block_jacobian[b];
        const KaReal *m = inverseMasses + 12 * static_cast<size_t>(input->block_body_index[b]);
        const KaReal invMass = m[3];
        for (int r = 0; r < input->block_rows[b]; ++r, J += 6, out += 6) {
            out[0] = J[0] * invMass;
            out[1] = J[1] * invMass;
            out[2] = J[2] * invMass;
            // (J_ang I^-1)_k = sum_j J_ang[j] I^-1[j][k]; rows of 4 reals.
            for (int k = 0; k < 3; ++k)
                out[3 + k] = J[3] * m[k] + J[4] * m[4 + k] + J[5] * m[8 + k];
        }
    }
}

// Adds alpha times J·(v, w) for each block to out at the constraint's rows. Since a constraint's
// blocks share rows, out accumulates the sum over its bodies. out must hold num_rows values, set
// beforehand. blockRows gives each block's rows, for example block_jacobian or
// block_inv_mass_jacobian.
void KdtKorInputMultiplyJacobian(KaReal alpha, const KdtKorInput *input, KaReal *const *blockRows,
                                 KdtKorBodyVectors which, KaReal *out)
{
    if (!input || !blockRows || !out)
        return;
    for (int b = 0; b < input->num_blocks; ++b) {
        const KdtKorBody *body = input->block_body[b];
        const KaReal *v = bodyVector(body, which, false);
        const KaReal *w = bodyVector(body, which, true);
        const KaReal *J = blockRows[b];
        KaReal *o = out + input->block_first_row[b];
        for (int r = 0; r < input->block_rows[b]; ++r, J += 6)
            o[r] += alpha * (J[0] * v[0] + J[1] * v[1] + J[2] * v[2] + J[3] * w[0] + J[4] * w[1] + J[5] * w[2]);
    }
}

// Computes each block's force as Jᵀλ over its rows. It stores the result padded to 4+4 in
// block_force for KdtKorOutputGetConstraintForces, and adds `scale` times it to the body's
// constraint force and torque. Bodies are written directly, so slots sharing a body must not run
// this at the same time.
void KdtKorInputApplyConstraintForces(KdtKorInput *input, KaReal scale)
{
    if (!input)
        return;
    for (int b = 0; b < input->num_blocks; ++b) {
        KaReal f[6] = {0, 0, 0, 0, 0, 0};
        const KaReal *J = input->block_jacobian[b];
        const KaReal *lambda = input->lambda + input->block_first_row[b];
        for (int r = 0; r < input->block_rows[b]; ++r, J += 6)
            for (int k = 0; k < 6; ++k)
                f[k] += J[k] * lambda[r];
        KaReal *bf = input->block_force + 8 * static_cast<size_t>(b);
        bf[0] = f[0], bf[1] = f[1], bf[2] = f[2], bf[3] = 0.0;
        bf[4] = f[3], bf[5] = f[4], bf[6] = f[5], bf[7] = 0.0;
        KdtKorBody *body = input->block_body[b];
        for (int k = 0; k < 3; ++k) {
            body->constraintForce[k] += scale * f[k];
            body->constraintTorque[k] += scale * f[3 + k];
        }
    }
}
