// The triangle bin's queries: which cells a box, a segment or a point
// touches, the triangles of those cells (each once per query), statistics
// and removal.
#include <climits>
#include <cmath>
#include <cstring>

#include "api/collision/zktrianglemeshdata.h"
#include "api/foundation/zkmessages.h"
#include "api/terrain/zksubtribin.h"
#include "api/terrain/zktrianglebin.h"
#include "api/terrain/zktrianglebingeometry.h"
#include "api/terrain/zkterrainparameters.h"

namespace Zk {

namespace {

// Below 1e-7 the segment's direction is not normalised: no cell.
const ZkReal kMinimumSegmentLength2 = 1e-7;

// Pulls an index that cellIndex clamped to -1 or count back onto the grid: with count 8, -1
// becomes 0, 8 becomes 7, and 3 stays 3.
inline int clampIndex(int i, int count)
{
    return i < 0 ? 0 : (i > count - 1 ? count - 1 : i);
}

// The segment p-q as its start, unit direction and length, and its box.
struct Segment {
    // Points at the caller's start array rather than holding a copy, so that array must outlive
    // the Segment.
    const ZkReal *p;
    ZkReal direction[3];
    ZkReal length;
};

// Returns false, leaving s unusable, when the squared length is below kMinimumSegmentLength2, NaN
// (the negated comparison catches it) or infinite. For p = (0,0,0) and q = (3,4,0): d2 = 25,
// length 5, direction (0.6, 0.8, 0).
bool makeSegment(const ZkReal p[3], const ZkReal q[3], Segment *s)
{
    ZkReal d2 = 0;
    for (int k = 0; k < 3; ++k) {
        s->direction[k] = q[k] - p[k];
        d2 += s->direction[k] * s->direction[k];
    }
    if (!(d2 >= kMinimumSegmentLength2) || !std::isfinite(d2))
        return false;
    s->length = std::sqrt(d2);
    for (int k = 0; k < 3; ++k)
        s->direction[k] /= s->length;
    s->p = p;
    return true;
}

} // namespace

// Cells are numbered row × mCellCountA + column. An unbuilt bin or an out-of-range cell reads as
// 0, the same as an empty cell.
int ZkTriangleBin::getCellCount(int cell) const
{
    return isBuilt() && cell >= 0 && cell < mCellCountA * mCellCountB ? mCellCounts[cell] : 0;
}

const int *ZkTriangleBin::getCellList(int cell) const
{
    return isBuilt() && cell >= 0 && cell < mCellCountA * mCellCountB ? mCellLists[cell] : nullptr;
}

// False, with both outputs untouched, when the bin has no height table.
bool ZkTriangleBin::getCellHeight(int cell, ZkReal *lowest, ZkReal *highest) const
{
    if (!isBuilt() || !mCellHeights || cell < 0 || cell >= mCellCountA * mCellCountB)
        return false;
    *lowest = mCellHeights[2 * cell];
    *highest = mCellHeights[2 * cell + 1];
    return true;
}

// Null both for a cell without a sub-bin and for a bin built without any.
ZkSubTriBin *ZkTriangleBin::getSubBin(int cell) const
{
    return isBuilt() && mSubBins && cell >= 0 && cell < mCellCountA * mCellCountB ? mSubBins[cell] : nullptr;
}

// Returns -1 and leaves the box unwritten for an invalid column or row. Otherwise it returns the
// cell's triangle count and fills the box: in the plane it comes from the grid's minimum corner
// plus whole cells (column 2, size 10 m, minimum 100 gives 120 to 130), and along the up axis from
// the cell's stored lowest and highest heights.
int ZkTriangleBin::getCellInfo(int column, int row, ZkReal minimum[3], ZkReal maximum[3]) const
{
    if (!isBuilt() || column < 0 || column >= mCellCountA || row < 0 || row >= mCellCountB)
        return -1;
    const int cell = row * mCellCountA + column;
    minimum[mAxisA] = mBBMin[mAxisA] + column * mCellSizeA;
    maximum[mAxisA] = mBBMin[mAxisA] + column * mCellSizeA + mCellSizeA;
    minimum[mAxisB] = mBBMin[mAxisB] + row * mCellSizeB;
    maximum[mAxisB] = mBBMin[mAxisB] + row * mCellSizeB + mCellSizeB;
    minimum[mUpAxis] = mCellHeights[2 * cell];
    maximum[mUpAxis] = mCellHeights[2 * cell + 1];
    return mCellCounts[cell];
}

// False when any corner coordinate is NaN. Each index may come back as -1 (below the grid) or as
// the count (past it), so callers must test and clamp.
bool ZkTriangleBin::cellRange(const ZkReal m[3], const ZkReal M[3], int *c0, int *c1, int *r0, int *r1) const
{
    // Widened by the rounding allowance, so that a box flat against a cell
    // edge (or the grid's far edge) reaches the cells on both sides.
    const ZkReal allowA = ZkTriangleBinGeometry::roundingAllowance(mCellSizeA, mBBMin[mAxisA], mBBMax[mAxisA]);
    const ZkReal allowB = ZkTriangleBinGeometry::roundingAllowance(mCellSizeB, mBBMin[mAxisB], mBBMax[mAxisB]);
    return ZkTriangleBinGeometry::cellIndex(m[mAxisA] - allowA, mOriginA, mInverseA, mCellCountA, c0) &&
           ZkTriangleBinGeometry::cellIndex(M[mAxisA] + allowA, mOriginA, mInverseA, mCellCountA, c1) &&
           ZkTriangleBinGeometry::cellIndex(m[mAxisB] - allowB, mOriginB, mInverseB, mCellCountB, r0) &&
           ZkTriangleBinGeometry::cellIndex(M[mAxisB] + allowB, mOriginB, mInverseB, mCellCountB, r1);
}

// Lists, column by column, the cells whose plane range meets the box and whose height span
// overlaps the box's up range. countSum adds the cells' list lengths, so a triangle listed in
// several cells is counted once per cell; the total is capped at INT_MAX. Returns the number of
// cells, or 0 when nothing qualifies or memory fails.
int ZkTriangleBin::getBoxCells(const ZkReal m[3], const ZkReal M[3], ZkArray<int> &cells, int *countSum) const
{
    cells.clear();
    *countSum = 0;
    if (!isBuilt())
        return 0;
    int c0, c1, r0, r1;
    if (!cellRange(m, M, &c0, &c1, &r0, &r1))
        return 0;
    // Rejects a box wholly below or past the grid on either axis, and an inverted box (minimum
    // above maximum), before clamping could turn either into a one-cell range.
    if (c1 < 0 || c0 >= mCellCountA || r1 < 0 || r0 >= mCellCountB || c0 > c1 || r0 > r1)
        return 0;
    c0 = clampIndex(c0, mCellCountA);
    c1 = clampIndex(c1, mCellCountA);
    r0 = clampIndex(r0, mCellCountB);
    r1 = clampIndex(r1, mCellCountB);
    // For instance, columns 1 to 3 and rows 0 to 1 need 3 × 2 = 6 slots.
    const size_t needed = static_cast<size_t>(c1 - c0 + 1) * static_cast<size_t>(r1 - r0 + 1);
    cells.reserve(needed);
    if (cells.capacity() < needed) // out of memory, reported by the array
        return 0;
    int64_t sum = 0;
    for (int column = c0; column <= c1; ++column)
        for (int row = r0; row <= r1; ++row) {
            const int cell = row * mCellCountA + column;
            if (mCellHeights[2 * cell] <= M[mUpAxis] && mCellHeights[2 * cell + 1] >= m[mUpAxis]) {
                cells.push_back(cell);
                sum += mCellCounts[cell];
            }
        }
    *countSum = sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
    return static_cast<int>(cells.size());
}

// Like getBoxCells, but a cell of the segment's box range is kept only if the segment itself
// passes through the cell's box. The cell box is widened in the plane by the rounding allowance,
// and its up extent is the cell's height span. A segment too short or non-finite for makeSegment
// yields no cells.
int ZkTriangleBin::getSegmentCells(const ZkReal p[3], const ZkReal q[3], ZkArray<int> &cells, int *countSum) const
{
    cells.clear();
    *countSum = 0;
    if (!isBuilt())
        return 0;
    ZkReal m[3], M[3];
    // The axis-aligned box of p and q first narrows the candidate range cheaply; the exact test
    // per cell follows.
    segmentBox(p, q, m, M);
    int c0, c1, r0, r1;
    if (!cellRange(m, M, &c0, &c1, &r0, &r1))
        return 0;
    if (c1 < 0 || c0 >= mCellCountA || r1 < 0 || r0 >= mCellCountB)
        return 0;
    Segment s;
    if (!makeSegment(p, q, &s))
        return 0;
    c0 = clampIndex(c0, mCellCountA);
    c1 = clampIndex(c1, mCellCountA);
    r0 = clampIndex(r0, mCellCountB);
    r1 = clampIndex(r1, mCellCountB);
    const ZkReal allowA = ZkTriangleBinGeometry::roundingAllowance(mCellSizeA, mBBMin[mAxisA], mBBMax[mAxisA]);
    const ZkReal allowB = ZkTriangleBinGeometry::roundingAllowance(mCellSizeB, mBBMin[mAxisB], mBBMax[mAxisB]);
    int64_t sum = 0;
    for (int column = c0; column <= c1; ++column)
        for (int row = r0; row <= r1; ++row) {
            ZkReal lo[3], hi[3];
            const int count = getCellInfo(column, row, lo, hi);
            // Skips cells whose height span lies wholly above or below the segment's box, before
            // the costlier ray-box test.
            if (!(M[mUpAxis] >= lo[mUpAxis] && m[mUpAxis] <= hi[mUpAxis]))
                continue;
            lo[mAxisA] -= allowA;
            hi[mAxisA] += allowA;
            lo[mAxisB] -= allowB;
            hi[mAxisB] += allowB;
            if (!ZkTriangleBinGeometry::segmentMeetsBox(lo, hi, s.p, s.direction, s.length))
                continue;
            const size_t before = cells.size();
            cells.push_back(row * mCellCountA + column);
            // A push that does not grow the array means allocation failed; the whole query then
            // reports nothing, with countSum still 0.
            if (cells.size() == before) // out of memory, reported by the array
                return 0;
            sum += count;
        }
    *countSum = sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
    return static_cast<int>(cells.size());
}

// Finds the cell over the point (a, b) of the grid plane and hands out its list. The outputs are
// written only on success. It fails for a NaN coordinate, for a point off the grid by more than
// margin, and for a cell whose highest point lies below h.
bool ZkTriangleBin::getColumnCell(ZkReal a, ZkReal b, ZkReal h, ZkReal margin, int *cell, const int **list,
                                  int *count) const
{
    if (!isBuilt())
        return false;
    int column, row;
    if (!ZkTriangleBinGeometry::cellIndex(a, mOriginA, mInverseA, mCellCountA, &column) ||
        !ZkTriangleBinGeometry::cellIndex(b, mOriginB, mInverseB, mCellCountB, &row))
        return false;
    // Just off the grid: the point moved back by the margin.
    if (column < 0 && !ZkTriangleBinGeometry::cellIndex(a + margin, mOriginA, mInverseA, mCellCountA, &column))
        return false;
    if (column >= mCellCountA &&
        !ZkTriangleBinGeometry::cellIndex(a - margin, mOriginA, mInverseA, mCellCountA, &column))
        return false;
    if (row < 0 && !ZkTriangleBinGeometry::cellIndex(b + margin, mOriginB, mInverseB, mCellCountB, &row))
        return false;
    if (row >= mCellCountB && !ZkTriangleBinGeometry::cellIndex(b - margin, mOriginB, mInverseB, mCellCountB, &row))
        return false;
    if (column < 0 || column >= mCellCountA || row < 0 || row >= mCellCountB)
        return false;
    const int c = row * mCellCountA + column;
    // A query height above everything in the cell cannot meet any of its triangles.
    if (mCellHeights[2 * c + 1] < h)
        return false;
    *cell = c;
    *list = mCellLists[c];
    *count = mCellCounts[c];
    return true;
}

// An index in range but with mark or stamp storage missing fails silently; only an index out of
// range warns.
bool ZkTriangleBin::threadIsValid(int thread) const
{
    if (thread >= 0 && thread < mThreadCount)
        return mMarks != nullptr && mStamps != nullptr;
    ZkWarning(0,
              "ZkTriangleBin: query thread index %d is not below the thread count %d the bin was built for "
              "(the frame's maximum thread count cannot be raised once library objects exist); no triangles "
              "delivered.\n",
              thread, mThreadCount);
    return false;
}

// Returns the thread's next query stamp; 0 is never a valid stamp and signals failure. Each thread
// owns a row of mMarkRowLength marks indexed by triangle, so triangle indices must stay below that
// length. At 65535 the increment wraps to 0: the row is cleared and the stamp restarts at 1.
uint16_t ZkTriangleBin::newStamp(int thread)
{
    if (!threadIsValid(thread))
        return 0;
    uint16_t stamp = static_cast<uint16_t>(mStamps[thread] + 1);
    if (stamp == 0) {
        // The 16-bit stamp wrapped: a triangle last marked 65536 queries ago
        // would carry the new stamp and be skipped. Clearing the thread's
        // marks once every 65535 queries makes every old mark differ.
        std::memset(mMarks + static_cast<size_t>(thread) * static_cast<size_t>(mMarkRowLength), 0,
                    sizeof(uint16_t) * static_cast<size_t>(mMarkRowLength));
        stamp = 1;
    }
    mStamps[thread] = stamp;
    return stamp;
}

// A conservative test on the three world axes: false only when all three vertices lie beyond the
// same face of the box. A true answer does not prove the triangle meets the box. A missing first
// vertex pointer counts as a miss.
bool ZkTriangleBin::triangleMeetsBox(int t, const ZkReal m[3], const ZkReal M[3]) const
{
    ZkVector3 *v[3];
    mMeshData->getTriangleVertexPointers(static_cast<unsigned>(t), &v[0], &v[1], &v[2]);
    if (!v[0])
        return false;
    for (int k = 0; k < 3; ++k) {
        if ((*v[0])[k] < m[k] && (*v[1])[k] < m[k] && (*v[2])[k] < m[k])
            return false;
        if ((*v[0])[k] > M[k] && (*v[1])[k] > M[k] && (*v[2])[k] > M[k])
            return false;
    }
    return true;
}

// Copies the cell's triangles that pass triangleMeetsBox into out, at most capacity of them. A
// triangle is marked before it is tested, so within one stamp it is looked at once, even if it was
// rejected or the buffer was full. A copy that fails leaves the count unchanged.
void ZkTriangleBin::collectCell(int cell, const ZkReal m[3], const ZkReal M[3], int thread, uint16_t stamp,
                                ZkUserTriangleBuffer &out)
{
    if (!isBuilt() || cell < 0 || cell >= mCellCountA * mCellCountB || !threadIsValid(thread))
        return;
    uint16_t *marks = mMarks + static_cast<size_t>(thread) * static_cast<size_t>(mMarkRowLength);
    const int *list = mCellLists[cell];
    for (int i = 0; i < mCellCounts[cell]; ++i) {
        const int t = list[i];
        if (marks[t] == stamp)
            continue;
        marks[t] = stamp;
        if (!triangleMeetsBox(t, m, M) || out.count >= out.capacity)
            continue;
        if (mMeshData->copyTriangle(static_cast<unsigned>(t), &out.triangles[out.count]))
            ++out.count;
    }
}

// When the cell has a sub-bin and the box does not strictly enclose the cell in the plane, only
// the sub-bin's cells under the box are visited. An enclosed cell, or a box flush with its edges
// (the comparisons are strict, so that case descends), is handled differently: enclosed cells use
// the cell's own full list. The query's thread and stamp are passed down unchanged.
void ZkTriangleBin::collectCellInBox(int cell, const ZkReal m[3], const ZkReal M[3], int thread, uint16_t stamp,
                                     ZkUserTriangleBuffer &out)
{
    ZkSubTriBin *sub = getSubBin(cell);
    if (sub) {
        const int column = cell % mCellCountA, row = cell / mCellCountA;
        const ZkReal loA = mBBMin[mAxisA] + column * mCellSizeA, hiA = loA + mCellSizeA;
        const ZkReal loB = mBBMin[mAxisB] + row * mCellSizeB, hiB = loB + mCellSizeB;
        const bool contains = m[mAxisA] < loA && hiA < M[mAxisA] && m[mAxisB] < loB && hiB < M[mAxisB];
        if (!contains) {
            sub->collectSubCellsInBox(m, M, thread, stamp, out);
            return;
        }
    }
    collectCell(cell, m, M, thread, stamp, out);
}

// Runs the box walk over this bin's own grid, skipping empty cells and cells whose height span
// misses the box. Through collectCellInBox it descends into deeper sub-bins.
void ZkTriangleBin::collectSubCellsInBox(const ZkReal m[3], const ZkReal M[3], int thread, uint16_t stamp,
                                         ZkUserTriangleBuffer &out)
{
    int c0, c1, r0, r1;
    if (!cellRange(m, M, &c0, &c1, &r0, &r1))
        return;
    // Past the grid the range collapses onto its last column or row; wholly
    // below it, nothing is visited.
    if (c1 < 0 || r1 < 0)
        return;
    c0 = clampIndex(c0, mCellCountA);
    c1 = clampIndex(c1, mCellCountA);
    r0 = clampIndex(r0, mCellCountB);
    r1 = clampIndex(r1, mCellCountB);
    for (int column = c0; column <= c1; ++column)
        for (int row = r0; row <= r1; ++row) {
            const int cell = row * mCellCountA + column;
            if (mCellCounts[cell] > 0 && mCellHeights[2 * cell] <= M[mUpAxis] &&
                mCellHeights[2 * cell + 1] >= m[mUpAxis])
                collectCellInBox(cell, m, M, thread, stamp, out);
        }
}

// The segment counterpart of collectCellInBox. For an unenclosed cell with a sub-bin and a usable
// segment, it recurses into each non-empty sub-cell (a getCellInfo result of 0 or -1 is skipped)
// that passes the same height and widened ray-box tests as getSegmentCells. Otherwise, including
// when makeSegment fails, the cell's full list is filtered by the segment's box.
void ZkTriangleBin::collectCellOnSegment(int cell, const ZkReal p[3], const ZkReal q[3], const ZkReal m[3],
                                         const ZkReal M[3], int thread, uint16_t stamp, ZkUserTriangleBuffer &out)
{
    ZkSubTriBin *sub = getSubBin(cell);
    if (sub) {
        const int column = cell % mCellCountA, row = cell / mCellCountA;
        const ZkReal loA = mBBMin[mAxisA] + column * mCellSizeA, hiA = loA + mCellSizeA;
        const ZkReal loB = mBBMin[mAxisB] + row * mCellSizeB, hiB = loB + mCellSizeB;
        const bool contains = m[mAxisA] < loA && hiA < M[mAxisA] && m[mAxisB] < loB && hiB < M[mAxisB];
        Segment s;
        if (!contains && makeSegment(p, q, &s)) {
            // The sub-bin's cells the segment crosses, as the segment cell
            // query picks them, without a list.
            int c0, c1, r0, r1;
            if (!sub->cellRange(m, M, &c0, &c1, &r0, &r1))
                return;
            if (c1 < 0 || c0 >= sub->mCellCountA || r1 < 0 || r0 >= sub->mCellCountB)
                return;
            c0 = clampIndex(c0, sub->mCellCountA);
            c1 = clampIndex(c1, sub->mCellCountA);
            r0 = clampIndex(r0, sub->mCellCountB);
            r1 = clampIndex(r1, sub->mCellCountB);
            const ZkReal allowA = ZkTriangleBinGeometry::roundingAllowance(sub->mCellSizeA, sub->mBBMin[sub->mAxisA],
                                                                           sub->mBBMax[sub->mAxisA]);
            const ZkReal allowB = ZkTriangleBinGeometry::roundingAllowance(sub->mCellSizeB, sub->mBBMin[sub->mAxisB],
                                                                           sub->mBBMax[sub->mAxisB]);
            for (int c = c0; c <= c1; ++c)
                for (int r = r0; r <= r1; ++r) {
                    ZkReal lo[3], hi[3];
                    if (sub->getCellInfo(c, r, lo, hi) <= 0)
                        continue;
                    if (!(M[sub->mUpAxis] >= lo[sub->mUpAxis] && m[sub->mUpAxis] <= hi[sub->mUpAxis]))
                        continue;
                    lo[sub->mAxisA] -= allowA;
                    hi[sub->mAxisA] += allowA;
                    lo[sub->mAxisB] -= allowB;
                    hi[sub->mAxisB] += allowB;
                    if (ZkTriangleBinGeometry::segmentMeetsBox(lo, hi, s.p, s.direction, s.length))
                        sub->collectCellOnSegment(r * sub->mCellCountA + c, p, q, m, M, thread, stamp, out);
                }
            return;
        }
    }
    collectCell(cell, m, M, thread, stamp, out);
}

// Fills out with the distinct triangles of the box's cells and returns how many were copied. cells
// is caller-provided scratch and is overwritten. A stamp is taken only once some cell qualifies,
// so empty queries do not use up stamps. An invalid thread returns 0 after the warning from
// threadIsValid.
int ZkTriangleBin::collectBox(const ZkReal m[3], const ZkReal M[3], int thread, ZkArray<int> &cells,
                              ZkUserTriangleBuffer &out)
{
    out.count = 0;
    int sum = 0;
    const int n = getBoxCells(m, M, cells, &sum);
    if (n == 0)
        return 0;
    const uint16_t stamp = newStamp(thread);
    if (stamp == 0)
        return 0;
    // A positive maximum depth in the parameters turns on the sub-bin descent; without parameters
    // the flat cell lists are used.
    const bool hierarchical = mParameters && mParameters->getMaxDepth() > 0;
    for (int i = 0; i < n; ++i) {
        if (hierarchical)
            collectCellInBox(cells[i], m, M, thread, stamp, out);
        else
            collectCell(cells[i], m, M, thread, stamp, out);
    }
    return out.count;
}

// Triangles are filtered against the segment's bounding box, not the segment itself, so out may
// hold triangles the segment misses.
int ZkTriangleBin::collectSegment(const ZkReal p[3], const ZkReal q[3], int thread, ZkArray<int> &cells,
                                  ZkUserTriangleBuffer &out)
{
    out.count = 0;
    int sum = 0;
    const int n = getSegmentCells(p, q, cells, &sum);
    if (n == 0)
        return 0;
    const uint16_t stamp = newStamp(thread);
    if (stamp == 0)
        return 0;
    ZkReal m[3], M[3];
    segmentBox(p, q, m, M);
    const bool hierarchical = mParameters && mParameters->getMaxDepth() > 0;
    for (int i = 0; i < n; ++i) {
        if (hierarchical)
            collectCellOnSegment(cells[i], p, q, m, M, thread, stamp, out);
        else
            collectCell(cells[i], m, M, thread, stamp, out);
    }
    return out.count;
}

// Looks only at the top-level cell counts, not at sub-bins. Returns -1 when the bin is unbuilt or
// has no cells.
int ZkTriangleBin::getLargestCellCount() const
{
    const int n = mCellCountA * mCellCountB;
    if (!isBuilt() || n <= 0)
        return -1;
    int largest = mCellCounts[0];
    for (int i = 1; i < n; ++i)
        if (mCellCounts[i] > largest)
            largest = mCellCounts[i];
    return largest;
}

// Adds into the caller's values rather than resetting them: the caller must start sum and cells at
// 0, minimum high and maximum low. A cell with a sub-bin contributes its sub-bin's cells in place
// of its own; empty cells are skipped.
void ZkTriangleBin::getStatistics(int *sum, int *cells, int *minimum, int *maximum) const
{
    if (!isBuilt())
        return;
    const int n = mCellCountA * mCellCountB;
    for (int i = 0; i < n; ++i) {
        if (mSubBins && mSubBins[i]) {
            mSubBins[i]->getStatistics(sum, cells, minimum, maximum);
            continue;
        }
        const int count = mCellCounts[i];
        if (count <= 0)
            continue;
        ++*cells;
        *sum += count;
        if (count < *minimum)
            *minimum = count;
        if (count > *maximum)
            *maximum = count;
    }
}

// Removes every occurrence of index from every cell and every sub-bin, without renumbering other
// triangles. It visits all cells whatever the triangle's position.
void ZkTriangleBin::removeTriangle(int index)
{
    if (!isBuilt())
        return;
    const int n = mCellCountA * mCellCountB;
    for (int cell = 0; cell < n; ++cell) {
        int *list = mCellLists[cell];
        // Swap-with-last deletion: i does not advance after a swap, so the element moved into slot
        // i is checked too. The lists' order is not kept.
        for (int i = 0; i < mCellCounts[cell];) {
            if (list[i] == index)
                list[i] = list[--mCellCounts[cell]];
            else
                ++i;
        }
        if (mSubBins && mSubBins[cell])
            mSubBins[cell]->removeTriangle(index);
    }
}

} // namespace Zk
