/*
 * Builds and maintains a regular-grid terrain shape. The flat, sinusoidal and array builds check
 * the grid with gridAccepted, fill a height array and pass it to _install; the bitmap constructor
 * does the same directly. _install checks the heights, creates the collision module's height-field
 * geometry over that array and swaps the array into mHeights, so the geometry keeps reading the
 * same storage. Later edits through setHeights, getHeightAt or addDeformation write that storage
 * in place, and update() lets the collision module and the owners recompute what depends on it.
 * Index accessors route failures through reportBadIndex; collision-module settings first require a
 * geometry via _built.
 */
#include "api/collision/zkheightfield.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "api/collision/zkbmpheightmap.h"
#include "api/foundation/zkmessages.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/ixheightfieldpairs.h"

namespace Zk {

namespace {

// Whether a grid of these cells, sizes and origin can be built; warns the
// first reason it cannot.
bool gridAccepted(int cellsX, int cellsY, double sizeX, double sizeY, double originX, double originY)
{
    // Counts are checked before any product is formed, so the int64 products below never see a
    // zero or negative count.
    if (cellsX < 1 || cellsY < 1) {
        ZkWarning(0, "ZkHeightField::build: cell counts must be at least 1.\n");
        return false;
    }
    // Vertex count and triangle numbers (2 per cell) are ints here and in
    // the collision module.
    const int64_t vertices = (int64_t(cellsX) + 1) * (int64_t(cellsY) + 1);
    // The triangle bound is the tighter one: 32768 x 32768 cells give 32769^2 = 1073807361
    // vertices, within INT_MAX, but 2 * 32768^2 = 2147483648 triangles, one above INT_MAX, so the
    // grid is refused.
    if (vertices > INT_MAX || 2 * int64_t(cellsX) * int64_t(cellsY) > INT_MAX) {
        ZkWarning(0, "ZkHeightField::build: the vertex count must fit an int.\n");
        return false;
    }
    // Written as a negated conjunction so that a NaN size, which fails every comparison, is
    // refused too.
    if (!(std::isfinite(sizeX) && sizeX > 0 && std::isfinite(sizeY) && sizeY > 0)) {
        ZkWarning(0, "ZkHeightField::build: cell sizes must be positive finite numbers.\n");
        return false;
    }
    // The far corner is checked as well, because a finite origin and size can still overflow once
    // multiplied by the cell count.
    if (!std::isfinite(originX) || !std::isfinite(originY) || !std::isfinite(originX + cellsX * sizeX) ||
        !std::isfinite(originY + cellsY * sizeY)) {
        ZkWarning(0, "ZkHeightField::build: the grid must lie within finite coordinates.\n");
        return false;
    }
    return true;
}

} // namespace

// Members keep their in-class defaults, so the field stays empty until a build succeeds.
ZkHeightField::ZkHeightField() {}

ZkHeightField::ZkHeightField(int cellsX, int cellsY, double sizeX, double sizeY, double height)
{
    // The build's result is dropped: a refused grid leaves the field empty, with the warning from
    // build.
    build(cellsX, cellsY, sizeX, sizeY, height);
}

ZkHeightField::ZkHeightField(int cellsX, int cellsY, double sizeX, double sizeY, double originX, double originY,
                             const ZkArray<double> &heights)
{
    // int64 keeps (cellsX + 1)(cellsY + 1) from overflowing before the comparison; build checks
    // the grid itself.
    const int64_t expected = (int64_t(cellsX) + 1) * (int64_t(cellsY) + 1);
    const bool sized = int64_t(heights.size()) == expected;
    ZkAssert(sized, "ZkHeightField::CONSTRUCTOR: size of height array must be (cellCountX+1)*(cellCountY+1).\n");
    // If ZkAssert returns, this stops build from asserting the same mismatch a second time.
    if (!sized)
        return;
    build(cellsX, cellsY, sizeX, sizeY, originX, originY, heights);
}

ZkHeightField::ZkHeightField(const char *bmpFile, double originX, double originY, double lengthX, double lengthY,
                             double redScale, double greenScale, double blueScale, double offset)
{
    ZkArray<double> heights;
    int w = 0, h = 0;
    if (!CreateHeightMatrixFromBmp(bmpFile, redScale, greenScale, blueScale, offset, &heights, &w, &h)) {
        ZkFatalError(0, "ZkHeightField::ZkHeightField: cannot create height field matrix from input bitmap.\n");
        return;
    }
    // The cell size divides by the pixel count less one.
    if (w < 2 || h < 2) {
        ZkFatalError(0, "ZkHeightField::ZkHeightField: the bitmap needs at least 2 pixels along each axis.\n");
        return;
    }
    // Example: a 257 x 129 bitmap gives 256 x 128 cells; with lengthX = 64 m the cell size along x
    // is 0.25 m.
    const int cellsX = w - 1, cellsY = h - 1;
    const double sizeX = lengthX / cellsX, sizeY = lengthY / cellsY;
    // This calls _install directly, so the bitmap's array is not copied and is swapped into the
    // field on success.
    if (gridAccepted(cellsX, cellsY, sizeX, sizeY, originX, originY))
        _install(cellsX, cellsY, sizeX, sizeY, originX, originY, heights);
}

ZkHeightField::~ZkHeightField()
{
    ZkMemory::destroy(mVerticesNormal);
    mVerticesNormal = nullptr;
    // The collision-module geometry reads the heights: it goes first.
    LokcGeometryDestroy(mLokcGeometry);
    mLokcGeometry = nullptr;
}

ZkGeometry *ZkHeightField::clone()
{
    // The deformable flag only adds the warning: the same object is returned either way, so every
    // holder sees every height edit.
    if (mDeformable)
        ZkWarning(0, "ZkHeightField::clone(): cloning of a deformable ZkHeightField is not implemented, it will be "
                     "shared.\n");
    return this;
}

bool ZkHeightField::build(int cellsX, int cellsY, double sizeX, double sizeY, double height)
{
    // Centring example: 10 cells of 0.5 m put the origin at -2.5, so the grid spans -2.5 .. 2.5.
    const double originX = -cellsX * sizeX * 0.5, originY = -cellsY * sizeY * 0.5;
    if (!gridAccepted(cellsX, cellsY, sizeX, sizeY, originX, originY))
        return false;
    ZkArray<double> heights;
    // size_t arithmetic cannot overflow here because gridAccepted bounded the vertex count by
    // INT_MAX.
    const size_t count = (size_t(cellsX) + 1) * (size_t(cellsY) + 1);
    heights.assign(count, height);
    if (heights.size() != count)
        return false; // out of memory, reported by the array
    return _install(cellsX, cellsY, sizeX, sizeY, originX, originY, heights);
}

bool ZkHeightField::build(int cellsX, int cellsY, double sizeX, double sizeY, double amplitude, double frequency)
{
    const double originX = -cellsX * sizeX * 0.5, originY = -cellsY * sizeY * 0.5;
    if (!gridAccepted(cellsX, cellsY, sizeX, sizeY, originX, originY))
        return false;
    ZkArray<double> heights;
    const int vx = cellsX + 1, vy = cellsY + 1;
    // Zero-filled first so the loop can index every slot; the size check catches a failed
    // allocation.
    heights.assign(size_t(vx) * vy, 0.0);
    if (heights.size() != size_t(vx) * vy)
        return false;
    for (int j = 0; j < vy; ++j)
        for (int i = 0; i < vx; ++i)
            heights[size_t(i) + size_t(j) * vx] = amplitude * std::sin(frequency * j) * std::cos(frequency * i);
    return _install(cellsX, cellsY, sizeX, sizeY, originX, originY, heights);
}

bool ZkHeightField::build(int cellsX, int cellsY, double sizeX, double sizeY, double originX, double originY,
                          const ZkArray<double> &heights)
{
    const int64_t expected = (int64_t(cellsX) + 1) * (int64_t(cellsY) + 1);
    const bool sized = int64_t(heights.size()) == expected;
    ZkAssert(sized, "ZkHeightField::build: size of height array must be (cellCountX+1)*(cellCountY+1).\n");
    if (!sized || !gridAccepted(cellsX, cellsY, sizeX, sizeY, originX, originY))
        return false;
    // The caller's array is copied because _install swaps its argument into the field; the size
    // comparison detects a failed copy.
    ZkArray<double> copy(heights);
    if (copy.size() != heights.size())
        return false;
    return _install(cellsX, cellsY, sizeX, sizeY, originX, originY, copy);
}

bool ZkHeightField::_install(int cellsX, int cellsY, double sizeX, double sizeY, double originX, double originY,
                             ZkArray<double> &heights)
{
    // Heights are checked before anything changes, so a refused build leaves the geometry, heights
    // and normals untouched.
    for (size_t k = 0; k < heights.size(); ++k) {
        if (!std::isfinite(heights[k])) {
            ZkWarning(0, "ZkHeightField::build: heights must be finite numbers.\n");
            return false;
        }
    }
    // The models of the collision geometries over this field read its
    // geometry and heights in place: neither may go while they exist.
    const int count = referenceCount();
    // The in-use check applies only once a geometry exists; a positive count other than
    // kInPlaceMarker refuses the build.
    if (mLokcGeometry && count > 0 && count != kInPlaceMarker) {
        ZkWarning(0, "ZkHeightField::build: the field is used by collision geometries; build a new field "
                     "instead.\n");
        return false;
    }
    const int vx = cellsX + 1, vy = cellsY + 1;
    // The new geometry is created over the local array's storage; if creation fails, the existing
    // geometry stays as it was.
    LokcGeometry *geometry = LokcRGHeightFieldCreate(heights.data(), vx, vy, sizeX, sizeY, originX, originY);
    if (!geometry) {
        ZkWarning(0, "ZkHeightField::build: the collision module refused the grid.\n");
        return false;
    }
    // The old geometry is destroyed only after its replacement exists, and before the old heights
    // it read move into the caller's array with the swap.
    LokcGeometryDestroy(mLokcGeometry);
    mLokcGeometry = geometry;
    // The array's storage moves with the swap: the geometry keeps reading it.
    mHeights.swap(heights);
    mOriginX = originX;
    mOriginY = originY;
    mVertexCountX = vx;
    mVertexCountY = vy;
    // vx * vy fits an int because gridAccepted bounded it.
    mVertexCount = vx * vy;
    mCellCountX = cellsX;
    mCellCountY = cellsY;
    mCellSizeX = sizeX;
    mCellSizeY = sizeY;
    // Normals of the previous grid describe another surface.
    ZkMemory::destroy(mVerticesNormal);
    mVerticesNormal = nullptr;
    // The shape has changed, so mass properties derived from the old grid must be recomputed.
    _invalidateMassProperties();
    return true;
}

void ZkHeightField::getCellSize(double *x, double *y) const
{
    // Either output may be null; only the non-null ones are written, here and in the getters
    // below.
    if (x)
        *x = mCellSizeX;
    if (y)
        *y = mCellSizeY;
}

void ZkHeightField::getCellCount(int *x, int *y) const
{
    if (x)
        *x = mCellCountX;
    if (y)
        *y = mCellCountY;
}

void ZkHeightField::getVerticesCount(int *x, int *y) const
{
    if (x)
        *x = mVertexCountX;
    if (y)
        *y = mVertexCountY;
}

void ZkHeightField::getOrigin(double *x, double *y) const
{
    if (x)
        *x = mOriginX;
    if (y)
        *y = mOriginY;
}

void ZkHeightField::setOrigin(double x, double y)
{
    // Refused before anything changes, so the field and the collision geometry keep the same
    // origin.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        ZkWarning(0, "ZkHeightField::setOrigin: origin must be finite.\n");
        return;
    }
    mOriginX = x;
    mOriginY = y;
    // An empty field only stores the origin; a later build sets its own origin and overwrites it.
    if (mLokcGeometry)
        LokcRGHeightFieldSetOrigin(mLokcGeometry, x, y);
}

double &ZkHeightField::getHeightAt(int i, int j)
{
    // Only the flat index is bounded, so an i past the row lands in another row: with vx = 5, (6,
    // 0) reads vertex (1, 1).
    const int64_t index = int64_t(i) + int64_t(j) * mVertexCountX;
    if (index >= 0 && index < mVertexCount)
        return mHeights[size_t(index)];
    reportBadIndex("ZkHeightField::getHeightAt");
    // Reset on every bad access so that a value written through an earlier bad reference is not
    // handed out again.
    mScratchHeight = 0;
    return mScratchHeight;
}

double ZkHeightField::getHeightAt(int i, int j) const
{
    const int64_t index = int64_t(i) + int64_t(j) * mVertexCountX;
    if (index >= 0 && index < mVertexCount)
        return mHeights[size_t(index)];
    reportBadIndex("ZkHeightField::getHeightAt");
    return 0;
}

void ZkHeightField::_vertex(int col, int row, double out[3]) const
{
    out[0] = mOriginX + col * mCellSizeX;
    out[1] = mOriginY + row * mCellSizeY;
    // No bounds check here: callers pass indices they have already validated.
    out[2] = mHeights[size_t(col) + size_t(row) * mVertexCountX];
}

bool ZkHeightField::getVertexPosition(int i, int j, double out[3]) const
{
    if (i < 0 || i >= mVertexCountX || j < 0 || j >= mVertexCountY) {
        reportBadIndex("ZkHeightField::getVertexPosition");
        return false;
    }
    _vertex(i, j, out);
    return true;
}

bool ZkHeightField::_validTriangle(int triangle, const char *caller) const
{
    // The int64 product keeps 2 cx cy from overflowing int in the comparison.
    if (triangle >= 0 && int64_t(triangle) < 2 * int64_t(mCellCountX) * mCellCountY)
        return true;
    reportBadIndex(caller);
    return false;
}

bool ZkHeightField::getVerticesPosition(int triangle, double a[3], double b[3], double c[3]) const
{
    if (!_validTriangle(triangle, "ZkHeightField::getVerticesPosition"))
        return false;
    // Triangle t of row j: k = t - 2 j cells x; column k / 2, odd k the upper triangle.
    const int j = triangle / (2 * mCellCountX);
    const int k = triangle - 2 * j * mCellCountX;
    const int i = k / 2, odd = k % 2;
    _vertex(i + odd, j, a);
    _vertex(i + 1, j + odd, b);
    _vertex(i, j + 1, c);
    return true;
}

void ZkHeightField::setHeights(const ZkArray<double> &heights)
{
    // The size must match the current grid; an empty field has a vertex count of 0, so only an
    // empty array passes, and nothing is copied.
    if (int64_t(heights.size()) != mVertexCount) {
        ZkWarning(0, "ZkHeightField:setHeights() heights array have different sizes.\n");
        return;
    }
    // Every value is checked before any is written, so a bad array leaves the heights unchanged.
    for (size_t k = 0; k < heights.size(); ++k) {
        if (!std::isfinite(heights[k])) {
            ZkWarning(0, "ZkHeightField::setHeights: heights must be finite.\n");
            return;
        }
    }
    // In place: the collision module reads this storage.
    for (size_t k = 0; k < heights.size(); ++k)
        mHeights[k] = heights[k];
}

void ZkHeightField::update()
{
    // Owners are updated even when there is no geometry.
    if (mLokcGeometry)
        LokcRGHeightFieldUpdate(mLokcGeometry);
    updateOwners();
}

void ZkHeightField::addDeformation(double amplitude, double frequency)
{
    // An empty field has nothing to deform and skips update().
    if (mHeights.empty())
        return;
    if (!std::isfinite(amplitude) || !std::isfinite(frequency)) {
        ZkWarning(0, "ZkHeightField::addDeformation: amplitude and frequency must be finite.\n");
        return;
    }
    for (int j = 0; j < mVertexCountY; ++j)
        for (int i = 0; i < mVertexCountX; ++i)
            mHeights[size_t(i) + size_t(j) * mVertexCountX] += amplitude * std::sin(frequency * i) * std::cos(frequency * j);
    update();
}

bool ZkHeightField::_built(const char *caller) const
{
    if (mLokcGeometry)
        return true;
    ZkWarning(0, "%s: call build() prior to this call.\n", caller);
    return false;
}

void ZkHeightField::setUseExtendedBoundingBox(bool use)
{
    if (_built("ZkHeightField::setUseExtendedBoundingBox"))
        LokcRGHeightFieldSetUseExtendedBounds(mLokcGeometry, use ? 1 : 0);
}

bool ZkHeightField::getUseExtendedBoundingBox() const
{
    // The && short-circuits, so an unbuilt field warns once and gives false without calling the
    // collision module.
    return _built("ZkHeightField::getUseExtendedBoundingBox") && LokcRGHeightFieldGetUseExtendedBounds(mLokcGeometry);
}

void ZkHeightField::setSurfaceThickness(double t)
{
    if (!_built("ZkHeightField::setSurfaceThickness"))
        return;
    LokcRGHeightFieldSetSurfaceThickness(mLokcGeometry, t);
    // NaN fails t >= 0, so it switches extended bounds on like a negative thickness; this nested
    // call passes _built, since the geometry exists.
    setUseExtendedBoundingBox(!(t >= 0));
}

double ZkHeightField::getSurfaceThickness() const
{
    if (!_built("ZkHeightField::getSurfaceThickness"))
        return 0;
    return LokcRGHeightFieldGetSurfaceThickness(mLokcGeometry);
}

void ZkHeightField::forceTriangleNormalTolerance(double tolerance)
{
    if (_built("ZkHeightField::forceTriangleNormalTolerance"))
        LokcRGHeightFieldSetForceTriangleNormalTolerance(mLokcGeometry, tolerance);
}

void ZkHeightField::setDefaultPrimitiveBufferSize(int n)
{
    ZkAssert(n > 0, "ZkHeightField::setDefaultPrimitiveBufferSize: buffer size must be larger than 0\n");
    // ZkAssert may return, so the bad size is refused again here.
    if (n <= 0)
        return;
    // These are globals, shared by every height field and not only this one.
    gLokcBoxRGHeightFieldContactBufferSize = n;
    gLokcSphereRGHeightFieldContactBufferSize = n;
    gLokcCylinderRGHeightFieldContactBufferSize = n;
    gLokcCapsuleRGHeightFieldContactBufferSize = n;
}

void ZkHeightField::reportBadIndex(const char *caller)
{
#ifdef ZK_DEBUG
    ZkFatalError(0, "%s: Invalid index.\n", caller);
#else
    ZkWarning(0, "%s: Invalid index.\n", caller);
#endif
}

} // namespace Zk
