#ifndef IXTRIANGLELISTLINESEGMENT_H
#define IXTRIANGLELISTLINESEGMENT_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdtypes.h"

// Line segments against triangle lists. The list's triangles come from its
// host's generators: the index generator for a hinted triangle, the segment
// generator for the pieces of the segment inside the list's box. Generators
// are called with a model pair whose second model is the list's model (the
// first is null); their counts are read only up to the buffer's capacity.

// The segment p0 -> p1 (world) against the list. When the result's model is
// this model, its face index is at least 0 and the list has an index
// generator, that triangle is tried first: a hit there is taken at once with
// acceptFirstHit > 0, else the search goes on only up to it. The segment is
// then clipped to the list's box grown by 0.1 m and searched piece by piece
// (one piece for a short segment, else 10 to 100 pieces of about the list's
// segment step, or of the box's smallest extent when the step is 0), ending
// with the first piece that holds a hit: the nearest hit of the pieces so far
// (any hit of a piece with acceptFirstHit > 0). On a hit writes position,
// normal (the triangle's, world), distance (m) and face index (the user
// triangle's index) and returns 1; else face index -1 and 0. A segment shorter
// than 1e-14 m misses.
int LokcTriangleListLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                                LokcLineSegmentResult *result);
// The segment against user triangle i of the list's buffer (0 <= i < the
// smaller of count and capacity; others give 0): face index = the triangle's
// index; on a hit position, normal and distance, and 1.
int LokcTriangleListTriangleLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1, int i,
                                        LokcLineSegmentResult *result);
// Installs LokcTriangleListLineSegment for the triangle-list type id.
void LokcTriangleListRegisterLineSegment(void);

#endif
