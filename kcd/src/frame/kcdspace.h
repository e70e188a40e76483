#ifndef KCDSPACE_H
#define KCDSPACE_H

#include <atomic>
#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kaglobals/include/kaworkers.h"
#include "kcd/src/frame/kcdcxspace.h"
#include "kcd/src/frame/kcdtypes.h"

struct LokcModelPairContainer;

// Collision spaces: the broad phase of one universe. A space is a pointer to
// a CxSpace (the sort-and-sweep space); a model in a space stores the space
// and its handle, and every per-model function here goes through those two
// fields, checks its arguments and the space's phase, then calls one CxSpace
// operation.
//
// The phase rule. A space alternates between a change phase (from
// LokcSpaceBeginChanges to LokcSpaceEndChanges: insert, remove, update,
// enable and disable) and a query phase (read the pairs). The debug
// configuration warns (36) when a modification runs outside the change phase
// and (37) when a query runs inside it, with the function's name; the
// operation is carried out all the same. A step reads: LokcSpacePathUpdateAll,
// LokcSpaceEndChanges, LokcSpacePairIteratorBegin and LokcSpaceGetPairs,
// LokcSpaceBeginChanges. A pair read stays valid until the next
// LokcSpaceBeginChanges.
//
// Failures: a null space is fatal error 9, as is a model operation on a model
// that is in no space (LokcSpaceRemoveModel then returns 0 silently) or two
// models of different spaces; a null model is fatal error 8. The reporting
// function then returns 0, false or null and does nothing.

// Positions in the hello, stay and goodbye lists of a space; a list is
// exhausted when its position is the list's head.
//
// The stay list is a ring through records spread over the space's pool, so
// reading it one record after the other waits for each record's line before
// it knows the next. A caller that knows roughly what the list holds (the
// pairs its last read found staying, then those it found saying hello: the
// list a step later, but for the pairs that ended) gives that as the guess:
// the reading then loads the records a little ahead of where it is. The
// guess changes only what is loaded early, never what is read: any guess,
// stale or wrong, gives the same pairs in the same order.
struct LokcSpacePairIterator {
    CxSortPairLink *hello;
    CxSortPairLink *stay;
    CxSortPairLink *goodbye;
    LokcModelPair *const *stayGuess; // null: no guess
    int32_t stayGuessCount;
    int32_t stayGuessAt;             // the guess's entry for the stay position
};

// Walks the models of a space in ascending handles.
struct LokcSpaceModelIterator {
    int32_t nextHandle;
    int32_t returned;
};

// ---- Creation and phases ----

// A sort-and-sweep space over the axes of `axisMask` (bit 0 x, bit 1 y, bit 2
// z) for `maxModelCount` models and `maxPairCount` pairs (both grow by
// doubling; at most 65536 models), pairs starting disabled when
// `pairsDisabled` is not 0, bounded by LokcModelGetAABB. The new space is in
// its change phase. Null for a mask of 0 or above 7, a count below 1 or above
// 65536 models, or when memory runs out.
LokcSpace LokcAxisSortCreate(int axisMask, int maxModelCount, int maxPairCount, int pairsDisabled);
// Destroys the space with its pairs; every model still in it is left in no
// space (space null, handle -1).
void LokcSpaceDestroy(LokcSpace space);
// Commits the lists read in the query phase and opens a change phase; 0 when
// one was open already.
int LokcSpaceBeginChanges(LokcSpace space);
// Publishes the hello, stay and goodbye lists and closes the change phase.
void LokcSpaceEndChanges(LokcSpace space);
int LokcSpaceIsChanging(LokcSpace space);
// Holds (hold 1) or lets go (hold 0) the space's pair records, counted: while
// held, a new change phase keeps the goodbye records a caller read whole
// (out of the lists) and no pair record is handed out again; they return at
// the first LokcSpaceBeginChanges after the last hold is let go. A walk over
// the pairs whose callbacks may move models, toggle pairs or take markers out
// holds them for its length.
void LokcSpaceHoldPairRecords(LokcSpace space, int hold);
// Sets the process-wide built flag; nothing needs it.
int LokcSpaceBuild(LokcSpace space);

// ---- Models ----

// Runs the model's pre-update callback and places the model in the space at
// its current bounds (no markers, so no pairs, when its temporary disabled
// status is 2). 1 when the model is in this space afterwards (also when it
// was already), 0 when it is in another space or the space refused it.
int LokcSpaceInsertModel(LokcSpace space, LokcModel *model);
// 1 when the model was taken out of its space (its pairs end as goodbye, its
// space becomes null and its handle -1); 0 when it was in no space or the
// space refused.
int LokcSpaceRemoveModel(LokcModel *model);
// Re-sorts the model to its current bounds when it is enabled.
void LokcSpaceUpdateModel(LokcModel *model);
// Re-sorts the model to its bounds `time` seconds ahead, when it is enabled
// or `force` is not 0.
void LokcSpacePathUpdateModel(LokcModel *model, KaReal time, int force);
// Excludes the model from whole-space updates (its staying pairs freeze), or
// includes it again.
void LokcSpaceDisableModel(LokcModel *model);
void LokcSpaceEnableModel(LokcModel *model);
// 1 when the model is excluded from whole-space updates (or not valid in its
// space).
int LokcModelIsFrozen(LokcModel *model);
// The same without checking the model or its space.
int LokcModelIsFrozenNoCheck(LokcModel *model);
// off not 0: takes the model's markers out of the space (its pairs end);
// 0: places them again.
void LokcSpaceSetModelMarkersOff(LokcModel *model, int off);
void LokcSpaceModelIteratorInit(LokcSpaceModelIterator *iterator);
// The next model of the space in *model (null at the end); 0 at the end.
int LokcSpaceModelIteratorNext(LokcSpace space, LokcSpaceModelIterator *iterator, LokcModel **model);
// Models in the space.
int LokcSpaceGetModelCount(LokcSpace space);

// ---- Whole-space updates ----

// Re-sorts every enabled model to its current bounds.
void LokcSpaceUpdateAll(LokcSpace space);
// Re-sorts every enabled model to its bounds over the next `timeStep`
// seconds (look-ahead bounds of path-intersecting models), inside the
// profiling section "LokcSpacePathUpdate". Called once per step.
void LokcSpacePathUpdateAll(LokcSpace space, KaReal timeStep);

// Work that runs on the worker threads while the calling thread sorts.
//
// The sort of an update is one pass on the calling thread, and the workers
// (kaworkers.h) would only wait through it. A space's companion, when one is
// set and workers are installed, is asked before each sort of
// LokcSpacePathUpdateAll for up to `maxUnits` units: the sort then runs as
// the first unit of a wave on the calling thread (worker 0) and the
// companion's units on the workers, and the update returns once all are done.
// The units run while the space changes: they must read nothing of the space,
// its models or its pairs, only what their owner prepared before (the use:
// loading into a worker's cache the lines it will need next). They should
// end soon once *sorted is true (set when the sort is over), and a unit run
// on worker 0 (after the sort) should return at once. The companion returns
// how many units it wrote (0: the sort runs alone, as without a companion).
typedef CxSpace::UpdateCompanionFn LokcSpaceUpdateCompanion;
// Sets the companion of `space`, or with a null companion removes it (only
// when its context is `context`, or any with a null context); a space has one
// at most. False, with a message, only for an invalid space.
bool LokcSpaceSetUpdateCompanion(LokcSpace space, LokcSpaceUpdateCompanion companion, void *context);
// Updates that sorted beside companion units since the process started,
// every space together (for tests and benchmarks).
long LokcSpaceUpdateCompanionGetCount(void);

// ---- Pairs (two models of one space) ----

// 1 when done; 0 for one model twice, or for a pair toggled since the last
// LokcSpaceBeginChanges when no change phase is open.
int LokcSpaceEnablePair(LokcModel *model1, LokcModel *model2);
int LokcSpaceDisablePair(LokcModel *model1, LokcModel *model2);
// Enables or disables the model's pairs with every model of its space.
void LokcSpaceSetModelPairsEnabled(LokcModel *model, int enable);
int LokcSpacePairIsEnabled(LokcModel *model1, LokcModel *model2);
// 1 when the two models' bounds overlap on every axis of the space.
int LokcSpacePairIsNearby(LokcModel *model1, LokcModel *model2);
// The pair the space keeps for the two models, or null.
LokcModelPair *LokcSpaceGetModelPair(LokcModel *model1, LokcModel *model2);
// Pairs of models in the space that are enabled.
int LokcSpaceGetEnabledPairCount(LokcSpace space);

// ---- Reading the transitions (query phase) ----

// Sets the iterator to the first entries of the hello, stay and goodbye
// lists, without a guess.
void LokcSpacePairIteratorBegin(LokcSpace space, LokcSpacePairIterator *iterator);
// Gives the begun iterator the caller's guess of the stay list: `count`
// pairs in the order expected (see LokcSpacePairIterator). The array must
// outlast the reading; a null array or a count below 1 gives no guess.
void LokcSpacePairIteratorSetStayGuess(LokcSpacePairIterator *iterator, LokcModelPair *const *pairs, int count);
// Copies goodbye, stay and hello pairs into the container's sections as far
// as they fit (stay pairs whose models are both excluded from updates only
// when one of them has temporary disabled status 1). True while some list
// still holds pairs that did not fit: reset the container and call again.
bool LokcSpaceGetPairs(LokcSpace space, LokcSpacePairIterator *iterator, LokcModelPairContainer *container);
// As LokcSpaceGetPairs, but a stay pair whose models are both excluded from
// updates goes to the frozen section.
bool LokcSpaceGetPairsWithFrozen(LokcSpace space, LokcSpacePairIterator *iterator,
                                 LokcModelPairContainer *container);
// At most one goodbye pair per call, then hello pairs; stay pairs are not
// read. True while goodbye or hello pairs remain.
bool LokcSpaceGetTransitions(LokcSpace space, LokcSpacePairIterator *iterator, LokcModelPairContainer *container);

// ---- The pair set's history (a snapshot taken and given back) ----

// The bounds the space holds for the model (m; 0 on axes it does not sort):
// the ones of its last update, which a model excluded from updates keeps.
// 0 (nothing written) when the model is not placed in a sorting space.
int LokcSpaceGetModelBounds(LokcModel *model, KaReal min[3], KaReal max[3]);
// Gives the model those bounds in the space, as an update would (change
// phase); 0 when the model is not placed in a sorting space.
int LokcSpacePlaceModelBounds(LokcModel *model, const KaReal min[3], const KaReal max[3]);
// The pairs in the order the next step walks them (stay, then hello): up
// to `capacity` written, their number returned (0 for a space that does
// not sort).
int LokcSpaceListPairs(LokcSpace space, LokcModelPair **out, int capacity);
// The stay pairs given first, in the given order, then the others in
// theirs; other pairs are passed over (outside a change phase the hello
// pairs, read already, count as stay pairs). 0 for a space that does not
// sort.
int LokcSpaceOrderPairs(LokcSpace space, LokcModelPair *const *pairs, int count);

// ---- Other ----

// Replaces the bounds callback.
void LokcSpaceSetBoundsCallback(LokcSpace space, CxSpaceBoundsFn function);
void LokcSpaceSetUserWord(LokcSpace space, int word);
int LokcSpaceGetUserWord(LokcSpace space);

#endif
