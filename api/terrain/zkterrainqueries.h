#ifndef ZKTERRAINQUERIES_H
#define ZKTERRAINQUERIES_H

#include <cstdint>

#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/primitives/kcdtrianglelist.h"

// The terrain's answers to the collision module: each fills the triangle
// list's user-triangle buffer from its start with the triangles of the
// terrain's bin near a region of the terrain's frame, stores their number as
// the buffer's count and returns it. The list is the last argument, or the
// geometry of the pair's second model when that is null. A list without a
// built bin delivers nothing. A buffer too small for what a query may
// deliver grows to 1.1 times that; when memory runs out the query delivers
// nothing (the old buffer stays) and reports it.
namespace Zk {
namespace ZkTerrainQueries {

// The box query over centre ± radius on every axis.
int32_t sphere(LokcModelPair *pair, const KaVector3 centre, KaReal radius, LokcGeometry *list);
// With a positive margin: the triangles of the one cell under the sphere's
// lowest point, in list order (the cell's margin already covers its
// neighbourhood).
int32_t column(LokcModelPair *pair, const KaVector3 centre, KaReal radius, LokcGeometry *list);
// The triangles of the cells under the box, each once, except those wholly
// on one side of it.
int32_t box(LokcModelPair *pair, const KaVector3 min, const KaVector3 max, LokcGeometry *list);
// The triangles of the cells the segment crosses, each once.
int32_t segment(LokcModelPair *pair, const KaVector3 p0, const KaVector3 p1, LokcGeometry *list);
// The triangles of the given indices in order (indices outside the mesh
// skipped); returns the number delivered.
int32_t byIndex(LokcModelPair *pair, int count, const int *indices, LokcGeometry *list);

// Re-arms the "too many triangles" warnings issued once per process.
void resetOnceWarnings();

} // namespace ZkTerrainQueries

// The by-index query under the name the host's code knows it by.
int32_t triBinTriListByIndexGeneratorCB(LokcModelPair *pair, int count, const int *indices, LokcGeometry *list);

} // namespace Zk

#endif
