#ifndef KCDRGHEIGHTFIELD_H
#define KCDRGHEIGHTFIELD_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdmath.h"

// The regular-grid height field geometry (type id 8, "RGHeightField"): the
// surface z = h(x, y) of the geometry's own frame, sampled on a grid of
// nx x ny vertices. The record points at the caller's samples (never copied,
// never freed here): the sample of grid vertex (col, row) is
// heights[col + row nx], and the vertex lies at
// (x0 + col dx, y0 + row dy, heights[col + row nx]).
//
// Cell (col, row), 0 <= col < nx - 1, 0 <= row < ny - 1, is split by the
// diagonal from (col + 1, row) to (col, row + 1):
//   lower triangle (col, row), (col + 1, row), (col, row + 1),
//       number 2 (row (nx - 1) + col);
//   upper triangle (col + 1, row), (col + 1, row + 1), (col, row + 1),
//       that number + 1.
// With positive spacings both triangles face +z. Every height query and pair
// test uses this triangulation.
//
// The bounding box in the field's frame spans the grid rectangle in x and y
// and bottom .. maxHeight in z, bottom = minHeight - max(sizeX, sizeY) / 2 with
// extended bounds (the default), else minHeight - surface thickness.
//
// The accessors take a height-field geometry and do not check it.

struct LokcRGHeightField : LokcGeometry {
    KaReal *mHeights;          // nx ny samples, the caller's
    int32_t mNx, mNy;          // grid vertices along x and y (at least 2 each)
    KaReal mDx, mDy;           // spacing, m (> 0)
    KaReal mX0, mY0;           // vertex (0, 0), m
    int32_t mCellsX, mCellsY;  // nx - 1, ny - 1
    KaReal mSizeX, mSizeY;     // cellsX dx, cellsY dy, m
    KaReal mInvDx, mInvDy;     // 1 / dx, 1 / dy
    KaReal mMinHeight, mMaxHeight;
    KaReal mForceTriangleNormalTolerance; // in [0, 1]; stored for the class layer, read by nothing here
    uint8_t mUseExtendedBounds;           // 1 at creation
    KaReal mSurfaceThickness;             // m, 0 at creation
};

// A field over the caller's nx ny samples (which must outlive it), the grid
// spacing dx, dy and the position x0, y0 of vertex (0, 0) (m). The height
// range is computed from the samples. Refused with a warning (code 1, context
// "LokcRGHeightFieldCreate: ...") and null: a null sample pointer, fewer than
// 2 vertices along an axis, more than 2^31 - 1 samples, a spacing that is not
// a positive finite number, an origin that is not finite, or a sample that is
// not a number. Null when memory runs out.
LokcGeometry *LokcRGHeightFieldCreate(KaReal *heights, int nx, int ny, KaReal dx, KaReal dy, KaReal x0, KaReal y0);
// Any output pointer may be null.
void LokcRGHeightFieldGetParameters(LokcGeometry *field, KaReal **heights, int *nx, int *ny, KaReal *dx, KaReal *dy,
                                    KaReal *x0, KaReal *y0);
// Replace or read the samples pointer; nothing is recomputed (call
// LokcRGHeightFieldUpdate).
void LokcRGHeightFieldSetHeights(LokcGeometry *field, KaReal *heights);
KaReal *LokcRGHeightFieldGetHeights(LokcGeometry *field);
// Recomputes the lowest and highest sample after the caller changed samples.
void LokcRGHeightFieldUpdate(LokcGeometry *field);
void LokcRGHeightFieldSetUseExtendedBounds(LokcGeometry *field, int useExtendedBounds); // nonzero stored as 1
bool LokcRGHeightFieldGetUseExtendedBounds(LokcGeometry *field);
void LokcRGHeightFieldSetSurfaceThickness(LokcGeometry *field, KaReal thickness); // m
KaReal LokcRGHeightFieldGetSurfaceThickness(LokcGeometry *field);
// Moves vertex (0, 0) to x0, y0 (m).
void LokcRGHeightFieldSetOrigin(LokcGeometry *field, KaReal x0, KaReal y0);
// Stores a tolerance within [0, 1]; anything else (NaN too) is refused with
// warning 1 "LokcRGHeightFieldSetForceTriangleNormalTolerance: tolerance must
// be between 0 and 1\n" and the old value stays.
void LokcRGHeightFieldSetForceTriangleNormalTolerance(LokcGeometry *field, KaReal tolerance);
KaReal LokcRGHeightFieldGetForceTriangleNormalTolerance(LokcGeometry *field);
void LokcRGHeightFieldSetMinMaxElevation(LokcGeometry *field, KaReal low, KaReal high);
void LokcRGHeightFieldGetMinMaxElevation(LokcGeometry *field, KaReal *low, KaReal *high);
// Lowest and highest sample of the vertices col = i0 .. i1, row = j0 .. j1
// (bounds included), starting from 1e30 and -1e30. The range is limited to
// the grid (an empty range leaves 1e30 and -1e30).
void LokcRGHeightFieldGetMinMaxElevationInRange(LokcGeometry *field, int i0, int i1, int j0, int j1, KaReal *low,
                                                KaReal *high);
// CxRGHeightFieldFindIndicesInBox of the x-y box {x min, x max, y min, y max}.
bool LokcRGHeightFieldGetIndicesOfInterest(LokcGeometry *field, const KaReal box[4], int *i0, int *i1, int *j0,
                                           int *j1);
// LokcRGHeightFieldGetHeightAt.
bool LokcRGHeightFieldGetElevation(LokcGeometry *field, KaReal x, KaReal y, KaReal *height);
// LokcRGHeightFieldGetHeightAndTriangleAt with its second and third vertices
// exchanged: a its first vertex, b its third, c its second.
bool LokcRGHeightFieldGetElevationAndTriangle(LokcGeometry *field, KaReal x, KaReal y, KaReal *height, lsVec3 *a,
                                              lsVec3 *b, lsVec3 *c);

// The surface height at (x, y) of the field's frame from the cell triangle
// holding it; points on the far borders belong to the last cells. False, with
// the output untouched, outside the grid rectangle or for coordinates that are
// not numbers.
bool LokcRGHeightFieldGetHeightAt(LokcGeometry *field, KaReal x, KaReal y, KaReal *height);
// The same, with the three vertices of the triangle used, in the order of
// the triangulation above.
bool LokcRGHeightFieldGetHeightAndTriangleAt(LokcGeometry *field, KaReal x, KaReal y, KaReal *height, lsVec3 *p0,
                                             lsVec3 *p1, lsVec3 *p2);

// The position of grid vertex (col, row), field frame; the caller keeps
// 0 <= col < nx and 0 <= row < ny.
void CxRGHeightFieldGetVertex(LokcGeometry *field, lsVec3 &vertex, int col, int row);
// The vertex range i0 .. i1, j0 .. j1 (cells i0 .. i1 - 1, j0 .. j1 - 1) of the
// x-y box {x min, x max, y min, y max}; false when the box misses the grid
// rectangle or is not a number. i0 = max(0, trunc((x min - x0) / dx)),
// i1 = min(cellsX, trunc((x max - x0) / dx) + 1), rows alike.
bool CxRGHeightFieldFindIndicesInBox(LokcGeometry *field, const KaReal box[4], int *i0, int *i1, int *j0, int *j1);
// The range a sphere of centre p and radius r (field frame) can touch: false
// when p.z - r lies above the highest sample, else the box range of its x-y
// square.
bool CxRGHeightFieldFindIndicesOfInterest(LokcGeometry *field, const lsVec3 &p, KaReal r, int *i0, int *i1, int *j0,
                                          int *j1);
// As the box range, except that per axis a box entirely before the grid gives
// 0 .. 1 and one entirely beyond it cellsX - 1 .. cellsX (the border cells
// nearest to it). Always true.
bool CxRGHeightFieldFindIndicesNearBox(LokcGeometry *field, const KaReal box[4], int *i0, int *i1, int *j0, int *j1);

// The type's registered functions (arguments as the registry's function types).
void LokcRGHeightFieldDestroy(LokcGeometry *field); // frees the record, not the samples; null is ignored
// The bounding box placed by the transform: its centre mapped, its half
// extents widened by the rotation. Fatal error 18 for a null transform.
void LokcRGHeightFieldGetBounds(LokcGeometry *field, const KaReal *transform, KaVector3 min, KaVector3 max,
                                LokcInterval interval);
void LokcRGHeightFieldGetXYBounds(LokcGeometry *field, const KaReal *transform, KaReal bounds[4]);
// The box centre (field frame) and half its diagonal.
void LokcRGHeightFieldGetBSphere(LokcGeometry *field, KaVector3 centre, KaReal *radius);
// The corner of the box farthest along the world direction (0 components pick
// the middle); with extended bounds its bottom lies at minHeight - 100.
void LokcRGHeightFieldGetExtremePoint(LokcGeometry *field, const KaReal *transform, const KaVector3 direction,
                                      KaVector3 point);
// Identity centre-of-mass transform and inertia, volume 1; returns 1.
int16_t LokcRGHeightFieldGetMassProperties(LokcGeometry *field, KaReal *comTransform, KaReal *inertia,
                                           KaReal *volume);

// Registers the type under id 8 and returns the id (-1 when refused);
// LokcRGHeightFieldGetTypeId returns it afterwards (-1 before).
int16_t LokcRGHeightFieldRegisterType(void);
int16_t LokcRGHeightFieldGetTypeId(void);

#endif
