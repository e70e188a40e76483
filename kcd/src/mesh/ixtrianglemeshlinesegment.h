#ifndef IXTRIANGLEMESHLINESEGMENT_H
#define IXTRIANGLEMESHLINESEGMENT_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdlinesegment.h"

// The segment p0 -> p1 (world) against a triangle-mesh model: the nearest
// crossing of any triangle. The mesh's tree is walked depth first, left
// before right, skipping the boxes the segment misses; every triangle under
// a box it meets is tested (SegmentTriangleIntersect) in world coordinates,
// and only nearer hits replace the one kept. On a hit: the world hit point,
// the triangle's stored normal turned to world, the distance (m) from p0,
// the triangle's index as face index, and 1. A segment that starts on a
// triangle hits at distance 0; one that ends short of all of them misses (0,
// result untouched). The first-hit flag is not consulted. The mesh must be
// built with normals: otherwise error 29, and a miss. A model of another
// type, without a transform, or null points or result, miss.
int LokcTriangleMeshLineSegment(LokcModel *model, const KaVector3 p0, const KaVector3 p1,
                                LokcLineSegmentResult *result);

// Installs LokcTriangleMeshLineSegment for the triangle-mesh type id (called
// by LokcTriangleMeshRegisterType).
void LokcTriangleMeshRegisterLineSegment(void);

#endif
