// The triangle bin's side of a deformation: triangles keep their horizontal
// footprint, so the cell lists stay valid and only the height ranges of the
// cells under the moved triangles change.
#include <cfloat>

#include "api/collision/zktrianglemeshdata.h"
#include "api/terrain/zksubtribin.h"
#include "api/terrain/zktrianglebin.h"

namespace Zk {

namespace {

// The query box with its range along up widened to the whole real line, so
// that the horizontal extent alone selects the cells.
void widen(const ZkReal m[3], const ZkReal M[3], int up, ZkReal wm[3], ZkReal wM[3])
{
    for (int k = 0; k < 3; ++k) {
        wm[k] = m[k];
        wM[k] = M[k];
    }
    wm[up] = -DBL_MAX;
    wM[up] = DBL_MAX;
}

// The bin's cells whose rectangle meets the horizontal extent of [m, M].
int cellsUnder(const ZkTriangleBin &bin, const ZkReal m[3], const ZkReal M[3], ZkArray<int> &cells)
{
    ZkReal wm[3], wM[3];
    widen(m, M, bin.getUpAxis(), wm, wM);
    int sum = 0;
    return bin.getBoxCells(wm, wM, cells, &sum);
}

} // namespace

bool ZkTriangleBin::refreshCellHeights(const ZkReal m[3], const ZkReal M[3], int up)
{
    if (!isBuilt() || !mCellHeights || !mMeshData)
        return true;
    ZkArray<int> cells;
    const int n = cellsUnder(*this, m, M, cells);
    bool sound = true;
    for (int i = 0; i < n; ++i) {
        const int cell = cells[i];
        ZkReal lowest = DBL_MAX, highest = -DBL_MAX;
        spanCellHeights(cell, &lowest, &highest);
        mCellHeights[2 * cell] = lowest;
        mCellHeights[2 * cell + 1] = highest;
        ZkSubTriBin *sub = getSubBin(cell);
        if (!sub)
            continue;
        if (sub->getUpAxis() != up) {
            sound = false;
            continue;
        }
        sound = sub->refreshCellHeights(m, M, up) && sound;
    }
    return sound;
}

bool ZkTriangleBin::subBinsKeepUpAxis(const ZkReal m[3], const ZkReal M[3], int up) const
{
    if (!isBuilt() || !mSubBins)
        return true;
    ZkArray<int> cells;
    const int n = cellsUnder(*this, m, M, cells);
    for (int i = 0; i < n; ++i) {
        const ZkSubTriBin *sub = getSubBin(cells[i]);
        if (sub && (sub->getUpAxis() != up || !sub->subBinsKeepUpAxis(m, M, up)))
            return false;
    }
    return true;
}

bool ZkTriangleBin::getHeightRange(ZkReal *lowest, ZkReal *highest) const
{
    if (!isBuilt() || !mCellHeights)
        return false;
    ZkReal lo = DBL_MAX, hi = -DBL_MAX;
    const int n = mCellCountA * mCellCountB;
    for (int cell = 0; cell < n; ++cell) {
        if (mCellCounts[cell] <= 0)
            continue;
        if (mCellHeights[2 * cell] < lo)
            lo = mCellHeights[2 * cell];
        if (mCellHeights[2 * cell + 1] > hi)
            hi = mCellHeights[2 * cell + 1];
    }
    if (lo > hi)
        return false;
    *lowest = lo;
    *highest = hi;
    return true;
}

} // namespace Zk
