/*
 * Holds a mesh as triples of consecutive half-edges whose vertex pointers lead to coordinates
 * owned by the caller, so triangle t is half-edges 3t .. 3t + 2. Triangles come either from
 * LokcTriangleMeshAddTriangle, which grows an array the mesh owns, or from
 * LokcTriangleMeshSetArrays, which installs the caller's half-edges and normals.
 * LokcTriangleMeshBuild then computes per-triangle areas and flags, the local box and sphere, and
 * a BVTree. The registered functions read the centre, half extents and radius that the build
 * stores. CxTriangleMeshIsBuilt needs both the tree and a normals array, and this file installs
 * normals only through SetArrays.
 */
#include "kcd/src/mesh/kcdtrianglemesh.h"

#include <cmath>
#include <cstring>

#include "kaglobals/include/kamemory.h"
#include "kaglobals/include/kamessage.h"
#include "kcd/src/frame/kcderror.h"
#include "kcd/src/mesh/bvtree.h"
#include "kcd/src/mesh/ixtrianglemeshlinesegment.h"
#include "kcd/src/mesh/kcdtrianglemeshinternal.h"
#include "kcd/src/primitives/kcdprimitivebounds.h"

namespace {

// Holds the registry's answer from LokcTriangleMeshRegisterType; it stays -1 before registration
// or when the registry refuses the type.
int16_t sTriangleMeshTypeId = -1;

// The smallest triangle area LokcTriangleMeshAddTriangle accepts; each mesh keeps its own copy in
// mDegenerateTolerance.
const KaReal kDegenerateTolerance = 1e-14;

// Allocation failures are reported as a null-argument error, with the name of the type that could
// not be allocated as context.
void triangleMeshAllocationFailed(const char *what) { LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, what); }

// Fresh half-edges carry no connectivity: border twins, and the edge values
// that mean "no neighbour information".
void clearHalfEdges(CxHalfEdge *halfEdges, long count)
{
    // A twin of -1 marks a border edge, and an edge cosine of -2 lies outside [-1, 1], so neither
    // can be mistaken for real neighbour data.
    for (long k = 0; k < count; ++k) {
        halfEdges[k].vertex = nullptr;
        halfEdges[k].twin = -1;
        halfEdges[k].edgeCosine = -2.0f;
        halfEdges[k].edgeSine = 0.0f;
    }
}

bool triangleMeshIsFinite(const lsVec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// |(q - p) x (r - q)| / 2
KaReal triangleArea(const lsVec3 &p, const lsVec3 &q, const lsVec3 &r)
{
    // The cross product of two edges has a norm equal to twice the area; for (0,0,0), (1,0,0),
    // (0,1,0) it is (1,0,0) x (-1,1,0) = (0,0,1), giving an area of 0.5.
    lsVec3 c;
    (q - p).cross(r - q, c);
    return c.norm() / 2;
}

// On failure this warns with the caller's name and returns false, so callers can simply return.
bool checkIndex(const CxTriangleMesh *mesh, int index, const char *operation)
{
    if (index >= 0 && index < mesh->mTriangleCount)
        return true;
    KaWarning(0, "%s(): triangle index %d lies outside the mesh of %d triangles.\n", operation, index,
              static_cast<int>(mesh->mTriangleCount));
    return false;
}

} // namespace

// ---- Shared with the other files of the mesh ----

CxTriangleMesh *CxTriangleMeshFromGeometry(LokcGeometry *geometry, const char *context)
{
    // Accepts only a non-null geometry whose mID is the triangle-mesh id; null and other types
    // raise the same error with the given context and yield null.
    if (geometry && geometry->mID == kLokcGeometryTriangleMesh)
        return static_cast<CxTriangleMesh *>(geometry);
    LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, context);
    return nullptr;
}

// Releases everything the build produced (tree, areas and flags) and resets mBuiltCount to 0,
// while the half-edges and normals stay. Build calls it before rebuilding and after every failure.
void CxTriangleMeshDropBuild(CxTriangleMesh *mesh)
{
    BVTree::destroy(mesh->mTree);
    mesh->mTree = nullptr;
    if (mesh->mAreas)
        KaMemoryAPI.destroy(mesh->mAreas);
    if (mesh->mTriangleFlags)
        KaMemoryAPI.destroy(mesh->mTriangleFlags);
    mesh->mAreas = nullptr;
    mesh->mTriangleFlags = nullptr;
    mesh->mBuiltCount = 0;
}

// Scans only the first mTriangleCount triangles and returns the first triangle holding a null or
// non-finite vertex, or -1 when all are usable.
int CxTriangleMeshFindBadVertex(const CxTriangleMesh *mesh)
{
    for (int t = 0; t < mesh->mTriangleCount; ++t)
        for (int j = 0; j < 3; ++j) {
            const lsVec3 *v = mesh->mHalfEdges[3 * static_cast<long>(t) + j].vertex;
            if (!v || !triangleMeshIsFinite(*v))
                return t;
        }
    return -1;
}

void CxTriangleMeshUpdateLocalBounds(CxTriangleMesh *mesh)
{
    // The ±1e20 start values rely on at least one triangle being present; Build ensures this. For
    // example, x ranging over [-1, 3] gives a half extent of 2 and a centre of 1.
    lsVec3 min(1e20, 1e20, 1e20), max(-1e20, -1e20, -1e20);
    const long corners = 3 * static_cast<long>(mesh->mTriangleCount);
    for (long k = 0; k < corners; ++k) {
        const lsVec3 &v = *mesh->mHalfEdges[k].vertex;
        for (int a = 0; a < 3; ++a) {
            min[a] = v[a] < min[a] ? v[a] : min[a];
            max[a] = v[a] > max[a] ? v[a] : max[a];
        }
    }
    for (int a = 0; a < 3; ++a) {
        mesh->mHalfExtents[a] = (max[a] - min[a]) / 2;
        mesh->mCentre[a] = (max[a] + min[a]) / 2;
    }
    // The radius is half the box diagonal, measured from the box centre rather than from any
    // vertex.
    mesh->mRadius = mesh->mHalfExtents.norm();
}

// ---- Creation, filling, building ----

LokcGeometry *LokcTriangleMeshCreate(int capacity, const int *options)
{
    // Capacities of zero or below pass this check and are raised to 1 further down.
    if (capacity > kLokcTriangleMeshMaxTriangles) {
        KaWarning(0, "LokcTriangleMeshCreate(): a capacity of %d triangles exceeds the most a mesh holds (%d).\n",
                  capacity, static_cast<int>(kLokcTriangleMeshMaxTriangles));
        return nullptr;
    }
    // Each field is given its value explicitly below.
    CxTriangleMesh *mesh = static_cast<CxTriangleMesh *>(KaMemoryAPI.create(sizeof(CxTriangleMesh)));
    if (!mesh) {
        triangleMeshAllocationFailed("CxTriangleMesh_");
        return nullptr;
    }
    LokcGeometryInitObject(mesh, kLokcGeometryTriangleMesh);
    mesh->mTree = nullptr;
    mesh->mTriangleFlags = nullptr;
    mesh->mTriangleCount = 0;
    mesh->mNormals = nullptr;
    mesh->mAreas = nullptr;
    mesh->mCapacity = capacity > 1 ? capacity : 1;
    mesh->mDestroyCallback = nullptr;
    mesh->mDestroyArgument = nullptr;
    mesh->mReservedArray = nullptr;
    mesh->mHalfExtents.clear();
    mesh->mCentre.clear();
    mesh->mRadius = 0;
    mesh->mDegenerateTolerance = kDegenerateTolerance;
    mesh->mCullingDistance = 0;
    mesh->mCullingCosine = 0;
    // Options are copied by value; a null pointer means 0. They reach BVTree::create at build
    // time.
    mesh->mOptions = options ? *options : 0;
    // Copied into the tree before it is built.
    mesh->mOBBSubtreeHeight = -1;
    mesh->mBuiltCount = 0;
    // Three half-edges are reserved for each triangle slot.
    const long halfEdges = 3 * static_cast<long>(mesh->mCapacity);
    mesh->mHalfEdges = static_cast<CxHalfEdge *>(KaMemoryAPI.create(halfEdges * sizeof(CxHalfEdge)));
    mesh->mOwnsHalfEdges = true;
    // The record is freed before the error is reported, so no half-made mesh escapes.
    if (!mesh->mHalfEdges) {
        KaMemoryAPI.destroy(mesh);
        triangleMeshAllocationFailed("CxHalfEdge");
        return nullptr;
    }
    clearHalfEdges(mesh->mHalfEdges, halfEdges);
    return mesh;
}

LokcGeometry *LokcTriangleMeshCreateBasic(int capacity) { return LokcTriangleMeshCreate(capacity, nullptr); }

// Stores the three pointers, not the coordinates, so the caller's vectors must stay valid and
// later edits to them show up at the next build. Returns 1 for a stored triangle and 0 for a
// refusal.
int LokcTriangleMeshAddTriangle(LokcGeometry *geometry, KaReal *pp, KaReal *qq, KaReal *rr)
{
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    if (!mesh)
        return 0;
    if (!pp || !qq || !rr) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "LokcTriangleMeshAddTriangle");
        return 0;
    }
    lsVec3 *p = reinterpret_cast<lsVec3 *>(pp), *q = reinterpret_cast<lsVec3 *>(qq),
           *r = reinterpret_cast<lsVec3 *>(rr);
    // A triangle with two equal corners has zero area and is refused when the tolerance is
    // positive.
    const KaReal area = triangleArea(*p, *q, *r);
    // Written so that an area that is not a number is refused too.
    if (!(area >= mesh->mDegenerateTolerance) || !triangleMeshIsFinite(*p) || !triangleMeshIsFinite(*q) ||
        !triangleMeshIsFinite(*r)) {
        // A refusal here is only an info message and returns 0; the mesh is unchanged.
        KaInfo(1,
               "LokcTriangleMeshAddTriangle(): degenerate triangle ignored: \n [(%g, %g, %g), (%g, %g, %g), (%g, "
               "%g, %g)]\n",
               p->x, p->y, p->z, q->x, q->y, q->z, r->x, r->y, r->z);
        return 0;
    }
    // Growth happens only when the array is full and the mesh owns it; arrays installed by
    // SetArrays keep capacity equal to count, so adding fails there.
    if (mesh->mTriangleCount == mesh->mCapacity) {
        if (!mesh->mOwnsHalfEdges) {
            KaWarning(0, "LokcTriangleMeshAddTriangle(): the mesh holds its caller's half-edges, which cannot "
                         "grow here; triangle ignored.\n");
            return 0;
        }
        if (mesh->mCapacity >= kLokcTriangleMeshMaxTriangles) {
            KaWarning(0, "LokcTriangleMeshAddTriangle(): the mesh is full at %d triangles; triangle ignored.\n",
                      static_cast<int>(mesh->mCapacity));
            return 0;
        }
        // Doubles the capacity up to the maximum, for example 1 → 2 → 4; the long arithmetic keeps
        // 2 × capacity from overflowing int.
        const long capacity = 2 * static_cast<long>(mesh->mCapacity) < kLokcTriangleMeshMaxTriangles
                                  ? 2 * static_cast<long>(mesh->mCapacity)
                                  : static_cast<long>(kLokcTriangleMeshMaxTriangles);
        CxHalfEdge *grown =
            static_cast<CxHalfEdge *>(KaMemoryAPI.resize(mesh->mHalfEdges, 3 * capacity * sizeof(CxHalfEdge)));
        if (!grown) {
            triangleMeshAllocationFailed("CxHalfEdge");
            // On failure the old array, capacity and count are kept.
            return 0;
        }
        // Only the slots from the old capacity onward are cleared, so existing triangles keep
        // their twins and edge data.
        clearHalfEdges(grown + 3 * static_cast<long>(mesh->mCapacity), 3 * (capacity - mesh->mCapacity));
        mesh->mHalfEdges = grown;
        mesh->mCapacity = static_cast<int32_t>(capacity);
    }
    // Only the vertices are set; the new triangle's twins and edge values stay as cleared, meaning
    // border edges.
    CxHalfEdge *h = mesh->mHalfEdges + 3 * static_cast<long>(mesh->mTriangleCount);
    h[0].vertex = p;
    h[1].vertex = q;
    h[2].vertex = r;
    ++mesh->mTriangleCount;
    return 1;
}

// Takes the caller's half-edges and normals without copying them, and the mesh stops owning its
// half-edges from then on. A previously owned array is freed unless it is the same one being
// installed. A count of 0 with null half-edges is accepted.
void LokcTriangleMeshSetArrays(LokcGeometry *geometry, CxHalfEdge *halfEdges, KaReal *normals, int count)
{
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    if (!mesh)
        return;
    if (count < 0 || count > kLokcTriangleMeshMaxTriangles || (!halfEdges && count > 0)) {
        KaWarning(0, "LokcTriangleMeshSetArrays(): %d triangles%s cannot be installed; the mesh is unchanged.\n",
                  count, !halfEdges && count > 0 ? " without half-edges" : "");
        return;
    }
    if (mesh->mOwnsHalfEdges && mesh->mHalfEdges != halfEdges)
        KaMemoryAPI.destroy(mesh->mHalfEdges);
    mesh->mOwnsHalfEdges = false;
    mesh->mHalfEdges = halfEdges;
    mesh->mNormals = reinterpret_cast<lsVec3 *>(normals);
    // A tree over another number of triangles would reach past the arrays.
    if (count != mesh->mTriangleCount)
        CxTriangleMeshDropBuild(mesh);
    mesh->mTriangleCount = count;
    // With capacity equal to count and no ownership, AddTriangle refuses any further triangle.
    mesh->mCapacity = count;
}

int LokcTriangleMeshBuild(LokcGeometry *geometry)
{
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    if (!mesh)
        return 0;
    const int n = mesh->mTriangleCount;
    // An empty mesh drops any earlier build, so the mesh does not read as built afterwards.
    if (n < 1) {
        CxTriangleMeshDropBuild(mesh);
        LokcError(gLokcCoreErrorList, kLokcErrorMeshWithoutTriangles, "");
        return 0;
    }
    const int bad = CxTriangleMeshFindBadVertex(mesh);
    if (bad >= 0) {
        CxTriangleMeshDropBuild(mesh);
        KaWarning(0,
                  "LokcTriangleMeshBuild(): triangle %d has a vertex that is missing or not a finite number; the "
                  "mesh is not built.\n",
                  bad);
        return 0;
    }

    // Any earlier tree and arrays are released first, so a rebuild replaces them completely.
    CxTriangleMeshDropBuild(mesh);
    mesh->mAreas = static_cast<KaReal *>(KaMemoryAPI.create(n * sizeof(KaReal)));
    mesh->mTriangleFlags = static_cast<int32_t *>(KaMemoryAPI.create(n * sizeof(int32_t)));
    if (!mesh->mAreas || !mesh->mTriangleFlags) {
        // Names the array that failed: if areas were obtained, the flag array failed.
        triangleMeshAllocationFailed(mesh->mAreas ? "int" : "KaReal");
        CxTriangleMeshDropBuild(mesh);
        return 0;
    }
    // Areas are cached here, and every triangle starts with flag 1.
    for (int t = 0; t < n; ++t) {
        const lsVec3 *p, *q, *r;
        CxTriangleMeshGetTriangleVertices(mesh, t, &p, &q, &r);
        mesh->mAreas[t] = triangleArea(*p, *q, *r);
        mesh->mTriangleFlags[t] = 1;
    }
    // Setting mBuiltCount lets CxTriangleMeshGetTriangleArea serve triangles below this count from
    // the cache; triangles added later are computed on demand.
    mesh->mBuiltCount = n;
    CxTriangleMeshUpdateLocalBounds(mesh);

    // The tree takes the mesh and its options; its OBB subtree height must be set before build()
    // runs.
    mesh->mTree = BVTree::create(mesh, mesh->mOptions);
    if (!mesh->mTree) {
        CxTriangleMeshDropBuild(mesh);
        return 0;
    }
    mesh->mTree->obbSubtreeHeight = mesh->mOBBSubtreeHeight;
    if (!mesh->mTree->build()) {
        CxTriangleMeshDropBuild(mesh);
        return 0;
    }
    // Default mesh-mesh culling thresholds: about 0.01 of the radius and a cosine of about 0.8.
    // Each successful build resets them, overriding earlier calls to
    // LokcTriangleMeshSetMeshMeshContactCullingThresholds.
    mesh->mCullingDistance = 0.009999999776482582 * mesh->mRadius;
    mesh->mCullingCosine = 0.800000011920929;

    // Twins below -1 or at or beyond 3n are counted. This only warns; the build still succeeds,
    // and CxTriangleMeshGetNeighbour reads such twins as borders.
    int outside = 0;
    const long halfEdges = 3 * static_cast<long>(n);
    for (long k = 0; k < halfEdges; ++k) {
        const int32_t twin = mesh->mHalfEdges[k].twin;
        outside += twin < -1 || twin >= halfEdges;
    }
    if (outside > 0)
        KaWarning(0, "LokcTriangleMeshBuild(): %d half-edge twins lie outside the mesh; they are read as border "
                     "edges.\n",
                  outside);
    return 1;
}

bool LokcTriangleMeshIsBuilt(LokcGeometry *geometry)
{
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    return mesh && CxTriangleMeshIsBuilt(mesh);
}

// A tree without normals, as after building a mesh filled only by AddTriangle, reads as not built.
bool CxTriangleMeshIsBuilt(const CxTriangleMesh *mesh) { return mesh->mNormals && mesh->mTree; }

// ---- Triangles ----

int LokcTriangleMeshGetTriangleCount(LokcGeometry *geometry)
{
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    return mesh ? mesh->mTriangleCount : 0;
}

// Outputs are nulled first, so every failure leaves all three null.
void LokcTriangleMeshGetTriangleVertices(LokcGeometry *geometry, int index, KaReal **p, KaReal **q, KaReal **r)
{
    *p = *q = *r = nullptr;
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    if (!mesh || !checkIndex(mesh, index, "LokcTriangleMeshGetTriangleVertices"))
        return;
    const CxHalfEdge *h = mesh->mHalfEdges + 3 * static_cast<long>(index);
    *p = reinterpret_cast<KaReal *>(h[0].vertex);
    *q = reinterpret_cast<KaReal *>(h[1].vertex);
    *r = reinterpret_cast<KaReal *>(h[2].vertex);
}

// Returns a pointer into the installed normals array; it needs normals to be present but not a
// tree.
void LokcTriangleMeshGetTriangleNormal(LokcGeometry *geometry, int index, KaReal **normal)
{
    *normal = nullptr;
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "LokcGeometry");
    if (!mesh)
        return;
    if (!mesh->mNormals) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument,
                  "LokcTriangleMeshGetTriangleNormal - mesh must be build.");
        return;
    }
    if (checkIndex(mesh, index, "LokcTriangleMeshGetTriangleNormal"))
        *normal = &mesh->mNormals[index].x;
}

// The order p, q, r sets the sign: (0,0,0), (1,0,0), (0,1,0) gives (1,0,0) x (0,1,0) = (0,0,1).
lsVec3 CxTriangleMeshComputeNormal(const CxTriangleMesh *mesh, int t)
{
    const lsVec3 *p, *q, *r;
    CxTriangleMeshGetTriangleVertices(mesh, t, &p, &q, &r);
    lsVec3 n;
    (*q - *p).cross(*r - *p, n);
    n.normalize();
    return n;
}

void LokcTriangleMeshComputeTriangleNormal(LokcGeometry *geometry, int index, KaVector3 normal)
{
    normal[0] = normal[1] = normal[2] = 0;
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "LokcGeometry");
    if (!mesh || !checkIndex(mesh, index, "LokcTriangleMeshComputeTriangleNormal"))
        return;
    // A built mesh answers from its stored normals; otherwise the normal is computed from the
    // vertices.
    const lsVec3 n = CxTriangleMeshIsBuilt(mesh) ? mesh->mNormals[index] : CxTriangleMeshComputeNormal(mesh, index);
    normal[0] = n.x;
    normal[1] = n.y;
    normal[2] = n.z;
}

// Cached areas serve only triangles that existed at the last build; others are recomputed from the
// vertices.
KaReal CxTriangleMeshGetTriangleArea(const CxTriangleMesh *mesh, int t)
{
    if (mesh->mAreas && t < mesh->mBuiltCount)
        return mesh->mAreas[t];
    const lsVec3 *p, *q, *r;
    CxTriangleMeshGetTriangleVertices(mesh, t, &p, &q, &r);
    return triangleArea(*p, *q, *r);
}

void CxTriangleMeshGetTriangleEdgeData(const CxTriangleMesh *mesh, int t, KaReal cosines[3], KaReal sines[3])
{
    const CxHalfEdge *h = mesh->mHalfEdges + 3 * static_cast<long>(t);
    for (int j = 0; j < 3; ++j) {
        cosines[j] = h[j].edgeCosine;
        sines[j] = h[j].edgeSine;
    }
}

// A twin is a half-edge index, so dividing by 3 gives its triangle: twin 7 belongs to triangle 2,
// edge 1. Negative or out-of-range twins give -1, the border answer.
int CxTriangleMeshGetNeighbour(const CxTriangleMesh *mesh, int t, int j)
{
    if (t < 0 || t >= mesh->mTriangleCount || j < 0 || j > 2)
        return -1;
    const int32_t twin = mesh->mHalfEdges[3 * static_cast<long>(t) + j].twin;
    if (twin < 0 || twin >= 3 * static_cast<long>(mesh->mTriangleCount))
        return -1;
    return twin / 3;
}

void LokcTriangleMeshGetTriangleFlags(LokcGeometry *geometry, int **flags)
{
    *flags = nullptr;
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    if (mesh)
        *flags = mesh->mTriangleFlags;
}

// Projects every corner of the listed triangles onto the axis and keeps the lowest and highest.
// count must be at least 1, since indices[0] seeds both ends. Shared vertices are projected once
// per triangle.
void CxTriangleMeshExtremeVertices(const CxTriangleMesh *mesh, const int *indices, int count, const lsVec3 &axis,
                                   KaReal *min, KaReal *max, const lsVec3 **minVertex, const lsVec3 **maxVertex)
{
    const lsVec3 *first = mesh->mHalfEdges[3 * static_cast<long>(indices[0])].vertex;
    KaReal lo = axis.dot(*first), hi = lo;
    const lsVec3 *loVertex = first, *hiVertex = first;
    for (int k = 0; k < count; ++k) {
        const CxHalfEdge *h = mesh->mHalfEdges + 3 * static_cast<long>(indices[k]);
        for (int j = 0; j < 3; ++j) {
            const KaReal d = axis.dot(*h[j].vertex);
            if (d < lo) {
                lo = d;
                loVertex = h[j].vertex;
            }
            if (d > hi) {
                hi = d;
                hiVertex = h[j].vertex;
            }
        }
    }
    *min = lo;
    *max = hi;
    if (minVertex)
        *minVertex = loVertex;
    if (maxVertex)
        *maxVertex = hiVertex;
}

// cornerTable maps each corner to a shared vertex number, and vertexStamps marks vertices already
// projected with the current stamp, so each vertex counts once. A fresh stamp per call avoids
// clearing the stamp array. The seed comes from the first corner of indices[0] regardless of its
// stamp.
void CxTriangleMeshExtremeVerticesOnce(const CxTriangleMesh *mesh, const int *indices, int count,
                                       const int *cornerTable, int *vertexStamps, int stamp, const lsVec3 &axis,
                                       KaReal *min, KaReal *max)
{
    KaReal lo = axis.dot(*mesh->mHalfEdges[3 * static_cast<long>(indices[0])].vertex), hi = lo;
    for (int k = 0; k < count; ++k) {
        const long corner = 3 * static_cast<long>(indices[k]);
        for (int j = 0; j < 3; ++j) {
            const int vertex = cornerTable[corner + j];
            if (vertexStamps[vertex] == stamp)
                continue;
            vertexStamps[vertex] = stamp;
            const KaReal d = axis.dot(*mesh->mHalfEdges[corner + j].vertex);
            lo = d < lo ? d : lo;
            hi = d > hi ? d : hi;
        }
    }
    *min = lo;
    *max = hi;
}

// ---- Registered functions and their procedural twins ----

void CxTriangleMeshDestroy(LokcGeometry *geometry)
{
    // Frees the build, the reserved array, owned half-edges, then calls the destroy callback with
    // its argument, and finally frees the record itself. Caller-installed arrays are left alone.
    if (!geometry)
        return;
    CxTriangleMesh *mesh = static_cast<CxTriangleMesh *>(geometry);
    CxTriangleMeshDropBuild(mesh);
    if (mesh->mReservedArray)
        KaMemoryAPI.destroy(mesh->mReservedArray);
    if (mesh->mOwnsHalfEdges && mesh->mHalfEdges)
        KaMemoryAPI.destroy(mesh->mHalfEdges);
    if (mesh->mDestroyCallback)
        mesh->mDestroyCallback(mesh->mDestroyArgument);
    KaMemoryAPI.destroy(mesh);
}

void LokcTriangleMeshDestroy(LokcGeometry *geometry)
{
    // Null passes on to CxTriangleMeshDestroy, which ignores it; only a non-null geometry of
    // another type is refused.
    if (geometry && geometry->mID != kLokcGeometryTriangleMesh) {
        LokcError(gLokcCoreErrorList, kLokcErrorNullArgument, "CxTriangleMesh");
        return;
    }
    CxTriangleMeshDestroy(geometry);
}

void CxTriangleMeshGetBounds(LokcGeometry *geometry, const KaReal *transform, KaVector3 min, KaVector3 max,
                             LokcInterval interval)
{
    // An invalid transform leaves every output unwritten.
    if (!LokcCheckTransform(transform))
        return;
    const CxTriangleMesh *mesh = static_cast<CxTriangleMesh *>(geometry);
    const lsTransform &tm = *lsTransformFromMatrix(transform);
    lsVec3 centre;
    tm.transformPoint(mesh->mCentre, centre);
    const KaReal h[3] = {mesh->mHalfExtents.x, mesh->mHalfExtents.y, mesh->mHalfExtents.z};
    // The 1e-14 pad keeps a flat mesh from giving a box of zero thickness.
    lsVec3 extent = LokcRotatedHalfExtents(tm, h);
    for (int j = 0; j < 3; ++j)
        extent[j] += 1e-14;
    LokcWriteCentredBounds(centre, extent, min, max, interval);
}

// The x-y bounds are the interval computed by CxTriangleMeshGetBounds.
void CxTriangleMeshGetXYBounds(LokcGeometry *geometry, const KaReal *transform, KaReal bounds[4])
{
    KaVector3 min, max;
    LokcInterval interval;
    if (!LokcCheckTransform(transform))
        return;
    CxTriangleMeshGetBounds(geometry, transform, min, max, interval);
    for (int k = 0; k < 4; ++k)
        bounds[k] = interval[k];
}

// The sphere is given in the mesh's own frame, from values stored at build.
void CxTriangleMeshGetBSphere(LokcGeometry *geometry, KaVector3 centre, KaReal *radius)
{
    const CxTriangleMesh *mesh = static_cast<CxTriangleMesh *>(geometry);
    centre[0] = mesh->mCentre.x;
    centre[1] = mesh->mCentre.y;
    centre[2] = mesh->mCentre.z;
    *radius = mesh->mRadius;
}

// Returns the point on the bounding sphere along the direction from the transformed centre; the
// direction is used as given, so its length scales the offset.
void CxTriangleMeshGetExtremePoint(LokcGeometry *geometry, const KaReal *transform, const KaVector3 direction,
                                   KaVector3 point)
{
    if (!LokcCheckTransform(transform))
        return;
    const CxTriangleMesh *mesh = static_cast<CxTriangleMesh *>(geometry);
    lsVec3 centre;
    lsTransformFromMatrix(transform)->transformPoint(mesh->mCentre, centre);
    for (int j = 0; j < 3; ++j)
        point[j] = centre[j] + mesh->mRadius * direction[j];
}

// The checked entry point: the type is verified before the registered function runs.
void LokcTriangleMeshGetBounds(LokcGeometry *geometry, const KaReal *transform, KaVector3 min, KaVector3 max,
                               LokcInterval interval)
{
    if (CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh"))
        CxTriangleMeshGetBounds(geometry, transform, min, max, interval);
}

void LokcTriangleMeshGetBSphere(LokcGeometry *geometry, KaVector3 centre, KaReal *radius)
{
    if (CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh"))
        CxTriangleMeshGetBSphere(geometry, centre, radius);
}

int16_t LokcTriangleMeshGetMassProperties(LokcGeometry *geometry, KaReal *comTransform, KaReal *inertia,
                                          KaReal *volume)
{
    if (!CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh"))
        return 0;
    return CxTriangleMeshGetMassProperties(geometry, comTransform, inertia, volume);
}

// ---- Settings ----

void LokcTriangleMeshSetDestroyCallback(LokcGeometry *geometry, LokcTriangleMeshDestroyCallback callback,
                                        void *argument)
{
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    if (!mesh)
        return;
    mesh->mDestroyCallback = callback;
    mesh->mDestroyArgument = argument;
}

// Usable as a destroy callback when the argument came from KaMemoryAPI; null is ignored.
void LokcTriangleMeshFreeCallback(void *argument)
{
    if (argument)
        KaMemoryAPI.destroy(argument);
}

// Stored without checks, and replaced by the next successful build.
void LokcTriangleMeshSetMeshMeshContactCullingThresholds(LokcGeometry *geometry, KaReal distance, KaReal cosine)
{
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    if (!mesh)
        return;
    mesh->mCullingDistance = distance;
    mesh->mCullingCosine = cosine;
}

void LokcTriangleMeshGetMeshMeshContactCullingThresholds(LokcGeometry *geometry, KaReal *distance, KaReal *cosine)
{
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    if (!mesh)
        return;
    *distance = mesh->mCullingDistance;
    *cosine = mesh->mCullingCosine;
}

void LokcTriangleMeshGetOrientedBoundingBox(LokcGeometry *geometry, KaReal *transform, KaVector3 extents)
{
    // Identity and zero extents are written first, so every early return leaves a defined answer.
    LokcWriteIdentity(transform);
    extents[0] = extents[1] = extents[2] = 0;
    CxTriangleMesh *mesh = CxTriangleMeshFromGeometry(geometry, "CxTriangleMesh");
    if (!mesh)
        return;
    if (!mesh->mTree) {
        KaWarning(0, "LokcTriangleMeshGetOrientedBoundingBox(): the mesh is not built.\n");
        return;
    }
    // Copies the first three columns of the root box's frame rows into the 4 x 4 transform; the
    // fourth column keeps its identity values.
    const BVBox &box = mesh->mTree->root()->box;
    for (int row = 0; row < 4; ++row)
        for (int j = 0; j < 3; ++j)
            transform[4 * row + j] = box.frame[row][j];
    for (int j = 0; j < 3; ++j)
        extents[j] = box.extents[j];
}

// ---- Registration ----

int16_t LokcTriangleMeshRegisterType(void)
{
    // The line-segment pair test is registered only when the registry accepts the type.
    sTriangleMeshTypeId = LokcGeometryRegisterType(kLokcGeometryTriangleMesh, "TriangleMesh", CxTriangleMeshDestroy,
                                                   CxTriangleMeshGetBounds, CxTriangleMeshGetXYBounds,
                                                   CxTriangleMeshGetBSphere, CxTriangleMeshGetExtremePoint,
                                                   CxTriangleMeshGetMassProperties);
    if (sTriangleMeshTypeId >= 0)
        LokcTriangleMeshRegisterLineSegment();
    return sTriangleMeshTypeId;
}

int16_t LokcTriangleMeshGetTypeId(void) { return sTriangleMeshTypeId; }

// This name differs from the "TriangleMesh" string passed at registration.
const char *LokcTriangleMeshGetTypeName(void) { return "LokcTriangleMesh"; }
