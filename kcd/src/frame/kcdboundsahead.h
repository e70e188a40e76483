#ifndef KCDBOUNDSAHEAD_H
#define KCDBOUNDSAHEAD_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdcxspace.h"

class CxSmallSort;

// The models' bounds of a space's next update found on the worker threads.
//
// Sorting the ends into the axis lists is one pass in handle order on the
// calling thread; the bounds it sorts to are each a function of one model's
// placement alone and can be found before, at the same time on every worker
// (kaworkers.h). The sort then reads them from an array, in the order and
// with the values the callback would have given, so the update's results are
// the same bit for bit for any thread count.
//
// Only the space's own bounds callback runs ahead, and only when every
// enabled model is of a built-in type whose bounds read nothing but the
// model (sphere, box, capsule, cylinder, cone, plane, with the library's
// bounds function in the type table) and its pre-update is none or the
// library's own composition of its relative transform. Otherwise (a host
// callback, a host pre-update that might move other models, a composite or a
// host type) nothing runs ahead and the update asks the callback as before.

// Finds the bounds `time` seconds ahead (s) of every enabled model of
// `space` on the workers when worth it (at least 256 models and workers
// installed) and hands them to the space's next UpdateAll. Returns
// whether it did; false leaves the space to ask its callback. `ownCallback`
// is the space's own bounds function (the one that calls LokcModelGetAABB).
// The arrays are the calling thread's own, kept from call to call.
bool LokcSpaceBoundsAhead(CxSmallSort *space, KaReal time, CxSpaceBoundsFn ownCallback);

// Whether every model of `space` (excluded from updates or not) is plain for
// the pair tests: of a built-in type whose tests only read the models
// (plane, sphere, box, cylinder, cone, capsule, height field, convex mesh,
// triangle mesh), with no intersect filter and no path intersection. The
// last LokcSpaceBoundsAhead on this thread for this space looked at every
// model and answers once, when it found every bound itself (the caller asks
// right after the update, before host code can change a model); otherwise
// every handle is looked at here.
// False for a null space.
bool LokcSpaceModelsPlain(CxSmallSort *space);

// Updates whose bounds were found ahead since the process started, every
// space and thread together (for tests and benchmarks).
long LokcSpaceBoundsAheadGetCount(void);

#endif
