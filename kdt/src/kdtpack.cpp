#include "kdt/src/kdtpack.h"

#include <cmath>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kaintpair.h"
#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtrowbuilders.h"
#include "kdt/src/kdtutils.h"
#include "kdtbcl/src/kdtbclcontact.h"
#include "kdtkor/src/kdtkorinput.h"

namespace {

bool validPartition(const LokdPartitionOutput *po, int p) { return po && p >= 0 && p < po->nPartitions; }

// A partition's constraint records lie wherever the pool put them, several
// kilobytes each, and the packing reads a dozen lines of each: the loops ask
// for a record's lines some constraints ahead of their use, the generic lines
// first (how far: kHeaderAhead), then, with those in cache, what its builder
// reads (kBuildAhead). Only hints: nothing is read that the loop would not.
const int kBuildAhead = 4;
const int kHeaderAhead = 8;
// Unpacking does little per constraint: its lines are asked for further ahead.
const int kResultsAhead = 16;

// The row builder, the packing mark with the row bound, slot count and solver
// bodies, and the lines of the first slots' centre-of-mass frames and
// velocities.
void prefetchHeader(const LokdBaseConstraint *c)
{
    __builtin_prefetch(&c->rowBuilder);
    __builtin_prefetch(&c->bclH.gflag, 1);
    __builtin_prefetch(&c->bclH.comFrame[1]);
    __builtin_prefetch(&c->bclH.bodyVelocity[1]);
}

void prefetchBuild(const LokdBaseConstraint *c)
{
    if (c->rowBuilder == KdtBclAddContact)
        KdtBclPrefetchContact(&c->bclH);
}

// The lines unpacking reads and writes: the slot count and solver bodies, the
// first slots' forces and torques (one line each), the weak flag, the
// proportional-friction flag with the first row flags, the first row forces
// and errors.
void prefetchResults(const LokdBaseConstraint *c)
{
    __builtin_prefetch(&c->weak, 1);
    __builtin_prefetch(&c->bclH.solverBody[1]);
    __builtin_prefetch(&c->bclH.rowFlags, 1);
    __builtin_prefetch(&c->force[1], 1);
    __builtin_prefetch(&c->torque[1], 1);
    __builtin_prefetch(&c->bclH.rowForce, 1);
    __builtin_prefetch(&c->bclH.rowError, 1);
}

int packSlotCount(const LokdBaseConstraint *c)
{
    const int n = c->bclH.bodyCount;
    return n < 0 ? 0 : (n > kLokdConstraintMaxBodies ? kLokdConstraintMaxBodies : n);
}

// A constraint that sits out a step exerted no force in it: its results must
// not keep showing the forces of the last step it took part in.
void clearResults(LokdBaseConstraint *c)
{
    for (int s = 0; s < kLokdConstraintMaxBodies; ++s) {
        KaVectorZero(c->force[s], 4);
        KaVectorZero(c->torque[s], 4);
    }
    LokdBclHeader &h = c->bclH;
    for (int r = 0; r < kLokdConstraintMaxRows; ++r) {
        h.rowError[r] = 0;
        h.rowFlags[r] = 0;
    }
    h.rowForce[0] = kLokdRowForceEndMarker;
}

// The limits of proportional friction follow the constraint force of the step
// just solved: a friction member along unit axis u may resist at most
// mu |F - (F.u) u|, mu times the part of the constraint force F normal to u.
void updateProportionalFriction(LokdBaseConstraint *c)
{
    LokdBclHeader &h = c->bclH;
    const int slots = packSlotCount(c);
    KaMatrix4 axes[kLokdConstraintMaxBodies];
    for (int s = 0; s < slots; ++s) {
        if (h.comFrame[s]) {
            KaMatrix4Copy(axes[s], h.attachment[s]);
            KaMatrix4TMComposeRotations(axes[s], h.attachment[s], h.comFrame[s]);
        } else {
            KaMatrix4Copy(axes[s], h.attachment[s]);
        }
    }
    const KaReal *F = h.solverBody[0] ? c->force[0] : c->force[1];
    bool updated = false;
    for (int k = 0; k < 3; ++k) {
        for (int m = k; m < 6; m += 3) {
            LokdConstraintFriction &f = h.friction[m];
            if (!f.enabled || !f.proportional)
                continue;
            int r = f.partReferenceIndex;
            if (r < 0 || r >= slots)
                r = 0;
            if (slots == 0)
                continue;
            const KaReal *u = axes[r] + 4 * k;
            const KaReal along = F[0] * u[0] + F[1] * u[1] + F[2] * u[2];
            const KaVector3 normal = {F[0] - along * u[0], F[1] - along * u[1], F[2] - along * u[2]};
            f.maxForce = KaVector3Magnitude(normal) * f.coefficient;
            updated = true;
        }
    }
    h.proportionalFriction = updated;
}

// The packed constraint i's results into its record, as
// KdtKorOutputGetConstraintForces gives them (the same copies): each slot's
// force and torque from its body's block (zeros for a slot without one), and
// each row's force, position error and bound flags, the forces closed by the
// end marker. i must be a packed constraint.
inline void copyResults(const KdtKorInput &in, int i, LokdBaseConstraint *c)
{
    LokdBclHeader &h = c->bclH;
    const int slots = packSlotCount(c);
    const int first = in.constraint_first_block[i];
    const int endBlock = first + in.constraint_block_count[i];
    int b = first;
    for (int s = 0; s < slots; ++s) {
        KaReal *f = c->force[s], *t = c->torque[s];
        if (b < endBlock && h.solverBody[s] == in.block_body[b]) {
            const KaReal *bf = in.block_force + 8 * static_cast<size_t>(b);
            // f[3], the pull its build read (kdtconstraint.h), stays for the
            // next build, unless the joint came loose in this step.
            f[0] = bf[0], f[1] = bf[1], f[2] = bf[2];
            if (f[0] == 0.0 && f[1] == 0.0 && f[2] == 0.0)
                f[3] = 0.0;
            t[0] = bf[4], t[1] = bf[5], t[2] = bf[6], t[3] = bf[7];
            ++b;
        } else {
            f[0] = f[1] = f[2] = f[3] = 0.0;
            t[0] = t[1] = t[2] = t[3] = 0.0;
        }
    }
    const int r0 = in.block_first_row[first];
    const int rows = in.block_rows[first];
    for (int k = 0; k < rows; ++k) {
        const int r = r0 + k;
        const KaReal lambda = in.lambda[r];
        if (in.hi[r] > lambda) {
            if (lambda <= in.lo[r])
                h.rowFlags[k] |= kKdtKorRowAtBound | kKdtKorRowAtLower;
        } else {
            h.rowFlags[k] |= kKdtKorRowAtBound | kKdtKorRowAtUpper;
        }
        h.rowForce[k] = lambda;
        h.rowError[k] = in.xi[r];
    }
    h.rowForce[rows] = KDTKOR_LAMBDA_END_MARKER;
}

// The body index map in increasing address order, as KaIntPairArraySort
// leaves it (the addresses differ, so there is one such order): a small
// partition's few bodies by insertion in place, a large one's by the sort.
void sortBodyIndex(KaIntPairArray *map)
{
    if (map->count > 16) {
        KaIntPairArraySort(map);
        return;
    }
    KaIntPair *a = map->pairs;
    for (int i = 1; i < map->count; ++i) {
        const KaIntPair x = a[i];
        int j = i;
        for (; j > 0 && x.key < a[j - 1].key; --j)
            a[j] = a[j - 1];
        a[j] = x;
    }
}

} // namespace

void KdtBodyPrepareForStep(LokdBody *b, KaReal h, const KaReal *gravity)
{
    if (!b || !gravity)
        return;
    KdtKorBody &k = b->korBody;
    if (b->constraints)
        k.flags |= kKdtKorBodyHasConstraints;
    else
        k.flags &= ~kKdtKorBodyHasConstraints;
    for (int i = 0; i < 3; ++i)
        k.force[i] += b->mass * gravity[i];
    b->enabledTime += 1;
    // An impulse j delivered over one step of length h is the force j/h. A
    // step that is not positive cannot carry it; it stays pending.
    if (b->impulsePending == 1 && h > 0) {
        const KaReal invH = 1.0 / h;
        for (int i = 0; i < 3; ++i) {
            k.force[i] += invH * b->linearImpulse[i];
            k.torque[i] += invH * b->angularImpulse[i];
        }
        KaVectorZero(b->linearImpulse, 4);
        KaVectorZero(b->angularImpulse, 4);
        b->impulsePending = 0;
    }
}

int KdtPackPartition(LokdPartitionOutput *po, int p, KaReal h, const KaReal *worldStepAndGravity,
                     LokdConstraintParameters *parameters, KdtKorInput *input)
{
    if (!validPartition(po, p) || !input || !worldStepAndGravity)
        return 0;
    const int bodyStart = po->bodyStart[p];
    const int bodyCount = po->bodyCount[p];
    // Bodies of a secondary partition are prepared once, by their primary one.
    if (!po->secondary[p])
        for (int j = 0; j < bodyCount; ++j)
            KdtBodyPrepareForStep(po->bodies[bodyStart + j], h, worldStepAndGravity + 1);

    // The body index map: the row builders find a body's position in the
    // partition by the address of its solver record.
    KaIntPairArray map = {bodyCount, po->bodyIndexPairs + bodyStart};
    for (int j = 0; j < bodyCount; ++j) {
        map.pairs[j].key = reinterpret_cast<intptr_t>(po->korBodies[bodyStart + j]);
        map.pairs[j].value = j;
    }
    sortBodyIndex(&map);
    KdtKorInputSetBodyIndexArray(input, &map);

    LokdBaseConstraint **clist = po->constraints + po->constraintStart[p];
    int count = po->constraintCount[p];
    int rows = 0;
    for (int i = 0; i < count; ++i) {
        const int maxRows = clist[i]->bclH.maxRows;
        if (KA_DEBUG && maxRows < 0)
            KaFatalError(12,
                         "KdtPackPartition error: maxRows in constraint header is negative (%d) for constraint "
                         "type %d.\nFor user defined constraints, this must be explicitly set to the  maximum "
                         "number of constraint equations which can be generated\n",
                         maxRows, clist[i]->bclH.typeId);
        rows += maxRows;
    }
    rows = (rows + 3) & ~3;
    KdtKorInputReset(input, rows, count, bodyCount);

    if (count > 0) {
        KdtKorInputBeginHook(input);
        LokdRowBuilder builtIn = nullptr;  // the last builder found to be the library's own
        for (int i = 0; i < kHeaderAhead && i < count; ++i)
            prefetchHeader(clist[i]);
        for (int i = 0; i < kBuildAhead && i < count; ++i)
            prefetchBuild(clist[i]);
        for (int i = 0; i < count;) {
            if (i + kHeaderAhead < count)
                prefetchHeader(clist[i + kHeaderAhead]);
            if (i + kBuildAhead < count)
                prefetchBuild(clist[i + kBuildAhead]);
            LokdBaseConstraint *c = clist[i];
            const bool waiting = c->bclH.gflag == 1;
            if (KA_DEBUG && !waiting)
                KaFatalError(0, "Assertion failed: %s\n", "clist[i]->bclH.gflag == 1");
            c->bclH.gflag -= 1;
            // A caller's builder may write any row of the input: no row is
            // known to be cleared after it.
            if (c->rowBuilder && c->rowBuilder != builtIn) {
                if (KdtRowBuilderIsBuiltIn(c->rowBuilder))
                    builtIn = c->rowBuilder;
                else
                    input->clean_from = input->clean_until = 0;
            }
            const int added = c->rowBuilder ? c->rowBuilder(input, &c->bclH, parameters) : 0;
            if (added != 0) {
                ++i;
                continue;
            }
            if (waiting)
                clearResults(c);
            clist[i] = clist[--count];
        }
        po->constraintCount[p] = count;
        KdtKorInputEndHook(input);
    }
    KdtKorInputSetBodyIndexArray(input, nullptr); // the map lives on this stack frame only
    return KdtKorInputGetRowCount(input);
}

void KdtUnpackPartition(KdtKorInput *input, int p, LokdPartitionOutput *po)
{
    if (!input || !validPartition(po, p))
        return;
    for (int j = 0; j < po->bodyCount[p]; ++j)
        KdtBodyUpdateTransformFromCOM(po->bodies[po->bodyStart[p] + j]);

    LokdBaseConstraint **clist = po->constraints + po->constraintStart[p];
    int count = po->constraintCount[p];
    if (count > input->num_constraints)
        count = input->num_constraints;
    for (int i = 0; i < kResultsAhead && i < count; ++i)
        prefetchResults(clist[i]);
    for (int i = 0; i < count; ++i) {
        if (i + kResultsAhead < count)
            prefetchResults(clist[i + kResultsAhead]);
        LokdBaseConstraint *c = clist[i];
        LokdBclHeader &h = c->bclH;
        // The results copied here rather than through the packed input's
        // accessor: the same copies without its checks and calls, for every
        // constraint of every partition and step.
        copyResults(*input, i, c);
        c->weak &= ~1;
        if (h.proportionalFriction)
            updateProportionalFriction(c);
    }
}
