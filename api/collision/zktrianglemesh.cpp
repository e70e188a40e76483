/*
 * Wraps a collision-module triangle mesh around a ZkTriangleMeshData, whose half-edge and normal
 * arrays the module reads in place. A mesh is filled first (by triangles, a vertex array, a file
 * or a registered node loader) and then built once. After build, checkMutable turns every edit
 * into a fatal error. Queries check the triangle index and fill their outputs with neutral values
 * first. Calls that need the module's mesh do nothing when it is missing.
 */
#include "api/collision/zktrianglemesh.h"

#include <algorithm>

#include "api/foundation/zkmessages.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"

namespace Zk {

namespace {

// The default node loader: until registerInitFromNodeFn installs another, initFromNode warns here
// and fails.
bool warnNoInitFromNodeFn(ZkTriangleMesh *, ZkNode, ZkTriangleSubscriber *)
{
    ZkWarning(0, "No ZkTriangleMesh initialisation function was registered. Use "
                 "ZkTriangleMesh::registerInitFromNodeFn()\n");
    return false;
}

ZkTriangleMesh::InitFromNodeFn sInitFromNodeFn = warnNoInitFromNodeFn;

} // namespace

ZkTriangleMesh::ZkTriangleMesh(int triangleCount, Options options) : mOptions(options)
{
    // A count of 0 still creates the module's mesh; the data reserves triangles only for a
    // positive count.
    createLokcMesh(triangleCount);
    if (mLokcGeometry && triangleCount > 0)
        mMeshData.reserveTriangles(static_cast<unsigned>(triangleCount));
}

ZkTriangleMesh::ZkTriangleMesh(const char *fileName, double scale, bool merge, double mergeDistance, bool flip,
                               Options options, int obbSubtreeHeight, ZkTriangleSubscriber *subscriber)
    : mOptions(options)
{
    // The file constructor builds at once, so such a mesh takes no further triangles.
    loadFromFile(fileName, scale, merge, mergeDistance, flip, options, subscriber);
    setOBBSubtreeHeight(obbSubtreeHeight);
    build();
}

ZkTriangleMesh::~ZkTriangleMesh()
{
    // Releases the reference setNode took on the node.
    mNode.unref();
    // The collision module's mesh goes with the base, after the mesh data
    // whose arrays it references: nothing reads them on the way.
}

void ZkTriangleMesh::createLokcMesh(int triangleCount)
{
    // The module takes the options through a pointer to an int, hence the local copy; the triangle
    // count passed is at least 1.
    const int options = mOptions;
    mLokcGeometry = LokcTriangleMeshCreate(std::max(triangleCount, 1), &options);
    if (!mLokcGeometry)
        ZkFatalError(0, "ZkTriangleMesh::ZkTriangleMesh: out of memory\n");
}

void ZkTriangleMesh::loadFromFile(const char *fileName, double scale, bool merge, double mergeDistance, bool flip,
                                  Options options, ZkTriangleSubscriber *subscriber)
{
    mOptions = options;
    // A null file name is passed as an empty string, and without merging -1 goes in place of the
    // merge distance.
    mMeshData.loadFromFile(fileName ? fileName : "", scale, nullptr, merge ? mergeDistance : -1, true, flip,
                           subscriber);
    // Only a mesh without a module mesh creates one here, sized from the triangles just read;
    // otherwise the existing one is kept.
    if (!mLokcGeometry)
        createLokcMesh(getTriangleCount());
}

ZkGeometry *ZkTriangleMesh::clone()
{
    // Every mesh, whatever its options, returns itself rather than a copy; a deformable one also
    // warns that it is shared.
    if (mOptions == kDeformable)
        ZkWarning(0, "ZkTriangleMesh::clone(): cloning of a deformable ZkTriangleMesh is not implemented, it will be "
                     "shared.\n");
    return this;
}

bool ZkTriangleMesh::isBuilt() const { return mLokcGeometry && LokcTriangleMeshIsBuilt(mLokcGeometry); }

bool ZkTriangleMesh::build()
{
    // A mesh is built once; later calls answer true at once.
    if (isBuilt())
        return true;
    if (mLokcGeometry) {
        // Half-edges are computed from the triangle data unless the data was created in built form
        // already.
        if (mMeshData.getCreationMode() != ZkTriangleMeshData::kBuilt)
            mMeshData.buildHalfEdges();
        const int count = getTriangleCount();
        // The module reads both arrays in place; it rewrites the normals when
        // the mesh deforms.
        KaReal *normals =
            count > 0 ? const_cast<KaReal *>(mMeshData.getTriangleNormals().data()->data()) : nullptr;
        LokcTriangleMeshSetArrays(mLokcGeometry, mMeshData.getHalfEdges(), normals, count);
        // A mesh without triangles is handed its arrays but not built.
        if (count > 0)
            LokcTriangleMeshBuild(mLokcGeometry);
    }
    if (isBuilt())
        return true;
    ZkFatalError(0, "ZkTriangleMesh::build: Can't build the mesh.\n");
    // After a returning handler: a mesh nobody holds yet loses its
    // collision-module mesh, so that no model is ever made over an unbuilt
    // mesh.
    if (mLokcGeometry && referenceCount() == 0) {
        LokcGeometryDestroy(mLokcGeometry);
        mLokcGeometry = nullptr;
    }
    return false;
}

ZkTriangleMesh *ZkTriangleMesh::createFromNode(ZkNode node, Options options, ZkTriangleSubscriber *subscriber)
{
    if (node.isNull()) {
        ZkWarning(0, "ZkTriangleMesh::createFromNode: the given node can't be a null pointer.\n");
        return nullptr;
    }
    // The mesh starts empty and is filled by initFromNode; on failure it is deleted, so callers
    // get either null or a mesh the loader filled.
    ZkTriangleMesh *mesh = new ZkTriangleMesh(0, options);
    if (!mesh) {
        ZkWarning(0, "ZkTriangleMesh::createFromNode: out of memory.\n");
        return nullptr;
    }
    if (!mesh->initFromNode(node, subscriber)) {
        delete mesh;
        return nullptr;
    }
    return mesh;
}

bool ZkTriangleMesh::initFromNode(ZkNode node, ZkTriangleSubscriber *subscriber)
{
    // A built mesh cannot be refilled; the call fails without a warning.
    if (isBuilt())
        return false;
    // On success the node is kept, with a reference, before the mesh is built from what the loader
    // added.
    if (!node.isNull() && sInitFromNodeFn(this, node, subscriber)) {
        setNode(node);
        build();
        return true;
    }
    ZkWarning(0, "ZkTriangleMesh::initFromNode: an error occurred while trying to create triangle mesh.\n");
    return false;
}

bool ZkTriangleMesh::registerInitFromNodeFn(InitFromNodeFn fn)
{
    // A null loader is refused and the current one stays.
    if (!fn)
        return false;
    sInitFromNodeFn = fn;
    return true;
}

// True while the mesh is unbuilt; after build it raises text as a fatal error and answers false,
// so the editing calls then return 0 or do nothing.
bool ZkTriangleMesh::checkMutable(const char *text) const
{
    if (!isBuilt())
        return true;
    ZkFatalError(0, "%s", text);
    return false;
}

int ZkTriangleMesh::addTriangle(double *a, double *b, double *c)
{
    if (!checkMutable("ZkTriangleMesh::addTriangle: Can't modify a mesh after it is built.\n"))
        return 0;
    // Each pointer is read as a ZkVector3, so it must address three consecutive doubles; the
    // result is 1 when the data's addTriangle answers a non-negative value, 0 otherwise.
    return mMeshData.addTriangle(reinterpret_cast<ZkVector3 *>(a), reinterpret_cast<ZkVector3 *>(b),
                                 reinterpret_cast<ZkVector3 *>(c), 0.0) >= 0;
}

int ZkTriangleMesh::addMergedTriangle(double *a, double *b, double *c, double weldDistance)
{
    if (!checkMutable("ZkTriangleMesh::addTriangle: Can't add modify a mesh after it is built.\n"))
        return 0;
    return mMeshData.addTriangle(reinterpret_cast<ZkVector3 *>(a), reinterpret_cast<ZkVector3 *>(b),
                                 reinterpret_cast<ZkVector3 *>(c), weldDistance) >= 0;
}

int ZkTriangleMesh::addTriangleByVertexCopy(const double *a, const double *b, const double *c)
{
    // The merged form with a weld distance of 0.
    return addMergedTriangleByVertexCopy(a, b, c, 0.0);
}

int ZkTriangleMesh::addMergedTriangleByVertexCopy(const double *a, const double *b, const double *c,
                                                  double weldDistance)
{
    if (!checkMutable("ZkTriangleMesh::addTriangle: Can't add modify a mesh after it is built.\n"))
        return 0;
    if (!a || !b || !c) {
        ZkWarning(0, "ZkTriangleMesh::addTriangle: null vertex, triangle ignored.\n");
        return 0;
    }
    // The vertices are passed as ZkVector3 values built from the caller's arrays, not as
    // reinterpreted pointers.
    return mMeshData.addTriangle(ZkVector3(a), ZkVector3(b), ZkVector3(c), weldDistance) >= 0;
}

void ZkTriangleMesh::setVertexArray(double *xyz, int vertexCount)
{
    if (!checkMutable("ZkTriangleMesh::setVertexArray: Can't add modify a mesh after it is built.\n"))
        return;
    if (!xyz || vertexCount < 0) {
        ZkWarning(0, "ZkTriangleMesh::setVertexArray: %d vertices at %p refused.\n", vertexCount,
                  static_cast<void *>(xyz));
        return;
    }
    // xyz is read as vertexCount packed vectors of three doubles each.
    mMeshData.setVertexArray(
        ZkFixedArray<ZkVector3>(reinterpret_cast<ZkVector3 *>(xyz), static_cast<size_t>(vertexCount)));
}

void ZkTriangleMesh::getVertexArray(double **xyz, int *vertexCount) const
{
    const ZkFixedArray<ZkVector3> &array = mMeshData.getVertexArray();
    // An empty vertex array answers a null pointer.
    if (xyz)
        *xyz = array.begin() ? array.begin()->data() : nullptr;
    if (vertexCount)
        *vertexCount = static_cast<int>(array.size());
}

bool ZkTriangleMesh::checkTriangle(int t, const char *who) const
{
    // Valid triangles run from 0 to count−1: with 4 triangles, t = 4 warns and the caller keeps
    // its neutral outputs.
    if (t >= 0 && t < getTriangleCount())
        return true;
    ZkWarning(0, "ZkTriangleMesh::%s: triangle %d outside the mesh of %d triangles.\n", who, t, getTriangleCount());
    return false;
}

void ZkTriangleMesh::getTriangleNormal(int t, double normal[3]) const
{
    // Zeroed first, so a refused index answers a zero normal.
    normal[0] = normal[1] = normal[2] = 0;
    if (checkTriangle(t, "getTriangleNormal"))
        mMeshData.getTriangleNormal(static_cast<unsigned>(t)).get(normal);
}

void ZkTriangleMesh::getTriangleNormal(int t, ZkVector3 *normal) const
{
    if (normal)
        getTriangleNormal(t, normal->data());
}

void ZkTriangleMesh::getTriangleVertexPtrs(int t, double **a, double **b, double **c) const
{
    *a = *b = *c = nullptr;
    // A refused index leaves all three outputs null.
    if (!checkTriangle(t, "getTriangleVertexPtrs"))
        return;
    ZkVector3 *p, *q, *r;
    mMeshData.getTriangleVertexPointers(static_cast<unsigned>(t), &p, &q, &r);
    *a = p->data();
    *b = q->data();
    *c = r->data();
}

void ZkTriangleMesh::getAdjacentTriangleIndices(int t, int *n0, int *n1, int *n2) const
{
    *n0 = *n1 = *n2 = ZkTriangleMeshData::kNoNeighbor;
    // A refused index leaves all three as kNoNeighbor.
    if (!checkTriangle(t, "getAdjacentTriangleIndices"))
        return;
    *n0 = mMeshData.getTriangleNeighborIndex(static_cast<unsigned>(t), 0);
    *n1 = mMeshData.getTriangleNeighborIndex(static_cast<unsigned>(t), 1);
    *n2 = mMeshData.getTriangleNeighborIndex(static_cast<unsigned>(t), 2);
}

void ZkTriangleMesh::setNode(ZkNode node)
{
    // Setting the held node again changes nothing; otherwise the new node gains a reference and
    // the old one loses its own.
    if (node == mNode)
        return;
    node.ref();
    mNode.unref();
    mNode = node;
}

void ZkTriangleMesh::setMeshMeshContactCullingThresholds(double distance, double cosine)
{
    if (mLokcGeometry)
        LokcTriangleMeshSetMeshMeshContactCullingThresholds(mLokcGeometry, distance, cosine);
}

void ZkTriangleMesh::getMeshMeshContactCullingThresholds(double *distance, double *cosine) const
{
    *distance = *cosine = 0;
    // The outputs are zeroed first, so a mesh without a module mesh answers 0 and 0.
    if (mLokcGeometry)
        LokcTriangleMeshGetMeshMeshContactCullingThresholds(mLokcGeometry, distance, cosine);
}

void ZkTriangleMesh::getOrientedBoundingBox(double transform[4][4], double *ex, double *ey, double *ez) const
{
    KaVector3 extents = {0, 0, 0};
    // The transform starts as the identity and the extents as zero, the answer when no module mesh
    // exists.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            transform[i][j] = i == j ? 1 : 0;
    if (mLokcGeometry)
        LokcTriangleMeshGetOrientedBoundingBox(mLokcGeometry, &transform[0][0], extents);
    *ex = extents[0];
    *ey = extents[1];
    *ez = extents[2];
}

void ZkTriangleMesh::setOBBSubtreeHeight(int height)
{
    if (mLokcGeometry)
        CxTriangleMeshSetOBBSubtreeHeight(mLokcGeometry, height);
}

void ZkTriangleMesh::getOBBDepth(int *minDepth, int *maxDepth) const
{
    *minDepth = *maxDepth = 0;
    if (mLokcGeometry)
        CxTriangleMeshGetOBBDepth(mLokcGeometry, minDepth, maxDepth);
}

void ZkTriangleMesh::deform()
{
    if (mLokcGeometry)
        CxTriangleMeshDeform(mLokcGeometry);
    // Mass properties are invalidated even when there is no module mesh to deform.
    _invalidateMassProperties();
}

// The collision module takes the box by its two corners.
void ZkTriangleMesh::deformInBoundingBox(double xMin, double yMin, double zMin, double xMax, double yMax, double zMax)
{
    if (mLokcGeometry)
        CxTriangleMeshDeformInBoundingBox(mLokcGeometry, xMin, yMin, zMin, xMax, yMax, zMax);
    _invalidateMassProperties();
}

void ZkTriangleMesh::saveToFile(const char *fileName, bool flag, double value)
{
    // Only a built mesh is saved; a null name becomes an empty string, and a false flag passes -1
    // in place of value.
    if (!isBuilt()) {
        ZkFatalError(0, "ZkTriangleMesh::saveToFile: Need to built before saving to file.\n");
        return;
    }
    mMeshData.saveToFile(fileName ? fileName : "", flag ? value : -1);
}

} // namespace Zk
