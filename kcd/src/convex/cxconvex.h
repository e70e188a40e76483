#ifndef CXCONVEX_H
#define CXCONVEX_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/convex/cnvcreate.h"
#include "kcd/src/frame/kcdgeometry.h"

// The convex mesh geometry (type id 9, "Convex"): a convex polyhedron
// enlarged in every direction by a fatness radius, so that its surface is the
// polyhedron's surface rounded by a sphere of that radius. It is built as the
// convex hull of a point set (an array, or an OBJ point-set file, see
// cxconvexobj.h) and owns its polyhedron. Lengths are in metres, positions in
// the geometry's own frame unless a transform places them.

struct CxConvex : LokcGeometry {
    CnvPolyhedron *polyhedron;   // owned
    KaReal fatness;              // enlargement radius, m (0 or more)
    KaReal boundingRadius;       // largest |vertex - centroid| + fatness, m
    CnvVertex *startVertices[6]; // where the bounds climbs start: -x, +x, -y, +y, -z, +z
    KaReal centroid[3];          // mean of the vertex positions, m
};

// Registers the type under id 9 named "Convex" and returns the id (-1 when
// refused); the getters return it afterwards (-1 before).
int16_t LokcConvexMeshRegisterType(void);
int16_t LokcConvexMeshGetTypeId(void);
int16_t LokcuConvexMeshGetTypeId(void);

// A new record owning `polyhedron` (not copied): centroid = mean of the
// vertices, bounding radius as above, the six start vertices the first vertex.
// Null, with error 3, for a null polyhedron or one without vertices (the
// polyhedron is then left to the caller); null (error 5) when memory runs out.
LokcGeometry *CxConvexCreate(CnvPolyhedron *polyhedron, KaReal fatness);
// A Convex geometry of the axis segment from (0, 0, h) to (0, 0, -h) with the
// fatness (a capsule-shaped convex); null when memory runs out.
LokcGeometry *CxConvexCreateRoundedSegment(KaReal fatness, KaReal h);

// The hull of `count` points (count x 3 KaReal, m) with Qhull's `options`
// (null: the default, see cnvComputeHull) and the fatness, or null: the hull
// failed (cnvComputeHull's warning), or the fatness is negative or not finite
// ("LokcConvexMeshCreateHull: Fatness must be a finite number of 0 or more.",
// a warning at level 0).
LokcGeometry *LokcConvexMeshCreateHull(const KaReal *points, int count, const char *options, KaReal fatness);
// The same with the default options.
LokcGeometry *LokcuConvexMeshCreateHullFromPoints(const KaReal *points, int count, KaReal fatness);
// The same with the option text `*options` points to (null pointer or null
// text: the default options).
LokcGeometry *LokcuConvexMeshCreateHullWithOptions(const KaReal *points, int count, KaReal fatness,
                                                  const char *const *options);
KaReal LokcuConvexMeshGetFatnessRadius(LokcGeometry *geometry);

// The record's polyhedron and fatness (no check of the type).
CnvPolyhedron *CxConvexGetPolyhedron(LokcGeometry *geometry);
KaReal CxConvexGetFatness(LokcGeometry *geometry);

// Polygon accessors: the polyhedron's facets and their corners. Indices are
// not checked (a facet index in 0 .. count - 1, a corner index in 0 .. corner
// count - 1).
int LokcuConvexMeshGetPolygonCount(LokcGeometry *geometry);
int LokcuConvexMeshGetPolygonVertexCount(LokcGeometry *geometry, int polygon);
// Copies the position (m, geometry frame) of corner `corner` of the polygon.
void LokcuConvexMeshGetPolygonVertex(LokcGeometry *geometry, int polygon, int corner, KaVector3 position);
// The address of that position (three KaReal).
KaReal *LokcuConvexMeshGetPolygonVertexPtr(LokcGeometry *geometry, int polygon, int corner);
// Copies the polygon's unit outward normal.
void LokcuConvexMeshGetPolygonNormal(LokcGeometry *geometry, int polygon, KaVector3 normal);

// The type's registered functions (arguments as the registry's function types).
// Frees the polyhedron and the record; null does nothing.
void CxConvexDestroy(LokcGeometry *geometry);
// World box: for each axis direction, the polyhedron's extreme along it (hill
// climbs from the stored start vertices, which move to the vertex found),
// grown by the fatness on every side.
void CxConvexGetAABB(LokcGeometry *geometry, const KaReal *transform, KaVector3 min, KaVector3 max,
                     LokcInterval interval);
// x min, x max, y min, y max of the same box.
void CxShapeComputeAxisExtremes(LokcGeometry *geometry, const KaReal *transform, KaReal bounds[4]);
// The centroid (geometry frame) and the bounding radius.
void CxShapeGetCenterAndRadius(LokcGeometry *geometry, KaVector3 centre, KaReal *radius);
// The world position of the polyhedron vertex farthest along the world
// direction; the fatness is not added.
void CxConvexGetExtremePoint(LokcGeometry *geometry, const KaReal *transform, const KaVector3 direction,
                             KaVector3 point);
// Volume (m^3), centre of mass (identity rotation, translation = centre) and
// unit-mass inertia about it of the polyhedron (the fatness does not enter);
// returns 1. The debug configuration reports a null geometry as error 3
// ("CxConvex"); the result is then 0 with nothing written.
int16_t CxConvexGetMassProperties(LokcGeometry *geometry, KaReal *comTransform, KaReal *inertia, KaReal *volume);

#endif
