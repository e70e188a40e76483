#ifndef ZKTRIANGLEMESH_H
#define ZKTRIANGLEMESH_H

#include "api/collision/zkgeometry.h"
#include "api/collision/zktrianglemeshdata.h"
#include "api/simulation/zknode.h"

namespace Zk {

class ZkTriangleSubscriber;

// The triangle-mesh shape: one ZkTriangleMeshData (owned) and one triangle
// mesh of the collision module, which reads the data's half-edge and normal
// arrays in place and builds a tree of oriented boxes over them.
//
// The shape is mutable until built: triangles are added (by pointer or by
// copy, welded or not) or loaded from a file, then build links the
// half-edges and builds the collision module's mesh, once; additions after
// that are fatal errors and refused. Lengths in metres.
class ZkTriangleMesh : public ZkGeometry {
    ZK_DECLARE_CLASS_TYPE(ZkTriangleMesh, 307, ZkGeometry)

public:
    // Passed to the collision module unchanged; kDeformable keeps what its
    // tree needs to be refit after vertices moved (deform).
    enum Options { kNoOptions = 0, kDeformable = 2 };

    // Fills a mesh from a scene-graph node.
    typedef bool (*InitFromNodeFn)(ZkTriangleMesh *mesh, ZkNode node, ZkTriangleSubscriber *subscriber);

    // An empty mesh with room for triangleCount triangles (the collision
    // module's mesh for max(triangleCount, 1)). A collision-module mesh that
    // cannot be made is a fatal error ("ZkTriangleMesh::ZkTriangleMesh: out of
    // memory\n"): a count above what a mesh can hold, memory running out.
    explicit ZkTriangleMesh(int triangleCount, Options options = kNoOptions);
    // Loads an OBJ or ASE file (merge: weld with mergeDistance, else no
    // welding; flip reverses every triangle), sets the tree's subtree height
    // and builds. A file that yields no triangle makes the build fail; so
    // does a merge distance other than -1, 0 or a finite positive one (the
    // file is not read, with a warning).
    ZkTriangleMesh(const char *fileName, double scale, bool merge, double mergeDistance, bool flip,
                   Options options = kNoOptions, int obbSubtreeHeight = -1, ZkTriangleSubscriber *subscriber = nullptr);
    ~ZkTriangleMesh() override;

    const char *getClassName() const override { return "ZkTriangleMesh"; }
    // The mesh itself: meshes are shared, not copied (a deformable one warns).
    ZkGeometry *clone() override;
    // Builds the half-edges and the collision module's mesh once; true when
    // built. A mesh that cannot be built (no triangles, a vertex that is not
    // finite) is a fatal error "ZkTriangleMesh::build: Can't build the
    // mesh.\n"; after a returning handler it stays unbuilt, and when no
    // collision geometry holds it yet it loses its collision-module mesh, so
    // that collision geometries made of it get no model.
    bool build() override;
    bool isBuilt() const override;

    // A new mesh filled from the node by the registered function, built; null
    // (and a warning for a null node) on failure.
    static ZkTriangleMesh *createFromNode(ZkNode node, Options options, ZkTriangleSubscriber *subscriber);
    bool initFromNode(ZkNode node, ZkTriangleSubscriber *subscriber);
    // False for a null function.
    static bool registerInitFromNodeFn(InitFromNodeFn fn);

    // Triangles by pointer to three doubles each (the caller keeps them) or by
    // copy, welded with the given distance (m; the unmerged forms use 0, which
    // merges equal coordinates only). 1 when added, 0 otherwise. Fatal on a
    // built mesh.
    int addTriangle(double *a, double *b, double *c);
    int addMergedTriangle(double *a, double *b, double *c, double weldDistance);
    int addTriangleByVertexCopy(const double *a, const double *b, const double *c);
    int addMergedTriangleByVertexCopy(const double *a, const double *b, const double *c, double weldDistance);
    // The caller's coordinates (vertexCount vertices of three doubles) as the
    // vertex array for additions by pointer; fatal on a built mesh, a warning
    // for a null array or a negative count.
    void setVertexArray(double *xyz, int vertexCount);
    void getVertexArray(double **xyz, int *vertexCount) const;
    // The vertex array (from ZkMemory::create) is freed with the mesh.
    void takeVertexOwnership() { mMeshData.takeVertexOwnership(); }

    int getTriangleCount() const { return static_cast<int>(mMeshData.getTriangleCount()); }
    // Outside the mesh: zeros and a warning.
    void getTriangleNormal(int t, double normal[3]) const;
    void getTriangleNormal(int t, ZkVector3 *normal) const;
    void getTriangleVertexPtrs(int t, double **a, double **b, double **c) const;
    // The triangles across edges 0, 1, 2 (-1 on a border).
    void getAdjacentTriangleIndices(int t, int *n0, int *n1, int *n2) const;
    void setTriangleAreaThreshold(double area) { mMeshData.setTriangleAreaEpsilon(area); }
    double getTriangleAreaThreshold() const { return mMeshData.getTriangleAreaEpsilon(); }
    void computeVerticesNormal(double cosineThreshold) { mMeshData.computeVertexNormals(cosineThreshold); }
    ZkTriangleMeshData *getMeshData() { return &mMeshData; }
    const ZkTriangleMeshData *getMeshData() const { return &mMeshData; }
    ZkNode getNode() const { return mNode; }
    // Keeps the node, taking a reference, and releases the former one.
    void setNode(ZkNode node);
    Options getOptions() const { return mOptions; }

    // ---- The collision module's mesh ----
    // Mesh-mesh contact culling: a distance (m) and a cosine; every build
    // resets them.
    void setMeshMeshContactCullingThresholds(double distance, double cosine);
    void getMeshMeshContactCullingThresholds(double *distance, double *cosine) const;
    // The root box of the tree: its frame (axes in rows 0-2, centre in row 3)
    // and half extents; identity and zeros with a warning before the build.
    void getOrientedBoundingBox(double transform[4][4], double *ex, double *ey, double *ez) const;
    // The height below which tree nodes get fitted boxes at the build.
    void setOBBSubtreeHeight(int height);
    void getOBBDepth(int *minDepth, int *maxDepth) const;
    // After the caller moved vertices: refits the tree, normals and bounds
    // (everywhere, or where the tree overlaps the box of the two corners).
    void deform();
    void deformInBoundingBox(double xMin, double yMin, double zMin, double xMax, double yMax, double zMax);

    // Writes the mesh as OBJ text; fatal before the build. flag and value
    // have no effect on the file.
    void saveToFile(const char *fileName, bool flag, double value);

protected:
    // Reads the file into the mesh data and makes the collision module's
    // mesh for the triangles read.
    void loadFromFile(const char *fileName, double scale, bool merge, double mergeDistance, bool flip,
                      Options options, ZkTriangleSubscriber *subscriber);

private:
    // Fatal on a built mesh (the text names the operation); true when still open.
    bool checkMutable(const char *text) const;
    bool checkTriangle(int t, const char *who) const;
    void createLokcMesh(int triangleCount);

    ZkNode mNode;
    ZkTriangleMeshData mMeshData;
    Options mOptions = kNoOptions;
};

} // namespace Zk

#endif
