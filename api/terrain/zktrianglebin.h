#ifndef ZKTRIANGLEBIN_H
#define ZKTRIANGLEBIN_H

#include <cstdint>

#include "api/foundation/zkarray.h"
#include "api/foundation/zkclasstype.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkreal.h"
#include "api/foundation/zkvector3.h"
#include "kcd/src/primitives/kcdtrianglelist.h"

namespace Zk {

class ZkTriangleMeshData;
class ZkTerrainParameters;
class ZkSubTriBin;

// Where a collection query writes: the user triangles the collision module
// reads, how many it holds, and how many the queries have written so far.
// A query never writes past the capacity (the terrain grows the buffer to the
// upper bound a cell query gives before it collects).
struct ZkUserTriangleBuffer {
    LokcUserTriangle *triangles = nullptr;
    int capacity = 0;
    int count = 0;
};

// The triangles of a terrain's mesh sorted into a regular grid of cells over
// two horizontal axes (A and B), with per cell the list of triangles that
// overlap it (its rectangle widened by the margin) and the lowest and highest
// point of those triangles along the up axis. Cells are numbered
// row × (count along A) + column, the column counting along A, the row along
// B. A cell listing more triangles than the parameters allow gets a
// ZkSubTriBin: a grid of the same kind over that cell alone, oriented along
// the cell's own extents, so that steep or dense ground is refined.
//
// Each cell's list is one contiguous run of a single integer array: the
// triangles are counted in one pass and written in a second. A triangle that
// lies in several cells is delivered once per query through per-thread
// 16-bit marks: each collection query takes a new stamp for its thread and
// marks every triangle it looks at with it.
//
// Coordinates are in the terrain's frame (m). A triangle with a coordinate
// that is not finite is listed in no cell; a query coordinate that is NaN
// finds no cell; infinite query bounds reach the edge of the grid.
class ZkTriangleBin {
    ZK_DECLARE_ROOT_CLASS_TYPE(ZkTriangleBin, 308)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // Build results.
    enum eBuildResult { kSuccess = 0, kBadParams = 1, kOutOfMemory = 2, kNoTriangles = 3 };

    // The most cells one grid may have, the top grid or one sub-bin: 2^24, a
    // grid of 4096 x 4096. A cell costs about 40 bytes of tables (its
    // triangle count, fill cursor, list pointer, height span and sub-bin
    // pointer), so one grid's tables stay under 700 MB; a larger request is
    // refused (kBadParams, with a warning in both configurations) before
    // anything is allocated.
    static constexpr long long kMaxCellCount = 1LL << 24;
    // The two passes of the fill: count the triangles of each cell, then list them.
    enum eFillMode { kCounting = 0, kFilling = 1 };

    // Top-level bin over the mesh data (not owned), taking the parameters
    // over (deleted with the bin). Axes from the parameters; the thread
    // count is the frame's maximum thread count (the processor count while
    // no frame exists), at least 1, taken again by each build.
    ZkTriangleBin(ZkTerrainParameters *parameters, ZkTriangleMeshData *meshData);
    // A bin with the given up axis; A or B of -1 derives both from the up
    // axis (up 0: A 2, B 1; up 1: A 0, B 2; up 2: A 0, B 1).
    ZkTriangleBin(int up, int axisA, int axisB);
    virtual ~ZkTriangleBin();
    ZkTriangleBin(const ZkTriangleBin &) = delete;
    ZkTriangleBin &operator=(const ZkTriangleBin &) = delete;

    // Inserts one triangle (corners a, b, c) with the index stored in the
    // cell lists: counting adds 1 to every cell it overlaps, filling lists it.
    virtual void insertTriangle(const ZkVector3 &a, const ZkVector3 &b, const ZkVector3 &c, int index,
                                eFillMode mode);
    // Inserts every triangle in order: those of the mesh data for a
    // top-level bin, the source triangles for a sub-bin.
    virtual void insertAllTriangles(eFillMode mode);

    // ---- Building (top level) ----
    // Sets the box the grid covers in place of the mesh's bounds. Equal up
    // and horizontal axes are fatal in the debug configuration
    // ("ZkTriangleBin::setBB  mUpAxis is not well defined").
    void setBoundingBox(const ZkVector3 &minimum, const ZkVector3 &maximum);
    // Builds the grid with the margin (m) and the two cell counts; replaces
    // a previous build. kBadParams: a count below 1, a grid of more than
    // kMaxCellCount cells (warned), axes that are not three distinct indices in 0-2, or
    // a box whose extent along A or B is negative or not finite;
    // kOutOfMemory: an allocation failed (everything allocated is freed);
    // kNoTriangles: the mesh has no triangle with finite corners. After a
    // failure the bin holds no cells and its queries find nothing.
    int build(ZkReal margin, int countA, int countB);
    // Lowest and highest point of each cell's triangles along up, clamped to
    // the box; an empty cell keeps (+largest, -largest). False when memory
    // runs out (the debug configuration warns
    // "ZkTriangleBin::computeCellHeight: not enough memory\n").
    bool computeCellHeight();

    // ---- Cell queries ----
    // The cells of the box [m, M] whose height range meets [m[up], M[up]],
    // column-major, written to cells (cleared first); returns their number
    // and gives the sum of their counts (an upper bound of the triangles) in
    // countSum. 0 for a box off the grid, an inverted box or NaN bounds.
    int getBoxCells(const ZkReal m[3], const ZkReal M[3], ZkArray<int> &cells, int *countSum) const;
    // The cells crossed by the segment from p to q (within their height
    // ranges); as getBoxCells. A segment whose squared length is below 1e-7
    // finds no cell.
    int getSegmentCells(const ZkReal p[3], const ZkReal q[3], ZkArray<int> &cells, int *countSum) const;
    // The cell under the point (a along A, b along B) at height h: a point
    // off the grid by at most margin takes the edge cell. False when no cell
    // lies there, or when the cell's highest point is below h; otherwise
    // the cell, its list and its count.
    bool getColumnCell(ZkReal a, ZkReal b, ZkReal h, ZkReal margin, int *cell, const int **list, int *count) const;
    // The count of a cell and its box (min, max; the height range along up).
    // -1 (boxes unwritten) for a cell outside the grid or an unbuilt bin.
    int getCellInfo(int column, int row, ZkReal minimum[3], ZkReal maximum[3]) const;

    // ---- Triangle collection ----
    // The next stamp of a thread's marks; 0 (no stamp, a warning) for a
    // thread index that is not below the thread count. At the wrap of the
    // 16-bit stamp the thread's marks are cleared, so that no triangle is
    // skipped.
    uint16_t newStamp(int thread);
    // Copies the cell's triangles not yet marked with the stamp to out (each
    // marked), except those whose three corners lie all below m or all above
    // M on one axis.
    void collectCell(int cell, const ZkReal m[3], const ZkReal M[3], int thread, uint16_t stamp,
                     ZkUserTriangleBuffer &out);
    // The same, through the cell's sub-bin (recursively) unless the box
    // strictly contains the cell's rectangle.
    void collectCellInBox(int cell, const ZkReal m[3], const ZkReal M[3], int thread, uint16_t stamp,
                          ZkUserTriangleBuffer &out);
    // The same for the segment p-q with its box m, M: the sub-bin's cells
    // crossed by the segment.
    void collectCellOnSegment(int cell, const ZkReal p[3], const ZkReal q[3], const ZkReal m[3], const ZkReal M[3],
                              int thread, uint16_t stamp, ZkUserTriangleBuffer &out);
    // A whole box query: its cells, a new stamp for the thread, each cell
    // collected (hierarchically when the maximum depth is above 0). cells is
    // scratch space. Returns out.count; 0 with a warning for a bad thread.
    int collectBox(const ZkReal m[3], const ZkReal M[3], int thread, ZkArray<int> &cells, ZkUserTriangleBuffer &out);
    // The same along the segment p-q.
    int collectSegment(const ZkReal p[3], const ZkReal q[3], int thread, ZkArray<int> &cells,
                       ZkUserTriangleBuffer &out);

    // ---- Statistics and edits ----
    // The largest count among the top-level cells; -1 without cells.
    int getLargestCellCount() const;
    // Accumulates over the cells (a cell with a sub-bin replaced by the
    // sub-bin's cells): each cell with a positive count adds 1 to cells and
    // its count to sum and updates minimum and maximum.
    void getStatistics(int *sum, int *cells, int *minimum, int *maximum) const;
    // Removes every occurrence of the triangle index from every cell list,
    // here and in the sub-bins (the last entry of a list takes its place).
    // An index listed nowhere changes nothing.
    void removeTriangle(int index);

    // ---- Boxes ----
    // Widens [min, max] to hold the triangle's three corners.
    static void growBox(ZkVector3 &min, ZkVector3 &max, ZkVector3 *const v[3]);
    // The box m (minimum) .. M (maximum) of the segment p .. q.
    static void segmentBox(const ZkReal p[3], const ZkReal q[3], ZkReal m[3], ZkReal M[3]);

    // ---- Accessors ----
    ZkTerrainParameters *getParameters() const { return mParameters; }
    ZkTriangleMeshData *getMeshData() const { return mMeshData; }
    int getThreadCount() const { return mThreadCount; }
    int getUpAxis() const { return mUpAxis; }
    int getAxisA() const { return mAxisA; }
    int getAxisB() const { return mAxisB; }
    int getCellCountA() const { return mCellCountA; }
    int getCellCountB() const { return mCellCountB; }
    ZkReal getCellSizeA() const { return mCellSizeA; }
    ZkReal getCellSizeB() const { return mCellSizeB; }
    ZkReal getOriginA() const { return mOriginA; }
    ZkReal getOriginB() const { return mOriginB; }
    ZkReal getMargin() const { return mMargin; }
    const ZkVector3 &getBoundingBoxMin() const { return mBBMin; }
    const ZkVector3 &getBoundingBoxMax() const { return mBBMax; }
    // Top level: the mesh's triangles; sub-bin: its source triangles.
    int getTriangleCount() const { return mTriangleCount; }
    int getDepth() const { return mDepth; }
    bool isBuilt() const { return mCellCounts != nullptr; }
    int getCellCount(int cell) const;
    // The cell's list (getCellCount entries); null outside the grid.
    const int *getCellList(int cell) const;
    // The cell's height range; false outside the grid.
    bool getCellHeight(int cell, ZkReal *lowest, ZkReal *highest) const;
    // The cell's sub-bin, null when it has none.
    ZkSubTriBin *getSubBin(int cell) const;
    // The region and the triangles the last deformation touched.
    ZkVector3 &getDeformedRegionMin() { return mDeformedMin; }
    ZkVector3 &getDeformedRegionMax() { return mDeformedMax; }
    ZkArray<int> &getDeformedTriangles() { return mDeformedTriangles; }
    // Scratch cell list of the terrain's collision queries (kept between
    // queries, so that it stops allocating once grown).
    ZkArray<int> &getQueryCells() { return mQueryCells; }

    // ---- Deformation (zktrianglebindeform.cpp) ----
    // Recomputes the height range of the cells whose rectangle meets the
    // horizontal extent of [m, M] (the range along up plays no part), from the
    // corners of their triangles, unclamped; the same, recursively, in their
    // sub-bins. False, with nothing changed below that cell, when a sub-bin
    // on the way has an up axis other than up (its cell lists would no
    // longer match the moved triangles).
    bool refreshCellHeights(const ZkReal m[3], const ZkReal M[3], int up);
    // Whether every sub-bin under the cells meeting the horizontal extent of
    // [m, M], at any depth, has the up axis up.
    bool subBinsKeepUpAxis(const ZkReal m[3], const ZkReal M[3], int up) const;
    // The smallest lowest and largest highest point over the top-level cells
    // (empty cells ignored); false when no cell holds a triangle.
    bool getHeightRange(ZkReal *lowest, ZkReal *highest) const;

protected:
    // Per-cell arrays for count A × count B cells, zeroed; false (all freed)
    // when memory runs out.
    bool allocateCells();
    // Frees the cells' arrays, entries, heights and sub-bins (own marks and
    // stamps stay).
    void freeCells();
    // Lowers *lowest and raises *highest to the lowest and highest corner,
    // along up, of the cell's triangles (a triangle without vertices is
    // passed over).
    void spanCellHeights(int cell, ZkReal *lowest, ZkReal *highest) const;
    // The two passes over insertAllTriangles; false when memory runs out.
    bool fill();
    // Whether a grid of countA x countB cells is within kMaxCellCount;
    // otherwise warns in the caller's name and answers false.
    static bool withinCellBound(const char *caller, int countA, int countB);
    // Every over-full cell gets a sub-bin; kOutOfMemory when one fails.
    int subdivide();
    // The sub-bin of one cell; kOutOfMemory, or kSuccess (also when the
    // cell's geometry is inconsistent and it stays a leaf).
    int makeSubdivision(int cell, int column, int row);
    // Grid origins, sizes and inverses from the box and the counts.
    void setGrid(int countA, int countB);
    bool threadIsValid(int thread) const;
    // The columns c0-c1 and rows r0-r1 (each in [-1, count]) of the box
    // [m, M] widened by the rounding allowance; false for NaN bounds.
    bool cellRange(const ZkReal m[3], const ZkReal M[3], int *c0, int *c1, int *r0, int *r1) const;
    bool triangleMeetsBox(int t, const ZkReal m[3], const ZkReal M[3]) const;
    void collectSubCellsInBox(const ZkReal m[3], const ZkReal M[3], int thread, uint16_t stamp,
                              ZkUserTriangleBuffer &out);

    ZkTerrainParameters *mParameters = nullptr;
    int mThreadCount = 1;
    uint16_t *mMarks = nullptr;   // thread count rows of mMarkRowLength
    uint16_t *mStamps = nullptr;  // one per thread
    int mMarkRowLength = 0;       // the mesh's triangle count
    bool mOwnsMarks = false;
    ZkVector3 mBBMin, mBBMax;
    bool mBBSet = false;
    ZkTriangleMeshData *mMeshData = nullptr;
    ZkReal mMargin = 0;
    ZkReal mOriginA = 0, mOriginB = 0;
    ZkReal mCellSizeA = 0, mCellSizeB = 0;
    ZkReal mInverseA = 0, mInverseB = 0;
    int mCellCountA = 0, mCellCountB = 0;
    int mUpAxis = 2, mAxisA = 0, mAxisB = 1;
    int *mFillCursors = nullptr;
    int *mCellCounts = nullptr;
    int64_t mTotal = 0;
    int **mCellLists = nullptr;
    int *mEntries = nullptr;
    ZkSubTriBin **mSubBins = nullptr;
    ZkReal *mCellHeights = nullptr; // lowest, highest per cell
    int mTriangleCount = 0;
    int mFillCounter = 0;
    ZkVector3 mDeformedMin, mDeformedMax;
    ZkArray<int> mDeformedTriangles;
    ZkArray<int> mQueryCells;
    int mDepth = 0;
    const int *mSourceTriangles = nullptr; // sub-bin: the parent cell's list
};

} // namespace Zk

#endif
