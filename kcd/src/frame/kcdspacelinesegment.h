#ifndef KCDSPACELINESEGMENT_H
#define KCDSPACELINESEGMENT_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdtypes.h"

// Line segments against every model of a space. Each query looks at the
// models the space holds (ascending handles), each tested through its type's
// line-segment function (LokcModelLineSegmentNoCheck; composites through
// their elements); a model whose type has none is skipped. Points are world
// points (m). A null space is fatal error 9, null points or results fatal
// error 3; each gives 0 or false with nothing written.

// Writes each hit into the next element of `results` (its model set to the
// space's model hit) until `count` hits are written or every model has been
// looked at; returns the number written.
int LokcSpaceLineSegmentAll(LokcSpace space, const KaVector3 p0, const KaVector3 p1, LokcLineSegmentResult *results,
                            int count);
// The nearest hit over the space (the first of equal distances): the whole
// result of that model's query, its model set to the space's model. The
// result's distance starts at 1e25 and stays there when nothing is hit.
// Returns whether anything was hit.
bool LokcSpaceLineSegmentNearest(LokcSpace space, const KaVector3 p0, const KaVector3 p1,
                                 LokcLineSegmentResult *result);
// Non-zero lets the model be tested.
typedef int (*LokcSpaceLineSegmentFilterFn)(LokcModel *model, void *userData);
// As LokcSpaceLineSegmentNearest over the models `filter` accepts; a better
// hit copies position, normal, distance and primitive model and sets the
// model (the face index is not copied).
bool LokcSpaceLineSegmentNearestFiltered(LokcSpace space, const KaVector3 p0, const KaVector3 p1,
                                         LokcSpaceLineSegmentFilterFn filter, void *userData,
                                         LokcLineSegmentResult *result);

#endif
