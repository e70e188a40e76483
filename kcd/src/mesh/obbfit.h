#ifndef OBBFIT_H
#define OBBFIT_H

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdmath.h"

// Boxes around runs of a triangle mesh's triangles, for the nodes of its
// bounding-volume tree. A run is an array of triangle indices of the mesh;
// every fit reads the triangles' vertices (and, for the refinement, their
// stored normals) through the mesh. Everything is in mesh coordinates (m).

struct CxTriangleMesh;

// A box: half extents along its axes and a frame of four rows, rows 0-2 the
// unit axes and row 3 the centre. A point (x, y, z) of the box's own space is
// x row0 + y row1 + z row2 + row3 in mesh space.
struct BVBox {
    KaReal extents[3];
    lsVec3 frame[4];
};

namespace OBBFit {

// Fitted box of a run: axes from the eigenvectors of the run's scatter matrix
// (mesh axes when the decomposition does not settle within 35 sweeps),
// extents and centre from the vertices, axes sorted by decreasing extent and,
// when `refine` is set, the rotation search of RefineOBB. A run of one
// triangle gets fitTriangle's box.
void fit(const CxTriangleMesh *mesh, BVBox &box, const int *indices, int count, bool refine);

// Box of one triangle: axis 0 along its longest edge, axis 2 along its
// normal, axis 1 = axis 2 x axis 0; the third extent is 0. For a degenerate
// triangle the missing axes are completed to an orthonormal frame.
void fitTriangle(const CxTriangleMesh *mesh, BVBox &box, int triangle);

// Extents and centre along the box's current axes after vertices moved; the
// axes are then sorted by decreasing extent. Each distinct vertex (corner j
// of triangle t is cornerTable[3t + j]) is projected once per axis, marked in
// vertexStamps with a stamp taken from *stampCounter; no stamp value the
// counter hands out is ever negative, so stamps start at -1. A run of one
// triangle gets fitTriangle's box.
void refitKeepAxes(const CxTriangleMesh *mesh, BVBox &box, const int *indices, int count, const int *cornerTable,
                   int *vertexStamps, int *stampCounter);

} // namespace OBBFit

// Axis-aligned box of a run: rows the mesh axes, permuted by decreasing extent.
void FitAxisAlignedBox(const CxTriangleMesh *mesh, BVBox &box, const int *indices, int count);

// Axis-aligned box (identity rows, unsorted) enclosing two boxes.
void MergeChildBoxes(BVBox &box, const BVBox &first, const BVBox &second);

// Lowers the box's surface by rotating it: a two-normal candidate, 15 steps
// of gradient descent on the rotation, then a bracketed angle search about
// each axis. Only improvements are kept, so the surface never grows. Stops at
// once for a flat box (volume of the half extents below 1e-14). Ends with the
// axes sorted by decreasing extent and a right-handed frame. The random axis
// the descent sometimes needs comes from a generator seeded afresh for each
// call, so a fit is reproducible.
void RefineOBB(const CxTriangleMesh *mesh, const int *indices, int count, BVBox &box);

// Reorders the axes (rows swapped, signs kept) by decreasing extent.
void SortBoxAxes(BVBox &box);

#endif
