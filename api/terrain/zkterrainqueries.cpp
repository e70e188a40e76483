// The terrain's collision queries: triangles of the bin copied into the
// triangle list's user-triangle buffer.
#include "api/terrain/zkterrainqueries.h"

#include <cmath>

#include "api/collision/zktrianglemeshdata.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkmessages.h"
#include "api/terrain/zktrianglebin.h"
#include "api/terrain/zkterrainparameters.h"
#include "kcd/src/frame/kcdmodel.h"

namespace Zk {
namespace ZkTerrainQueries {

namespace {

// Each flag keeps one "too many triangles" report per process until resetOnceWarnings clears it.
bool sBoxWarned = false;
bool sSegmentWarned = false;
bool sColumnWarned = false;

// With no geometry given, the geometry of the pair's second model is used; anything other than a
// triangle list yields null, and every query then delivers nothing.
LokcTriangleList *terrainQueriesListOf(LokcModelPair *pair, LokcGeometry *geometry)
{
    if (!geometry && pair && pair->model2)
        geometry = LokcModelGetGeometry(pair->model2);
    if (!geometry || geometry->mID != kLokcGeometryTriangleList)
        return nullptr;
    return static_cast<LokcTriangleList *>(geometry);
}

// A bin that is present but not built counts as none, so a query never reads cells that do not
// exist.
ZkTriangleBin *binOf(LokcTriangleList *list)
{
    ZkTriangleBin *bin = list ? static_cast<ZkTriangleBin *>(list->mTriangleBin) : nullptr;
    return bin && bin->isBuilt() ? bin : nullptr;
}

// Makes room for `needed` user triangles: a buffer below it grows to
// needed × 1.1 (so that a run of slightly larger queries does not resize
// each time) and keeps the larger size. False when memory runs out: the old
// buffer stays and the caller delivers nothing, since writing past the
// capacity would corrupt memory.
bool reserve(LokcTriangleList *list, int needed, const char *outOfMemory, bool *warned)
{
    if (needed <= list->mUserTriangleCapacity)
        return true;
    // Example: needed 100 gives a capacity of 110. The capacity is capped at the largest int, so
    // the byte count stays within range.
    const double grown = std::floor(static_cast<double>(needed) * 1.100000023841858);
    const int capacity = grown > 2147483647.0 ? 2147483647 : static_cast<int>(grown);
    void *block = ZkMemory::resize(list->mUserTriangles, sizeof(LokcUserTriangle) * static_cast<size_t>(capacity));
    if (!block) {
#ifdef ZK_DEBUG
        ZkFatalError(0, "%s", outOfMemory);
#else
        ZkWarning(0, "%s", outOfMemory);
#endif
        return false;
    }
    list->mUserTriangles = static_cast<LokcUserTriangle *>(block);
    list->mUserTriangleCapacity = capacity;
    // The once-only notice is recorded even in a release build, where no message is printed.
    if (warned && !*warned) {
        *warned = true;
#ifdef ZK_DEBUG
        ZkWarning(0,
                  "ZkTerrain: too many triangles in a given cell. Please increase grid size or make sure your up "
                  "axis is set correctly. Triangle buffer increased to %d\n",
                  capacity);
#endif
    }
    return true;
}

// The buffer's count becomes the number of triangles the collect callbacks actually wrote.
int32_t terrainQueriesDeliver(LokcTriangleList *list, const ZkUserTriangleBuffer &out)
{
    list->mUserTriangleCount = out.count;
    return out.count;
}

// Zeroing the count leaves no triangles of an earlier query in view.
int32_t nothing(LokcTriangleList *list)
{
    if (list)
        list->mUserTriangleCount = 0;
    return 0;
}

} // namespace

// Delegates to the box query over the sphere's bounding cube, so corners of the cube outside the
// sphere also deliver triangles.
int32_t sphere(LokcModelPair *pair, const KaVector3 centre, KaReal radius, LokcGeometry *geometry)
{
    const KaVector3 min = {centre[0] - radius, centre[1] - radius, centre[2] - radius};
    const KaVector3 max = {centre[0] + radius, centre[1] + radius, centre[2] + radius};
    return box(pair, min, max, geometry);
}

int32_t column(LokcModelPair *pair, const KaVector3 centre, KaReal radius, LokcGeometry *geometry)
{
    LokcTriangleList *list = terrainQueriesListOf(pair, geometry);
    ZkTriangleBin *bin = binOf(list);
    if (!bin)
        return nothing(list);
    // The sphere's lowest point is the centre moved down by the radius along up; the radius
    // becomes the lookup margin.
    ZkReal lowest[3] = {centre[0], centre[1], centre[2]};
    lowest[bin->getUpAxis()] -= radius;
    int cell = -1, count = 0;
    const int *cellList = nullptr;
    if (!bin->getColumnCell(lowest[bin->getAxisA()], lowest[bin->getAxisB()], lowest[bin->getUpAxis()], radius,
                            &cell, &cellList, &count) ||
        count <= 0)
        return nothing(list);
    // The buffer holds the fullest cell from creation on; a cell longer than
    // the buffer (a host that installed a smaller one) grows it as the box
    // query does rather than cutting the list, which would lose contacts.
    if (count > list->mUserTriangleCapacity) {
        if (!sColumnWarned) {
            sColumnWarned = true;
#ifdef ZK_DEBUG
            ZkWarning(0, "ZkTerrain: too many triangles in a given cell. Terrain might not collide properly. Please "
                         "increase grid size.\n");
#endif
        }
        if (!reserve(list, count, "ZkTerrain: out of memory, failed to create terrain.\n", nullptr))
            return nothing(list);
    }
    // The cell whose list was copied is recorded on the list; the box and segment queries reset it
    // to -1.
    list->mLastGeneratedCell = cell;
    ZkTriangleMeshData *mesh = bin->getMeshData();
    int n = 0;
    // A triangle that copyTriangle refuses is skipped, and the rest close up behind it, so the
    // count may fall below the cell's.
    for (int i = 0; i < count; ++i)
        if (mesh->copyTriangle(static_cast<unsigned>(cellList[i]), &list->mUserTriangles[n]))
            ++n;
    list->mUserTriangleCount = n;
    return n;
}

// The box and segment queries: the cells the query finds, room for all
// their triangles, a new stamp for this thread, then each cell's triangles
// collected into the list once. The thread check is the segment query's.
template <class Find, class Collect>
int32_t cellQuery(LokcTriangleList *list, ZkTriangleBin *bin, bool *warned, bool checkThread, Find find,
                  Collect collect)
{
    // Resetting first means every early return leaves an empty buffer rather than an earlier
    // query's triangles.
    list->mUserTriangleCount = 0;
    list->mLastGeneratedCell = -1;
    ZkArray<int> &cells = bin->getQueryCells();
    int sum = 0;
    // sum is the total length of the found cells' lists, an upper bound on what can be delivered,
    // since a triangle in several cells is delivered once.
    const int n = find(cells, &sum);
    if (n == 0)
        return 0;
    if (!reserve(list, sum, "ZkTerrain: out of memory, failed to create terrain.\n", warned))
        return 0;
    // The list's host word serves as the row of per-thread marks, so concurrent queries on
    // different threads keep apart.
    const int thread = list->mHostWord;
#ifdef ZK_DEBUG
    if (checkThread && (thread < 0 || thread >= bin->getThreadCount())) {
        ZkFatalError(0, "Threading problem: the ZkFame::setMaxThreadCount cannot be increased after ZkObject "
                        "creation.\n");
        return 0;
    }
#else
    (void)checkThread;
#endif
    const uint16_t stamp = bin->newStamp(thread);
    // A zero stamp from the bin ends the query with nothing delivered.
    if (stamp == 0)
        return 0;
    ZkUserTriangleBuffer out;
    out.triangles = list->mUserTriangles;
    out.capacity = list->mUserTriangleCapacity;
    // With sub-bins allowed, the collect callbacks walk into a cell's sub-bin instead of taking
    // its flat list.
    const bool hierarchical = bin->getParameters() && bin->getParameters()->getMaxDepth() > 0;
    for (int i = 0; i < n; ++i)
        collect(cells[i], hierarchical, thread, stamp, out);
    return terrainQueriesDeliver(list, out);
}

int32_t box(LokcModelPair *pair, const KaVector3 min, const KaVector3 max, LokcGeometry *geometry)
{
    LokcTriangleList *list = terrainQueriesListOf(pair, geometry);
    ZkTriangleBin *bin = binOf(list);
    if (!bin)
        return nothing(list);
    // Only the box query's callbacks test against the box itself; the thread check stays off.
    return cellQuery(
        list, bin, &sBoxWarned, false,
        [&](ZkArray<int> &cells, int *sum) { return bin->getBoxCells(min, max, cells, sum); },
        [&](int cell, bool hierarchical, int thread, uint16_t stamp, ZkUserTriangleBuffer &out) {
            if (hierarchical)
                bin->collectCellInBox(cell, min, max, thread, stamp, out);
            else
                bin->collectCell(cell, min, max, thread, stamp, out);
        });
}

int32_t segment(LokcModelPair *pair, const KaVector3 p0, const KaVector3 p1, LokcGeometry *geometry)
{
    LokcTriangleList *list = terrainQueriesListOf(pair, geometry);
    ZkTriangleBin *bin = binOf(list);
    if (!bin)
        return nothing(list);
    ZkReal m[3], M[3];
    // The segment's bounding box is the filter a flat cell is collected with, while sub-bins get
    // the segment and the box.
    ZkTriangleBin::segmentBox(p0, p1, m, M);
    return cellQuery(
        list, bin, &sSegmentWarned, true,
        [&](ZkArray<int> &cells, int *sum) { return bin->getSegmentCells(p0, p1, cells, sum); },
        [&](int cell, bool hierarchical, int thread, uint16_t stamp, ZkUserTriangleBuffer &out) {
            if (hierarchical)
                bin->collectCellOnSegment(cell, p0, p1, m, M, thread, stamp, out);
            else
                bin->collectCell(cell, m, M, thread, stamp, out);
        });
}

// Room for all indices is made up front, since at most one triangle comes from each; a failed
// reserve returns 0 with the count already zeroed.
int32_t byIndex(LokcModelPair *pair, int count, const int *indices, LokcGeometry *geometry)
{
    LokcTriangleList *list = terrainQueriesListOf(pair, geometry);
    ZkTriangleBin *bin = binOf(list);
    if (!bin || count <= 0 || !indices)
        return nothing(list);
    list->mUserTriangleCount = 0;
    if (!reserve(list, count, "triBinTriListByIndexGeneratorCB: out of memory, failed to retreive triangles.\n",
                 nullptr))
        return 0;
    ZkTriangleMeshData *mesh = bin->getMeshData();
    // The range check uses the bin's triangle count, which for a top-level bin is the number of
    // mesh triangles it walked.
    const int triangles = bin->getTriangleCount();
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const int t = indices[i];
        if (t < 0 || t >= triangles)
            continue;
        if (mesh->copyTriangle(static_cast<unsigned>(t), &list->mUserTriangles[n]))
            ++n;
    }
    list->mUserTriangleCount = n;
    return n;
}

void resetOnceWarnings()
{
    sBoxWarned = false;
    sSegmentWarned = false;
    sColumnWarned = false;
}

} // namespace ZkTerrainQueries

int32_t triBinTriListByIndexGeneratorCB(LokcModelPair *pair, int count, const int *indices, LokcGeometry *list)
{
    return ZkTerrainQueries::byIndex(pair, count, indices, list);
}

} // namespace Zk
