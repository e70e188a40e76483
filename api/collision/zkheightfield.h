#ifndef ZKHEIGHTFIELD_H
#define ZKHEIGHTFIELD_H

#include "api/collision/zkgeometry.h"

namespace Zk {

// A terrain shape over a regular grid of the shape's x-y plane: one height
// (m, along the shape's z) per grid vertex, cells of equal size, each cell
// split into two triangles. The collision module's regular-grid height field
// does the collision work and reads this class's height array in place, so a
// height written through getHeightAt, setHeights or addDeformation changes
// the collision surface at once; update() then refreshes the derived data
// (lowest and highest height, the owners' sorting).
//
// Grid. Vertex (i, j) (column i along x, row j along y) lies at
//     (origin x + i cell size x, origin y + j cell size y, heights[i + j vx])
// with vx = cell count x + 1 vertices per row. Cell (i, j) has the corners
// P = (i, j), Q = (i + 1, j), R = (i, j + 1), S = (i + 1, j + 1) and is split
// along the Q-R diagonal into triangle 2c = (P, Q, R) and triangle
// 2c + 1 = (Q, S, R), c = i + j cell count x. Both triangles face +z.
//
// Builds. A field is empty (no heights, no collision-module geometry) until a
// build succeeds. A build is refused with a warning, the field unchanged and
// false: cell counts below 1, vertex counts that overflow int, cell sizes
// that are not positive finite numbers, an origin that is not finite, or a
// height that is not finite ("ZkHeightField::build: <what>.\n"). A field that
// collision geometries use (reference count above 0) and that has a
// collision-module geometry is not built again, since their models read its
// heights: "ZkHeightField::build: the field is used by collision geometries;
// build a new field instead.\n" and false. A build of a field not in use
// replaces the previous geometry and heights (and drops the vertex normals,
// which belonged to the previous grid).
//
// Bad indices never leave the arrays: the index accessors report "<name>:
// Invalid index.\n" (a fatal error in the debug configuration, a warning in
// the release one) and give a harmless value (0, zeros) or false.
class ZkHeightField : public ZkGeometry {
    ZK_DECLARE_CLASS_TYPE(ZkHeightField, 303, ZkGeometry)

public:
    // ---- Construction ----
    // Empty: no heights, zero counts and sizes, origin (0, 0).
    ZkHeightField();
    // The flat build.
    ZkHeightField(int cellsX, int cellsY, double sizeX, double sizeY, double height);
    // The array build; an array that does not hold (cellsX + 1) (cellsY + 1)
    // values is the fatal error "ZkHeightField::CONSTRUCTOR: size of height
    // array must be (cellCountX+1)*(cellCountY+1).\n" (both configurations),
    // after which (when the fatal handler returns) the field is empty.
    ZkHeightField(int cellsX, int cellsY, double sizeX, double sizeY, double originX, double originY,
                  const ZkArray<double> &heights);
    // Heights from a 24-bit bitmap (CreateHeightMatrixFromBmp with the file,
    // the colour scales and the offset): W x H pixels give W x H vertices,
    // cell sizes lengthX / (W - 1) and lengthY / (H - 1), vertex (0, 0) at
    // the origin given. A bitmap that cannot be read is the fatal error
    // "ZkHeightField::ZkHeightField: cannot create height field matrix from
    // input bitmap.\n", one with fewer than 2 pixels along an axis the fatal
    // error "ZkHeightField::ZkHeightField: the bitmap needs at least 2 pixels
    // along each axis.\n" (both configurations); the field is then empty.
    ZkHeightField(const char *bmpFile, double originX, double originY, double lengthX, double lengthY,
                  double redScale, double greenScale, double blueScale, double offset);
    // Deletes the vertex normals and the heights.
    ~ZkHeightField() override;

    const char *getClassName() const override { return "ZkHeightField"; }
    // The field itself (a field is shared, not copied). A deformable field
    // first warns "ZkHeightField::clone(): cloning of a deformable
    // ZkHeightField is not implemented, it will be shared.\n".
    ZkGeometry *clone() override;

    // The shape's own build (nothing to do: true).
    using ZkGeometry::build;
    // A flat field of cellsX x cellsY cells of sizeX x sizeY (m) centred on
    // the shape origin (origin = (-cellsX sizeX / 2, -cellsY sizeY / 2)),
    // every height `height`. True, or false when refused (see Builds).
    bool build(int cellsX, int cellsY, double sizeX, double sizeY, double height);
    // Centred like the flat form; vertex (i, j) at amplitude sin(frequency j) cos(frequency i).
    bool build(int cellsX, int cellsY, double sizeX, double sizeY, double amplitude, double frequency);
    // The given heights (vertex (i, j) at heights[i + j (cellsX + 1)]) with
    // vertex (0, 0) at the origin given. A size mismatch reports
    // "ZkHeightField::build: size of height array must be
    // (cellCountX+1)*(cellCountY+1).\n" through ZkAssert (fatal in both
    // configurations) and changes nothing (false).
    bool build(int cellsX, int cellsY, double sizeX, double sizeY, double originX, double originY,
               const ZkArray<double> &heights);

    // ---- Grid access ----
    // Cell size (m), cell count, vertex count per axis; 0 for an empty field.
    void getCellSize(double *x, double *y) const;
    void getCellCount(int *x, int *y) const;
    void getVerticesCount(int *x, int *y) const;
    // The heights, vertex (i, j) at i + j vx (m).
    const ZkArray<double> &getHeights() const { return mHeights; }
    // Position of vertex (0, 0) in the shape frame (m).
    void getOrigin(double *x, double *y) const;
    // Moves the grid (m). A non-finite origin is refused with the warning
    // "ZkHeightField::setOrigin: origin must be finite.\n".
    void setOrigin(double x, double y);

    // The height of vertex (i, j): heights[i + j vx]. A flat index outside
    // [0, vertex count - 1] reports "ZkHeightField::getHeightAt: Invalid
    // index.\n" and gives a scratch value (0) that is not part of the field.
    double &getHeightAt(int i, int j);
    double getHeightAt(int i, int j) const;
    // Vertex (i, j)'s position (shape frame, m); false with the index report
    // (out untouched) for i outside [0, vx - 1] or j outside [0, vy - 1].
    bool getVertexPosition(int i, int j, double out[3]) const;
    // The corners of triangle t (shape frame, m), in the order of the grid
    // comment above; false with the index report (outputs untouched) for t
    // outside [0, 2 cell count x cell count y - 1].
    bool getVerticesPosition(int triangle, double a[3], double b[3], double c[3]) const;
    // Copies the values in place when the array holds exactly the current
    // vertex count of finite values; otherwise warns "ZkHeightField:setHeights()
    // heights array have different sizes.\n" (or "ZkHeightField::setHeights:
    // heights must be finite.\n") and changes nothing. Does not call update().
    void setHeights(const ZkArray<double> &heights);
    // Recomputes the collision module's lowest and highest height, then lets
    // every registered owner update its part's mass and its collision sorting.
    void update();
    // Adds amplitude sin(frequency i) cos(frequency j) to vertex (i, j), then
    // update(). Nothing without heights; non-finite arguments warn
    // "ZkHeightField::addDeformation: amplitude and frequency must be
    // finite.\n" and change nothing.
    void addDeformation(double amplitude, double frequency);
    // Read by clone() only.
    void setDeformable(bool deformable) { mDeformable = deformable; }
    bool getDeformable() const { return mDeformable; }

    // ---- Collision-module settings ----
    // Each needs a built field; without one it warns "ZkHeightField::<name>:
    // call build() prior to this call.\n" and the getters give false or 0.
    // Extended bounds reach max(cell size) / 2 below the lowest height;
    // without them the bounds reach the surface thickness below it.
    void setUseExtendedBoundingBox(bool use);
    bool getUseExtendedBoundingBox() const;
    // Stores t (m) and switches extended bounds on for a negative or NaN t, off otherwise.
    void setSurfaceThickness(double t);
    double getSurfaceThickness() const;
    // The collision module refuses values outside [0, 1] with its own warning.
    void forceTriangleNormalTolerance(double tolerance);
    // Sets the contact-buffer size (contacts) the sphere, box, cylinder and capsule height-field pair tests start
    // from (one whose contacts fill it runs again with it doubled); n <= 0 is the fatal error
    // "ZkHeightField::setDefaultPrimitiveBufferSize: buffer size must be
    // larger than 0\n" (ZkAssert) and changes nothing.
    static void setDefaultPrimitiveBufferSize(int n);

    // ---- Height queries (shape frame, m) ----
    // h = the height of vertex (trunc((x - origin x) / cell size x),
    // trunc((y - origin y) / cell size y)), truncation toward zero, no
    // interpolation, and true; false when that vertex lies off the grid or x,
    // y are not numbers, with h = the first height (0 for an empty field).
    bool getHeightAtPosition(const double &x, const double &y, double &h) const;
    // The bilinear interpolation of the four corners of the cell holding
    // (x, y) (not the triangle plane); points on the last vertex line of an
    // axis belong to the last cell. False (h untouched) for points off the
    // grid rectangle or not numbers.
    bool getInterpolatedHeightAtPosition(const double &x, const double &y, double &h) const;
    // The height of the cell triangle under (x, y), when the field has one
    // there and it lies strictly below maxElevation; otherwise -DBL_MAX (so
    // also when the field's lowest height is above maxElevation, and for an
    // empty field). With a normal requested, the triangle's unit upward
    // normal is written there when a height is returned.
    double getElevation(double x, double y, double *normal, double maxElevation) const;
    double getElevation(const double p[2], double *normal, double maxElevation) const;
    // The whole field's lowest and highest height; untouched for an empty field.
    void getMinMaxElevation(double *min, double *max) const;
    // The vertex column range [i0, i1] and row range [j0, j1] covering the
    // rectangle lo .. hi, clamped to the grid; false when it misses the field.
    bool getIndicesOfInterest(const double lo[2], const double hi[2], int *i0, int *i1, int *j0, int *j1) const;
    // Lowest and highest height over that index range when the rectangle hits
    // the field (min and max untouched otherwise); returns *max.
    double getMinMaxElevation(const double lo[2], const double hi[2], double *min, double *max) const;

    // ---- Vertex normals ----
    // Smooth normals per triangle corner: each grid vertex gets the
    // normalised sum of the unit normals of the triangles around it, and the
    // three corners of every triangle are stored (6 normals per cell).
    void computeVerticesNormal();
    // copy true: copies 6 cell count x cell count y normals into the field's
    // own array. copy false: the field takes the array itself and frees it
    // with ZkMemory::destroy, so it must come from ZkMemory::create and hold
    // that many normals (the array the field holds already is kept as it is).
    // Null: the held normals are deleted.
    void setVerticesNormal(double (*normals)[3], bool copy);
    // The three corner normals of triangle t; false without normals or for a
    // bad index (with the index report).
    bool getVerticesNormal(int triangle, double a[3], double b[3], double c[3]) const;
    // The normal at p (shape frame) interpolated over triangle t from its
    // corner normals by area weights, normalised; false without normals, for
    // a bad index, or for a degenerate triangle (the debug configuration
    // reports it first as the fatal error "ZkHeightField::getSurfaceNormal():
    // triangle is degenerated. \n").
    bool getSurfaceNormal(int triangle, const double (&p)[3], double (&n)[3]) const;

private:
    // A bad index: fatal in the debug configuration, a warning in release.
    static void reportBadIndex(const char *caller);
    // Validates and installs a grid over `heights` (swapped in on success).
    bool _install(int cellsX, int cellsY, double sizeX, double sizeY, double originX, double originY,
                  ZkArray<double> &heights);
    bool _validTriangle(int triangle, const char *caller) const;
    // Corner (col, row) of the grid, shape frame.
    void _vertex(int col, int row, double out[3]) const;
    // Whether the field has a collision-module geometry; warns naming caller otherwise.
    bool _built(const char *caller) const;

    ZkArray<double> mHeights;
    double mOriginX = 0, mOriginY = 0;
    int mVertexCountX = 0, mVertexCountY = 0;
    int mVertexCount = 0;
    int mCellCountX = 0, mCellCountY = 0;
    double mCellSizeX = 0, mCellSizeY = 0;
    double (*mVerticesNormal)[3] = nullptr;  // 6 per cell, ZkMemory
    bool mDeformable = false;
    double mScratchHeight = 0;  // what getHeightAt hands out for a bad index
};

} // namespace Zk

#endif
