#ifndef KCDFRAME_H
#define KCDFRAME_H

#include <cstdint>

#include "kaglobals/include/kapool.h"
#include "kaglobals/include/katypes.h"

// The collision module's process-wide state. LokcInit creates it with the
// module's tables (geometry types, interactions, line segments), the model
// pool and the default intersect request; LokcTerm tears all of it down and
// then runs the termination callbacks other parts of the module registered.
// No locks: LokcInit, the registrations and LokcTerm run on one thread, and no
// other thread touches the tables.
//
// Lifecycle: no framework -> LokcInit -> initialised (init count 1, moved by
// LokcFrameworkAddRef / LokcFrameworkRelease; a release to 0 terminates) ->
// LokcTerm -> no framework. Types, interactions and line-segment functions
// are registered after LokcInit. LokcInit is called once, and again only after
// LokcTerm.

// A termination callback: no argument, no result.
typedef void (*LokcTerminationCallback)(void);

struct LokcTerminationCallbackNode {
    LokcTerminationCallback function;
    LokcTerminationCallbackNode *next;
};

struct LokcFramework {
    int32_t initCount;                        // 1 after LokcInit
    LokcTerminationCallbackNode *terminationCallbacks; // newest first; null when empty
    LokPool modelPool;                        // the LokcModel records
    KaReal defaultContactTolerance;           // m, given to each new model
};

// Null outside LokcInit .. LokcTerm.
extern LokcFramework *gLokcFramework;

// The highest number of type slots: N and the type ids are 16-bit.
enum { kLokcMaxGeometryTypeCount = 32767 };

// Creates the framework: geometry, interaction and line-segment tables of
// N = extraTypeCount + 13 type slots each, the model pool with room for
// modelCount models in its first block, and the module's default request
// (LokcRequestInit) installed as the default, and clears the hello callback
// (LokcSetHelloCallback). The default contact tolerance is
// the single-precision 0.005 widened to double (0.004999999888241291).
// An extraTypeCount below 0 or giving N above 32767 is the fatal error 0, and
// a failed allocation the fatal error 5 naming what could not be allocated;
// either leaves no framework and nothing allocated.
void LokcInit(int extraTypeCount, int modelCount);
// Frees the type tables, the model pool (every model record with it) and the
// interaction and line-segment tables, then runs the termination callbacks
// newest first, freeing each node after its callback, and frees the framework.
// Callbacks therefore see no tables: each may free only its own data. Without
// a framework: warning 41 and nothing else.
void LokcTerm(void);

// The init count after incrementing it. Without a framework: 0, after the
// debug configuration's assertion report "gLokcFramework".
int LokcFrameworkAddRef(void);
// Decrements the init count and returns it; at 0 calls LokcTerm and returns 0.
// Without a framework: as LokcFrameworkAddRef.
int LokcFrameworkRelease(void);
// The init count, 0 without a framework.
int LokcFrameworkGetInitCount(void);
// Adds `callback` at the head of the framework's list and returns its node.
// Null (nothing added) without a framework (as LokcFrameworkAddRef), for a
// null callback (fatal error 3) or when memory runs out (fatal error 5).
LokcTerminationCallbackNode *LokcAddTerminationCallback(LokcTerminationCallback callback);

#endif
