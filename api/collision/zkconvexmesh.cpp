/*
 * Wraps a convex hull geometry built from points, an OBJ file or a scene node, the last through a
 * replaceable function. Each init first checks that no collision geometry references the hull,
 * then discards the current hull, node and subscriber and builds anew. Constructors only warn when
 * building fails, while createFromNode returns null. Polygon accessors check face and vertex
 * indices against the hull, report bad ones (fatal in debug builds, a warning otherwise) and
 * return zeros or null. The mesh holds a reference on its node and owns its generic triangle
 * subscriber.
 */
#include "api/collision/zkconvexmesh.h"

#include "api/collision/zkgenerictrianglesubscriber.h"
#include "api/foundation/zkmessages.h"
#include "kcd/src/convex/cxconvex.h"
#include "kcd/src/convex/cxconvexobj.h"

namespace Zk {

namespace {

// The default init function: until a real one is registered, initFromNode always fails with this
// warning.
bool convexMeshNoInitFromNodeFn(ZkConvexMesh *, ZkNode, double, ZkTriangleSubscriber *)
{
    ZkWarning(0, "No ZkConvexMesh initialisation function was registered. Use "
                 "ZkConvexMesh::registerInitFromNodeFn() or ZKCONVEXMESH_REGISTER_INIT_FROM_NODE_FUNCTION\n");
    return false;
}

const char *const kCreateFailed =
    "ZkConvexMesh::ZkConvexMesh: an error occurred while trying to create convex mesh.\n";

// A bad index: fatal in the debug configuration, a warning in release.
void reportBadIndex(const char *caller)
{
#ifdef ZK_DEBUG
    ZkFatalError(0, "%s: invalid index.\n", caller);
#else
    ZkWarning(0, "%s: invalid index.\n", caller);
#endif
}

} // namespace

ZkConvexMesh::ZkConvexMesh() {}

ZkConvexMesh::ZkConvexMesh(ZkNode node, double fatness, ZkTriangleSubscriber *subscriber)
{
    if (!initFromNode(node, fatness, subscriber))
        ZkWarning(0, "%s", kCreateFailed);
}

ZkConvexMesh::ZkConvexMesh(const double (*vertices)[3], int count, double fatness)
{
    if (!initFromVertices(vertices, count, fatness))
        ZkWarning(0, "%s", kCreateFailed);
}

ZkConvexMesh::ZkConvexMesh(const char *objFile, double scale, double fatness)
{
    if (!initFromObjFile(objFile, scale, fatness))
        ZkWarning(0, "%s", kCreateFailed);
}

ZkConvexMesh::~ZkConvexMesh()
{
    delete mGenericTriangleSubscriber;
    mGenericTriangleSubscriber = nullptr;
    mNode.unref();
    mNode = ZkNode();
}

ZkConvexMesh *ZkConvexMesh::createFromNode(ZkNode node, double fatness, ZkTriangleSubscriber *subscriber)
{
    ZkConvexMesh *mesh = new ZkConvexMesh;
    if (!mesh) {
        ZkWarning(0, "ZkConvexMesh::createFromNode: out of memory.\n");
        return nullptr;
    }
    if (mesh->initFromNode(node, fatness, subscriber))
        return mesh;
    // A mesh that fails to build is deleted, and the caller gets null.
    delete mesh;
    return nullptr;
}

ZkConvexMeshInitFromNodeFn &ZkConvexMesh::getConvexMeshInitFromNodeFn()
{
    // A function-local static is set up on first call, so a registration made during another
    // file's static initialisation still finds it ready.
    static ZkConvexMeshInitFromNodeFn fn = convexMeshNoInitFromNodeFn;
    return fn;
}

bool ZkConvexMesh::registerInitFromNodeFn(ZkConvexMeshInitFromNodeFn fn)
{
    // Null is refused and the current function stays.
    if (!fn)
        return false;
    getConvexMeshInitFromNodeFn() = fn;
    return true;
}

bool ZkConvexMesh::_mayReinitialise(const char *caller) const
{
    // Collision models point at the hull: destroying it under them would
    // leave them reading freed memory.
    const int count = referenceCount();
    // Reinitialising is allowed with no hull, with no references or at the in-place marker count;
    // any other positive count refuses.
    if (!mLokcGeometry || count <= 0 || count == kInPlaceMarker)
        return true;
    ZkWarning(0, "%s: the mesh is used by collision geometries; create a new mesh instead.\n", caller);
    return false;
}

void ZkConvexMesh::_discard()
{
    // Leaves the mesh empty: no hull, node or subscriber.
    LokcGeometryDestroy(mLokcGeometry);
    mLokcGeometry = nullptr;
    _invalidateMassProperties();
    mNode.unref();
    mNode = ZkNode();
    delete mGenericTriangleSubscriber;
    mGenericTriangleSubscriber = nullptr;
}

bool ZkConvexMesh::initFromVertices(const double (*vertices)[3], int count, double fatness)
{
    if (!_mayReinitialise("ZkConvexMesh::initFromVertices"))
        return false;
    _discard();
    // Fewer than four points cannot span a solid hull: three vertices, for example, warn and leave
    // no hull, so the call returns false.
    if (count < 4)
        ZkWarning(0, "ZkConvexMesh::initFromVertices: vertexCount needs to be larger than 3\n");
    else
        mLokcGeometry = LokcuConvexMeshCreateHullFromPoints(vertices ? &vertices[0][0] : nullptr, count, fatness);
    return mLokcGeometry != nullptr;
}

bool ZkConvexMesh::initFromObjFile(const char *file, double scale, double fatness)
{
    if (!_mayReinitialise("ZkConvexMesh::initFromObjFile"))
        return false;
    _discard();
    mLokcGeometry = LokcuConvexMeshCreateHullFromObj(file, scale, 0, fatness, nullptr);
    return mLokcGeometry != nullptr;
}

bool ZkConvexMesh::initFromNode(ZkNode node, double fatness, ZkTriangleSubscriber *subscriber)
{
    if (!_mayReinitialise("ZkConvexMesh::initFromNode"))
        return false;
    // The held subscriber may be the one passed, and the held node the node
    // passed: both are let go only once the function returned.
    ZkGenericTriangleSubscriber *heldSubscriber = mGenericTriangleSubscriber;
    ZkNode heldNode = mNode;
    mGenericTriangleSubscriber = nullptr;
    mNode = ZkNode();
    _discard();
    // On success the node passed is referenced and kept.
    const bool built = getConvexMeshInitFromNodeFn()(this, node, fatness, subscriber);
    if (built)
        setNode(node);
    // When the node passed is the held one, setNode's reference comes before this unref, so its
    // count never reaches zero in between.
    heldNode.unref();
    delete heldSubscriber;
    if (!built) {
        ZkWarning(0, "ZkConvexMesh::initFromNode: an error occurred while trying to create convex mesh from "
                     "node.\n");
        return false;
    }
    return true;
}

// A nonzero result from the writer means success.
bool ZkConvexMesh::saveToFile(const char *path) const { return LokcuConvexMeshWriteToObj(path, mLokcGeometry) != 0; }

bool ZkConvexMesh::_checkFace(int face, const char *caller) const
{
    // Also false when there is no hull, so every polygon query on an empty mesh reports it.
    if (mLokcGeometry && face >= 0 && face < LokcuConvexMeshGetPolygonCount(mLokcGeometry))
        return true;
    reportBadIndex(caller);
    return false;
}

int ZkConvexMesh::getPolygonCount() const { return mLokcGeometry ? LokcuConvexMeshGetPolygonCount(mLokcGeometry) : 0; }

int ZkConvexMesh::getPolygonVertexCount(int face) const
{
    if (!_checkFace(face, "ZkConvexMesh::getPolygonVertexCount"))
        return 0;
    return LokcuConvexMeshGetPolygonVertexCount(mLokcGeometry, face);
}

void ZkConvexMesh::getPolygonNormal(int face, double out[3]) const
{
    if (!_checkFace(face, "ZkConvexMesh::getPolygonNormal")) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    LokcuConvexMeshGetPolygonNormal(mLokcGeometry, face, out);
}

void ZkConvexMesh::getPolygonVertex(int face, int vertex, double out[3]) const
{
    const double *p = getPolygonVertexPtr(face, vertex);
    // An invalid index gives a null pointer and so zeros.
    for (int i = 0; i < 3; ++i)
        out[i] = p ? p[i] : 0.0;
}

const double *ZkConvexMesh::getPolygonVertexPtr(int face, int vertex) const
{
    if (!_checkFace(face, "ZkConvexMesh::getPolygonVertexPtr"))
        return nullptr;
    if (vertex < 0 || vertex >= LokcuConvexMeshGetPolygonVertexCount(mLokcGeometry, face)) {
        reportBadIndex("ZkConvexMesh::getPolygonVertexPtr");
        return nullptr;
    }
    return LokcuConvexMeshGetPolygonVertexPtr(mLokcGeometry, face, vertex);
}

void ZkConvexMesh::getPolygonCenter(int face, double out[3]) const
{
    // Zeroed before the checks, so every failure returns the origin.
    out[0] = out[1] = out[2] = 0;
    if (!_checkFace(face, "ZkConvexMesh::getPolygonCenter"))
        return;
    const int n = LokcuConvexMeshGetPolygonVertexCount(mLokcGeometry, face);
    if (n <= 0) {
#ifdef ZK_DEBUG
        ZkFatalError(0, "ZkConvexMesh::getPolygonCenter: polygon has no vertex\n");
#endif
        return;
    }
    // The mean of the polygon's vertices: a square with corners (0,0,0), (2,0,0), (2,2,0) and
    // (0,2,0) gives (1,1,0).
    for (int v = 0; v < n; ++v) {
        const double *p = LokcuConvexMeshGetPolygonVertexPtr(mLokcGeometry, face, v);
        for (int i = 0; i < 3; ++i)
            out[i] += p[i];
    }
    for (int i = 0; i < 3; ++i)
        out[i] /= n;
}

double ZkConvexMesh::getFatnessRadius() const
{
    return mLokcGeometry ? LokcuConvexMeshGetFatnessRadius(mLokcGeometry) : 0.0;
}

void ZkConvexMesh::setGenericTriangleSubscriber(ZkGenericTriangleSubscriber *subscriber)
{
    // Setting the held subscriber again is a no-op; otherwise the old one is deleted and the new
    // one is owned, and null only deletes.
    if (subscriber == mGenericTriangleSubscriber)
        return;
    delete mGenericTriangleSubscriber;
    mGenericTriangleSubscriber = subscriber;
}

void ZkConvexMesh::setNode(ZkNode node)
{
    // Reference first: the node may be the one held.
    node.ref();
    mNode.unref();
    mNode = node;
}

} // namespace Zk
