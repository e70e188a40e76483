#ifndef KCDTRIANGLEMESH_H
#define KCDTRIANGLEMESH_H

#include <cstdint>

#include "kaglobals/include/katypes.h"
#include "kcd/src/frame/kcdgeometry.h"
#include "kcd/src/frame/kcdmath.h"

// The triangle mesh geometry (type id 10, "TriangleMesh"): triangles given by
// pointers to vertex positions the caller owns, three half-edges to a
// triangle, per-triangle normals (the caller's) and areas, local bounds and a
// tree of boxes over the triangles (BVTree, bvtree.h), all in the mesh's own
// frame (m).
//
// Lifecycle: LokcTriangleMeshCreate (empty, room for `capacity` triangles) ->
// filled triangle by triangle (LokcTriangleMeshAddTriangle) or all at once
// (LokcTriangleMeshSetArrays) -> LokcTriangleMeshBuild (areas, flags, bounds,
// tree) -> "built" (LokcTriangleMeshIsBuilt) once a normals array is
// installed too. Vertices may move afterwards; the caller then rebuilds or
// deforms the mesh. The mesh never frees the caller's vertices, half-edges or
// normals; a destroy callback lets the caller release them.
//
// What the caller hands over is read with care: a twin outside the mesh reads
// as a border edge (CxTriangleMeshGetNeighbour), a triangle index outside the
// mesh given to a Lokc accessor is refused with a warning, a mesh with a
// vertex that is not a finite number is not built. A null mesh given to a
// Lokc operation is error 3 ("CxTriangleMesh"), after which it does nothing.

class BVTree;

// Option bits of LokcTriangleMeshCreate.
enum {
    kLokcTriangleMeshDeformable = 2, // the tree keeps what it needs to be refit in place
};

// The most triangles a mesh holds: every half-edge index 3t + j is an int.
enum { kLokcTriangleMeshMaxTriangles = 715827882 };

// One corner of a triangle: triangle t owns half-edges 3t, 3t + 1, 3t + 2, and
// half-edge j starts at the triangle's vertex j. Twin and edge values are
// written by the caller that builds the connectivity.
struct CxHalfEdge {
    lsVec3 *vertex;   // the caller's point
    int32_t twin;     // the opposite half-edge (neighbour triangle twin / 3); -1 on a border
    float edgeCosine; // cosine of the dihedral angle to the neighbour
    float edgeSine;   // its sine, positive at a convex edge
};

typedef void (*LokcTriangleMeshDestroyCallback)(void *argument);

struct CxTriangleMesh : LokcGeometry {
    BVTree *mTree;                 // null until the first build; owned
    int32_t *mTriangleFlags;       // one per built triangle, every entry 1; owned
    int32_t mTriangleCount;        // triangles in use
    CxHalfEdge *mHalfEdges;        // 3 per triangle
    lsVec3 *mNormals;              // one unit normal per triangle (the caller's), or null
    KaReal *mAreas;                // m^2, one per built triangle; owned
    int32_t mCapacity;             // triangles the creation-time half-edge array holds
    LokcTriangleMeshDestroyCallback mDestroyCallback;
    void *mDestroyArgument;
    void *mReservedArray;          // freed by destroy when set
    lsVec3 mHalfExtents;           // local axis-aligned bounds (m)
    lsVec3 mCentre;                // their centre, also the bounding sphere's
    KaReal mRadius;                // |half extents|
    KaReal mDegenerateTolerance;   // m^2; smaller triangles are refused by AddTriangle
    KaReal mCullingDistance;       // mesh-mesh contact culling thresholds
    KaReal mCullingCosine;
    int32_t mOptions;              // kLokcTriangleMeshDeformable
    int32_t mOBBSubtreeHeight;     // -1: the tree's default
    int32_t mBuiltCount;           // triangles the areas and flags arrays hold
    bool mOwnsHalfEdges;           // the half-edge array is the one made at creation
};

// ---- Procedural interface ----

// Registers the type under id 10 with its six functions, and the triangle-mesh
// line-segment function (ixtrianglemeshlinesegment.h); returns the id (-1
// when refused).
int16_t LokcTriangleMeshRegisterType(void);
// The id stored at registration (10), -1 before.
int16_t LokcTriangleMeshGetTypeId(void);
// "LokcTriangleMesh".
const char *LokcTriangleMeshGetTypeName(void);

// An empty mesh with room for max(1, capacity) triangles; options from
// *options (0 for a null pointer). Null when memory runs out or the capacity
// exceeds kLokcTriangleMeshMaxTriangles (error 5 or a warning).
LokcGeometry *LokcTriangleMeshCreate(int capacity, const int *options);
LokcGeometry *LokcTriangleMeshCreateBasic(int capacity);

// Appends the triangle (p, q, r), three doubles each, kept by pointer; returns 1.
// A triangle whose area (|(q - p) x (r - q)| / 2, m^2) is below 1e-14 or not a
// number, or with a coordinate that is not finite, is refused with the
// information "LokcTriangleMeshAddTriangle(): degenerate triangle ignored: ..."
// and 0. A full half-edge array doubles. Returns 0 with a warning when the
// mesh holds the caller's half-edges (LokcTriangleMeshSetArrays: they cannot
// grow here), when it is full at kLokcTriangleMeshMaxTriangles, or (error 5)
// when memory runs out.
int LokcTriangleMeshAddTriangle(LokcGeometry *mesh, KaReal *p, KaReal *q, KaReal *r);

// Installs the caller's half-edges (3 per triangle) and normals (one per
// triangle, may be null) with the triangle count; nothing is copied, and the
// arrays must outlive the mesh or the next call. The half-edge array made at
// creation is freed. A count that differs from the current one drops the
// build (tree, areas, flags): the mesh must be built again. A negative count,
// one above kLokcTriangleMeshMaxTriangles, or null half-edges with a positive
// count are refused with a warning and change nothing.
void LokcTriangleMeshSetArrays(LokcGeometry *mesh, CxHalfEdge *halfEdges, KaReal *normals, int count);

// Computes areas, flags, local bounds and the tree; returns 1. A mesh without
// triangles is refused with error 28, one with a vertex that is not finite
// with a warning; both return 0 and leave the mesh unbuilt (its former tree
// is dropped). Twins outside the mesh are reported once per build (a warning
// with their count); they read as border edges.
int LokcTriangleMeshBuild(LokcGeometry *mesh);
// True when the normals array is set and a tree exists.
bool LokcTriangleMeshIsBuilt(LokcGeometry *mesh);

int LokcTriangleMeshGetTriangleCount(LokcGeometry *mesh);
// The triangle's three vertex pointers. An index outside the mesh writes null
// and warns.
void LokcTriangleMeshGetTriangleVertices(LokcGeometry *mesh, int index, KaReal **p, KaReal **q, KaReal **r);
// A pointer to the stored normal; null (error 3 "LokcTriangleMeshGetTriangleNormal
// - mesh must be build.") without normals, null with a warning for an index
// outside the mesh.
void LokcTriangleMeshGetTriangleNormal(LokcGeometry *mesh, int index, KaReal **normal);
// The stored normal when the mesh is built, else normalise((q - p) x (r - p))
// (zero for a degenerate triangle). An index outside the mesh writes zero and warns.
void LokcTriangleMeshComputeTriangleNormal(LokcGeometry *mesh, int index, KaVector3 normal);
// The flags array (one int per triangle after a build; null before).
void LokcTriangleMeshGetTriangleFlags(LokcGeometry *mesh, int **flags);
void LokcTriangleMeshGetBounds(LokcGeometry *mesh, const KaReal *transform, KaVector3 min, KaVector3 max,
                               LokcInterval interval);
void LokcTriangleMeshGetBSphere(LokcGeometry *mesh, KaVector3 centre, KaReal *radius);
int16_t LokcTriangleMeshGetMassProperties(LokcGeometry *mesh, KaReal *comTransform, KaReal *inertia,
                                          KaReal *volume);
// Called with the argument when the mesh is destroyed.
void LokcTriangleMeshSetDestroyCallback(LokcGeometry *mesh, LokcTriangleMeshDestroyCallback callback,
                                        void *argument);
// A ready destroy callback: frees its argument through the memory hooks (null ignored).
void LokcTriangleMeshFreeCallback(void *argument);
void LokcTriangleMeshDestroy(LokcGeometry *mesh);
// Thresholds read by the mesh-mesh pair test (m, cosine); every build resets
// them to 0.01f x radius and 0.8f.
void LokcTriangleMeshSetMeshMeshContactCullingThresholds(LokcGeometry *mesh, KaReal distance, KaReal cosine);
void LokcTriangleMeshGetMeshMeshContactCullingThresholds(LokcGeometry *mesh, KaReal *distance, KaReal *cosine);
// The tree's root box: its frame as a KaMatrix4 (axes in rows 0-2, centre in
// row 3) and its half extents. Without a tree: identity, zero extents and a
// warning.
void LokcTriangleMeshGetOrientedBoundingBox(LokcGeometry *mesh, KaReal *transform, KaVector3 extents);

// After the caller moved vertices: refits every box of the tree, then
// recomputes the local bounds and every stored normal. Without a tree, or
// with a vertex that is not finite, nothing changes and a warning says why.
void CxTriangleMeshDeform(LokcGeometry *mesh);
// Refits only the boxes that overlap the axis-aligned box of the two corners
// (mesh frame, m), recomputes the normals of the refit triangles and the
// local bounds. Without a tree nothing changes (warning).
void CxTriangleMeshDeformInBoundingBox(LokcGeometry *mesh, KaReal xMin, KaReal yMin, KaReal zMin, KaReal xMax,
                                       KaReal yMax, KaReal zMax);
// The height below which tree nodes get fitted boxes at the next build
// (-1: every node for an ordinary mesh, the leaves only for a deformable one).
void CxTriangleMeshSetOBBSubtreeHeight(LokcGeometry *mesh, int height);
// The smallest and largest leaf depth of the tree (root depth 0); 0 and 0
// without a tree.
void CxTriangleMeshGetOBBDepth(LokcGeometry *mesh, int *minDepth, int *maxDepth);

// ---- Registered functions ----

void CxTriangleMeshDestroy(LokcGeometry *mesh); // null ignored
// World bounds under the transform: the local box's centre mapped, half width
// sum_i |R[i][j]| h_i + 1e-14. Fatal error 18 for a null transform.
void CxTriangleMeshGetBounds(LokcGeometry *mesh, const KaReal *transform, KaVector3 min, KaVector3 max,
                             LokcInterval interval);
void CxTriangleMeshGetXYBounds(LokcGeometry *mesh, const KaReal *transform, KaReal bounds[4]);
void CxTriangleMeshGetBSphere(LokcGeometry *mesh, KaVector3 centre, KaReal *radius);
// The support point of the bounding sphere: centre mapped plus radius x direction.
void CxTriangleMeshGetExtremePoint(LokcGeometry *mesh, const KaReal *transform, const KaVector3 direction,
                                   KaVector3 point);
// Unit density: volume, centre of mass (identity rotation) and inertia per
// unit mass of the solid the surface encloses, summed from tetrahedra with
// their apex at the mean corner. An open surface (area-weighted normal sum
// above 1e-7) is reported with the information "TriangleMesh: mesh volume
// seems not to be closed. ..." and computed all the same. Returns 1 (0 for a
// mesh without triangles, zeros written).
int16_t CxTriangleMeshGetMassProperties(LokcGeometry *mesh, KaReal *comTransform, KaReal *inertia,
                                        KaReal *volume);

// ---- Internal operations ----
// Triangle indices given to these come from the module (the tree, the pair
// tests) and are not checked: they must lie below the triangle count.

inline int CxTriangleMeshGetTriangleCount(const CxTriangleMesh *mesh) { return mesh->mTriangleCount; }
inline void CxTriangleMeshGetTriangleVertices(const CxTriangleMesh *mesh, int t, const lsVec3 **p,
                                              const lsVec3 **q, const lsVec3 **r)
{
    const CxHalfEdge *h = mesh->mHalfEdges + 3 * static_cast<long>(t);
    *p = h[0].vertex;
    *q = h[1].vertex;
    *r = h[2].vertex;
}
// normalise((q - p) x (r - p)); zero for a degenerate triangle.
lsVec3 CxTriangleMeshComputeNormal(const CxTriangleMesh *mesh, int t);
// |(q - p) x (r - q)| / 2: the cached area when built, else computed.
KaReal CxTriangleMeshGetTriangleArea(const CxTriangleMesh *mesh, int t);
// The edge cosines and sines of the triangle's three half-edges, widened.
void CxTriangleMeshGetTriangleEdgeData(const CxTriangleMesh *mesh, int t, KaReal cosines[3], KaReal sines[3]);
// The triangle across edge j (0..2) of triangle t, or -1 for a border, an
// edge number outside 0..2 or a twin outside the mesh.
int CxTriangleMeshGetNeighbour(const CxTriangleMesh *mesh, int t, int j);
bool CxTriangleMeshIsBuilt(const CxTriangleMesh *mesh);

// The smallest and largest projection on `axis` of the corners of the run's
// triangles, with the first corner reaching each (run order, strict
// comparisons, the first corner of the first triangle starting both).
void CxTriangleMeshExtremeVertices(const CxTriangleMesh *mesh, const int *indices, int count, const lsVec3 &axis,
                                   KaReal *min, KaReal *max, const lsVec3 **minVertex, const lsVec3 **maxVertex);
// The same, projecting each distinct vertex once: corner j of triangle t is
// vertex cornerTable[3t + j]; a vertex is marked with the stamp when
// projected and skipped when it already carries it.
void CxTriangleMeshExtremeVerticesOnce(const CxTriangleMesh *mesh, const int *indices, int count,
                                       const int *cornerTable, int *vertexStamps, int stamp, const lsVec3 &axis,
                                       KaReal *min, KaReal *max);

#endif
