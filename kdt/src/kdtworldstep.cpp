#include "kdt/src/kdtworldstep.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>

#include "kaglobals/include/kachunk.h"
#include "kaglobals/include/kaconfig.h"
#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtcheck.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtpack.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtutils.h"
#include "kdt/src/kdtworld.h"
#include "kdtbcl/src/kdtbclsoftness.h"
#include "kdtkor/src/kdtkorframe.h"
#include "kdtkor/src/kdtkorinput.h"

namespace {

// One-pass thresholds, kept as reals because the decision compares reals.
KaReal sPartitionCountThreshold = 100.0;
KaReal sPartitionSizeThreshold = 128.0;
KaReal sPartitionRatioThreshold = 128.0;

// A solver slot's workspace is at least this many bytes per Jacobian row.
const size_t kWorkspaceBytesPerRow = 128;

ZkSolverParameters *worldStepGroupRecord(const LokdWorld *w, int group)
{
    if (group < 0 || group >= w->solverGroupCount || !w->solverGroups)
        return nullptr;
    return w->solverGroups[group];
}

// The solver group of a partition's first body; -1 without bodies.
int firstBodyGroup(const LokdPartitionOutput &po, int p)
{
    return po.bodyCount[p] > 0 ? po.korBodies[po.bodyStart[p]]->solverGroup : -1;
}

// 1 for a secondary partition, 2 for a primary one with cross constraints,
// 0 for an independent one: within a group the primaries come first, so the
// driver finds them at the front of the batch.
int category(const LokdPartitionOutput &po, int p)
{
    if (po.secondary[p])
        return 1;
    return po.crossCount[p] > 0 ? 2 : 0;
}

bool growRecords(LokdWorld *w, int n)
{
    if (n <= w->partitionRecordCapacity)
        return true;
    const int capacity = std::max(2 * w->partitionRecordCapacity, n);
    void *grown = KaMemoryAPI.resize(w->partitionRecords, sizeof(LokdPartitionRecord) * static_cast<size_t>(capacity));
    if (!grown) {
        KaWarning(0, "KdtWorldStep: could not allocate %d partition records.\n", capacity);
        return false;
    }
    w->partitionRecords = static_cast<LokdPartitionRecord *>(grown);
    w->partitionRecordCapacity = capacity;
    return true;
}

// The partition's solver group: that of its first body; a secondary
// partition uses the group's choice for secondary partitions. -1 and null
// without one.
ZkSolverParameters *partitionGroup(const LokdWorld *w, int p)
{
    const LokdPartitionOutput &po = w->partitionOutput;
    ZkSolverParameters *group = worldStepGroupRecord(w, firstBodyGroup(po, p));
    if (group && po.secondary[p])
        group = worldStepGroupRecord(w, group->secondarySolverGroup);
    return group;
}

// The constraint parameters partition p packs with.
LokdConstraintParameters *partitionConstraintParameters(LokdWorld *w, int p)
{
    ZkSolverParameters *group = partitionGroup(w, p);
    return (group && w->partitionParameters.crossGroupingEnabled) ? &group->constraintParameters
                                                                  : &w->constraintParameters;
}

// What the driver reads of a slot before it runs any of its work: the
// coupling count and the secondary mark.
void prepareSlotHeader(LokdWorld *w, const LokdPartitionRecord &record)
{
    LokdPartitionOutput &po = w->partitionOutput;
    LokdsConstraintFrames *F = w->constraintFrames;
    const int p = record.partition, s = record.batchIndex;
    KdtKorConstraintFramesSetMaxCouplingIterations(
        F, s, std::min(po.couplingIterations[p], w->korParameters.max_coupling_iterations));
    KdtKorInputSetSecondary(KdtKorConstraintFramesGetInput(F, s), po.secondary[p] != 0);
}

// The rest of a slot's preparation: the partition's step (safe-time clamp),
// softness for it (unless `setStepParameters` is false: the record already
// holds the step's), packing, and the slot's solver settings and workspace.
// Touches only the slot, the partition's bodies and constraints and, when it
// sets them, the softness record.
void prepareSlotRows(LokdWorld *w, const LokdPartitionRecord &record, bool setStepParameters)
{
    LokdPartitionOutput &po = w->partitionOutput;
    LokdsConstraintFrames *F = w->constraintFrames;
    const int p = record.partition, s = record.batchIndex;
    KaReal h = w->timeStep;
    ZkSolverParameters *group = partitionGroup(w, p);
    if (w->safeTimeOption) {
        const KaReal t = std::min(h, KdtWorldPartitionSafeTime(&po, p));
        if (t != 0)
            h = t;
    }
    LokdConstraintParameters *C = partitionConstraintParameters(w, p);
    if (setStepParameters)
        KdtBclSetStepParameters(C, h);
    const KaReal stepAndGravity[4] = {w->timeStep, w->gravity[0], w->gravity[1], w->gravity[2]};
    const int rows = KdtPackPartition(&po, p, h, stepAndGravity, C, KdtKorConstraintFramesGetInput(F, s));

    // Whole-record copy of the group's (or the world's) solver settings; the
    // slot keeps its frame and grows its workspace from what earlier solves
    // needed, at least 128 bytes per Jacobian row.
    KaChunk *chunk = KdtKorConstraintFramesGetChunk(F, s);
    KdtKorParameters *P = KdtKorConstraintFramesGetParameters(F, s);
    KdtKorFrame *K = KdtKorConstraintFramesGetKorFrame(F, s);
    if (!P)
        return;
    const KdtKorParameters kept = *P;
    *P = group ? group->korParameters : w->korParameters;
    P->frame = K;
    P->time_step = h;
    P->workspace_shortfall = 0;
    size_t size = kept.workspace_size + kept.workspace_shortfall;
    // A workspace that fell short grows to half as much again as the last
    // solve needed: a partition that next reaches a few more rows (a heap's
    // new high by one contact) does not spill and grow again. A shortfall is
    // reported only when the need exceeds the workspace (MemoryPool::
    // take_heap_bytes), so the workspace stays below 1.5 times the largest
    // need of a slot's solves (plus 16 bytes). The least it holds, 128 bytes
    // a row, grows the same way: to 192 bytes a row once the rows pass it,
    // not to the rows of each new high.
    if (kept.workspace_shortfall > 0)
        size += size / 2;
    const size_t least = kWorkspaceBytesPerRow * static_cast<size_t>(std::max(rows, 0));
    if (least > size)
        size = least + least / 2;
    size = std::min(size, static_cast<size_t>(INT_MAX));
    P->workspace = static_cast<unsigned char *>(KaChunkGetMem(chunk, static_cast<int>(size)));
    P->workspace_size = P->workspace ? size : 0;
    if (!P->workspace && chunk && chunk->mem && chunk->usableSize > 0) {
        // The chunk could not grow (it warned): the solve goes on in the
        // block it has, taking the rest from the heap as far as that gives.
        P->workspace = static_cast<unsigned char *>(KaChunkGetMem(chunk, chunk->usableSize));
        P->workspace_size = P->workspace ? static_cast<size_t>(chunk->usableSize) : 0;
    }
}

// What the slot work handed to the driver reads: the batch's records (slot
// s steps the partition of records[s]) and the records of the later batches
// that a slot may take once its partition is done, [next, end) of `all`.
struct SlotWork {
    LokdPartitionRecord *records;
    LokdPartitionRecord *all;
    std::atomic<int> next;
    int end;
    std::atomic<bool> failed;  // a slot could not be readied for a taken partition
};

// A slot's packing and its unpacking, in the slot's own work unit.
void packSlot(void *data, int slot)
{
    const LokdPartitionRecord &record = static_cast<const SlotWork *>(data)->records[slot];
    prepareSlotRows(record.world, record, false);
}

void unpackSlot(void *data, int slot)
{
    KdtWorldFinishPartition(static_cast<SlotWork *>(data)->records + slot);
}

// A slot whose partition is done takes the next partition of the later
// batches, whatever the other slots of its batch still do: the batches are
// runs of independent partitions, so which slot steps which partition, and
// when, changes no bit, and no more slots are in use at once than a batch has.
// The taken record moves to the slot's place (the one it leaves goes to the
// taken one's), so the slot work reads it there.
bool worldStepNextSlot(void *data, int slot)
{
    SlotWork &work = *static_cast<SlotWork *>(data);
    const int i = work.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= work.end)
        return false;
    std::swap(work.records[slot], work.all[i]);
    LokdPartitionRecord &record = work.records[slot];
    record.batchIndex = slot;
    LokdWorld *w = record.world;
    const LokdPartitionOutput &po = w->partitionOutput;
    const int p = record.partition;
    if (!KdtKorConstraintFramesPrepareSlot(w->constraintFrames, slot, po.constraintCount[p], po.bodyCount[p],
                                           po.rowCount[p], po.korBodies + po.bodyStart[p])) {
        work.failed.store(true, std::memory_order_relaxed);
        return false;
    }
    prepareSlotHeader(w, record);
    return true;
}

// Orders records[0, n) (their partitions set) for the batches and numbers
// them; returns whether one pass takes them all.
int orderRecords(LokdWorld *w, int n);

// Which partitions step without a solver slot, and the model they step
// with: those that no constraint touches, in a step where no partition
// shares bodies with another (none is secondary) and every partition steps
// with the world's step (no safe-time clamp; the caller checks both). Their
// bodies then read and write only themselves, so neither the order nor the
// batch changes a bit. -1: the partition goes to a slot. The cache keeps the
// answer for the last solver group asked about within the step.
struct AloneCache {
    int group = INT_MIN;
    int model = -1;
    LokdConstraintParameters *parameters = nullptr;  // the record whose step parameters are set
};

int aloneModel(LokdWorld *w, int p, AloneCache &cache)
{
    const LokdPartitionOutput &po = w->partitionOutput;
    if (po.constraintCount[p] != 0 || po.secondary[p])
        return -1;
    const int G = firstBodyGroup(po, p);
    if (G != cache.group) {
        const ZkSolverParameters *group = worldStepGroupRecord(w, G);
        cache.group = G;
        cache.model = KdtKorConstraintFramesStepAloneModel(
            w->constraintFrames, group ? &group->korParameters : &w->korParameters, w->timeStep);
    }
    return cache.model;
}

// A partition that no constraint touches, stepped as its slot would step it:
// the step parameters of its constraint record (as its packing would set
// them; once per record while the cache holds it), its bodies prepared, the
// model's arithmetic, and the bodies' transforms from their centres of mass.
void stepAlone(LokdWorld *w, int p, int model, AloneCache &cache)
{
    LokdPartitionOutput &po = w->partitionOutput;
    const KaReal h = w->timeStep;
    const int G = firstBodyGroup(po, p);
    if (G != cache.group) {
        ZkSolverParameters *group = worldStepGroupRecord(w, G);
        LokdConstraintParameters *C = (group && w->partitionParameters.crossGroupingEnabled)
                                          ? &group->constraintParameters
                                          : &w->constraintParameters;
        cache.group = G;
        if (C != cache.parameters) {
            KdtBclSetStepParameters(C, h);
            cache.parameters = C;
        }
    }
    const int start = po.bodyStart[p], count = po.bodyCount[p];
    for (int j = 0; j < count; ++j)
        KdtBodyPrepareForStep(po.bodies[start + j], h, w->gravity);
    KdtKorStepAlone(po.korBodies + start, count, model, h);
    for (int j = 0; j < count; ++j)
        KdtBodyUpdateTransformFromCOM(po.bodies[start + j]);
}

} // namespace

void KdtWorldSetOnePassPartitionCountThreshold(unsigned int count)
{
    sPartitionCountThreshold = static_cast<KaReal>(count);
}

void LokdWorldSetLokdWorldOnePassPartitionSizeTreshold(unsigned int rows)
{
    sPartitionSizeThreshold = static_cast<KaReal>(rows);
}

void KdtWorldSetOnePassRatioThreshold(unsigned int ratio)
{
    if (ratio != 0)
        sPartitionRatioThreshold = static_cast<KaReal>(ratio);
}

KaReal KdtWorldPartitionSafeTime(const LokdPartitionOutput *po, int p)
{
    KaReal t = DBL_MAX;
    if (!po || p < 0 || p >= po->nPartitions)
        return t;
    for (int i = po->bodyStart[p]; i < po->bodyStart[p] + po->bodyCount[p]; ++i)
        t = std::min(t, po->bodies[i]->safeTime);
    return t;
}

void KdtWorldApplyCapacityChange(LokdWorldID w)
{
    KDT_CHECK_WORLD(w, "KdtWorldApplyCapacityChange", );
    if (!w->capacityChangePending)
        return;
    bool raised = false;
    if (w->maxBodies < w->totalBodies) {
        w->maxBodies = w->totalBodies;
        raised = true;
    }
    if (w->maxConstraints < w->totalConstraints) {
        w->maxConstraints = w->totalConstraints;
        raised = true;
    }
    // Raising the capacities grows the partition output's arrays and writes
    // no constraint: whether the last step left every constraint's packing
    // mark at 0 still holds after it. (A rain's contact count that reaches a
    // new high would otherwise bring back the walk over every constraint.)
    //
    // The capacities follow the counts; the partition output's arrays grow
    // only past what they hold, and then to half as much again: a rain whose
    // contact count creeps to a new high now and then would otherwise
    // reallocate them at every new high.
    LokdPartitionOutput &po = w->partitionOutput;
    const int waitingCleared = po.waitingCleared;
    if (raised && (w->maxBodies > po.maxBodies || w->maxConstraints > po.maxConstraints)) {
        const auto room = [](int count, int held) {
            return count <= held ? held : count + std::min(count / 2, INT_MAX - count);
        };
        if (KdtPartitionOutputResize(&po, 10, room(w->maxBodies, po.maxBodies),
                                     room(w->maxConstraints, po.maxConstraints), &KaMemoryAPI))
            po.waitingCleared = waitingCleared;
    }
    w->capacityChangePending = 0;
}

void KdtWorldForPartitions(LokdWorldID w, int (*function)(LokdPartitionRecord *), int first, int end)
{
    if (!w || !function)
        return;
    first = std::max(first, 0);
    end = std::min(end, w->partitionRecordCapacity);
    for (int i = first; i < end; ++i)
        function(&w->partitionRecords[i]);
}

int KdtWorldPreparePartition(LokdPartitionRecord *record)
{
    if (!record || !record->world)
        return 0;
    prepareSlotHeader(record->world, *record);
    prepareSlotRows(record->world, *record, true);
    return 0;
}

int KdtWorldFinishPartition(LokdPartitionRecord *record)
{
    if (!record || !record->world)
        return 0;
    LokdWorld *w = record->world;
    KdtUnpackPartition(KdtKorConstraintFramesGetInput(w->constraintFrames, record->batchIndex), record->partition,
                       &w->partitionOutput);
    return 0;
}

int KdtWorldOrderPartitions(LokdWorldID w, int n)
{
    KDT_CHECK_WORLD(w, "KdtWorldOrderPartitions", 0);
    LokdPartitionOutput &po = w->partitionOutput;
    n = std::min(n, po.nPartitions);
    if (n <= 0 || !growRecords(w, n))
        return 0;
    LokdPartitionRecord *records = w->partitionRecords;
    for (int i = 0; i < n; ++i)
        records[i] = LokdPartitionRecord{w, i, i};
    return orderRecords(w, n);
}

namespace {

int orderRecords(LokdWorld *w, int n)
{
    LokdPartitionOutput &po = w->partitionOutput;
    LokdPartitionRecord *records = w->partitionRecords;
    for (int i = 0; i < n; ++i)
        po.order[i] = records[i].partition;
    if (n < 2)
        return 0;

    // Secondary partitions after the others, larger row counts first. Many
    // small islands usually come in order already (equal counts): checking
    // costs one comparison per record, sorting them many.
    const auto first = [&po](const LokdPartitionRecord &a, const LokdPartitionRecord &b) {
        if (po.secondary[a.partition] != po.secondary[b.partition])
            return po.secondary[a.partition] == 0;
        return po.rowCount[a.partition] > po.rowCount[b.partition];
    };
    if (!std::is_sorted(records, records + n, first))
        std::sort(records, records + n, first);

    // One pass when a threaded solver can take all partitions at once: few of
    // them, or the partitioner's first partition small or dominating its
    // second (the partitions as numbered, not as sorted).
    const KaReal count = static_cast<KaReal>(n);
    const KaReal rows0 = static_cast<KaReal>(po.rowCount[0]);
    const KaReal rows1 = static_cast<KaReal>(po.rowCount[1]);
    const bool onePass =
        KdtKorGetThreadCount(w->constraintFrames) >= 2 &&
        (count <= static_cast<KaReal>(w->maxSimultaneousSolvers) ||
         (count < sPartitionCountThreshold &&
          (rows0 < sPartitionSizeThreshold || rows1 * sPartitionRatioThreshold < rows0)));

    const auto second = [&po](const LokdPartitionRecord &a, const LokdPartitionRecord &b) {
        const int pa = a.partition, pb = b.partition;
        if (po.pgroupIndex[pa] != po.pgroupIndex[pb])
            return po.pgroupIndex[pa] < po.pgroupIndex[pb];
        if (category(po, pa) != category(po, pb))
            return category(po, pa) > category(po, pb);
        return po.rowCount[pa] > po.rowCount[pb];
    };
    if (!onePass && !std::is_sorted(records, records + n, second))
        std::sort(records, records + n, second);
    for (int i = 0; i < n; ++i) {
        records[i].batchIndex = i;
        po.order[i] = records[i].partition;
    }
    return onePass ? 1 : 0;
}

} // namespace

int KdtWorldBatchEnd(LokdWorldID w, int start, int n, int onePass)
{
    KDT_CHECK_WORLD(w, "KdtWorldBatchEnd", 0);
    if (onePass || start >= n)
        return n;
    const LokdPartitionOutput &po = w->partitionOutput;
    const int g = po.pgroupIndex[w->partitionRecords[start].partition];
    if (g == INT_MAX) {
        // A limit below 1 would never let a batch form: one partition at least.
        const int a = std::max(std::min(w->maxSimultaneousSolvers, n), 1);
        return std::min(start + a, n);
    }
    int end = start + 1;
    while (end < n && po.pgroupIndex[w->partitionRecords[end].partition] == g)
        ++end;
    return end;
}

void KdtWorldStep(LokdWorldID w, KaReal h)
{
    if (!w)
        return;
    // A step that is negative or not a number would carry every body
    // somewhere meaningless; such a step is refused whole.
    if (!(h >= 0.0) || !std::isfinite(h)) {
        KaWarning(12, "KdtWorldStep: invalid time step %g; the world is not stepped.\n", h);
        return;
    }
    if (!w->enabledBodies) {
        w->timeStep = h;
        return;
    }
    w->timeStep = h;
    KdtWorldApplyCapacityChange(w);
    LokdPartitionOutput &po = w->partitionOutput;
    // Every enabled constraint starts the step not waiting to be packed. The
    // last step packed every constraint it placed when it says so, leaving
    // each at 0: the walk over the whole list (a chain of misses, one record
    // after the other) is then not needed.
    if (!po.waitingCleared)
        for (LokdBaseConstraint *c = w->constraints; c; c = c->next)
            c->bclH.gflag = 0;
    po.waitingCleared = 0;

    LokdPartitionParameters &pp = w->partitionParameters;
    // A world whose partitioner was never set partitions with the default one.
    LokdPartitioner partitioner = pp.partitioner ? pp.partitioner : KdtPartition;
    partitioner(w->enabledBodies, &po, &pp);
    const int n = po.nPartitions;

    // Whether every constraint builds its rows with one of the library's own
    // builders (the last one found so is remembered: a step's constraints
    // mostly share a few).
    bool ownBuilders = true, anySecondary = false;
    LokdRowBuilder knownOwn = nullptr;
    for (int p = 0; p < n; ++p) {
        anySecondary |= po.secondary[p] != 0;
        int rows = 0;
        const int first = po.constraintStart[p], count = po.constraintCount[p];
        for (int i = first; i < first + count; ++i) {
            // The records' lines a few constraints ahead (the pool scatters
            // them): their row bounds and builders share a line pair.
            if (i + 8 < first + count) {
                __builtin_prefetch(&po.constraints[i + 8]->rowBuilder);
                __builtin_prefetch(&po.constraints[i + 8]->bclH.maxRows);
            }
            const LokdBaseConstraint *c = po.constraints[i];
            rows += c->bclH.maxRows;
            if (c->rowBuilder != knownOwn && c->rowBuilder) {
                if (KdtRowBuilderIsBuiltIn(c->rowBuilder))
                    knownOwn = c->rowBuilder;
                else
                    ownBuilders = false;
            }
        }
        po.rowCount[p] = rows;
    }

    // Partitions without constraints step alone after the slots' batches
    // (where their packing put them); the rest are ordered into batches.
    LokdsConstraintFrames *F = w->constraintFrames;
    int m = n, alone = 0;
    if (F && !anySecondary && !w->safeTimeOption && n > 0 && growRecords(w, n)) {
        m = 0;
        // Slot partitions from the front, those alone from the back with
        // their model in place of a batch index.
        AloneCache cache;
        for (int p = 0; p < n; ++p) {
            const int model = aloneModel(w, p, cache);
            if (model >= 0) {
                ++alone;
                w->partitionRecords[n - alone] = LokdPartitionRecord{w, p, model};
                continue;
            }
            w->partitionRecords[m] = LokdPartitionRecord{w, p, m};
            ++m;
        }
    }
    const int onePass = alone > 0 ? orderRecords(w, m) : KdtWorldOrderPartitions(w, n);
    if (alone == 0)
        m = n;
    // Packing and unpacking inside the slots' work units, on the workers when
    // the step is threaded: when no partition shares a body with another
    // (none is secondary), all step with the world's step (no safe-time
    // clamp), and only the library's own row builders run, which write only
    // their constraint and its partition's bodies and call back no host code.
    // The softness records then get the step's parameters here, once each,
    // since a partition's packing would give them the same values again.
    const bool packInUnits =
        F && ownBuilders && !anySecondary && !w->safeTimeOption && h > 0.0 && m <= w->partitionRecordCapacity;
    if (packInUnits) {
        LokdConstraintParameters *last = nullptr;
        for (int i = 0; i < m; ++i) {
            LokdConstraintParameters *C = partitionConstraintParameters(w, w->partitionRecords[i].partition);
            if (C != last)
                KdtBclSetStepParameters(C, h);
            last = C;
        }
    }
    // Batches that are runs of independent partitions stepped in units: a
    // slot done with its partition takes one of the later batches' at once
    // (nextSlot). The batches that follow are formed from what is left.
    bool chained = packInUnits && !onePass;
    for (int i = 0; chained && i < m; ++i)
        chained = po.pgroupIndex[w->partitionRecords[i].partition] == INT_MAX;
    // Whether every partition with constraints is packed in this step.
    bool allPacked = F && m <= w->partitionRecordCapacity;
    for (int start = 0; F && start < m && m <= w->partitionRecordCapacity;) {
        const int end = KdtWorldBatchEnd(w, start, m, onePass);
        int after = end;
        const bool ready = KdtKorConstraintFramesPrepare(F, start, end, po.constraintCount, po.bodyCount,
                                                         po.rowCount, po.korBodies, po.bodyStart, po.order);
        allPacked &= ready;
        if (ready) {
            LokdPartitionRecord *records = w->partitionRecords;
            for (int i = start; i < end; ++i)
                records[i].batchIndex -= start;
            if (packInUnits) {
                // Two Jacobian rows per row (a joint's row acts on one or two
                // bodies) stand for the rows the packings will write.
                long long rows = 0;
                for (int i = start; i < end; ++i)
                    prepareSlotHeader(w, records[i]);
                for (int i = start; i < (chained ? m : end); ++i)
                    rows += 2 * static_cast<long long>(po.rowCount[records[i].partition]);
                SlotWork work{records + start, records, {end}, chained ? m : end, {false}};
                KdtKorConstraintFramesSetSlotWork(F, packSlot, unpackSlot, &work, rows);
                if (chained)
                    KdtKorConstraintFramesSetSlotNext(F, worldStepNextSlot);
                KdtKorStep(F);
                after = std::min(work.next.load(std::memory_order_relaxed), work.end);
                allPacked &= !work.failed.load(std::memory_order_relaxed);
            } else {
                KdtWorldForPartitions(w, KdtWorldPreparePartition, start, end);
                KdtKorStep(F);
                KdtWorldForPartitions(w, KdtWorldFinishPartition, start, end);
            }
        }
        start = after;
    }
    if (alone > 0) {
        AloneCache cache;
        for (int k = 1; k <= alone; ++k) {
            const LokdPartitionRecord &r = w->partitionRecords[n - k];
            stepAlone(w, r.partition, r.batchIndex, cache);
        }
    }

    // Packing took every placed constraint from 1 back to 0 when the library's
    // own partitioner placed each once and removed none (the automatic
    // disabling takes whole partitions out unpacked), every partition with
    // constraints was packed, and only the library's own builders ran (a
    // caller's builder may write the flag).
    po.waitingCleared = partitioner == KdtPartition && allPacked && ownBuilders &&
                        po.visitedConstraintCount == po.totalConstraints;

    for (LokdBody *b = w->enabledBodies; b; b = b->enabledNext) {
        if (KA_DEBUG && !(b->enabledTime > -1))
            KaFatalError(0, "Assertion failed: %s\n", "b->enabledTime > -1");
        KdtBodyResetForces(b);
        if (w->safeTimeOption)
            b->safeTime = DBL_MAX;
    }
    w->timeStep = h;
}

void KdtWorldStepStored(LokdWorldID w)
{
    if (w)
        KdtWorldStep(w, w->timeStep);
}
