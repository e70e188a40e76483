/*
 * Attaches a sub-bin under a parent bin and builds its finer grid, borrowing the parent's
 * parameters, mesh data, marks and stamps instead of owning them. attach must run before init:
 * init reads the source list, depth and parameters that attach sets. It then sorts the triangles
 * into cells, computes the cell heights and subdivides again while the depth is below the maximum.
 */
#include "api/terrain/zksubtribin.h"

#include "api/foundation/zkmessages.h"
#include "api/terrain/zkterrainparameters.h"

namespace Zk {

// The constructor takes (a, b, up) but the base takes (up, a, b), so the arguments are reordered
// here.
ZkSubTriBin::ZkSubTriBin(int axisA, int axisB, int up) : ZkTriangleBin(up, axisA, axisB) {}

ZkSubTriBin::~ZkSubTriBin()
{
    // The marks, stamps and parameters belong to the top-level bin.
    mMarks = nullptr;
    mStamps = nullptr;
    mParameters = nullptr;
}

void ZkSubTriBin::attach(const ZkTriangleBin &parent, const int *source, int count, int depth, uint16_t *marks,
                         uint16_t *stamps, int markRowLength, int threadCount, const ZkVector3 &minimum,
                         const ZkVector3 &maximum)
{
    mParameters = parent.getParameters();
    mMeshData = parent.getMeshData();
    mSourceTriangles = source;
    mTriangleCount = count;
    mDepth = depth;
    mMarks = marks;
    mStamps = stamps;
    mMarkRowLength = markRowLength;
    mThreadCount = threadCount;
    // The marks are borrowed, not owned by this sub-bin.
    mOwnsMarks = false;
    setBoundingBox(minimum, maximum);
}

int ZkSubTriBin::init(ZkReal margin, int countA, int countB)
{
    if (countA < 1 || countB < 1) {
#ifdef ZK_DEBUG
        ZkFatalError(0, "ZkSubTriBin::init  kBadParams");
#endif
        return kBadParams;
    }
    if (!withinCellBound("ZkSubTriBin::init", countA, countB))
        return kBadParams;
    // Cells from an earlier init are freed first, so init can run again.
    freeCells();
    mMargin = margin;
    mCellCountA = countA;
    mCellCountB = countB;
    if (!allocateCells())
        return kOutOfMemory;
    setGrid(countA, countB);
    // A failed fill or height computation is reported as kOutOfMemory and leaves no cells
    // allocated.
    if (!fill() || !computeCellHeight()) {
        freeCells();
        return kOutOfMemory;
    }
    // Without parameters, or at the maximum depth, the sub-bin stays a leaf; a failed subdivide
    // frees this level's cells and passes its code up.
    if (mParameters && mDepth < mParameters->getMaxDepth()) {
        const int result = subdivide();
        if (result != kSuccess) {
            freeCells();
            return result;
        }
    }
    return kSuccess;
}

} // namespace Zk
