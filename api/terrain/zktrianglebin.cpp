/*
 * Sorts a triangle mesh into a uniform grid over the two horizontal axes, each cell listing the
 * triangles whose footprint, widened by a margin, overlaps it. build() sizes the grid from the
 * bounding box (given by setBoundingBox or computed from finite corners), then fill() counts and
 * writes the cell lists into one shared entries block, then the per-cell height ranges are
 * computed and over-full cells get sub-bins. A top-level bin owns the per-thread stamps, the
 * per-thread triangle marks and the parameters; its sub-bins receive pointers to the same marks
 * and stamps. Any failing build step frees the whole grid, so a bin is either fully built or
 * empty.
 */
#include "api/terrain/zktrianglebin.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "api/collision/zktrianglemeshdata.h"
#include "api/foundation/zkmessages.h"
#include "api/foundation/zkthread.h"
#include "api/simulation/zkframe.h"
#include "api/terrain/zksubtribin.h"
#include "api/terrain/zktrianglebingeometry.h"
#include "api/terrain/zkterrainparameters.h"

namespace Zk {

namespace {

// An empty box is held as min = kLargest and max = -kLargest, so the first growBox sets it to the
// first corner.
const ZkReal kLargest = std::numeric_limits<ZkReal>::max();

// The frame's maximum thread count without creating a frame: a frame not
// yet made would take the processor count. Row 0 of the marks belongs to
// the caller's thread, so there is always at least one.
int currentThreadCount()
{
    const ZkFrame *frame = ZkFrame::currentInstance();
    const int n = frame ? frame->getMaxThreadCount() : static_cast<int>(ZkThreadGetCPUCount());
    return n > 0 ? n : 1;
}

bool triangleBinIsFinite(const ZkVector3 &v)
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

} // namespace

// The top-level constructor takes its axes from the parameters when given and owns the stamps,
// marks and parameters from here on. The box and the deformed region start reversed, that is
// empty.
ZkTriangleBin::ZkTriangleBin(ZkTerrainParameters *parameters, ZkTriangleMeshData *meshData)
    : mParameters(parameters), mMeshData(meshData)
{
    if (parameters) {
        mAxisA = parameters->getFirstAxis();
        mAxisB = parameters->getSecondAxis();
        mUpAxis = parameters->getUpAxis();
    }
    mThreadCount = currentThreadCount();
    mStamps = static_cast<uint16_t *>(ZkMemory::createZeroed(sizeof(uint16_t) * static_cast<size_t>(mThreadCount)));
    mOwnsMarks = true;
    mBBMin.set(kLargest, kLargest, kLargest);
    mBBMax.set(-kLargest, -kLargest, -kLargest);
    mDeformedMin = mBBMin;
    mDeformedMax = mBBMax;
}

// Sub-bin constructor: when either horizontal axis is -1 they are taken from the up axis (up 0
// gives 2 and 1, up 1 gives 0 and 2, up 2 gives 0 and 1), with an up axis outside 0-2 read as 2.
// It allocates no stamps; the marks and stamps come from the parent through attach.
ZkTriangleBin::ZkTriangleBin(int up, int axisA, int axisB) : mUpAxis(up), mAxisA(axisA), mAxisB(axisB)
{
    if (axisA == -1 || axisB == -1) {
        static const int derived[3][2] = {{2, 1}, {0, 2}, {0, 1}};
        const int u = up >= 0 && up <= 2 ? up : 2;
        mAxisA = derived[u][0];
        mAxisB = derived[u][1];
    }
    mThreadCount = currentThreadCount();
    mBBMin.set(kLargest, kLargest, kLargest);
    mBBMax.set(-kLargest, -kLargest, -kLargest);
    mDeformedMin = mBBMin;
    mDeformedMax = mBBMax;
}

// The sub-bins go with the cells; marks, stamps and parameters are destroyed only by the owner,
// since sub-bins share the parent's.
ZkTriangleBin::~ZkTriangleBin()
{
    freeCells();
    if (mOwnsMarks) {
        ZkMemory::destroy(mMarks);
        ZkMemory::destroy(mStamps);
        delete mParameters;
    }
}

// Once set, build uses this box instead of computing one from the triangles, and keeps it on later
// builds.
void ZkTriangleBin::setBoundingBox(const ZkVector3 &minimum, const ZkVector3 &maximum)
{
#ifdef ZK_DEBUG
    if (mUpAxis == mAxisA || mUpAxis == mAxisB)
        ZkFatalError(0, "ZkTriangleBin::setBB  mUpAxis is not well defined");
#endif
    mBBMin = minimum;
    mBBMax = maximum;
    mBBSet = true;
}

// Either all three per-cell arrays exist afterwards or none does.
bool ZkTriangleBin::allocateCells()
{
    const size_t n = static_cast<size_t>(mCellCountA) * static_cast<size_t>(mCellCountB);
    mFillCursors = static_cast<int *>(ZkMemory::createZeroed(sizeof(int) * n));
    mCellCounts = static_cast<int *>(ZkMemory::createZeroed(sizeof(int) * n));
    mCellLists = static_cast<int **>(ZkMemory::createZeroed(sizeof(int *) * n));
    if (mFillCursors && mCellCounts && mCellLists)
        return true;
    freeCells();
    return false;
}

// Every pointer is nulled after it is destroyed, so a later build or the destructor destroys
// nothing twice.
void ZkTriangleBin::freeCells()
{
    if (mSubBins) {
        const int n = mCellCountA * mCellCountB;
        for (int i = 0; i < n; ++i)
            delete mSubBins[i];
        ZkMemory::destroy(mSubBins);
        mSubBins = nullptr;
    }
    ZkMemory::destroy(mFillCursors);
    ZkMemory::destroy(mCellCounts);
    ZkMemory::destroy(mCellLists);
    ZkMemory::destroy(mEntries);
    ZkMemory::destroy(mCellHeights);
    mFillCursors = nullptr;
    mCellCounts = nullptr;
    mCellLists = nullptr;
    mEntries = nullptr;
    mCellHeights = nullptr;
    mTotal = 0;
}

// Example: a box from 0 to 100 along A with 4 cells gives cells 25 wide and an inverse of 0.04, so
// coordinate 60 lands in cell 2.
void ZkTriangleBin::setGrid(int countA, int countB)
{
    mCellCountA = countA;
    mCellCountB = countB;
    mOriginA = mBBMin[mAxisA];
    mOriginB = mBBMin[mAxisB];
    mCellSizeA = (mBBMax[mAxisA] - mBBMin[mAxisA]) / countA;
    mCellSizeB = (mBBMax[mAxisB] - mBBMin[mAxisB]) / countB;
    // A grid without extent along an axis (a vertical wall seen edge-on)
    // maps every coordinate to cell 0 there, rather than 0 × infinity.
    mInverseA = mCellSizeA > 0 ? 1.0 / mCellSizeA : 0.0;
    mInverseB = mCellSizeB > 0 ? 1.0 / mCellSizeB : 0.0;
}

bool ZkTriangleBin::withinCellBound(const char *caller, int countA, int countB)
{
    // The product is taken in 64 bits: 100000 × 100000 cells would overflow an int before the
    // comparison.
    const long long cells = static_cast<long long>(countA) * countB;
    if (cells <= kMaxCellCount)
        return true;
    ZkWarning(0, "%s: a grid of %d x %d cells is more than the %lld cells a grid may have; refused.\n", caller,
              countA, countB, kMaxCellCount);
    return false;
}

// Returns kSuccess, kBadParams, kNoTriangles or kOutOfMemory. Any earlier grid is freed first, so
// a failed build leaves the bin unbuilt rather than holding the old grid.
int ZkTriangleBin::build(ZkReal margin, int countA, int countB)
{
    freeCells();
    if (countA < 1 || countB < 1)
        return kBadParams;
    if (!withinCellBound("ZkTriangleBin::build", countA, countB))
        return kBadParams;
    if (mAxisA < 0 || mAxisA > 2 || mAxisB < 0 || mAxisB > 2 || mUpAxis < 0 || mUpAxis > 2 || mAxisA == mAxisB ||
        mAxisA == mUpAxis || mAxisB == mUpAxis)
        return kBadParams;
    if (!mMeshData)
        return kNoTriangles;
    if (mOwnsMarks) {
        // The marks get one row per thread the frame may run when the bin
        // is built (the count cannot be raised once library objects exist).
        const int threads = currentThreadCount();
        // The stamps are reallocated only when the thread count changed; the marks follow in fill,
        // sized by the new count.
        if (threads != mThreadCount) {
            ZkMemory::destroy(mStamps);
            mStamps = nullptr;
            mThreadCount = threads;
        }
        if (!mStamps)
            mStamps = static_cast<uint16_t *>(
                ZkMemory::createZeroed(sizeof(uint16_t) * static_cast<size_t>(mThreadCount)));
        if (!mStamps)
            return kOutOfMemory;
    }
    mCellCountA = countA;
    mCellCountB = countB;
    if (!allocateCells())
        return kOutOfMemory;
    mMargin = margin;

    const unsigned triangles = mMeshData->getTriangleCount();
    if (!mBBSet) {
        mBBMin.set(kLargest, kLargest, kLargest);
        mBBMax.set(-kLargest, -kLargest, -kLargest);
        for (unsigned t = 0; t < triangles; ++t) {
            ZkVector3 *v[3];
            mMeshData->getTriangleVertexPointers(t, &v[0], &v[1], &v[2]);
            if (!v[0] || !triangleBinIsFinite(*v[0]) || !triangleBinIsFinite(*v[1]) || !triangleBinIsFinite(*v[2]))
                continue;
            growBox(mBBMin, mBBMax, v);
        }
    }
    // No triangle, or none with finite corners (the box stayed empty).
    if (triangles == 0 || (!mBBSet && mBBMin[0] > mBBMax[0])) {
        freeCells();
        return kNoTriangles;
    }
    const ZkReal extentA = mBBMax[mAxisA] - mBBMin[mAxisA], extentB = mBBMax[mAxisB] - mBBMin[mAxisB];
    // A zero extent is accepted (setGrid maps it to cell 0); a reversed box set by the host, a
    // non-finite extent or a non-finite margin is refused.
    if (!(extentA >= 0 && extentB >= 0 && std::isfinite(extentA) && std::isfinite(extentB)) || !std::isfinite(margin)) {
        freeCells();
        return kBadParams;
    }
    setGrid(countA, countB);
    if (!fill()) {
        freeCells();
        return kOutOfMemory;
    }
    // The mesh's half-edge data is built here, once, when the mesh has not yet reached the built
    // state.
    if (mMeshData->getCreationMode() != ZkTriangleMeshData::kBuilt) {
        mMeshData->buildHalfEdges();
        if (mMeshData->getCreationMode() != ZkTriangleMeshData::kBuilt) {
            freeCells();
            return kOutOfMemory;
        }
    }
    if (!computeCellHeight()) {
        freeCells();
        return kOutOfMemory;
    }
    // Sub-bins are made only while this bin's depth is below the parameters' maximum, and only an
    // out-of-memory failure reaches here to undo the build.
    if (mParameters && mDepth < mParameters->getMaxDepth()) {
        const int result = subdivide();
        if (result != kSuccess) {
            freeCells();
            return result;
        }
    }
    return kSuccess;
}

// Two passes over the same triangles: the first counts entries per cell, the offsets then carve
// one block into consecutive cell lists, and the second writes the indices. Example: counts 2, 0
// and 3 give lists at offsets 0, 2 and 2 in a block of 5.
bool ZkTriangleBin::fill()
{
    const size_t n = static_cast<size_t>(mCellCountA) * static_cast<size_t>(mCellCountB);
    mFillCounter = 0;
    mTotal = 0;
    insertAllTriangles(kCounting);
    if (mTotal > INT_MAX)
        return false;
    // Room for at least one entry, so that a grid whose triangles all missed
    // it still tells a built grid from a failed one.
    mEntries = static_cast<int *>(ZkMemory::create(sizeof(int) * static_cast<size_t>(mTotal > 0 ? mTotal : 1)));
    if (!mEntries)
        return false;
    int *next = mEntries;
    for (size_t i = 0; i < n; ++i) {
        mCellLists[i] = next;
        next += mCellCounts[i];
        mFillCursors[i] = 0;
    }
    mFillCounter = 0;
    insertAllTriangles(kFilling);
    // A top-level bin counts every mesh triangle, including those skipped for missing corners, so
    // the marks hold one entry per mesh index per thread.
    if (mDepth == 0) {
        mTriangleCount = mFillCounter;
        if (mOwnsMarks) {
            ZkMemory::destroy(mMarks);
            const size_t marks = static_cast<size_t>(mTriangleCount) * static_cast<size_t>(mThreadCount);
            mMarks = static_cast<uint16_t *>(ZkMemory::createZeroed(sizeof(uint16_t) * (marks > 0 ? marks : 1)));
            mMarkRowLength = mTriangleCount;
            if (!mMarks)
                return false;
            // The stamps are zeroed with the new, zeroed marks, so no mark matches a current
            // stamp.
            std::memset(mStamps, 0, sizeof(uint16_t) * static_cast<size_t>(mThreadCount));
        }
    }
    return true;
}

// Both fill passes call this, so the two passes visit the same triangles in the same order and the
// counts match the writes. A sub-bin inserts its source triangles by their mesh index; the top
// level uses the running counter, which equals the mesh index.
void ZkTriangleBin::insertAllTriangles(eFillMode mode)
{
    if (!mMeshData)
        return;
    if (mSourceTriangles) {
        for (int i = 0; i < mTriangleCount; ++i) {
            ZkVector3 *v[3];
            const int t = mSourceTriangles[i];
            mMeshData->getTriangleVertexPointers(static_cast<unsigned>(t), &v[0], &v[1], &v[2]);
            if (v[0])
                insertTriangle(*v[0], *v[1], *v[2], t, mode);
        }
        return;
    }
    const unsigned triangles = mMeshData->getTriangleCount();
    for (unsigned t = 0; t < triangles; ++t) {
        ZkVector3 *v[3];
        mMeshData->getTriangleVertexPointers(t, &v[0], &v[1], &v[2]);
        if (v[0])
            insertTriangle(*v[0], *v[1], *v[2], mFillCounter, mode);
        ++mFillCounter;
    }
}

// The triangle's footprint on the A-B plane, widened by the margin and a rounding allowance,
// selects a range of columns and rows clamped to the grid. Each cell in the range is then tested
// against the triangle itself, so a long diagonal triangle skips the cells its bounding rectangle
// covers but it does not.
void ZkTriangleBin::insertTriangle(const ZkVector3 &a, const ZkVector3 &b, const ZkVector3 &c, int index,
                                   eFillMode mode)
{
    if (!mCellCounts || (mode == kFilling && !mEntries))
        return; // no grid allocated

    // A corner that is not finite has no place on the grid.
    if (!triangleBinIsFinite(a) || !triangleBinIsFinite(b) || !triangleBinIsFinite(c))
        return;
    const ZkReal pa[2] = {a[mAxisA], a[mAxisB]}, pb[2] = {b[mAxisA], b[mAxisB]}, pc[2] = {c[mAxisA], c[mAxisB]};
    const ZkReal minA = std::fmin(pa[0], std::fmin(pb[0], pc[0])), maxA = std::fmax(pa[0], std::fmax(pb[0], pc[0]));
    const ZkReal minB = std::fmin(pa[1], std::fmin(pb[1], pc[1])), maxB = std::fmax(pa[1], std::fmax(pb[1], pc[1]));
    const ZkReal marginA =
        mMargin + ZkTriangleBinGeometry::roundingAllowance(mCellSizeA, mBBMin[mAxisA], mBBMax[mAxisA]);
    const ZkReal marginB =
        mMargin + ZkTriangleBinGeometry::roundingAllowance(mCellSizeB, mBBMin[mAxisB], mBBMax[mAxisB]);
    int c0, c1, r0, r1;
    if (!ZkTriangleBinGeometry::cellIndex(minA - marginA, mOriginA, mInverseA, mCellCountA, &c0) ||
        !ZkTriangleBinGeometry::cellIndex(maxA + marginA, mOriginA, mInverseA, mCellCountA, &c1) ||
        !ZkTriangleBinGeometry::cellIndex(minB - marginB, mOriginB, mInverseB, mCellCountB, &r0) ||
        !ZkTriangleBinGeometry::cellIndex(maxB + marginB, mOriginB, mInverseB, mCellCountB, &r1))
        return;
    c0 = c0 < 0 ? 0 : (c0 > mCellCountA - 1 ? mCellCountA - 1 : c0);
    c1 = c1 < 0 ? 0 : (c1 > mCellCountA - 1 ? mCellCountA - 1 : c1);
    r0 = r0 < 0 ? 0 : (r0 > mCellCountB - 1 ? mCellCountB - 1 : r0);
    r1 = r1 < 0 ? 0 : (r1 > mCellCountB - 1 ? mCellCountB - 1 : r1);
    const ZkReal halfA = mCellSizeA * 0.5 + marginA, halfB = mCellSizeB * 0.5 + marginB;
    for (int row = r0; row <= r1; ++row) {
        const ZkReal centreB = mOriginB + (row + 0.5) * mCellSizeB;
        for (int column = c0; column <= c1; ++column) {
            const ZkReal centreA = mOriginA + (column + 0.5) * mCellSizeA;
            if (!ZkTriangleBinGeometry::triangleOverlapsRectangle(pa, pb, pc, centreA, centreB, halfA, halfB))
                continue;
            // Cells are stored row by row: column 2 of row 1 in a grid 4 columns wide is cell 6.
            const int cell = row * mCellCountA + column;
            if (mode == kCounting) {
                ++mCellCounts[cell];
                ++mTotal;
            } else if (mFillCursors[cell] < mCellCounts[cell]) {
                mCellLists[cell][mFillCursors[cell]++] = index;
            }
        }
    }
}

// Widens the box to take in the triangle's three corners, one axis at a time.
void ZkTriangleBin::growBox(ZkVector3 &min, ZkVector3 &max, ZkVector3 *const v[3])
{
    for (int k = 0; k < 3; ++k)
        for (int axis = 0; axis < 3; ++axis) {
            if ((*v[k])[axis] < min[axis])
                min[axis] = (*v[k])[axis];
            if ((*v[k])[axis] > max[axis])
                max[axis] = (*v[k])[axis];
        }
}

// The axis-aligned box of the segment from p to q.
void ZkTriangleBin::segmentBox(const ZkReal p[3], const ZkReal q[3], ZkReal m[3], ZkReal M[3])
{
    for (int k = 0; k < 3; ++k) {
        m[k] = p[k] < q[k] ? p[k] : q[k];
        M[k] = p[k] < q[k] ? q[k] : p[k];
    }
}

// Only widens the range passed in, from the up coordinates of the corners of the cell's triangles.
void ZkTriangleBin::spanCellHeights(int cell, ZkReal *lowest, ZkReal *highest) const
{
    const int *list = mCellLists[cell];
    for (int i = 0; i < mCellCounts[cell]; ++i) {
        ZkVector3 *v[3];
        mMeshData->getTriangleVertexPointers(static_cast<unsigned>(list[i]), &v[0], &v[1], &v[2]);
        if (!v[0])
            continue;
        for (int k = 0; k < 3; ++k) {
            const ZkReal h = (*v[k])[mUpAxis];
            if (h < *lowest)
                *lowest = h;
            if (h > *highest)
                *highest = h;
        }
    }
}

// Two values per cell, lowest then highest. An empty cell keeps the reversed kLargest pair; a
// filled one is clipped to the box along up, which matters when the host set a box lower than the
// triangles.
bool ZkTriangleBin::computeCellHeight()
{
    const int n = mCellCountA * mCellCountB;
    ZkMemory::destroy(mCellHeights);
    mCellHeights = static_cast<ZkReal *>(ZkMemory::create(sizeof(ZkReal) * 2 * static_cast<size_t>(n)));
    if (!mCellHeights) {
#ifdef ZK_DEBUG
        ZkWarning(0, "ZkTriangleBin::computeCellHeight: not enough memory\n");
#endif
        return false;
    }
    const ZkReal lowLimit = mBBMin[mUpAxis], highLimit = mBBMax[mUpAxis];
    for (int cell = 0; cell < n; ++cell) {
        ZkReal lowest = kLargest, highest = -kLargest;
        spanCellHeights(cell, &lowest, &highest);
        if (mCellCounts[cell] > 0) {
            if (lowest < lowLimit)
                lowest = lowLimit;
            if (highest > highLimit)
                highest = highLimit;
        }
        mCellHeights[2 * cell] = lowest;
        mCellHeights[2 * cell + 1] = highest;
    }
    return true;
}

// The sub-bin array has a slot for every cell, null where a cell stays within the limit or stays a
// leaf; only running out of memory stops the loop.
int ZkTriangleBin::subdivide()
{
    const int n = mCellCountA * mCellCountB;
    mSubBins = static_cast<ZkSubTriBin **>(ZkMemory::createZeroed(sizeof(ZkSubTriBin *) * static_cast<size_t>(n)));
    if (!mSubBins)
        return kOutOfMemory;
    const int limit = mParameters->getMaxTrianglesPerCell();
    for (int cell = 0; cell < n; ++cell) {
        if (mCellCounts[cell] <= limit)
            continue;
        const int result = makeSubdivision(cell, cell % mCellCountA, cell / mCellCountA);
        if (result == kOutOfMemory)
            return result;
    }
    return kSuccess;
}

int ZkTriangleBin::makeSubdivision(int cell, int column, int row)
{
    // The sub-bin's box is the cell's footprint with its height range, and its axes are the cell's
    // extents sorted longest first.
    const ZkReal lowest = mCellHeights[2 * cell], highest = mCellHeights[2 * cell + 1];
    ZkReal extent[3];
    extent[mAxisA] = mCellSizeA;
    extent[mAxisB] = mCellSizeB;
    extent[mUpAxis] = highest - lowest;
    const int v = mParameters->getSubdivisionCount();

    // Largest extent first; at equal extents the height comes before either
    // horizontal axis and B before A.
    int order[3] = {mUpAxis, mAxisB, mAxisA};
    // Insertion sort of three axes by extent, descending; the strict comparison keeps the listed
    // order at ties.
    for (int i = 1; i < 3; ++i)
        for (int j = i; j > 0 && extent[order[j]] > extent[order[j - 1]]; --j) {
            const int s = order[j];
            order[j] = order[j - 1];
            order[j - 1] = s;
        }
    const int axisA = order[0], axisB = order[1], up = order[2];

    // Example: a 10 × 10 cell 50 high with 10 subdivisions sorts to up first and B second; the
    // ratio 10 / 50 = 0.2 gives 2 cells along B. A ratio of 0.15 would give 1.5, which drops to 1.
    int c = 1;
    const ZkReal ratio = extent[axisA] > 0 ? extent[axisB] / extent[axisA] : 0.0;
    if (ratio >= 0 && ratio <= 1 && v >= 1) {
        c = static_cast<int>(v * ratio);
        if (c < 2)
            c = 1;
    }

    ZkVector3 minimum, maximum;
    minimum[mAxisA] = mBBMin[mAxisA] + column * mCellSizeA;
    maximum[mAxisA] = minimum[mAxisA] + mCellSizeA;
    minimum[mAxisB] = mBBMin[mAxisB] + row * mCellSizeB;
    maximum[mAxisB] = minimum[mAxisB] + mCellSizeB;
    minimum[mUpAxis] = lowest;
    maximum[mUpAxis] = highest;

    // An inconsistent cell (its height range reversed by a box set smaller
    // than the triangles, say) is kept as a leaf, which is always correct.
    const bool reversedUp = minimum[up] > maximum[up];
    const bool negativeA = v >= 1 && extent[axisA] / v < 0, negativeB = extent[axisB] / c < 0;
#ifdef ZK_DEBUG
    if (reversedUp)
        ZkFatalError(0, "ZkTriangleBin::makeSubdivision  axe z a l'envers");
    if (negativeA)
        ZkFatalError(0, "ZkTriangleBin::makeSubdivision  axe x a l'envers");
    if (negativeB)
        ZkFatalError(0, "ZkTriangleBin::makeSubdivision  axe y a l'envers");
#endif
    if (reversedUp || negativeA || negativeB)
        return kSuccess;

    ZkSubTriBin *sub = new ZkSubTriBin(axisA, axisB, up);
    if (!sub)
        return kOutOfMemory;
    // The sub-bin lists exactly this cell's triangles, one level deeper, and writes into the
    // parent's marks and stamps by thread.
    sub->attach(*this, mCellLists[cell], mCellCounts[cell], mDepth + 1, mMarks, mStamps, mMarkRowLength,
                mThreadCount, minimum, maximum);
    const int result = sub->init(mMargin, v, c);
    // A sub-bin that fails for any reason but memory is dropped and the cell stays a leaf.
    if (result != kSuccess) {
        delete sub;
        return result == kOutOfMemory ? kOutOfMemory : kSuccess;
    }
    mSubBins[cell] = sub;
    return kSuccess;
}

} // namespace Zk
