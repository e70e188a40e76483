#ifndef KCDCOMPOSITEINTERACTIONS_H
#define KCDCOMPOSITEINTERACTIONS_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdtypes.h"

// The composite's pair test and line segment: each element of the composite
// is tested in turn through the ordinary dispatch (a temporary model pair of
// the other model with the element: hello, intersect, goodbye; or the
// element type's line-segment function). Nested composites come back here
// through the same dispatch.

// Asks the class layer's intersect filter `filter` whether the pair of the
// two models' user data may be tested; non-zero lets it be tested. The class
// layer installs its function; until then filters are not consulted.
typedef int (*LokcIntersectFilterAcceptFn)(void *filter, void *userData1, void *userData2);
void LokcSetIntersectFilterAcceptFn(LokcIntersectFilterAcceptFn function);
LokcIntersectFilterAcceptFn LokcGetIntersectFilterAcceptFn(void);

// Installs LokcCompositeIntersect for the composite paired with every type id
// below the type-table size (no other function, no broker), then the
// composite's line segment; returns 1.
int LokcCompositeRegisterInteractions(void);
// The pair test, the composite as the pair's first model. Every element of
// status 0 whose cached bounds overlap the other model's cached bounds, and
// which both models' intersect filters accept, is tested with the other
// model; the element contacts, turned to point from the other model towards
// the composite, are gathered in a scratch buffer from the result's contact
// pool and reduced by LokcContactSimplify into the result. A touch-only
// request (contact max count 0) returns 1 at the first touching element. When
// the scratch buffer fills, the pool's flags word is set to 1 and no further
// element is tested. A result without contact pool gathers into a buffer of
// kLokcCompositeLocalContactCount contacts on the stack instead. A simplified
// count above the result's capacity is warning 27. Returns touch.
int LokcCompositeIntersect(LokcModelPair *pair, LokcIntersectResult *result);
enum { kLokcCompositeLocalContactCount = 64 };

// Installs LokcCompositeModelLineSegment for the composite type id.
void LokcCompositeRegisterLineSegment(void);
// LokcCompositeLineSegment without an element filter.
int LokcCompositeModelLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                                  LokcLineSegmentResult *result);
// Non-zero lets the element be tested.
typedef int (*LokcCompositeElementFilterFn)(void *data, LokcModel *element);
// The segment p0 -> p1 (world) against every element of status 0 that the
// filter (when given) accepts, through its type's line-segment function: the
// nearest hit (the first of equal distances) gives the result's position,
// normal, distance and face index, its model (the element) and its primitive
// model (the innermost non-composite model hit). The result's distance
// starts at 1e25; 1 for a hit. Null points, model or result are reported
// (fatal error 3) and give 0.
int LokcCompositeLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                             LokcCompositeElementFilterFn filter, void *filterData, LokcLineSegmentResult *result);

#endif
