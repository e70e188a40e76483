/*
 * Creates, resets and destroys a simulation world and keeps its bookkeeping: a doubly linked list
 * of all bodies, counts of constraints, and the array of solver groups. KdtWorldCreate sets up
 * every pool before checking any of them, so one failure path can hand the partly built record to
 * KdtWorldDestroy. Destruction first breaks every link between this world's pool records and
 * records elsewhere, then frees partition output, frames and pools. Inserting a body pushes it
 * onto the head of the list and counts a pending capacity change. Solver groups are pool records
 * reached through a growing pointer array.
 */
#include "kdt/src/kdtworld.h"

#include <climits>
#include <new>

#include "kaglobals/include/kamath.h"
#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtcheck.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtfinite.h"
#include "kdt/src/kdtworldinternal.h"
#include "kdtkor/src/kdtkorframe.h"

namespace {

// Pools start with at least one record: a pool made for no records has no
// block and could never grow, so a world made for 0 bodies would refuse every
// KdtBodyCreate although its capacities are only starting sizes.
int startCount(int count) { return count > 0 ? count : 1; }

// Largest capacity a world takes: the node pool holds six nodes per
// constraint, and that count must still be an int.
const int kMaxCapacity = INT_MAX / kLokdConstraintMaxBodies;

// Warns at level 0 in every configuration. Example, with six nodes per constraint: the limit is
// 2147483647 / 6 = 357913941, so 400000000 constraints are refused before any memory is taken.
bool validCapacities(const char *opName, int maxBodies, int maxConstraints)
{
    if (maxBodies >= 0 && maxBodies <= kMaxCapacity && maxConstraints >= 0 && maxConstraints <= kMaxCapacity)
        return true;
    KaWarning(0, "%s: capacities of %d bodies and %d constraints are outside 0-%d.\n", opName, maxBodies,
              maxConstraints, kMaxCapacity);
    return false;
}

// A pool whose first block could not be allocated has no newest block; KdtWorldCreate uses this to
// detect that failure.
bool poolMade(const LokPool &pool) { return pool.newestBlock != nullptr; }

// The defaults of a new world's softness: compliances 1e-10 at the reference
// step 1/60 s as single precision, damping ratio 5.
const KaReal kDefaultCompliance = 1e-10;
const KaReal kDefaultRatio = 5.0;
// Rounding through float makes this step slightly different from the double 1/60 that
// KdtWorldCreate stores as the time step.
const KaReal kDefaultReferenceStep = static_cast<float>(1.0 / 60.0);

} // namespace

LokdWorldID KdtWorldCreate(int maxBodies, int maxConstraints)
{
    // Checked first because the world record itself comes from createZeroed.
    if (!KaMemoryAPI.createZeroed || !KaMemoryAPI.create) {
        if (KA_DEBUG)
            KaFatalError(0, "KdtWorldCreate: KaMemory has not been initialized correctly.\n");
        return nullptr;
    }
    // Refused before anything is allocated, so nothing has to be freed.
    if (!validCapacities("KdtWorldCreate", maxBodies, maxConstraints))
        return nullptr;
    void *memory = KaMemoryAPI.createZeroed(sizeof(LokdWorld));
    if (!memory) {
        if (KA_DEBUG)
            KaWarning(0, "KdtWorldCreate: Could not allocate memory for world.\n");
        return nullptr;
    }
    LokdWorld *w = new (memory) LokdWorld();
    w->constraintFrames = KdtKorConstraintFramesCreate(nullptr);
    KdtKorInitialize();
    // The record is already zeroed; these lines state the empty-list and zero-count starting state
    // explicitly.
    w->bodies = nullptr;
    w->constraints = nullptr;
    w->enabledBodies = nullptr;
    w->totalBodies = 0;
    w->enabledBodyCount = 0;
    w->totalConstraints = 0;
    w->enabledConstraintCount = 0;
    LokPoolInitDefault(&w->bodyPool, startCount(maxBodies), sizeof(LokdBody), 16);
    // INT_MAX places no limit on how many independent partitions are solved together.
    w->maxSimultaneousSolvers = INT_MAX;
    LokPoolInitDefault(&w->constraintPool, startCount(maxConstraints), getLokdConstraintUnionSize(),
                       kLokdConstraintRecordAlignment);
    LokPoolSetName(&w->constraintPool, "world constraintPool");
    // Cannot overflow: validCapacities keeps maxConstraints at or below INT_MAX / 6, so at most
    // 2147483646 nodes.
    LokPoolInitDefault(&w->constraintNodePool, startCount(kLokdConstraintMaxBodies * maxConstraints),
                       sizeof(LokdConstraintNode), 0);
    LokPoolSetName(&w->constraintNodePool, "world cNodePool");
    KdtWorldPartitionOutputInit(w);
    // The result is kept rather than returned at once, so every remaining pool still gets
    // initialised and the single failure path below can destroy them all.
    const bool sized = KdtWorldSetCapacities(w, maxBodies, maxConstraints);
    w->enableCallback = nullptr;
    w->disableCallback = nullptr;
    w->timeStep = 1.0 / 60.0;
    // Runs after timeStep is set because the reset keeps the time step.
    KdtWorldReset(w);
    w->safeTimeOption = 0;
    w->solverGroups = nullptr;
    w->solverGroupCount = 0;
    w->solverGroupCapacity = 0;
    // The groupings pool starts at 10 records whatever the capacities are.
    LokPoolInitDefault(&w->groupingsPool, 10, sizeof(ZkSolverParameters), 0);
    LokPoolSetName(&w->groupingsPool, "Groupings Pool");
    // A world whose pools or partition output could not be made could hold
    // nothing: that is a failure, not a world.
    if (!w->constraintFrames || !sized || !poolMade(w->bodyPool) || !poolMade(w->constraintPool) ||
        !poolMade(w->constraintNodePool) || !poolMade(w->groupingsPool)) {
        // The destroy path frees whatever parts were made.
        KdtWorldDestroy(w);
        if (KA_DEBUG)
            KaWarning(0, "KdtWorldCreate: Could not allocate memory for world.\n");
        return nullptr;
    }
    return w;
}

namespace {

// The records of the world's pools vanish with it; none may stay in a list of
// a record of another pool (a constraint of another pool naming one of these
// bodies, or one of these constraints naming a body of another pool), where a
// later change of that record would write into freed memory. Records given
// back to a pool are in no list already.
void forgetBodyLinks(void *record, void *)
{
    LokdBody *body = static_cast<LokdBody *>(record);
    // Each call with null must remove l from body->namedBy, or this loop never ends. The slot is
    // l's index in its constraint's bodyLink array, so &c->bodyLink[2] gives slot 2.
    while (LokdBodyLink *l = body->namedBy)
        KdtConstraintLinkSlotBody(l->constraint, static_cast<int>(l - l->constraint->bodyLink), nullptr);
    // A live body leaves the count of bodies with a friction direction callback.
    if (body->korBody.tag == kLokdBodyValidTag)
        KdtBodySetFrictionDirectionCallback(body, nullptr, nullptr);
}

void forgetConstraintLinks(void *record, void *)
{
    LokdBaseConstraint *c = static_cast<LokdBaseConstraint *>(record);
    // A destroyed constraint was given back to the pool, and its slots are already in no list.
    if (c->bclH.typeId == kLokdConstraintTypeDestroyed)
        return;
    // Every slot is cleared, including empty ones.
    for (int i = 0; i < kLokdConstraintMaxBodies; ++i)
        KdtConstraintLinkSlotBody(c, i, nullptr);
}

} // namespace

void KdtWorldDestroy(LokdWorldID world)
{
    if (!world)
        return;
    // Links are broken while every record of both pools is still allocated. Bodies go first, then
    // constraints, which may still name bodies of other pools.
    LokPoolForEachRecord(&world->bodyPool, forgetBodyLinks, nullptr);
    LokPoolForEachRecord(&world->constraintPool, forgetConstraintLinks, nullptr);
    KdtWorldPartitionOutputFree(world);
    KdtKorConstraintFramesDestroy(world->constraintFrames);
    world->constraintFrames = nullptr;
    LokPoolDestroy(&world->bodyPool);
    LokPoolDestroy(&world->constraintNodePool);
    LokPoolDestroy(&world->constraintPool);
    LokPoolDestroy(&world->groupingsPool);
    if (world->solverGroups)
        KaMemoryAPI.destroy(world->solverGroups);
    KdtKorFrameDestroy(&world->korParameters);
    if (world->partitionRecords)
        KaMemoryAPI.destroy(world->partitionRecords);
    if (world->korName)
        KaMemoryAPI.destroy(world->korName);
    // Pairs with the placement new in KdtWorldCreate; the memory goes back through the hooks on
    // the next line.
    world->~LokdWorld();
    KaMemoryAPI.destroy(world);
}

void KdtWorldReset(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldReset", );
    world->safeTimeOption = 0;
    KaVectorZero(world->gravity, 4);
    KdtWorldPartitionParamsInit(world);
    // The world's own frame (if one was made for it) stays: the reset only
    // writes the settings.
    KdtKorFrame *frame = world->korParameters.frame;
    KdtKorParametersReset(&world->korParameters);
    world->korParameters.frame = frame;
    KdtBclSetCriticalParameters(&world->constraintParameters, kDefaultCompliance, kDefaultCompliance,
                                kDefaultReferenceStep, kDefaultRatio);
}

void KdtWorldInsertBody(LokdWorldID world, LokdBodyID body)
{
    KDT_CHECK_WORLD(world, "KdtWorldInsertBody", );
    if (!body) {
        if (KA_DEBUG) {
            KaInfo(0, "(%s line %d): \n", KaFileBaseName(__FILE__), __LINE__);
            KaFatalError(0, "KdtWorldInsertBody: Invalid body pointer.\n");
        }
        return;
    }
    // Warned in every configuration, not only debug.
    if (body->world) {
        KaInfo(0, "(%s line %d): \n", KaFileBaseName(__FILE__), __LINE__);
        if (body->world == world)
            KaWarning(0, "KdtWorldInsertBody: Body already in world.\n");
        else
            KaWarning(0, "KdtWorldInsertBody: Body already in a different world.\n");
        return;
    }
    body->world = world;
    // prevLink holds the address of the pointer that points at this body (the head or the previous
    // body's next), so removal never needs the world's head.
    body->next = world->bodies;
    body->prevLink = &world->bodies;
    if (world->bodies)
        world->bodies->prevLink = &body->next;
    world->bodies = body;
    ++world->totalBodies;
    // Counts insertions since the last step; removals do not lower it.
    ++world->capacityChangePending;
    // Enabling outside a world links nothing; do it now that there is a list.
    if (body->enabledTime != -1 && body->stateFlags == kLokdBodyIsDynamic) {
        body->enabledTime = -1;
        KdtBodyEnable(body);
    }
}

void KdtWorldRemoveBody(LokdBodyID body)
{
    KDT_CHECK_BODY(body, "KdtWorldRemoveBody", );
    LokdWorld *w = body->world;
    if (!w) {
        KaWarning(0, "KdtWorldRemoveBody: Body is not in a world.\n");
        return;
    }
    // The unlink comes before the disable, and the body keeps no list position afterwards.
    if (body->prevLink)
        *body->prevLink = body->next;
    if (body->next)
        body->next->prevLink = body->prevLink;
    body->next = nullptr;
    body->prevLink = nullptr;
    if (body->enabledTime != -1) {
        if (KA_DEBUG)
            KaWarning(3, "You are removing a body that is still enabled. Disabling automatically. "
                         "(%s line %d)\n",
                      KaFileBaseName(__FILE__), __LINE__);
        KdtBodyDisable(body);
    }
    // Attached constraints stay attached; only the debug build says so.
    if (KA_DEBUG && body->constraints)
        KaWarning(3, "You are removing a body with constraints attached.\n");
    --w->totalBodies;
    body->world = nullptr;
}

LokdBodyCallback KdtWorldSetEnableCallback(LokdWorldID world, LokdBodyCallback callback)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetEnableCallback", nullptr);
    LokdBodyCallback old = world->enableCallback;
    world->enableCallback = callback;
    return old;
}

LokdBodyCallback KdtWorldSetDisableCallback(LokdWorldID world, LokdBodyCallback callback)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetDisableCallback", nullptr);
    LokdBodyCallback old = world->disableCallback;
    world->disableCallback = callback;
    return old;
}

int KdtWorldGetMaxBodies(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetMaxBodies", 0);
    return world->maxBodies;
}

int KdtWorldGetTotalBodies(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetTotalBodies", 0);
    return world->totalBodies;
}

int KdtWorldGetEnabledBodies(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetEnabledBodies", 0);
    return world->enabledBodyCount;
}

KaReal KdtWorldTimeStep(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldTimeStep", 0);
    return world->timeStep;
}

int KdtWorldSetTimeStep(LokdWorldID world, KaReal h)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetTimeStep", 0);
    // Any value is stored unchecked, including zero or negative steps.
    world->timeStep = h;
    return 0;
}

void KdtWorldGetGravity(LokdWorldID world, KaVector3 out)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetGravity", );
    KaVector3Copy(out, world->gravity);
}

void KdtWorldSetGravity(LokdWorldID world, KaReal gx, KaReal gy, KaReal gz)
{
    KDT_CHECK_WORLD(world, "KdtWorldSetGravity", );
    // A refused value leaves all three components as they were; gravity[3] stays as Reset zeroed
    // it.
    if (!KdtFiniteArguments("KdtWorldSetGravity", {gx, gy, gz}))
        return;
    world->gravity[0] = gx;
    world->gravity[1] = gy;
    world->gravity[2] = gz;
}

void KdtWorldResetForces(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldResetForces", );
    // Walks the all-bodies list, so disabled bodies are reset too.
    for (LokdBody *b = world->bodies; b; b = b->next)
        KdtBodyResetForces(b);
}

void KdtWorldResetDynamics(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldResetDynamics", );
    for (LokdBody *b = world->bodies; b; b = b->next)
        KdtBodyResetDynamics(b);
    // The constraint list holds only enabled constraints.
    for (LokdBaseConstraint *c = world->constraints; c; c = c->next)
        KdtConstraintResetDynamics(c);
}

// --- constraints of the world ----------------------------------------------------

void KdtWorldInsertConstraint(LokdWorldID world, LokdConstraintID constraint)
{
    // Checked by hand rather than with KDT_CHECK_WORLD, but giving the same debug message.
    if (!world) {
        if (KA_DEBUG)
            KaFatalError(0, "Invalid LokdWorldID detected in %s().\n", "\"KdtWorldInsertConstraint\"");
        return;
    }
    if (!constraint) {
        if (KA_DEBUG)
            KaFatalError(0, "Invalid LokdConstraintID detected in %s().\n", "\"KdtWorldInsertConstraint\"");
        return;
    }
    ++world->totalConstraints;
    ++world->capacityChangePending;
    // The constraint is only bound and counted; it enters the world's list when enabled.
    constraint->world = world;
}

void KdtWorldRemoveConstraint(LokdConstraintID constraint)
{
    if (!constraint) {
        if (KA_DEBUG)
            KaFatalError(0, "Invalid LokdConstraintID detected in %s().\n", "\"KdtWorldRemoveConstraint\"");
        return;
    }
    // A destroyed constraint is not uncounted, but it is unbound on the last line either way.
    if (constraint->bclH.typeId != kLokdConstraintTypeDestroyed && constraint->world) {
        --constraint->world->totalConstraints;
        if (KdtConstraintIsEnabled(constraint)) {
            if (KA_DEBUG)
                KaWarning(12, "Removing a constraint that is still enabled.  Disabling automatically.\n");
            KdtConstraintDisable(constraint);
        }
    }
    constraint->world = nullptr;
}

void KdtWorldForAllConstraint(LokdWorldID world, void (*function)(LokdConstraintID, void *), void *data)
{
    if (!world || !function)
        return;
    for (LokdBaseConstraint *c = world->constraints; c;) {
        // next is read before the call, so the function may disable c and unlink it from the list.
        LokdBaseConstraint *next = c->next;
        function(c, data);
        c = next;
    }
}

// Unlike the checked getters, these return 0 for a null world silently in every configuration.
int KdtWorldGetMaxConstraints(LokdWorldID world) { return world ? world->maxConstraints : 0; }
int KdtWorldGetTotalConstraints(LokdWorldID world) { return world ? world->totalConstraints : 0; }
int KdtWorldGetEnabledConstraints(LokdWorldID world) { return world ? world->enabledConstraintCount : 0; }

// --- solver groups ------------------------------------------------------------------------

ZkSolverParameters *KdtWorldAddSolverGroup(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldAddSolverGroup", nullptr);
    // Grown while one free entry is left, so an append always has room.
    if (!world->solverGroups || world->solverGroupCapacity - world->solverGroupCount <= 1) {
        int capacity = 2 * world->solverGroupCount;
        if (capacity < 10)
            capacity = 10;
        if (capacity > world->solverGroupCapacity) {
            // The array holds pointers only. The records live in the groupings pool and do not
            // move when the array is resized.
            void *array = KaMemoryAPI.resize(world->solverGroups, sizeof(ZkSolverParameters *) * capacity);
            if (!array) {
                KaWarning(0, "KdtWorldAddSolverGroup: no memory for %d solver groups.\n", capacity);
                return nullptr;
            }
            world->solverGroups = static_cast<ZkSolverParameters **>(array);
            world->solverGroupCapacity = capacity;
        }
    }
    void *record = LokPoolGetStruct(&world->groupingsPool);
    // Pool failure returns null without a warning; a grown array stays grown.
    if (!record)
        return nullptr;
    ZkSolverParameters *g = new (record) ZkSolverParameters();
    g->world = world;
    // The index is the count before the append below; the secondary group starts as the group
    // itself.
    g->solverGroup = world->solverGroupCount;
    g->secondarySolverGroup = world->solverGroupCount;
    g->spare = -1;
    g->partitionCrossGroupingDepth = -1;
    g->partitionPartMaxCount = -1;
    // Copies of the world's settings at this moment; later changes to the world do not reach
    // existing groups.
    g->korParameters = world->korParameters;
    g->constraintParameters = world->constraintParameters;
    world->solverGroups[world->solverGroupCount++] = g;
    return g;
}

ZkSolverParameters *KdtWorldGetSolverGroup(LokdWorldID world, int i)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetSolverGroup", nullptr);
    if (i < 0)
        return nullptr;
    // Example: i = 2 with no groups appends groups 0, 1 and 2. A failure part way keeps the groups
    // already made.
    while (world->solverGroupCount <= i)
        if (!KdtWorldAddSolverGroup(world))
            return nullptr;
    return world->solverGroups[i];
}

int KdtWorldGetSolverGroupCount(LokdWorldID world)
{
    KDT_CHECK_WORLD(world, "KdtWorldGetSolverGroupCount", 0);
    return world->solverGroupCount;
}

// -1 for null, which is also the solver group meaning the world's own settings.
int KdtSolverGroupGetIndex(const ZkSolverParameters *group) { return group ? group->solverGroup : -1; }

KdtKorParameters *KdtSolverGroupGetKorParameters(ZkSolverParameters *group)
{
    return group ? &group->korParameters : nullptr;
}

LokdConstraintParameters *KdtSolverGroupGetConstraintParameters(ZkSolverParameters *group)
{
    return group ? &group->constraintParameters : nullptr;
}

void KdtSolverGroupSetKorParameters(ZkSolverParameters *group, KdtKorParameters parameters)
{
    if (group)
        group->korParameters = parameters;
}

void KdtSolverGroupSetConstraintParameters(ZkSolverParameters *group, LokdConstraintParameters parameters)
{
    if (group)
        group->constraintParameters = parameters;
}

void KdtSolverGroupAddBody(ZkSolverParameters *group, LokdBodyID body)
{
    if (group && body)
        KdtBodySetSolverGroup(body, group->solverGroup);
}

void KdtSolverGroupRemoveBody(ZkSolverParameters *group, LokdBodyID body)
{
    (void)group;
    // The group argument is ignored; -1 returns the body to the world's settings.
    if (body)
        KdtBodySetSolverGroup(body, -1);
}
