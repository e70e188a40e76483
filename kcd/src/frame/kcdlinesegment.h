#ifndef KCDLINESEGMENT_H
#define KCDLINESEGMENT_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"
#include "kcd/src/frame/kcdtypes.h"

// Line-segment queries: where a segment between two world points first meets
// a model's surface. LokcModelLineSegment dispatches on the model's geometry
// type through the line-segment table (LokcSetLineSegmentFn, one function per
// type id, installed by each type's registrar). A type's function takes the
// model, the segment's first and second end points p0 and p1 (world) and the
// result; it returns 1 for a hit and writes position, normal and distance
// (and, for triangle sets, the face index); on a miss it leaves them as they
// were.

struct LokcLineSegmentResult {
    LokcModel *model;          // the model queried (a composite's function puts the element hit)
    lsVec3 position;           // m, world: the hit point
    lsVec3 normal;             // unit, world: the surface normal at the hit
    KaReal distance;           // m: from p0 to the hit
    LokcModel *primitiveModel; // the innermost non-composite model hit inside a composite, else null
    int32_t faceIndex;         // in: a triangle to try first (triangle lists); out: the triangle hit,
                               //   -1 when nothing was hit
    int32_t acceptFirstHit;    // in: > 0 the first hit found will do; 0 the nearest is wanted
};

// The segment p0 -> p1 (world) against the model: sets the result's model to
// the model and its primitive model to null, then calls the line-segment
// function of the model's geometry type. A type without one is a miss. On a
// miss the face index becomes -1. Returns 1 for a hit, 0 otherwise. A null
// model is fatal error 8; null points or a null result are fatal error 3;
// both give 0 with nothing written.
int LokcModelLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *result);

// Non-zero lets the element (of a composite) be tested.
typedef int (*LokcLineSegmentElementFilterFn)(void *data, LokcModel *element);
// As LokcModelLineSegment, except that a composite model's elements are each
// first offered to `filter` (with `data`; a null filter takes every element).
// A null model is fatal error 8 and gives 0.
int LokcModelLineSegmentWithFilter(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                                   LokcLineSegmentElementFilterFn filter, void *data,
                                   LokcLineSegmentResult *result);
// The segment against the model through its type's line-segment function
// without checking anything: primitive model null, face index -1 and first-hit
// flag 0 first; 0 for a type without a function.
int LokcModelLineSegmentNoCheck(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                                LokcLineSegmentResult *result);

#endif
