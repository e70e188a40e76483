#include "kdt/src/kdtpartition.h"

#include <algorithm>
#include <climits>

#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kaintpair.h"
#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kamessage.h"
#include "kaglobals/include/kaprofile.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtworld.h"

namespace {

enum { kConstraintWhite = 0, kConstraintPlaced = 1, kConstraintCross = 2 };

void partitionReportAssertion(const char *condition) { KaFatalError(0, "Assertion failed: %s\n", condition); }

// --- solver groups -----------------------------------------------------------

// A solver-group record of the world, or null for group -1 and for a group
// the world does not have.
const ZkSolverParameters *partitionGroupRecord(const LokdWorld *world, int group)
{
    if (!world || group < 0 || group >= world->solverGroupCount || !world->solverGroups)
        return nullptr;
    return world->solverGroups[group];
}

// The walk's limits from the seed's solver group: a group may replace the
// depth limit (when its own is >= 0) and set a size limit (below 1: none).
void groupLimits(const LokdWorld *world, int group, int *depth, int *size)
{
    *size = 0;
    if (const ZkSolverParameters *g = partitionGroupRecord(world, group)) {
        if (g->partitionCrossGroupingDepth >= 0)
            *depth = g->partitionCrossGroupingDepth;
        *size = g->partitionPartMaxCount;
    }
}

// The coupling iterations a body's solver group allows (the world's own
// settings for group -1).
int groupCouplingIterations(const LokdWorld *world, int group)
{
    if (const ZkSolverParameters *g = partitionGroupRecord(world, group))
        return g->korParameters.max_coupling_iterations;
    return world ? world->korParameters.max_coupling_iterations : 0;
}

const KaMemoryAPIType *partitionHooks(const LokdPartitionOutput *po) { return po->memory ? po->memory : &KaMemoryAPI; }

// Grows one array to `count` elements with the resize hook; contents kept.
template <typename T> bool growArray(const KaMemoryAPIType *mem, T *&array, int count)
{
    void *grown = mem->resize(array, sizeof(T) * static_cast<size_t>(count));
    if (!grown)
        return false;
    array = static_cast<T *>(grown);
    return true;
}

bool growPartitions(LokdPartitionOutput *po, int count)
{
    if (count <= po->maxPartition)
        return true;
    const KaMemoryAPIType *m = partitionHooks(po);
    bool ok = growArray(m, po->constraintStart, count) && growArray(m, po->constraintCount, count) &&
              growArray(m, po->rowCount, count) && growArray(m, po->order, count) &&
              growArray(m, po->pgroupIndex, count) && growArray(m, po->crossCount, count) &&
              growArray(m, po->bodyStart, count) && growArray(m, po->bodyCount, count) &&
              growArray(m, po->secondary, count) && growArray(m, po->touchesMovingKinematic, count) &&
              growArray(m, po->couplingIterations, count);
    if (ok)
        po->maxPartition = count;
    return ok;
}

bool growBodies(LokdPartitionOutput *po, int count)
{
    if (count <= po->maxBodies)
        return true;
    const KaMemoryAPIType *m = partitionHooks(po);
    bool ok = growArray(m, po->bodies, count) && growArray(m, po->korBodies, count) &&
              growArray(m, po->bodyIndexPairs, count) && growArray(m, po->visitedBodies, count) &&
              growArray(m, po->seeds, count) && growArray(m, po->stack, count);
    if (ok)
        po->maxBodies = count;
    return ok;
}

bool growConstraints(LokdPartitionOutput *po, int count)
{
    if (count <= po->maxConstraints)
        return true;
    const KaMemoryAPIType *m = partitionHooks(po);
    bool ok = growArray(m, po->crossConstraints, count) && growArray(m, po->constraints, count) &&
              growArray(m, po->visitedConstraints, count);
    if (ok)
        po->maxConstraints = count;
    return ok;
}

// Room for one more entry of an array whose use is `used` out of `capacity`:
// doubles the capacity when full. A failed growth is fatal: the partitioner
// has no way to leave a body or constraint out of the step.
bool roomForBody(LokdPartitionOutput *po, int used)
{
    if (used < po->maxBodies)
        return true;
    if (growBodies(po, std::max(2 * po->maxBodies, 16)))
        return true;
    KaFatalError(0, "KdtPartition: could not grow the body arrays of the partition output.\n");
    return false;
}

bool roomForConstraint(LokdPartitionOutput *po, int used)
{
    if (used < po->maxConstraints)
        return true;
    if (growConstraints(po, std::max(2 * po->maxConstraints, 16)))
        return true;
    KaFatalError(0, "KdtPartition: could not grow the constraint arrays of the partition output.\n");
    return false;
}

void resetNode(LokdBody *b)
{
    b->node_data.color = kLokdGraphNodeWhite;
    b->node_data.spare = -1;
    b->node_data.groupPartition = 0;
}

bool partitionIsDynamic(const LokdBody *b) { return b->stateFlags == kLokdBodyIsDynamic; }

// A kinematic body moves when either velocity exceeds its sleep threshold
// (the thresholds are squared magnitudes).
bool kinematicMoves(const LokdBody *b)
{
    return KaVector3MagnitudeSqr(b->korBody.linearVelocity) > b->velocityThreshold ||
           KaVector3MagnitudeSqr(b->korBody.angularVelocity) > b->angularVelocityThreshold;
}

int partitionSlotCount(const LokdBaseConstraint *c) { return std::min(std::max(c->bclH.bodyCount, 0), 6); }

// A slot takes part in the step when it holds a body whose solver record the
// constraint uses (a dynamic body of an enabled constraint).
LokdBody *stepBody(const LokdBaseConstraint *c, int j) { return c->bclH.solverBody[j] ? c->body[j] : nullptr; }

// --- the walk --------------------------------------------------------------

struct Walk {
    LokdPartitionOutput *po;
    LokdPartitionParameters *params;
    int n;          // the partition being grown
    int group;      // solver group of its seed
    int depthLimit; // L
    int sizeLimit;  // M; below 1: none
    int queueHead;  // the work list is stack[queueHead .. queueTail)
    int queueTail;
    int seedEnd;    // seeds in use (bodies can be appended during the walks)
};

bool openPartition(LokdPartitionOutput *po)
{
    const int n = po->nPartitions;
    if (n >= po->maxPartition && !growPartitions(po, std::max(2 * po->maxPartition, 10))) {
        KaFatalError(0, "KdtPartition: could not grow the partition arrays of the partition output.\n");
        return false;
    }
    po->bodyCount[n] = 0;
    po->touchesMovingKinematic[n] = 0;
    po->couplingIterations[n] = 0;
    po->constraintCount[n] = 0;
    po->crossCount[n] = 0;
    po->bodyStart[n] = po->totalBodies;
    po->constraintStart[n] = po->totalConstraints;
    po->pgroupIndex[n] = INT_MAX;
    po->secondary[n] = 0;
    po->rowCount[n] = 0;
    po->order[n] = n;
    return true;
}

void closePartition(LokdPartitionOutput *po, LokdPartitionParameters *params, int secondary)
{
    const int n = po->nPartitions;
    if (KA_DEBUG && !(po->nPartitions < po->maxPartition))
        partitionReportAssertion("po->nPartitions < po->maxPartition");
    po->secondary[n] = secondary;
    po->nPartitions += 1;
    if (!secondary && po->crossCount[n] == 0 && params->autoDisableCallback)
        params->autoDisableCallback(params, po);
}

// Appends a body to partition n (or, for a secondary partition, as a member
// of its group) without touching its colour.
bool appendBody(LokdPartitionOutput *po, int n, LokdBody *b)
{
    if (!roomForBody(po, po->totalBodies))
        return false;
    po->bodies[po->totalBodies] = b;
    po->korBodies[po->totalBodies] = &b->korBody;
    po->totalBodies += 1;
    po->bodyCount[n] += 1;
    return true;
}

void addBody(LokdPartitionOutput *po, int n, LokdBody *b, int depth)
{
    if (!roomForBody(po, po->totalBodies) || !roomForBody(po, po->visitedBodyCount))
        return;
    if (KA_DEBUG && !(b->node_data.color == kLokdGraphNodeWhite && po->totalBodies < po->maxBodies))
        partitionReportAssertion("b->node_data.color == kLokdGraphNodeWhite && po->totalBodies < po->maxBodies");
    if (b->enabledTime == -1)
        KdtBodyEnable(b);
    b->node_data.depth = depth;
    b->node_data.color = kLokdGraphNodeGrey;
    appendBody(po, n, b);
    po->visitedBodies[po->visitedBodyCount++] = b;
    b->korBody.partition_index = n;
    b->partition = n;
}

void addConstraint(LokdPartitionOutput *po, int n, LokdBaseConstraint *c)
{
    if (!roomForConstraint(po, po->totalConstraints) || !roomForConstraint(po, po->visitedConstraintCount))
        return;
    c->partitionData.color = kConstraintPlaced;
    c->partitionData.partition = n;
    po->constraints[po->totalConstraints++] = c;
    po->visitedConstraints[po->visitedConstraintCount++] = c;
    po->constraintCount[n] += 1;
    c->bclH.gflag += 1;
}

// Appends a body to the seeds so that a later walk places it.
void addSeed(Walk &w, LokdBody *b)
{
    LokdPartitionOutput *po = w.po;
    if (!roomForBody(po, w.seedEnd))
        return;
    po->seeds[w.seedEnd++] = b;
    po->seedCount = w.seedEnd;
}

void makeCross(Walk &w, LokdBaseConstraint *c, LokdBody *r)
{
    LokdPartitionOutput *po = w.po;
    if (!roomForConstraint(po, po->crossConstraintCount))
        return;
    c->partitionData.color = kConstraintCross;
    po->crossConstraints[po->crossConstraintCount++] = c;
    po->crossCount[w.n] += 1;
    if (c->partitionData.partition == -1)
        c->partitionData.partition = w.n;
    else if (c->partitionData.secondPartition == -1)
        c->partitionData.secondPartition = w.n;
    c->partitionData.pgroup = r->korBody.partition_index;
    // Every dynamic body of a cross constraint must end up in a partition: the
    // grouping joins the partitions of those bodies. One that this walk left
    // white (asleep, or enabled but never a seed because its owner was merged
    // into another part) gets a walk of its own and is woken by it.
    for (int j = 0; j < partitionSlotCount(c); ++j) {
        LokdBody *b = stepBody(c, j);
        if (b && b != r && partitionIsDynamic(b) && b->node_data.color == kLokdGraphNodeWhite)
            addSeed(w, b);
    }
}

void enqueue(Walk &w, LokdBody *b)
{
    LokdPartitionOutput *po = w.po;
    if (w.queueTail >= po->maxBodies)
        return; // cannot happen: every body is queued at most once per walk
    po->stack[w.queueTail++] = b;
}

// The lines of a constraint record that the walk reads and writes: the
// partition data and flags, the body slots, the slot count, the packing mark
// and the solver bodies, together in the record's first 120 bytes for a
// two-slot constraint. Less than 64 bytes lie between two addresses asked
// for, so every line is asked for wherever the record starts. The records
// lie apart in the pool; asking for all of a body's constraints before
// visiting them lets their misses overlap instead of following one another.
// Only a hint.
void prefetchConstraint(const LokdBaseConstraint *c)
{
    __builtin_prefetch(&c->partitionData, 1);
    __builtin_prefetch(&c->body[1]);
    __builtin_prefetch(&c->bclH.gflag, 1);
    __builtin_prefetch(&c->bclH.solverBody[1]);
}

// The lines of a body the walk reads and writes (its solver record's
// partition index and group, its marks, state, constraint list and graph
// node), together from the end of its solver record: 68 bytes, so the first
// and the last address asked for (less than 64 apart) name every line.
void prefetchBody(const LokdBody *b)
{
    __builtin_prefetch(&b->korBody.partition_index, 1);
    __builtin_prefetch(&b->node_data.mergeRoot, 1);
}

void visit(Walk &w, LokdBody *r, int d)
{
    LokdPartitionOutput *po = w.po;
    const int n = w.n;
    const bool crossGrouping = w.params->crossGroupingEnabled != 0;
    if (KA_DEBUG && r->stateFlags != kLokdBodyIsDynamic)
        partitionReportAssertion("root->stateFlags == kLokdBodyIsDynamic");
    if (r->node_data.color == kLokdGraphNodeWhite)
        addBody(po, n, r, d);
    for (const LokdConstraintNode *node = r->constraints; node; node = node->next)
        prefetchConstraint(node->constraint);

    for (LokdConstraintNode *node = r->constraints; node; node = node->next) {
        LokdBaseConstraint *c = node->constraint;
        LokdConstraintPartitionData &pd = c->partitionData;
        if (c->singleBody || pd.color == kConstraintPlaced)
            continue;
        if (pd.color == kConstraintCross) {
            if (pd.partition != n && pd.secondPartition != n) {
                if (pd.secondPartition == -1)
                    pd.secondPartition = n;
                po->crossCount[n] += 1;
            }
            continue;
        }

        int reasons = 0;
        int e = 0;
        if (!crossGrouping) {
            reasons = 1;
        } else {
            bool otherDynamic = false;
            for (int j = 0; j < partitionSlotCount(c); ++j) {
                LokdBody *b = c->body[j];
                if (!b || !c->bclH.solverBody[j] || b == r || !partitionIsDynamic(b))
                    continue;
                otherDynamic = true;
                if (KA_DEBUG && b->node_data.color == kLokdGraphNodeBlack)
                    partitionReportAssertion("b->node_data.color != kLokdGraphNodeBlack");
                if (w.sizeLimit >= 1 && po->bodyCount[n] >= w.sizeLimit)
                    continue;
                if (b->korBody.solverGroup == w.group) {
                    // Same group: the partition may grow without limit from
                    // here, so the depth count starts again.
                    reasons += 1;
                    d = 0;
                    e = 0;
                    break;
                }
                if (d < w.depthLimit) {
                    reasons += 1;
                    e = 1;
                } else if (b->node_data.color == kLokdGraphNodeGrey) {
                    if (KA_DEBUG && b->korBody.partition_index != po->nPartitions)
                        partitionReportAssertion("b->korBody.partition_index == po->nPartitions");
                    reasons += 1;
                }
            }
            for (int j = 0; j < partitionSlotCount(c); ++j) {
                LokdBody *b = c->body[j];
                if (b && (b->stateFlags & kLokdBodyIsKinematic) && kinematicMoves(b))
                    po->touchesMovingKinematic[n] = 1;
            }
            if (!otherDynamic)
                reasons += 1;
            if (KdtConstraintIsWeak(c))
                reasons = 0;
        }

        if (reasons == 0) {
            makeCross(w, c, r);
            continue;
        }
        addConstraint(po, n, c);
        for (int j = 0; j < partitionSlotCount(c); ++j)
            if (const LokdBody *b = c->body[j])
                prefetchBody(b);
        for (int j = 0; j < partitionSlotCount(c); ++j) {
            LokdBody *b = c->body[j];
            if (!b || !c->bclH.solverBody[j] || b == r || !partitionIsDynamic(b) ||
                b->node_data.color != kLokdGraphNodeWhite)
                continue;
            addBody(po, n, b, d + e);
            enqueue(w, b);
        }
    }
    r->node_data.color = kLokdGraphNodeBlack;
}

void walk(Walk &w, LokdBody *seed)
{
    LokdPartitionOutput *po = w.po;
    w.depthLimit = w.params->crossGroupingDepth;
    w.sizeLimit = 0;
    w.group = seed->korBody.solverGroup;
    groupLimits(seed->world, w.group, &w.depthLimit, &w.sizeLimit);
    w.queueHead = w.queueTail = 0;
    const int crossStart = po->crossConstraintCount;

    visit(w, seed, 0);
    while (w.queueHead < w.queueTail) {
        if (w.queueTail - w.queueHead > 1 && w.params->crossGroupingEnabled)
            std::sort(po->stack + w.queueHead, po->stack + w.queueTail,
                      [](const LokdBody *a, const LokdBody *b) { return a->node_data.depth < b->node_data.depth; });
        LokdBody *b = po->stack[w.queueHead++];
        if (w.queueHead < w.queueTail && po->stack[w.queueHead]->constraints)
            __builtin_prefetch(po->stack[w.queueHead]->constraints);
        visit(w, b, b->node_data.depth);
    }

    // A cross constraint of this walk whose dynamic bodies all ended up in
    // this partition after all (reached along another path) belongs to it.
    for (int i = crossStart; i < po->crossConstraintCount;) {
        LokdBaseConstraint *c = po->crossConstraints[i];
        bool inside = !KdtConstraintIsWeak(c);
        for (int j = 0; inside && j < partitionSlotCount(c); ++j) {
            LokdBody *b = stepBody(c, j);
            if (b && !(partitionIsDynamic(b) && b->korBody.partition_index == w.n &&
                       b->node_data.color != kLokdGraphNodeWhite))
                inside = false;
        }
        if (!inside) {
            ++i;
            continue;
        }
        po->crossConstraints[i] = po->crossConstraints[--po->crossConstraintCount];
        po->crossCount[w.n] -= 1;
        addConstraint(po, w.n, c);
    }
}

// --- grouping --------------------------------------------------------------

// Union-find over partition indices in pgroupIndex: a root holds INT_MAX (not
// yet grouped) or its own index; every other entry points to a smaller index.
int findGroup(const LokdPartitionOutput *po, int p)
{
    while (po->pgroupIndex[p] < p)
        p = po->pgroupIndex[p];
    return p;
}

void joinGroup(LokdPartitionOutput *po, int p, int k)
{
    for (;;) {
        const int next = po->pgroupIndex[p];
        po->pgroupIndex[p] = k;
        if (next == INT_MAX || next == k || next >= p)
            return;
        p = next;
    }
}

// A body placed by this step's walks (black until the clean-up).
bool takesPart(const LokdPartitionOutput *po, const LokdBody *b)
{
    return b && b->node_data.color == kLokdGraphNodeBlack && b->korBody.partition_index >= 0 &&
           b->korBody.partition_index < po->nPartitions;
}

void groupCrossConstraint(LokdPartitionOutput *po, LokdBaseConstraint *c)
{
    int k = c->partitionData.pgroup;
    if (k < 0 || k >= po->nPartitions)
        k = INT_MAX;
    else
        k = findGroup(po, k);
    for (int j = 0; j < partitionSlotCount(c); ++j) {
        LokdBody *b = stepBody(c, j);
        if (takesPart(po, b))
            k = std::min(k, findGroup(po, b->korBody.partition_index));
    }
    if (k == INT_MAX)
        return;
    for (int j = 0; j < partitionSlotCount(c); ++j) {
        LokdBody *b = stepBody(c, j);
        if (!takesPart(po, b))
            continue;
        if (KA_DEBUG && !(po->pgroupIndex[b->korBody.partition_index] >= k))
            partitionReportAssertion("po->pgroupIndex[c->head.body[j]->korBody.partition_index] >= pi");
        joinGroup(po, b->korBody.partition_index, k);
    }
    c->partitionData.pgroup = k;
}

void addSecondaryMember(LokdPartitionOutput *po, int n, LokdBaseConstraint *c)
{
    for (int j = 0; j < partitionSlotCount(c); ++j) {
        LokdBody *b = stepBody(c, j);
        if (!b || !partitionIsDynamic(b) || b->node_data.groupPartition == n)
            continue;
        b->node_data.groupPartition = n;
        appendBody(po, n, b);
    }
    if (!roomForConstraint(po, po->totalConstraints) || !roomForConstraint(po, po->visitedConstraintCount))
        return;
    if (KA_DEBUG && !(po->totalConstraints < po->maxConstraints))
        partitionReportAssertion("po->totalConstraints < po->maxConstraints");
    if (KA_DEBUG && c->bclH.gflag != 0)
        partitionReportAssertion("c->bclH.gflag == 0");
    po->constraints[po->totalConstraints++] = c;
    po->visitedConstraints[po->visitedConstraintCount++] = c;
    po->constraintCount[n] += 1;
    c->bclH.gflag += 1;
}

void group(LokdPartitionOutput *po, LokdPartitionParameters *params)
{
    const int count = po->crossConstraintCount;
    LokdBaseConstraint **cc = po->crossConstraints;

    for (int i = 0; i < count; ++i) {
        LokdBaseConstraint *c = cc[i];
        int iterations = INT_MAX;
        for (int j = 0; j < partitionSlotCount(c); ++j)
            if (LokdBody *b = c->body[j])
                iterations = std::min(iterations, groupCouplingIterations(b->world, b->korBody.solverGroup));
        c->partitionData.couplingIterations = iterations == INT_MAX ? 0 : iterations;
    }

    for (int i = 0; i < count; ++i)
        groupCrossConstraint(po, cc[i]);
    // Second pass: joining again into the final root flattens the chains, so
    // every member of a group points straight at its smallest partition.
    for (int i = 0; i < count; ++i)
        groupCrossConstraint(po, cc[i]);

    std::sort(cc, cc + count, [](const LokdBaseConstraint *a, const LokdBaseConstraint *b) {
        if (a->partitionData.pgroup != b->partitionData.pgroup)
            return a->partitionData.pgroup < b->partitionData.pgroup;
        return a->partitionData.couplingIterations < b->partitionData.couplingIterations;
    });

    const int maxSize = std::max(params->maxSecondarySize, 1);
    for (int i = 0; i < count;) {
        if (!openPartition(po))
            return;
        const int n = po->nPartitions;
        const int pgroup = cc[i]->partitionData.pgroup;
        const int iterations = cc[i]->partitionData.couplingIterations;
        const int first = i;
        while (i < count && cc[i]->partitionData.pgroup == pgroup &&
               cc[i]->partitionData.couplingIterations == iterations && po->constraintCount[n] < maxSize) {
            addSecondaryMember(po, n, cc[i++]);
            cc = po->crossConstraints; // growing the constraint arrays may move it
        }
        if (KA_DEBUG && (pgroup < 0 || pgroup >= po->nPartitions || pgroup != po->pgroupIndex[pgroup]))
            partitionReportAssertion("pgroup == po->pgroupIndex[pgroup]");
        po->pgroupIndex[n] = pgroup;
        for (int k = first; k < i; ++k) {
            LokdBaseConstraint *c = cc[k];
            const int ci = c->partitionData.couplingIterations;
            po->couplingIterations[n] = std::max(po->couplingIterations[n], ci);
            for (int j = 0; j < partitionSlotCount(c); ++j) {
                LokdBody *b = stepBody(c, j);
                if (takesPart(po, b))
                    po->couplingIterations[b->korBody.partition_index] =
                        std::max(po->couplingIterations[b->korBody.partition_index], ci);
            }
        }
        closePartition(po, params, 1);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Output

void KdtPartitionOutputInit(LokdPartitionOutput *output)
{
    if (!output)
        return;
    *output = LokdPartitionOutput();
    output->seedCount = -1;
}

bool KdtPartitionOutputResize(LokdPartitionOutput *output, int partitions, int bodies, int constraints,
                              const KaMemoryAPIType *memory)
{
    if (!output)
        return false;
    if (memory)
        output->memory = memory;
    else if (KA_DEBUG && !output->memory)
        partitionReportAssertion("mem != 0");
    const bool ok = growPartitions(output, partitions) && growConstraints(output, constraints) &&
                    growBodies(output, bodies);
    output->seedCount = -1;
    output->waitingCleared = 0;
    if (!ok)
        KaWarning(0, "KdtPartitionOutputResize: could not allocate the partition output.\n");
    return ok;
}

void KdtPartitionOutputFree(LokdPartitionOutput *output, const KaMemoryAPIType *memory)
{
    if (!output)
        return;
    const KaMemoryAPIType *m = memory ? memory : partitionHooks(output);
    void *arrays[] = {output->constraints,   output->crossConstraints, output->constraintStart,
                      output->constraintCount, output->rowCount,       output->order,
                      output->pgroupIndex,   output->crossCount,       output->bodies,
                      output->korBodies,     output->bodyIndexPairs,   output->bodyStart,
                      output->bodyCount,     output->secondary,        output->touchesMovingKinematic,
                      output->couplingIterations, output->visitedBodies, output->visitedConstraints,
                      output->seeds,         output->stack};
    for (void *a : arrays)
        if (a)
            m->destroy(a);
    KdtPartitionOutputInit(output);
}

// ---------------------------------------------------------------------------
// Parameters

void KdtPartitionParamsInit(LokdPartitionParameters *p)
{
    if (!p)
        return;
    p->crossGroupingEnabled = 0;
    p->autoDisableEnabled = 1;
    p->maxSecondarySize = 10;
    p->partitioner = KdtPartition;
    p->autoDisableCallback = KdtWorldPartitionAutoDisable;
    p->crossGroupingDepth = 5;
}

void KdtPartitionParamsSetCrossGroupingEnabled(LokdPartitionParameters *p, int enabled)
{
    if (p)
        p->crossGroupingEnabled = enabled;
}

int KdtPartitionParamsGetCrossGroupingEnabled(const LokdPartitionParameters *p)
{
    return p ? p->crossGroupingEnabled : 0;
}

int KdtPartitionParamsGetAutoDisable(const LokdPartitionParameters *p) { return p ? p->autoDisableEnabled : 0; }

void KdtPartitionParamsSetAutoDisable(LokdPartitionParameters *p, int enabled)
{
    if (!p)
        return;
    p->autoDisableEnabled = enabled;
    p->autoDisableCallback = enabled ? KdtWorldPartitionAutoDisable : nullptr;
}

void KdtPartitionParamsSetPartitioner(LokdPartitionParameters *p, LokdPartitioner partitioner)
{
    if (p)
        p->partitioner = partitioner;
}

LokdPartitioner KdtPartitionParamsGetPartitioner(const LokdPartitionParameters *p)
{
    return p ? p->partitioner : nullptr;
}

void KdtPartitionParamsSetCallback(LokdPartitionParameters *p, LokdPartitionCallback callback)
{
    if (p)
        p->autoDisableCallback = callback;
}

LokdPartitionCallback KdtPartitionParamsGetCallback(const LokdPartitionParameters *p)
{
    return p ? p->autoDisableCallback : nullptr;
}

int KdtPartitionParamsSetCrossGroupingDepth(LokdPartitionParameters *p, int depth)
{
    if (!p)
        return 0;
    const int old = p->crossGroupingDepth;
    p->crossGroupingDepth = depth;
    return old;
}

int KdtPartitionParamsGetCrossGroupingDepth(const LokdPartitionParameters *p)
{
    return p ? p->crossGroupingDepth : 0;
}

void KdtPartitionParamsCallPartitioner(LokdBody *bodies, LokdPartitionOutput *output,
                                       LokdPartitionParameters *parameters)
{
    if (parameters && parameters->partitioner)
        parameters->partitioner(bodies, output, parameters);
}

// ---------------------------------------------------------------------------
// Partitioning

void KdtPartition(LokdBody *bodies, LokdPartitionOutput *po, LokdPartitionParameters *params)
{
    if (!po || !params)
        return;
    KaProfileStartSection("KdtPartition", 1);
    po->waitingCleared = 0;
    po->visitedBodyCount = 0;
    po->visitedConstraintCount = 0;
    po->nPartitions = 0;
    po->totalBodies = 0;
    po->crossConstraintCount = 0;
    po->totalConstraints = 0;

    Walk w = {};
    w.po = po;
    w.params = params;
    for (LokdBody *b = bodies; b; b = b->enabledNext) {
        LokdBody *next = b->enabledNext;
        if (next) {
            __builtin_prefetch(&next->enabledNext);
            prefetchBody(next);
        }
        for (const LokdConstraintNode *node = b->constraints; node; node = node->next)
            __builtin_prefetch(&node->constraint->partitionData, 1);
        // The next body's record has had this body's list walk to arrive:
        // its first constraint node is asked for before its turn.
        if (next && next->constraints)
            __builtin_prefetch(next->constraints);
        if (KA_DEBUG && b->flag != 0)
            partitionReportAssertion("b->flag == 0");
        if (b->node_data.mergeRoot == b) {
            if (!roomForBody(po, w.seedEnd))
                break;
            po->seeds[w.seedEnd++] = b;
        }
        resetNode(b);
        for (LokdConstraintNode *node = b->constraints; node; node = node->next)
            KdtConstraintResetPartitionData(node->constraint);
        b->korBody.partition_index = -1;
        b->partition = -1;
    }
    po->seedCount = w.seedEnd;
    if (w.seedEnd > 1 && params->crossGroupingEnabled)
        std::sort(po->seeds, po->seeds + w.seedEnd,
                  [](const LokdBody *a, const LokdBody *b) { return a->korBody.solverGroup < b->korBody.solverGroup; });

    if (w.seedEnd == 0) {
        KaProfileEndSectionFn("KdtPartition");
        return;
    }

    // seedEnd may grow while walking: bodies that cross constraints left
    // white are appended. A seed of the enabled list that is disabled by now
    // was put to sleep with an earlier partition and is skipped; an appended
    // one is walked (and woken) whatever its state.
    const int listSeeds = w.seedEnd;
    for (int i = 0; i < w.seedEnd; ++i) {
        LokdBody *s = po->seeds[i];
        if (s->node_data.color != kLokdGraphNodeWhite || !partitionIsDynamic(s) ||
            (i < listSeeds && s->enabledTime == -1))
            continue;
        if (!openPartition(po))
            break;
        w.n = po->nPartitions;
        if (s->constraints) {
            walk(w, s);
        } else {
            // An island of one body: the walk would place it, find no
            // constraint to follow and leave it black.
            addBody(po, w.n, s, 0);
            s->node_data.color = kLokdGraphNodeBlack;
        }
        closePartition(po, params, 0);
    }

    if (po->crossConstraintCount > 0)
        group(po, params);

    for (int i = 0; i < po->visitedConstraintCount; ++i) {
        if (i + 8 < po->visitedConstraintCount) {
            // visited and the partition data share the record's first line
            __builtin_prefetch(&po->visitedConstraints[i + 8]->partitionData, 1);
        }
        LokdBaseConstraint *c = po->visitedConstraints[i];
        c->visited = 0;
        KdtConstraintResetPartitionData(c);
    }
    for (int i = 0; i < po->visitedBodyCount; ++i) {
        if (i + 8 < po->visitedBodyCount)
            __builtin_prefetch(&po->visitedBodies[i + 8]->node_data, 1);
        LokdBody *b = po->visitedBodies[i];
        b->flag = 0;
        resetNode(b);
    }
    KaProfileEndSectionFn("KdtPartition");
}

void KdtWorldPartitionAutoDisable(LokdPartitionParameters *, LokdPartitionOutput *po)
{
    if (!po || po->nPartitions < 1)
        return;
    const int p = po->nPartitions - 1;
    if (po->touchesMovingKinematic[p] == 1)
        return;
    const int first = po->bodyStart[p];
    const int end = first + po->bodyCount[p];
    for (int i = first; i < end; ++i)
        if (KdtBodyIsMoving(po->bodies[i]))
            return;
    for (int i = first; i < end; ++i) {
        LokdBody *b = po->bodies[i];
        if (b->partition != p)
            continue;
        KdtBodyDisable(b);
        KdtBodyResetForces(b);
        KdtBodyResetVelocityAndAcceleration(b);
    }
    po->nPartitions -= 1;
    po->totalBodies -= po->bodyCount[p];
    po->totalConstraints -= po->constraintCount[p];
}
