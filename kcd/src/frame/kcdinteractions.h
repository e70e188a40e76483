#ifndef KCDINTERACTIONS_H
#define KCDINTERACTIONS_H

#include <cstdint>

#include "kaglobals/include/kapool.h"
#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdinteractiontable.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdtypes.h"

// Two models whose bounds overlap in the broad phase form a model pair. When
// the pair begins, LokcHello binds it to the pair-test functions of its two
// geometry types from the interaction table (exchanging the models when the
// table says so); every step LokcIntersect runs its intersect function, which
// fills an intersect result with contacts as the pair's request asks; when it
// ends, LokcGoodbye releases it. The space fills a model-pair container with
// the pairs that end, begin, stay and sleep.
//
// The pair-test contract. Every intersect function registered in the
// interaction table is called as (pair, result) and
//  1. takes the two models from the pair, in the order the hello established,
//     their geometries, their global transforms and the contact tolerance
//     t = the sum of both models' contact tolerances;
//  2. clears the result's contact count and group count before it reports
//     anything (LokcIntersectResultClear);
//  3. returns 0, leaving no contacts, when the geometries are farther apart
//     than t;
//  4. takes the request from the pair; a pair without request is the fatal
//     error 23 with the test's name as context;
//  5. writes at most n = min(request contactMaxCount, result contactMaxCount)
//     contacts (per group when the contacts are grouped by normal, see
//     LokcContactSimplify); with n = 0 it returns 1 (touching, no contacts);
//     when the result cannot hold its contacts (a contactMaxCount below 1, or
//     more contacts than the capacity after reduction) it reports warning 27
//     and keeps no more contacts than the capacity;
//  6. fills each contact's position, normal (unit, world, from the second
//     model towards the first), separation (negative when penetrating),
//     dimensions word and indices; LokcIntersect then stamps the two models;
//  7. writes the pair's overall normal into the result's normal;
//  8. when it generates more contacts than n, or several normals, hands its
//     raw contacts to LokcContactSimplify, which writes the final contacts,
//     the groups and the count; a test that makes a single contact fills
//     group 0 itself when the request asks for groups (groupMaxCount > 0:
//     group count 1, that contact, its normal, and a surface when
//     computeGroupSurface is set);
//  9. returns 1 when the geometries are within t (touch); LokcIntersect
//     stores the value as the result's touch;
// 10. keeps per-pair state only in the pair data, created by its hello
//     function and released by its goodbye function.
// A safe-time function is called as (pair, time step, safe-time result) and
// returns 0 when the models cannot meet within the step, 1 with the earliest
// time of contact in the result, or 2 when the case is not implemented.
//
// Everything here runs on the caller's thread; the hello callback is
// process-wide.

struct LokcModelPair {
    LokcModel *model1;  // after LokcHello its geometry has the first type of the element used
    LokcModel *model2;
    LokcRequest *request;               // the module's default request at initialisation
    void *userData;                     // the owner's pointer
    void *pairData;                     // the pair test's own record, from hello to goodbye
    LokcIntersectFn intersectFn;        // set by hello, cleared by goodbye
    LokcPathIntersectFn pathIntersectFn; // set by hello, cleared by goodbye
    LokcSafeTimeFn safetimeFn;          // set by hello
    LokcGoodbyeFn goodbyeFn;            // set by hello
    void *responseData;                 // kept for the owner
    uint32_t flags;                     // bit 0: touched at the last intersection (the owner's)
    int32_t kind;                       // pair kind; nothing in the module reads it
};

// Feature dimensions of the dimensions word, one byte per model.
enum LokcContactDimension {
    kLokcContactPoint = 0, // a vertex, or not specified
    kLokcContactEdge = 1,
    kLokcContactFace = 2,  // a flat face
    kLokcContactCurved = 3, // a curved surface
};

// One contact of a pair.
struct LokcContact {
    lsVec3 position;   // m, world
    lsVec3 normal;     // unit, world, from the second model towards the first
    KaReal separation; // m, negative when the surfaces penetrate
    uint16_t dims;     // low byte: feature dimension on the first model; high byte: on the second
    int32_t index1;    // primitive (triangle, part ...) of the first model, as the pair test sets it
    int32_t index2;    // primitive of the second model
    LokcModel *model1; // stamped by LokcIntersect
    LokcModel *model2;
};

// A contact is on a face when its low byte is 2 or its high byte is not 0.
bool LokcContactIsFaceContact(const LokcContact *contact);

enum { kLokcMaxContactGroups = 6 };

// Contacts that share a normal direction. Group g's contacts follow group
// g - 1's in the result's contact array.
struct LokcContactGroup {
    int32_t contactCount;
    KaReal surface; // m^2, 1 unless the request asks for surfaces
    lsVec3 normal;
};

// The output of one pair test.
struct LokcIntersectResult {
    LokcModelPair *pair;      // set by LokcIntersect
    LokcContact *contacts;    // the caller's array
    int32_t contactMaxCount;  // its capacity (the caller's)
    int32_t contactCount;     // contacts written
    int32_t groupCount;       // 0 to 6
    LokcContactGroup groups[kLokcMaxContactGroups];
    int32_t touch;            // the pair touches (the intersect function's result)
    lsVec3 normal;            // the pair's overall contact normal: unit, from model 2 towards model 1, once
                              // LokcIntersect or LokcPathIntersect returns with contacts; the zero vector
                              // ("none") when the result holds no contact
    KaReal timeOfImpact;      // s within the step, from a path intersection; 0 otherwise
    LokPool *contactPool;     // scratch contact buffers (the class layer's), or null
};

// A pair and its safe time (s).
struct LokcSafeTimeResult {
    LokcModelPair *pair;
    KaReal safeTime;
};

// The limits of a distance search (m).
struct LokcDistanceRequest {
    KaReal nearLimit;         // stop once the best candidate's upper bound is not above it
    KaReal farLimit;          // stop once the smallest lower bound is not below it
    KaReal relativeTolerance; // stop once upper - lower is not above this times lower
};

// A distance (m) and its closest points.
struct LokcDistanceResult {
    LokcModelPair *pair;  // set by LokcDistance / LokcApproximateDistance
    KaReal distance;      // the distance, or its lower bound when a search stopped early
    KaReal upperBound;    // equal to distance when computed exactly
    lsVec3 point1;        // closest point on the first model, world
    lsVec3 point2;        // closest point on the second model, world
    int triangle1;        // triangle on the first model, -1 when none
    int triangle2;
};

// ---- Pairs ----

// Models a and b, the default request, every other field 0; the kind is
// LokcModelPairComputeKind when both models are given, else 0. A null pair is
// the fatal error 11 and nothing is written.
void LokcModelPairInit(LokcModelPair *pair, LokcModel *a, LokcModel *b);
// A pair from the memory hooks, initialised as above; null when memory runs
// out (fatal error 5).
LokcModelPair *LokcModelPairCreate(LokcModel *a, LokcModel *b);
// Frees a pair made by LokcModelPairCreate; a null pair is the fatal error 11.
void LokcModelPairDestroy(LokcModelPair *pair);

// Accessors; a null pair is the fatal error 12 (getters then return null or 0).
void LokcModelPairGetModels(LokcModelPair *pair, LokcModel **model1, LokcModel **model2);
LokcRequest *LokcModelPairGetRequest(LokcModelPair *pair);
// A null request selects the module's default request.
void LokcModelPairSetRequest(LokcModelPair *pair, LokcRequest *request);
void *LokcModelPairGetUserData(LokcModelPair *pair);
void LokcModelPairSetUserData(LokcModelPair *pair, void *userData);
void LokcModelPairSetResponseData(LokcModelPair *pair, void *responseData);
void *LokcModelPairGetResponseData(LokcModelPair *pair);
// Bit 0 of the flags: the pair touched at its last intersection.
void LokcModelPairSetWasIntersecting(LokcModelPair *pair, int wasIntersecting);
int LokcModelPairGetWasIntersecting(LokcModelPair *pair);
// The registered names of both models' geometry types ("UnknownGeometryType"
// for a missing model or geometry).
void LokcModelPairGetTypeNames(LokcModelPair *pair, const char **name1, const char **name2);

// The kind of a pair: first type + 13 x second type, or 170 when either type
// is Convex (9) or 12. 0 for a null pair or a pair without both models.
int LokcModelPairComputeKind(LokcModelPair *pair);
// True for a kind the formula gives, that is any kind but 170.
bool LokcModelPairKindIsTabulated(int kind);
// True for a type id that enters the kind formula: any id but 9 and 12.
bool LokcGeometryTypeIsTabulated(int type);

// Both models' bounds at their current transforms (LokcModelComputeAABB)
// overlap on every axis; touching intervals overlap. False (fatal error 12 or
// 14) for a null pair or a pair with a null model.
bool LokcModelPairBoundsOverlap(LokcModelPair *pair);

// ---- Dispatch ----

// Called by LokcHello with the pair and the user value, before the lookup.
typedef void (*LokcHelloCallback)(LokcModelPair *pair, void *userValue);
// The callback (null for none) and its user value; LokcInit clears both.
void LokcSetHelloCallback(LokcHelloCallback callback, void *userValue);
LokcHelloCallback LokcGetHelloCallback(void);
void *LokcGetHelloCallbackData(void);

// Runs the hello callback, looks up the pair's two geometry types, copies the
// intersect, path intersect, safe-time and goodbye functions into the pair,
// exchanges the models when the element says so and returns the hello
// function's result (the pair when the element has none). A null pair is the
// fatal error 11 and gives null; a pair with a null model gets empty
// interactions (error 14 from the lookup).
void *LokcHello(LokcModelPair *pair);
// Stores the request (null: the default request), then as LokcHello without
// the hello callback.
void *LokcHelloWithRequest(LokcModelPair *pair, LokcRequest *request);
// Calls the pair's goodbye function, then clears its intersect and path
// intersect functions. A null pair is the fatal error 11; a pair with a null
// model the fatal error 14 (nothing is called).
void LokcGoodbye(LokcModelPair *pair);
// Runs the pair's intersect function into the result: sets the result's pair,
// time of impact 0 and touch (the function's value), and stamps both models
// into every contact unless either model's geometry is a composite. The
// result normal is then settled (LokcIntersectResultSettleNormal). Returns 1
// when a function ran. Without one: the result is cleared, touch is 0, the
// debug configuration warns (30) with the two type names as "%s %s.", and 0
// is returned. A null pair (error 12), null result (13), pair with a null
// model (14) or result without contact array (22) is fatal and gives 0.
int LokcIntersect(LokcModelPair *pair, LokcIntersectResult *result);
// Contact count and group count 0. A null result is ignored.
void LokcIntersectResultClear(LokcIntersectResult *result);
// Makes the result normal a unit vector when the result holds contacts: the
// normal a pair test left (several pair tests sum their triangles' or
// elements' normals) scaled to unit length; when that is zero or not finite
// (opposite normals cancelled), the deepest contact's normal. Without
// contacts the normal is set to zero: there is none.
void LokcIntersectResultSettleNormal(LokcIntersectResult *result);

// The pair's distance function: when the element has one, the models are
// exchanged when the element says so, the pair is stored in the result and
// the function runs (1). Otherwise the result of LokcApproximateDistance with
// the request (0, largest double, 0). The models stay exchanged afterwards.
// A null pair or result (error 12, 13) or a null model (14) gives 0.
int LokcDistance(LokcModelPair *pair, LokcDistanceResult *result);
// The same with the approximate-distance function; without one the result's
// distance and upper bound become the largest double and 0 is returned.
int LokcApproximateDistance(LokcModelPair *pair, LokcDistanceRequest *request, LokcDistanceResult *result);
// (0, 1.7976931348623157e308, 0). A null request is ignored.
void LokcDistanceRequestInit(LokcDistanceRequest *request);

// ---- Model-pair container ----

// The pairs a space reports for one query, in four sections of one array of
// n pair pointers: goodbye [0, goodbyeEnd), hello [helloStart, middle),
// stay [middle, stayEnd), frozen [frozenStart, n). Hello and stay are
// adjacent, so [helloStart, stayEnd) holds every pair to intersect. The space
// fills goodbyes upwards from 0 and hellos downwards from the middle.
struct LokcModelPairContainer {
    LokcModelPair **array;
    int32_t size;
    int32_t goodbyeStart; // always 0
    int32_t goodbyeEnd;
    int32_t helloStart;
    int32_t middle;       // size / 2
    int32_t stayEnd;
    int32_t frozenStart;
    int32_t frozenEnd;    // size
};

// Where LokcModelPairContainerIntersect goes on: one past the next pair.
struct LokcModelPairContainerCursor {
    LokcModelPairContainer *container;
    int32_t next;
};

// A container with an array of `size` pair pointers, both from the memory
// hooks, reset. Null when memory runs out (fatal error 5) or for a negative
// size (fatal error 0).
LokcModelPairContainer *LokcModelPairContainerCreate(int size);
// Uses the caller's array of `size` pointers and resets the sections.
void LokcModelPairContainerInit(LokcModelPairContainer *container, LokcModelPair **array, int size);
// Empty sections: goodbye end 0, hello start and stay end the middle, frozen
// start the size.
void LokcModelPairContainerReset(LokcModelPairContainer *container);
// Frees the array and the record of a created container; null is ignored.
void LokcModelPairContainerDestroy(LokcModelPairContainer *container);

int LokcModelPairContainerGetGoodbyeCount(const LokcModelPairContainer *container);
int LokcModelPairContainerGetHelloCount(const LokcModelPairContainer *container);
int LokcModelPairContainerGetStayCount(const LokcModelPairContainer *container);
int LokcModelPairContainerGetFrozenCount(const LokcModelPairContainer *container);
// The first pair pointer of each section; *count (when not null) receives its
// count.
LokcModelPair **LokcModelPairContainerGetGoodbyes(LokcModelPairContainer *container, int *count);
LokcModelPair **LokcModelPairContainerGetHellos(LokcModelPairContainer *container, int *count);
LokcModelPair **LokcModelPairContainerGetStays(LokcModelPairContainer *container, int *count);
LokcModelPair **LokcModelPairContainerGetFrozen(LokcModelPairContainer *container, int *count);

// LokcHello on every hello pair in index order; LokcGoodbye on every goodbye
// pair.
void LokcModelPairContainerHelloAll(LokcModelPairContainer *container);
void LokcModelPairContainerGoodbyeAll(LokcModelPairContainer *container);

// Points the cursor at the container's last pair to intersect (next = stay end).
void LokcModelPairContainerCursorInit(LokcModelPairContainerCursor *cursor, LokcModelPairContainer *container);
// Intersects pairs from cursor->next - 1 down to the hello start, each into
// the next of `resultCount` results, whose contact array is the first free
// place of the buffer and whose capacity is the room left there. A pair is
// taken only when the room left is at least its request's contactMaxCount,
// except the first pair of a call, which is always taken (a pair asking more
// than the whole buffer then gets the whole buffer, so a loop over calls
// always advances). Returns 1, with the cursor at the pair not yet done, when
// the results or the buffer ran out first; 0 when every pair is done.
// *written and *contactsUsed receive the results written and the contacts
// used by this call. A null container, cursor, results or buffer, or a count
// below 1, is the fatal error 3 and gives 0 with nothing done.
int LokcModelPairContainerIntersect(LokcModelPairContainer *container, LokcModelPairContainerCursor *cursor,
                                    LokcIntersectResult *results, int resultCount, int *written,
                                    LokcContact *buffer, int bufferCapacity, int *contactsUsed);
// "LokcModelPairContainer: \n" and the hello, stay, goodbye and frozen counts
// to standard output.
void LokcModelPairContainerPrint(const LokcModelPairContainer *container);

#endif
