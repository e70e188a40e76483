#ifndef ZKTERRAINPARAMETERS_H
#define ZKTERRAINPARAMETERS_H

#include "api/foundation/zkmemory.h"
#include "api/foundation/zkreal.h"

namespace Zk {

// The creation settings of a terrain's triangle bin: which axes span the cell
// grid and which one is up, the grid's cell counts, the margin around each
// cell and how far over-full cells are refined by sub-bins. A top-level
// triangle bin takes its parameters over and deletes them with itself; its
// sub-bins share them.
class ZkTerrainParameters {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    ZkTerrainParameters() = default;
    virtual ~ZkTerrainParameters() = default;

    // The two horizontal axes (0 x, 1 y, 2 z); the up axis becomes the
    // remaining one. Two equal indices or one outside 0-2 warn in the debug
    // configuration ("ZkTerrainParameters::setAxis wrong axis indices") and
    // are stored all the same, with an up axis still in 0-2.
    void setAxis(int first, int second);
    int getFirstAxis() const { return mFirstAxis; }
    int getSecondAxis() const { return mSecondAxis; }
    int getUpAxis() const { return mUpAxis; }

    // Margin (m) added around every cell when triangles are sorted in.
    void setThreshold(ZkReal threshold) { mThreshold = threshold; }
    ZkReal getThreshold() const { return mThreshold; }
    // Cells along the first and the second horizontal axis.
    void setCellCount(int first, int second)
    {
        mCellCountFirst = first;
        mCellCountSecond = second;
    }
    int getCellCountFirst() const { return mCellCountFirst; }
    int getCellCountSecond() const { return mCellCountSecond; }
    // Sub-bin levels allowed below the top grid (0: none).
    void setMaxDepth(int depth) { mMaxDepth = depth; }
    int getMaxDepth() const { return mMaxDepth; }
    // Cells of a sub-bin along its longest axis.
    void setSubdivisionCount(int count) { mSubdivisionCount = count; }
    int getSubdivisionCount() const { return mSubdivisionCount; }
    // A cell listing more triangles than this gets a sub-bin.
    void setMaxTrianglesPerCell(int count) { mMaxTrianglesPerCell = count; }
    int getMaxTrianglesPerCell() const { return mMaxTrianglesPerCell; }

private:
    int mFirstAxis = 0;
    int mSecondAxis = 1;
    int mUpAxis = 2;
    ZkReal mThreshold = 0;
    int mCellCountFirst = 0;
    int mCellCountSecond = 0;
    int mMaxDepth = 0;
    int mSubdivisionCount = 10;
    int mMaxTrianglesPerCell = 20;
};

} // namespace Zk

#endif
