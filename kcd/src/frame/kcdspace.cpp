/*
 * Turns the public Lokc space calls into checked calls on a CxSpace. Each call finds the space
 * through its argument or through the model's mSpace and mHandle, reports null or mismatched
 * arguments through gLokcCoreErrorList, warns in debug builds when called in the wrong phase, then
 * forwards to one space operation. Inserting a model sets its mSpace and mHandle, and removing it
 * or destroying the space clears them. A path update first gathers bounds ahead of time, then
 * sorts either alone or as the first unit of a worker wave beside a companion's units. Pair
 * reading fills a caller's container from the goodbye, stay and hello rings, resuming at positions
 * kept in the iterator, so a caller can drain more pairs than fit in one container over several
 * calls.
 */
#include "kcd/src/frame/kcdspace.h"

#include <cstddef>
#include <cstdint>

#include "kaglobals/include/kaprofile.h"
#include "kcd/src/frame/kcdboundsahead.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/frame/kcdsmallsort.h"
#include "kcd/src/util/kasfcore.h"

namespace {

// Reports kLokcErrorInvalidSpace under the caller's name for a null space; every caller then
// returns its own failure value without touching the space.
bool checkSpace(LokcSpace space, const char *function)
{
    if (space)
        return true;
    LokcError(gLokcCoreErrorList, kLokcErrorInvalidSpace, function);
    return false;
}

bool spaceCheckModel(LokcModel *model, const char *function)
{
    if (model)
        return true;
    LokcError(gLokcCoreErrorList, kLokcErrorInvalidModel, function);
    return false;
}

// The model's space; null (fatal error 8 or 9 reported) for a null model or
// a model in no space.
LokcSpace spaceOf(LokcModel *model, const char *function)
{
    if (!spaceCheckModel(model, function))
        return nullptr;
    // A model that exists but sits in no space fails here, through checkSpace, with the
    // invalid-space error rather than the invalid-model one.
    return checkSpace(model->mSpace, function) ? model->mSpace : nullptr;
}

// The space of two models; null (reported) unless both are in the same one.
LokcSpace spaceOfPair(LokcModel *model1, LokcModel *model2, const char *function)
{
    LokcSpace space = spaceOf(model1, function);
    // Only model1 needs a space of its own: model2 is checked for null and then must share
    // model1's space exactly.
    if (!space || !spaceCheckModel(model2, function))
        return nullptr;
    if (model2->mSpace != space) {
        LokcError(gLokcCoreErrorList, kLokcErrorInvalidSpace, function);
        return nullptr;
    }
    return space;
}

// Warning 36 (debug configuration): a modification outside the change phase.
void expectChanging(LokcSpace space, const char *function)
{
    // Because of the short-circuit, IsChanging is not called at all in a configuration where
    // KA_DEBUG is false.
    if (KA_DEBUG && !space->IsChanging())
        LokcError(gLokcCoreErrorList, kLokcErrorSpaceNotChanging, function);
}

// Warning 37 (debug configuration): a query inside the change phase.
void expectQuerying(LokcSpace space, const char *function)
{
    if (KA_DEBUG && space->IsChanging())
        LokcError(gLokcCoreErrorList, kLokcErrorSpaceChanging, function);
}

// The default bounds callback, also passed to LokcSpaceBoundsAhead so that bounds gathered early
// on the workers come from the same function the sort would call.
void modelBounds(LokcModel *model, KaReal *min, KaReal *max, KaReal time) { LokcModelGetAABB(model, min, max, time); }

void modelBoundingSphere(LokcModel *model, KaReal *centre, KaReal *radius)
{
    LokcModelGetBSphere(model, centre, radius);
}

} // namespace

// ---- Creation and phases ----

LokcSpace LokcAxisSortCreate(int axisMask, int maxModelCount, int maxPairCount, int pairsDisabled)
{
    // Each of the three mask bits selects one axis, so only 1 to 7 name a non-empty set of axes.
    if (axisMask < 1 || axisMask > 7)
        return nullptr;
    CxSpace *space = CxSmallSortCreate(static_cast<uint8_t>(axisMask), maxModelCount, maxPairCount,
                                       static_cast<uint8_t>(pairsDisabled ? 1 : 0));
    if (!space)
        return nullptr;
    // The callbacks are installed before BeginChanges, so the space is complete when it opens the
    // change phase it is returned in.
    space->SetBoundsCallback(modelBounds);
    space->SetBoundingSphereCallback(modelBoundingSphere);
    space->BeginChanges();
    return space;
}

void LokcSpaceDestroy(LokcSpace space)
{
    if (!checkSpace(space, "LokcSpaceDestroy"))
        return;
    // Every handle up to capacity is scanned, because removed models leave gaps between live
    // handles.
    const int capacity = space->GetMaxModelCount();
    for (int handle = 0; handle < capacity; ++handle) {
        if (!space->IsValidHandle(handle))
            continue;
        LokcModel *model = space->GetModel(handle);
        // Only a model that still points back at this space is detached; a model whose fields name
        // another space is left as it is.
        if (model && model->mSpace == space) {
            model->mSpace = nullptr;
            model->mHandle = -1;
        }
    }
    delete space;
}

int LokcSpaceBeginChanges(LokcSpace space)
{
    if (!checkSpace(space, "LokcSpaceBeginChanges"))
        return 0;
    expectQuerying(space, "LokcSpaceBeginChanges");
    // If a change phase is already open, BeginChanges reports it with false, and this returns 0.
    return space->BeginChanges() ? 1 : 0;
}

void LokcSpaceEndChanges(LokcSpace space)
{
    if (!checkSpace(space, "LokcSpaceEndChanges"))
        return;
    expectChanging(space, "LokcSpaceEndChanges");
    space->EndChanges();
}

int LokcSpaceIsChanging(LokcSpace space)
{
    // && binds tighter than ?:, so a null space yields 0 after its error report.
    return checkSpace(space, "LokcSpaceIsChanging") && space->IsChanging() ? 1 : 0;
}

void LokcSpaceHoldPairRecords(LokcSpace space, int hold)
{
    if (checkSpace(space, "LokcSpaceHoldPairRecords"))
        space->HoldPairRecords(hold != 0);
}

int LokcSpaceBuild(LokcSpace space) { return checkSpace(space, "LokcSpaceBuild") && space->Build() ? 1 : 0; }

// ---- Models ----

int LokcSpaceInsertModel(LokcSpace space, LokcModel *model)
{
    if (!checkSpace(space, "LokcSpaceInsertModel") || !spaceCheckModel(model, "LokcSpaceInsertModel"))
        return 0;
    expectChanging(space, "LokcSpaceInsertModel");
    // A model already placed is not inserted again: the result is 1 for this space (the assertion
    // checks its handle is still live) and 0 for any other space.
    if (model->mSpace) {
        LOKC_ASSERT(model->mSpace != space || space->IsValidHandle(model->mHandle));
        return model->mSpace == space ? 1 : 0;
    }
    // The transform is brought up to date before the space asks the bounds callback for the
    // model's bounds.
    LokcModelUpdateTransform(model);
    // Status 2 places the model without markers, so it forms no pairs until its markers are
    // placed.
    const int handle = space->InsertModel(model, model->mTemporaryDisabledStatus == 2);
    // Refusal shows only as a handle the space does not accept; the model then stays in no space
    // with its fields untouched.
    if (!space->IsValidHandle(handle))
        return 0;
    model->mSpace = space;
    model->mHandle = handle;
    return 1;
}

int LokcSpaceRemoveModel(LokcModel *model)
{
    // A model in no space gives 0 with no error report, unlike the calls that go through spaceOf.
    if (!spaceCheckModel(model, "LokcSpaceRemoveModel") || !model->mSpace)
        return 0;
    LokcSpace space = model->mSpace;
    expectChanging(space, "LokcSpaceRemoveModel");
    // When the space refuses, the model keeps its space and handle.
    if (!space->RemoveModel(model->mHandle))
        return 0;
    model->mSpace = nullptr;
    model->mHandle = -1;
    return 1;
}

void LokcSpaceUpdateModel(LokcModel *model)
{
    LokcSpace space = spaceOf(model, "LokcSpaceUpdateModel");
    if (!space)
        return;
    expectChanging(space, "LokcSpaceUpdateModel");
    // Time 0 and no force: current bounds, and the update applies only to an enabled model.
    space->UpdateModel(model->mHandle, 0, false);
}

void LokcSpacePathUpdateModel(LokcModel *model, KaReal time, int force)
{
    LokcSpace space = spaceOf(model, "LokcSpaceUpdateModel");
    if (!space)
        return;
    expectChanging(space, "LokcSpacePathUpdateModel");
    space->UpdateModel(model->mHandle, time, force != 0);
}

void LokcSpaceDisableModel(LokcModel *model)
{
    if (LokcSpace space = spaceOf(model, "LokcSpaceDisableModel"))
        space->SetModelEnabled(model->mHandle, false);
}

void LokcSpaceEnableModel(LokcModel *model)
{
    if (LokcSpace space = spaceOf(model, "LokcSpaceEnableModel"))
        space->SetModelEnabled(model->mHandle, true);
}

int LokcModelIsFrozen(LokcModel *model)
{
    LokcSpace space = spaceOf(model, "LokcModelIsFrozen");
    if (!space)
        return 0;
    return space->IsModelEnabled(model->mHandle) ? 0 : 1;
}

// Dereferences mSpace unchecked, so the caller must know the model is in a space.
int LokcModelIsFrozenNoCheck(LokcModel *model) { return model->mSpace->IsModelEnabled(model->mHandle) ? 0 : 1; }

void LokcSpaceSetModelMarkersOff(LokcModel *model, int off)
{
    if (LokcSpace space = spaceOf(model, "LokcSpaceSetModelMarkersOff"))
        space->SetMarkersOff(model->mHandle, off != 0);
}

void LokcSpaceModelIteratorInit(LokcSpaceModelIterator *iterator)
{
    if (!iterator) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcSpaceModelIterator");
        return;
    }
    // nextHandle is the next handle to probe; returned counts the models handed out, so the walk
    // can stop without scanning trailing free handles.
    iterator->nextHandle = 0;
    iterator->returned = 0;
}

int LokcSpaceModelIteratorNext(LokcSpace space, LokcSpaceModelIterator *iterator, LokcModel **model)
{
    if (!checkSpace(space, "LokcSpaceModelIteratorNext"))
        return 0;
    if (!iterator || !model) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcSpaceModelIteratorNext");
        return 0;
    }
    *model = nullptr;
    // Example: capacity 8 with models at handles 0 and 5. After handle 5 is returned, returned is
    // 2, equal to the count, so handles 6 and 7 are never probed.
    if (iterator->returned >= LokcSpaceGetModelCount(space))
        return 0;
    const int capacity = space->GetMaxModelCount();
    // Free handles are skipped. Reaching capacity means the count and the handles disagree, and
    // the walk ends.
    while (iterator->nextHandle < capacity && !space->IsValidHandle(iterator->nextHandle))
        ++iterator->nextHandle;
    if (iterator->nextHandle >= capacity)
        return 0;
    *model = space->GetModel(iterator->nextHandle);
    ++iterator->nextHandle;
    ++iterator->returned;
    return 1;
}

int LokcSpaceGetModelCount(LokcSpace space)
{
    if (!checkSpace(space, "LokcSpaceGetModelCount"))
        return 0;
    // Example: capacity 16 with 13 free handles gives 3 models.
    return space->GetMaxModelCount() - space->GetFreeHandleCount();
}

// ---- Whole-space updates ----

void LokcSpaceUpdateAll(LokcSpace space)
{
    if (!checkSpace(space, "LokcSpaceUpdateAll"))
        return;
    expectChanging(space, "LokcSpaceUpdateAll");
    // Step 0 sorts to current bounds.
    space->UpdateAll(0);
}

namespace {

// Updates that sorted beside companion units, every space together.
std::atomic<long> sCompanionCount{0};
// The companion units of a wave; a wave's units at the most.
const int kMaxCompanionUnits = 63;

// The sort as the first unit of the companions' wave.
struct SortUnit {
    LokcSpace space;
    KaReal timeStep;
    // The companion receives this flag's address. The release store after UpdateAll lets units
    // that poll it see that the sort is over and stop.
    std::atomic<bool> sorted;
};

// Runs as unit 0 of the wave; the unsigned argument is not used.
void runSort(void *argument, unsigned)
{
    SortUnit &unit = *static_cast<SortUnit *>(argument);
    unit.space->UpdateAll(unit.timeStep);
    unit.sorted.store(true, std::memory_order_release);
}

// Sorts with the space's companion beside it; false (nothing done) without
// one, without workers, or when it offers no unit.
bool updateWithCompanion(LokcSpace space, KaReal timeStep)
{
    // With fewer than two threads no worker could run companion units beside the sort, so the
    // caller sorts alone.
    if (KaWorkersGetThreadCount() < 2)
        return false;
    const LokcSpaceUpdateCompanion function = space->updateCompanion;
    if (!function)
        return false;
    SortUnit sort;
    sort.space = space;
    sort.timeStep = timeStep;
    sort.sorted.store(false, std::memory_order_relaxed);
    // Slot 0 holds the sort, and the companion is told it may write only kMaxCompanionUnits units
    // from wave + 1, so the array cannot overflow.
    KaWorkUnit wave[1 + kMaxCompanionUnits];
    wave[0] = {runSort, &sort};
    const int count = function(space->updateCompanionContext, wave + 1, kMaxCompanionUnits, &sort.sorted);
    // When the companion declines, nothing has run yet and false makes the caller sort by itself,
    // so the sort runs exactly once either way.
    if (count <= 0)
        return false;
    // The calling thread runs the wave's first unit, the sort, and the
    // companions go one to a worker (the wave's end orders the sort's writes
    // before the update returns, whichever thread ran it).
    KaWorkersRunOn(wave, 1 + count, static_cast<unsigned>(1 + count));
    // Counted only when a wave actually ran.
    sCompanionCount.fetch_add(1, std::memory_order_relaxed);
    return true;
}

} // namespace

long LokcSpaceUpdateCompanionGetCount(void) { return sCompanionCount.load(std::memory_order_relaxed); }

bool LokcSpaceSetUpdateCompanion(LokcSpace space, LokcSpaceUpdateCompanion companion, void *context)
{
    if (!checkSpace(space, "LokcSpaceSetUpdateCompanion"))
        return false;
    // A new companion replaces any earlier one along with its context.
    if (companion) {
        space->updateCompanion = companion;
        space->updateCompanionContext = context;
    } else if (!context || space->updateCompanionContext == context) {
        space->updateCompanion = nullptr;
        space->updateCompanionContext = nullptr;
    }
    return true;
}

void LokcSpacePathUpdateAll(LokcSpace space, KaReal timeStep)
{
    if (!checkSpace(space, "LokcSpacePathUpdateAll"))
        return;
    expectChanging(space, "LokcSpacePathUpdateAll");
    // No return lies between the start and end of the profiling section, so every start is matched
    // by an end.
    KaProfileStartSection("LokcSpacePathUpdate", 0);
    // The models' bounds found on the worker threads first when the space
    // asks its own callback (the only implementation is the sort).
    LokcSpaceBoundsAhead(dynamic_cast<CxSmallSort *>(space), timeStep, modelBounds);
    // The fallback covers every case in which updateWithCompanion did not sort.
    if (!updateWithCompanion(space, timeStep))
        space->UpdateAll(timeStep);
    KaProfileEndSectionFn("LokcSpacePathUpdate");
}

// ---- Pairs ----

int LokcSpaceEnablePair(LokcModel *model1, LokcModel *model2)
{
    LokcSpace space = spaceOfPair(model1, model2, "LokcSpaceEnablePair");
    if (!space)
        return 0;
    expectChanging(space, "LokcSpaceEnablePair");
    return space->SetPairEnabled(model1->mHandle, model2->mHandle, true) ? 1 : 0;
}

int LokcSpaceDisablePair(LokcModel *model1, LokcModel *model2)
{
    LokcSpace space = spaceOfPair(model1, model2, "LokcSpaceDisablePair");
    if (!space)
        return 0;
    expectChanging(space, "LokcSpaceDisablePair");
    return space->SetPairEnabled(model1->mHandle, model2->mHandle, false) ? 1 : 0;
}

void LokcSpaceSetModelPairsEnabled(LokcModel *model, int enable)
{
    LokcSpace space = spaceOf(model, "LokcSpaceDisablePair");
    if (!space)
        return;
    expectChanging(space, "LokcSpaceSetModelPairsEnabled");
    space->SetModelPairsEnabled(model->mHandle, enable != 0);
}

int LokcSpacePairIsEnabled(LokcModel *model1, LokcModel *model2)
{
    LokcSpace space = spaceOfPair(model1, model2, "LokcSpacePairIsEnabled");
    return space && space->IsPairEnabled(model1->mHandle, model2->mHandle) ? 1 : 0;
}

int LokcSpacePairIsNearby(LokcModel *model1, LokcModel *model2)
{
    LokcSpace space = spaceOfPair(model1, model2, "LokcSpacePairIsNearby");
    return space && space->IsPairNearby(model1->mHandle, model2->mHandle) ? 1 : 0;
}

LokcModelPair *LokcSpaceGetModelPair(LokcModel *model1, LokcModel *model2)
{
    LokcSpace space = spaceOfPair(model1, model2, "LokcSpaceGetModelPair");
    return space ? space->GetPair(model1->mHandle, model2->mHandle) : nullptr;
}

int LokcSpaceGetEnabledPairCount(LokcSpace space)
{
    return checkSpace(space, "LokcSpaceGetEnabledPairCount") ? space->GetEnabledPairCount() : 0;
}

// ---- Reading the transitions ----

int LokcSpaceGetModelBounds(LokcModel *model, KaReal min[3], KaReal max[3])
{
    LokcSpace space = spaceOf(model, "LokcSpaceGetModelBounds");
    // dynamic_cast gives null for a space that is not a CxSmallSort, and for the null returned by
    // spaceOf on a failed check, so both cases yield 0.
    CxSmallSort *sort = dynamic_cast<CxSmallSort *>(space);
    return sort && min && max && sort->GetPlacedBounds(model->mHandle, min, max) ? 1 : 0;
}

int LokcSpacePlaceModelBounds(LokcModel *model, const KaReal min[3], const KaReal max[3])
{
    LokcSpace space = spaceOf(model, "LokcSpacePlaceModelBounds");
    CxSmallSort *sort = dynamic_cast<CxSmallSort *>(space);
    return sort && min && max && sort->PlaceModel(model->mHandle, min, max) ? 1 : 0;
}

int LokcSpaceListPairs(LokcSpace space, LokcModelPair **out, int capacity)
{
    if (!checkSpace(space, "LokcSpaceListPairs"))
        return 0;
    const CxSmallSort *sort = dynamic_cast<const CxSmallSort *>(space);
    // With a null out, capacity 0 is passed, so the sort writes nothing and only returns the
    // number of pairs.
    return sort ? sort->ListPairs(out, out ? capacity : 0) : 0;
}

int LokcSpaceOrderPairs(LokcSpace space, LokcModelPair *const *pairs, int count)
{
    if (!checkSpace(space, "LokcSpaceOrderPairs"))
        return 0;
    CxSmallSort *sort = dynamic_cast<CxSmallSort *>(space);
    // A null array is accepted only with a count of 0 or less.
    return sort && (pairs || count <= 0) && sort->OrderStayPairs(pairs, count) ? 1 : 0;
}

namespace {

// Fatal error 3 for a container without pair array.
bool spaceCheckContainer(LokcModelPairContainer *container)
{
    if (!container || !container->array) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcModelPair**");
        return false;
    }
    return true;
}

// Goodbye pairs grow up from the start, hello pairs down from the middle,
// until the two sections meet.
void readGoodbyes(CxSortPairLink *list, CxSortPairLink *&at, LokcModelPairContainer *c, int limit)
{
    // limit caps goodbyes per call: readPairs passes the largest int, and LokcSpaceGetTransitions
    // passes 1.
    int taken = 0;
    // Example: helloStart 5 and six goodbyes waiting: slots 0 to 4 are filled, the loop stops, and
    // `at` stays on the sixth goodbye for the next call.
    while (at != list && c->goodbyeEnd < c->helloStart && taken < limit) {
        c->array[c->goodbyeEnd++] = LokcPairListNodeGetPair(at);
        at = at->next;
        ++taken;
    }
}

void readHellos(CxSortPairLink *list, CxSortPairLink *&at, LokcModelPairContainer *c)
{
    while (at != list && c->goodbyeEnd < c->helloStart) {
        // Predecrement fills downward from helloStart, so hellos are stored in reverse list order.
        // Example: helloStart 5 and goodbyeEnd 2 take three hellos into slots 4, 3 and 2.
        c->array[--c->helloStart] = LokcPairListNodeGetPair(at);
        at = at->next;
    }
}

// Loads the record of a pair the reading expects a few records ahead: its
// link and its handles. The pointer may be stale (a guess): a load ahead
// never faults and is never read through.
inline void loadRecordAhead(const LokcModelPair *pair)
{
    // The record address comes from integer arithmetic on the pair's offset inside CxSortPair, so
    // a stale pointer is never dereferenced. Two lines are loaded: the record's start, and the
    // line holding secondHandle in case it lies on the next one.
    const uintptr_t record = reinterpret_cast<uintptr_t>(pair) - offsetof(CxSortPair, pair);
    __builtin_prefetch(reinterpret_cast<const void *>(record));
    __builtin_prefetch(reinterpret_cast<const void *>(record + offsetof(CxSortPair, secondHandle)));
}

// How far ahead the guess is loaded, in records, and how far it is searched
// for a record it did not expect where the reading is (pairs that ended
// since it was made leave gaps in it).
enum { kStayLoadAhead = 16, kStayGuessSearch = 8 };

// Moves the guess's position past the record just read and loads the one
// kStayLoadAhead further. A record not found near the position (one the
// guess lacks) leaves the position where it is.
inline void followGuess(LokcSpacePairIterator *it, const LokcModelPair *pair)
{
    const int n = it->stayGuessCount;
    int at = it->stayGuessAt;
    // Entries at to at + kStayGuessSearch are compared, nine in all. Example: at 10 and the pair
    // found at 13 gives at 14, skipping three ended pairs; if it is not found in 10 to 18, at
    // stays at 10.
    for (int s = 0; s <= kStayGuessSearch && at + s < n; ++s)
        if (it->stayGuess[at + s] == pair) {
            at += s + 1;
            break;
        }
    it->stayGuessAt = at;
    // Each record read loads one more, so the loads stay kStayLoadAhead records ahead of the
    // reading.
    if (at + kStayLoadAhead < n)
        loadRecordAhead(it->stayGuess[at + kStayLoadAhead]);
}

// Stay pairs grow up from the middle until the frozen section. A pair whose
// models are both excluded from updates is frozen: with `frozenSection` it
// goes down from the end; otherwise it is kept only when one of its models
// has temporary disabled status 1.
void readStays(LokcSpace space, CxSortPairLink *list, LokcSpacePairIterator *it, LokcModelPairContainer *c,
               bool frozenSection)
{
    // The sort answers whether a model is updated without a virtual call.
    const CxSmallSort *sort = dynamic_cast<const CxSmallSort *>(space);
    // followGuess loads only one record per step, so the first kStayLoadAhead records from the
    // current guess position are loaded here before reading resumes.
    if (it->stayGuess && it->stayGuessAt < it->stayGuessCount)
        for (int k = it->stayGuessAt; k < it->stayGuessAt + kStayLoadAhead && k < it->stayGuessCount; ++k)
            loadRecordAhead(it->stayGuess[k]);
    CxSortPairLink *&at = it->stay;
    // Stops when the stay section reaches the frozen section; the unread position stays in
    // it->stay for the next call.
    while (at != list && c->stayEnd < c->frozenStart) {
        // The record holds the two models' handles next to the pair: the
        // models themselves are read only for a frozen pair.
        const CxSortPair *record = CxSortPairFromLink(at);
        LokcModelPair *pair = LokcPairListNodeGetPair(at);
        if (it->stayGuess)
            followGuess(it, pair);
        // A pair is moving when either model takes part in updates. For a space that is not a
        // CxSmallSort, the virtual IsModelEnabled answers instead.
        const bool moving = sort ? sort->IsModelEnabledHere(record->firstHandle) ||
                                       sort->IsModelEnabledHere(record->secondHandle)
                                 : space->IsModelEnabled(record->firstHandle) ||
                                       space->IsModelEnabled(record->secondHandle);
        if (moving)
            c->array[c->stayEnd++] = pair;
        else if (frozenSection)
            c->array[--c->frozenStart] = pair;
        else if (pair->model1->mTemporaryDisabledStatus == 1 || pair->model2->mTemporaryDisabledStatus == 1)
            c->array[c->stayEnd++] = pair;
        at = at->next;
    }
}

bool readPairs(LokcSpace space, LokcSpacePairIterator *iterator, LokcModelPairContainer *container,
               bool frozenSection, const char *function)
{
    if (!checkSpace(space, function) || !spaceCheckContainer(container))
        return false;
    if (!iterator) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, function);
        return false;
    }
    expectQuerying(space, function);
    CxSortPairLink *hello = space->GetHelloList(), *stay = space->GetStayList(), *goodbye = space->GetGoodbyeList();
    // Goodbyes come first, then stays, then hellos. Each list resumes from its own position in the
    // iterator, so a full container leaves the rest for the next call.
    readGoodbyes(goodbye, iterator->goodbye, container, 0x7fffffff);
    readStays(space, stay, iterator, container, frozenSection);
    readHellos(hello, iterator->hello, container);
    // Each list is a ring with a head sentinel, so a position that is not the head means pairs
    // remain. When everything fit, all three positions are heads and the result is false.
    return iterator->goodbye != goodbye || iterator->stay != stay || iterator->hello != hello;
}

} // namespace

void LokcSpacePairIteratorBegin(LokcSpace space, LokcSpacePairIterator *iterator)
{
    if (!checkSpace(space, "LokcSpacePairIteratorBegin"))
        return;
    if (!iterator) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcSpacePairIteratorBegin");
        return;
    }
    expectQuerying(space, "LokcSpacePairIteratorBegin");
    // Positions start after each ring's head; an empty list starts exhausted, at its head.
    iterator->hello = space->GetHelloList()->next;
    iterator->stay = space->GetStayList()->next;
    iterator->goodbye = space->GetGoodbyeList()->next;
    // Begin drops any earlier guess, so LokcSpacePairIteratorSetStayGuess must be called after it.
    iterator->stayGuess = nullptr;
    iterator->stayGuessCount = 0;
    iterator->stayGuessAt = 0;
}

void LokcSpacePairIteratorSetStayGuess(LokcSpacePairIterator *iterator, LokcModelPair *const *pairs, int count)
{
    if (!iterator) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcSpacePairIteratorSetStayGuess");
        return;
    }
    // A null array or a count below 1 leaves no guess, which readStays treats as a plain walk.
    const bool given = pairs && count > 0;
    iterator->stayGuess = given ? pairs : nullptr;
    iterator->stayGuessCount = given ? count : 0;
    iterator->stayGuessAt = 0;
}

bool LokcSpaceGetPairs(LokcSpace space, LokcSpacePairIterator *iterator, LokcModelPairContainer *container)
{
    return readPairs(space, iterator, container, false, "LokcSpaceGetPairs");
}

bool LokcSpaceGetPairsWithFrozen(LokcSpace space, LokcSpacePairIterator *iterator,
                                 LokcModelPairContainer *container)
{
    return readPairs(space, iterator, container, true, "LokcSpaceGetPairsWithFrozen");
}

bool LokcSpaceGetTransitions(LokcSpace space, LokcSpacePairIterator *iterator, LokcModelPairContainer *container)
{
    if (!checkSpace(space, "LokcSpaceGetTransitions") || !spaceCheckContainer(container))
        return false;
    if (!iterator) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcSpaceGetTransitions");
        return false;
    }
    expectQuerying(space, "LokcSpaceGetTransitions");
    CxSortPairLink *hello = space->GetHelloList(), *goodbye = space->GetGoodbyeList();
    // A limit of 1 hands out at most one goodbye per call; the stay position is neither read nor
    // used in the result.
    readGoodbyes(goodbye, iterator->goodbye, container, 1);
    readHellos(hello, iterator->hello, container);
    return iterator->goodbye != goodbye || iterator->hello != hello;
}

// ---- Other ----

void LokcSpaceSetBoundsCallback(LokcSpace space, CxSpaceBoundsFn function)
{
    if (checkSpace(space, "LokcSpaceSetBoundsCallback"))
        space->SetBoundsCallback(function);
}

void LokcSpaceSetUserWord(LokcSpace space, int word)
{
    if (checkSpace(space, "LokcSpaceSetUserWord"))
        space->SetUserWord(word);
}

int LokcSpaceGetUserWord(LokcSpace space)
{
    return checkSpace(space, "LokcSpaceGetUserWord") ? space->GetUserWord() : 0;
}
