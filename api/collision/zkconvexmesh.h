#ifndef ZKCONVEXMESH_H
#define ZKCONVEXMESH_H

#include "api/collision/zkgeometry.h"
#include "api/simulation/zknode.h"

namespace Zk {

class ZkConvexMesh;
class ZkGenericTriangleSubscriber;
class ZkTriangleSubscriber;

// Builds a convex mesh from the triangles of a scene-graph node: the
// function gathers the node's points (consulting the subscriber, which may be
// null) and calls the mesh's initFromVertices; it returns whether the mesh
// has a hull afterwards.
typedef bool (*ZkConvexMeshInitFromNodeFn)(ZkConvexMesh *mesh, ZkNode node, double fatness,
                                           ZkTriangleSubscriber *subscriber);

// The shape of a convex hull: the collision module's Convex geometry, the
// hull of a point set grown in every direction by a fatness radius (m, 0 or
// more). Points come from an array, from the "v " lines of an OBJ file, or
// from a scene-graph node through the registered node function (the library
// reads no scene graph itself). A mesh is empty (no collision-module
// geometry) until an initialisation succeeds; collision geometries made over
// an empty mesh have no model. A convex mesh is shared, not copied: clone
// returns the mesh itself.
//
// Each initialisation first discards the hull, the node and the held
// subscriber, so a failed one leaves the mesh empty. A mesh that collision
// geometries use (reference count above 0) keeps its hull: their models read
// it, so re-initialising it warns "ZkConvexMesh::<init>: the mesh is used by
// collision geometries; create a new mesh instead.\n" and answers false with
// the mesh unchanged.
//
// Polygon accessors read the hull's facets; a face index outside
// [0, getPolygonCount() - 1], a corner index outside the face, or a mesh
// without hull reports "ZkConvexMesh::<accessor>: invalid index.\n" (a fatal
// error in the debug configuration, a warning in the release one) and gives
// 0, zeros or null.
class ZkConvexMesh : public ZkGeometry {
    ZK_DECLARE_CLASS_TYPE(ZkConvexMesh, 301, ZkGeometry)

public:
    // Empty: no hull, null node, no subscriber.
    ZkConvexMesh();
    // Each runs the initialisation of the same arguments; a failure warns
    // "ZkConvexMesh::ZkConvexMesh: an error occurred while trying to create
    // convex mesh.\n" and leaves an empty mesh.
    ZkConvexMesh(ZkNode node, double fatness, ZkTriangleSubscriber *subscriber);
    ZkConvexMesh(const double (*vertices)[3], int count, double fatness);
    ZkConvexMesh(const char *objFile, double scale, double fatness);
    // Deletes the held subscriber and releases the node.
    ~ZkConvexMesh() override;

    const char *getClassName() const override { return "ZkConvexMesh"; }
    // The mesh itself.
    ZkGeometry *clone() override { return this; }

    // A new mesh initialised from the node; null (the mesh deleted) when that fails.
    static ZkConvexMesh *createFromNode(ZkNode node, double fatness, ZkTriangleSubscriber *subscriber);
    // Replaces the node function; null is refused (false, the function kept).
    static bool registerInitFromNodeFn(ZkConvexMeshInitFromNodeFn fn);
    // The slot holding the node function. Until one is registered it warns
    // "No ZkConvexMesh initialisation function was registered. Use
    // ZkConvexMesh::registerInitFromNodeFn() or
    // ZKCONVEXMESH_REGISTER_INIT_FROM_NODE_FUNCTION\n" and answers false.
    static ZkConvexMeshInitFromNodeFn &getConvexMeshInitFromNodeFn();

    // The hull of count points (m), grown by fatness. Fewer than 4 warns
    // "ZkConvexMesh::initFromVertices: vertexCount needs to be larger than 3\n";
    // null points, non-finite coordinates, fewer than four distinct points or
    // points on one plane give the collision module's warning. Returns whether
    // the mesh has a hull.
    bool initFromVertices(const double (*vertices)[3], int count, double fatness);
    // The hull of the "v " lines of an OBJ file found through the data-file
    // search path, each coordinate times scale; a missing or malformed file
    // gives the collision module's warning. Returns whether there is a hull.
    bool initFromObjFile(const char *file, double scale, double fatness);
    // Calls the node function with (this, node, fatness, subscriber); when it
    // answers true the mesh keeps the node and true is returned, otherwise the
    // warning "ZkConvexMesh::initFromNode: an error occurred while trying to
    // create convex mesh from node.\n" and false. The subscriber passed may be
    // the one the mesh holds: it lives until the function returns.
    bool initFromNode(ZkNode node, double fatness, ZkTriangleSubscriber *subscriber);

    // Writes the hull as an OBJ point-set file ("v %g %g %g" lines per polygon
    // corner, "g convex", "f" lines); false, with the collision module's
    // warning, without a hull or when the file cannot be written.
    bool saveToFile(const char *path) const;

    int getPolygonCount() const;
    int getPolygonVertexCount(int face) const;
    // The face's unit outward normal, shape frame.
    void getPolygonNormal(int face, double out[3]) const;
    // Corner `vertex` of the face (m, shape frame), and its address in the hull.
    void getPolygonVertex(int face, int vertex, double out[3]) const;
    const double *getPolygonVertexPtr(int face, int vertex) const;
    // The mean of the face's corners; (0, 0, 0) for a face without corners,
    // which the debug configuration reports first as the fatal error
    // "ZkConvexMesh::getPolygonCenter: polygon has no vertex\n".
    void getPolygonCenter(int face, double out[3]) const;
    // The fatness radius (m); 0 without a hull.
    double getFatnessRadius() const;

    // Deletes the subscriber held so far and keeps this one (owned; null: none).
    void setGenericTriangleSubscriber(ZkGenericTriangleSubscriber *subscriber);
    ZkGenericTriangleSubscriber *getGenericTriangleSubscriber() const { return mGenericTriangleSubscriber; }
    // Keeps the node, taking a reference on it and releasing the one held before.
    void setNode(ZkNode node);
    ZkNode getNode() const { return mNode; }

private:
    // Whether the mesh may drop its hull; warns (naming caller) when
    // collision geometries use it.
    bool _mayReinitialise(const char *caller) const;
    // Destroys the hull and releases node and subscriber (step 1 of every
    // initialisation).
    void _discard();
    bool _checkFace(int face, const char *caller) const;

    ZkNode mNode;
    ZkGenericTriangleSubscriber *mGenericTriangleSubscriber = nullptr;
};

} // namespace Zk

// Registers fn as the convex meshes' node function when the library or host
// code holding the line is loaded (at namespace scope), or when the line is
// first run (in a function). Equivalent to ZkConvexMesh::registerInitFromNodeFn(fn).
#define ZKCONVEXMESH_REGISTER_INIT_FROM_NODE_FUNCTION(fn)                                                             \
    static const bool zkConvexMeshInitFromNodeFnRegistered_##fn = Zk::ZkConvexMesh::registerInitFromNodeFn(fn)

#endif
