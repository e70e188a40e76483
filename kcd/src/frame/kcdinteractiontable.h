#ifndef KCDINTERACTIONTABLE_H
#define KCDINTERACTIONTABLE_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdtypes.h"

// The interaction table binds every ordered pair of geometry type ids (a, b)
// to the functions that handle a model pair of those types. Each pair-test
// registrar sets its pair once at start-up; LokcHello, LokcDistance and
// LokcApproximateDistance look pairs up. A second, one-dimensional table holds
// one line-segment function per type id. LokcInit creates both with N slots
// per dimension (N = extra types + 13), all empty; LokcTerm frees them.
//
// Every function taking type ids checks them against 0 .. N - 1; an id outside
// is warning 35 (once per check) ("Attempt to register an interaction involving an invalid
// geometry type. ...") and then: the setters store nothing, the readers use an
// empty element (no swap, no functions, no broker), LokcGetLineSegmentFn
// returns null. The tables are filled at start-up and read-only afterwards.

// The seven functions of a geometry-type pair. Each takes the pair with its
// models in the registered order (model 1 of the first type).
// Creates the pair data; LokcHello returns its result.
typedef void *(*LokcHelloFn)(LokcModelPair *pair);
// Releases the pair data.
typedef void (*LokcGoodbyeFn)(LokcModelPair *pair);
// Fills the result with contacts; returns touch (non-zero when within the
// summed contact tolerances).
typedef int (*LokcIntersectFn)(LokcModelPair *pair, LokcIntersectResult *result);
// The same over the motion of a step of timeStep seconds.
typedef int (*LokcPathIntersectFn)(LokcModelPair *pair, LokcIntersectResult *result, KaReal timeStep);
// 0: cannot meet within timeStep seconds; 1: the earliest time of contact is
// in the result; 2: the case is not implemented.
typedef int (*LokcSafeTimeFn)(LokcModelPair *pair, KaReal timeStep, LokcSafeTimeResult *result);
typedef void (*LokcDistanceFn)(LokcModelPair *pair, LokcDistanceResult *result);
typedef void (*LokcApproximateDistanceFn)(LokcModelPair *pair, LokcDistanceRequest *request,
                                          LokcDistanceResult *result);
// A type's line-segment function: the segment between the world points p0 and
// p1 against the model; 1 for a hit, 0 otherwise.
typedef int (*LokcLineSegmentFn)(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                                 LokcLineSegmentResult *result);

// A missing function is null.
struct LokcInteractions {
    LokcHelloFn helloFn;
    LokcGoodbyeFn goodbyeFn;
    LokcIntersectFn intersectFn;
    LokcPathIntersectFn pathIntersectFn;
    LokcSafeTimeFn safetimeFn;
    LokcDistanceFn distanceFn;
    LokcApproximateDistanceFn approximateDistanceFn;
};

struct LokcInteractionTableElement;
// Chooses the interactions to use for one pair of the element's types.
typedef LokcInteractions *(*LokcInteractionBrokerFn)(LokcInteractionTableElement *element, LokcModelPair *pair);

struct LokcInteractionTableElement {
    int32_t swap; // 1: the pair's models are exchanged so the functions see the first type first
    LokcInteractions interactions;
    LokcInteractionBrokerFn brokerFn; // null in every element the system registers
};

// N and the N x N elements; element (a, b) is at index a + b N.
struct LokcInteractionTable {
    int32_t size;
    LokcInteractionTableElement *array;
};

extern LokcInteractionTable gLokcInteractionTable;

// Called by LokcInit and LokcTerm. Init makes both tables with `size` slots
// per dimension and returns false (nothing kept) when memory runs out.
bool LokcInteractionTableInit(int size);
void LokcInteractionTableTerm(void);

// Element (a, b) gets swap 0, a copy of the interactions and the broker; when
// a != b, element (b, a) gets swap 1 and the same. A later registration of the
// pair replaces both. A null record is the fatal error 3 and stores nothing.
void LokcInteractionTableSetElement(int a, int b, const LokcInteractions *interactions,
                                    LokcInteractionBrokerFn broker);
// Elements (a, b) and (b, a) get the distance function; their swap flags and
// other functions stay. The ids are checked here and again by each element
// fetch, so an id out of range is reported more than once.
void LokcInteractionTableSetDistanceFn(int a, int b, LokcDistanceFn distance);
// As LokcInteractionTableSetDistanceFn, for the approximate-distance function.
void LokcInteractionTableSetApproximateDistanceFn(int a, int b, LokcApproximateDistanceFn approximate);
// Element (a, b); an empty element for ids out of range.
LokcInteractionTableElement *LokcInteractionTableGetElement(int a, int b);
// The interactions for the pair's two geometry types (first model's type
// first): the broker's answer when the element has one, else its own record;
// *swap (when not null) receives the element's swap flag. A null pair (error
// 12) or a pair with a null model (error 14) gets empty interactions and swap 0.
LokcInteractions *LokcInteractionTableLookup(LokcModelPair *pair, int *swap);

// Sets every function of the record to null.
void LokcInteractionsClear(LokcInteractions *interactions);
void LokcInteractionsCopy(const LokcInteractions *from, LokcInteractions *to);

void LokcSetLineSegmentFn(int type, LokcLineSegmentFn function);
// The type's line-segment function, or null.
LokcLineSegmentFn LokcGetLineSegmentFn(int type);

// Writes the table to standard output: its size, then for every element
// (b outer, a inner) the pair of ids and type names, the broker, the swap
// flag and the hello, goodbye, intersect and safe-time functions (addresses in
// full-width hexadecimal).
void LokcInteractionTablePrint(void);

#endif
