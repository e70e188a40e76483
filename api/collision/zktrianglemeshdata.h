#ifndef ZKTRIANGLEMESHDATA_H
#define ZKTRIANGLEMESHDATA_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "api/collision/zkgenerictrianglesubscriber.h"
#include "api/collision/zktrianglesubscriber.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkfixedarray.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkvector3.h"
#include "api/simulation/zknode.h"
#include "kcd/src/mesh/kcdtrianglemesh.h"
#include "kcd/src/primitives/kcdtrianglelist.h"

namespace Zk {

class ZkGeometry;

// An arbitrary triangle surface (open or closed, convex or not) in the form
// the collision module's triangle mesh reads in place: vertices welded while
// triangles are added, one unit normal and one user tag per triangle, and
// three half-edges per triangle that link each edge to the matching edge of
// its neighbour and carry the cosine and sine of the angle between the two
// faces. The half-edge and normal arrays are handed by reference to the
// collision module's mesh (ZkTriangleMesh) and must outlive it.
//
// Half-edge h = 3t + i belongs to corner i of triangle t and runs from
// corner i to corner i + 1 (mod 3). Its record is the module's CxHalfEdge
// (start vertex pointer, opposite index, cosine, sine); the vertex pointers
// point at ZkVector3s, which the module reads as lsVec3s (same layout).
//
// Life: triangles are added by one creation method (copy, pointer, external
// array, a list of corners, or a file), then buildHalfEdges links them; no
// vertex can be welded afterwards. Triangle, corner and half-edge indices are
// checked in both configurations: an index outside the mesh gives a warning
// and a harmless result (named at each call). Lengths in metres.
//
// Copying is forbidden: the weld lookup, the external vertex storage and the
// vertex pointers of the half-edges would have two owners.
class ZkTriangleMeshData {
public:
    ZK_DECLARE_MEMORY_OPERATORS

    // No neighbour across an edge; a weld distance that never merges; a
    // triangle that was not inserted.
    static const int kNoNeighbor;
    static const int kNoMerge;
    static const int kNonInserted;
    // A half-edge's angle not computed yet, or to recompute after a deformation.
    static const int kNoAngle;
    static const int kDirtyAngle;

    enum eCreationMode {
        kNoCreationMode = 0, // nothing added
        kVertexCopy = 1,     // vertices copied into the mesh
        kVertexPointer = 2,  // the caller's vertices referenced
        kVertexArray = 3,    // vertices of the external array given by setVertexArray
        kFromTriangles = 4,  // after createFromTriangles
        kFromFile = 5,       // after loadFromFile
        kExternallySet = 6,  // after setCreationMode
        kBuilt = 7,          // half-edges built
    };

    // Ordered set of welded coordinates (x, then y, then z, exact comparisons).
    struct LookUpData;

    // The scene-graph hook: fills the mesh data from a node.
    typedef void (*CreationFn)(ZkTriangleMeshData *data, ZkNode node, ZkGeometry *geometry,
                               ZkTriangleSubscriber *subscriber);

    ZkTriangleMeshData();
    ~ZkTriangleMeshData();
    ZkTriangleMeshData(const ZkTriangleMeshData &) = delete;
    ZkTriangleMeshData &operator=(const ZkTriangleMeshData &) = delete;

    // ---- Half-edge arithmetic ----
    static unsigned getLocalHalfEdgeIndex(unsigned h) { return h % 3; }
    static unsigned getNextHalfEdge(unsigned h) { return h % 3 == 2 ? h - 2 : h + 1; }
    static unsigned getPreviousHalfEdge(unsigned h) { return h % 3 == 0 ? h + 2 : h - 1; }
    static unsigned getTriangleIndexFromHalfEdgeIndex(unsigned h) { return h / 3; }
    static unsigned getHalfEdgeIndexFromTriangleIndex(unsigned t, unsigned i) { return 3 * t + i; }

    // ---- Filling ----
    // Room for n triangles (3n half-edges, n normals, n tags); warns when the
    // room is already at least n.
    void reserveTriangles(unsigned n);
    // Room for n copied vertices. On an empty mesh it selects creation by
    // copy (room for max(n, 3)); warns in a mode other than 0 or 1 and when
    // n is not above the current vertex count.
    void reserveVertices(unsigned n);
    // The caller's vertex array [begin, end) for additions by pointer (mode
    // 3); only in mode 0, else a warning.
    void setVertexArray(const ZkFixedArray<ZkVector3> &vertices);
    // The external array's storage, which must come from ZkMemory::create, is
    // freed with the mesh data.
    void takeVertexOwnership() { mOwnsExternalVertices = true; }

    // Adds the triangle (a, b, c) by copying its corners, each welded with
    // the weld distance (m; -1 never merges, 0 merges equal coordinates, d > 0
    // merges with the first earlier vertex within d). Returns the triangle's
    // index, or -1 with a warning: another creation method in use, a weld
    // distance or a corner that is not finite, a degenerate triangle (area
    // below the epsilon; its welded corners stay), memory running out.
    int addTriangle(const ZkVector3 &a, const ZkVector3 &b, const ZkVector3 &c, double weldDistance);
    // The same, referencing the caller's vertices (which must outlive the
    // mesh data); a null pointer is refused. With an external array (mode 3)
    // every pointer must point at one of its vertices.
    int addTriangle(ZkVector3 *a, ZkVector3 *b, ZkVector3 *c, double weldDistance);
    // Adds corners in groups of three by pointer (modes 0 and 3, ends in mode
    // 4); outIndices, when not null, receives one result per group.
    void createFromTriangles(const ZkFixedArray<ZkVector3 *> &corners, double weldDistance, int *outIndices);
    // Links every half-edge to its neighbour and computes the edge angles;
    // warns about duplicated edges and flipped triangles. Mode 7 afterwards.
    void buildHalfEdges();
    // Warns that it is not implemented; does nothing.
    void simplify();

    // ---- Queries ----
    unsigned getTriangleCount() const { return static_cast<unsigned>(mTriangleTags.size()); }
    // The triangle's unit normal; (0, 0, 0) and a warning outside the mesh.
    const ZkVector3 &getTriangleNormal(unsigned t) const;
    const ZkArray<ZkVector3> &getTriangleNormals() const { return mTriangleNormals; }
    // Three per triangle, empty until computeVertexNormals.
    const ZkArray<ZkVector3> &getVertexNormals() const { return mVertexNormals; }
    const ZkFixedArray<ZkVector3> &getVertexArray() const { return mExternalVertices; }
    CxHalfEdge *getHalfEdges() { return mHalfEdges.data(); }
    const CxHalfEdge *getHalfEdges() const { return mHalfEdges.data(); }
    unsigned getHalfEdgeCount() const { return static_cast<unsigned>(mHalfEdges.size()); }
    // The half-edge opposite h; -1 on a border, and -1 with a warning for h
    // outside the mesh.
    int getOppositeHalfEdge(unsigned h) const;
    // The triangle across edge i of t, or -1 on a border. t or i outside the
    // mesh is a fatal error (-1 after a returning handler).
    int getTriangleNeighborIndex(unsigned t, unsigned i) const;
    // The start vertices of half-edges 3t .. 3t + 2; nulls and a warning outside the mesh.
    void getTriangleVertexPointers(unsigned t, ZkVector3 **a, ZkVector3 **b, ZkVector3 **c) const;
    // Corners, normal, neighbour triangles and each half-edge's cosine and
    // sine; false with a warning outside the mesh (outputs untouched).
    bool getTriangleInfo(unsigned t, ZkVector3 &a, ZkVector3 &b, ZkVector3 &c, ZkVector3 &normal,
                         int neighbors[3], float cosines[3], float sines[3]) const;
    // Of half-edge 3t + i; kNoAngle and a warning outside the mesh.
    float getSine(unsigned t, unsigned i) const;
    float getCosine(unsigned t, unsigned i) const;
    // 0 and a warning outside the mesh.
    unsigned getTriangleTag(unsigned t) const;
    void setTriangleTag(unsigned t, unsigned tag);
    double getTriangleAreaEpsilon() const { return mTriangleAreaEpsilon; }
    void setTriangleAreaEpsilon(double epsilon) { mTriangleAreaEpsilon = epsilon; }

    // Fills the collision module's user triangle: vertex, normal, cosine and
    // sine pointers into this mesh data, and t. False (nothing written) with
    // a warning outside the mesh.
    bool copyTriangle(unsigned t, LokcUserTriangle *out);

    // The triangles around the start vertex of half-edge h: the closed fan
    // once, or at a border both sides (appended to out). h outside the mesh
    // appends nothing and warns.
    void getNeighborTriangleIndicesAtVertex(unsigned h, ZkArray<unsigned> &out) const;
    // The same, with the second side of a border vertex reversed after the
    // first, so that the triangles come in order around the vertex.
    void getOrderedNeighborTriangleIndicesAtVertex(unsigned h, ZkArray<unsigned> &out) const;

    // Per-corner normals: the normalised sum of the normals of the triangles
    // around the corner that make a cosine of at least cosineThreshold with
    // the corner's own triangle (the triangle normal when that sum is
    // shorter than 0.01). Warns when already computed, and recomputes.
    void computeVertexNormals(double cosineThreshold);
    // One corner (corner above 2 is fatal; t outside the mesh warns).
    void updateVertexNormal(unsigned t, unsigned corner);
    // Recomputes the angle of every half-edge of t marked kDirtyAngle.
    void updateTriangleAngles(unsigned t);
    // Stores cosine and sine on the half-edge of t whose opposite lies in
    // triangle neighbor, and on that opposite; whether an edge matched.
    bool setTriangleAngles(unsigned t, unsigned neighbor, float cosine, float sine);
    // Writes coordinate axis (0 x, 1 y, 2 z) of the three corners of t, sets
    // the normal (recomputed when normal is null) and marks the angles of the
    // linked edges dirty. axis outside 0-2 or t outside the mesh: a warning.
    void setTriangleHeightAndNormal(int axis, unsigned t, double h0, double h1, double h2, const double normal[3]);

    // Volume (mass at unit density), centre of mass and inertia per unit
    // mass about the centre of mass (symmetrised) of the solid the surface
    // encloses. False with a warning before buildHalfEdges; an open surface
    // is computed with a warning.
    bool computeMassProperties(ZkVector3 *centreOfMass, double inertia[3][3], double *mass) const;

    eCreationMode getCreationMode() const { return mCreationMode; }
    // Ignores its argument: a mesh with a creation mode other than 0 goes to
    // mode 6 (no further additions).
    void setCreationMode(eCreationMode mode);
    const ZkArray<ZkTriangleSubscriber::TriangleAccessData> &getTriangleIndexToGraphics() const
    {
        return mTriangleToGraphics;
    }
    void setTriangleToGraphicsMap(const ZkArray<ZkTriangleSubscriber::TriangleAccessData> &map)
    {
        mTriangleToGraphics = map;
    }
    // The rule-based subscriber the mesh data owns (null by default);
    // setting another deletes the one held so far.
    ZkGenericTriangleSubscriber *getGenericTriangleSubscriber() const { return mGenericTriangleSubscriber; }
    void setGenericTriangleSubscriber(ZkGenericTriangleSubscriber *subscriber);

    static void registerCreationFn(CreationFn fn) { sCreationFn = fn; }
    // Runs the registered creation function; nothing when none is registered.
    void createFromNode(ZkNode node, ZkGeometry *geometry, ZkTriangleSubscriber *subscriber);

    // ---- Files (zktrianglemeshfiles.cpp) ----
    // Reads an OBJ (".obj", ".OBJ") or ASE (".ase", ".ASE") file, every
    // triangle added by copy with the weld distance after scaling by scale
    // and mapping by transform (rows 0-2 rotation and scale, row 3
    // translation; null: none); flip reverses each triangle. The subscriber,
    // when given, may refuse triangles. Warns and stops at a bad line; the
    // triangles read before it stay. Mode 5 afterwards. `unused` has no effect.
    // A weld distance other than -1, 0 or a finite positive distance warns
    // and reads nothing (the mode stays as it was).
    void loadFromFile(const std::string &fileName, double scale, const double (*transform)[4], double weldDistance,
                      bool unused, bool flip, ZkTriangleSubscriber *subscriber);
    // Writes the triangles as OBJ text: the used vertices in order of first
    // use, "g one", one face line per triangle. Warns when the file does not
    // open or a write fails. `unused` has no effect.
    void saveToFile(const std::string &fileName, double unused) const;
    // Debug configuration: the corners, and the neighbours, of every
    // triangle on standard output. The release configuration prints nothing.
    void printTriangles() const;
    void printTriangleConnectivity() const;

protected:
    void loadFromOBJFile(const std::string &fileName, double scale, const double (*transform)[4],
                         double weldDistance, bool unused, bool flip, ZkTriangleSubscriber *subscriber);
    void loadFromASEFile(const std::string &fileName, double scale, const double (*transform)[4],
                         double weldDistance, bool unused, bool flip, ZkTriangleSubscriber *subscriber);

private:
    // Welds v and returns its index among the copied (pointers == false) or
    // referenced vertices; -1 when memory runs out (reported).
    long weldVertex(const ZkVector3 &v, ZkVector3 *pointer, double weldDistance);
    // Grows the copied vertices to n, rewriting the half-edges' vertex
    // pointers; false when memory runs out.
    bool reallocVertices(size_t n);
    // Steps 1-7 of an addition on welded corners.
    int addTriangleBase(ZkVector3 *a, ZkVector3 *b, ZkVector3 *c);
    // The angle data of the linked pair (a, b), written on both.
    void computeEdgeAngles(unsigned a, unsigned b);
    bool checkTriangle(unsigned t, const char *who) const;
    bool checkHalfEdge(unsigned h, const char *who) const;
    // Collects the fan; ordered inserts the second side reversed.
    void collectFan(unsigned h, ZkArray<unsigned> &out, bool ordered) const;
    ZkVector3 *vertexOf(unsigned h) const { return reinterpret_cast<ZkVector3 *>(mHalfEdges[h].vertex); }

    ZkArray<ZkVector3> mVertices;
    ZkArray<ZkVector3 *> mVertexPointers;
    ZkArray<ZkVector3> mVertexNormals;
    double mNormalThreshold = 0;
    ZkFixedArray<ZkVector3> mExternalVertices;
    bool mOwnsExternalVertices = false;
    LookUpData *mWeldLookup = nullptr;
    ZkArray<ZkVector3> mTriangleNormals;
    ZkArray<unsigned> mTriangleTags;
    int mSubmittedCount = 0;
    double mTriangleAreaEpsilon = 1e-14;
    ZkArray<CxHalfEdge> mHalfEdges;
    eCreationMode mCreationMode = kNoCreationMode;
    ZkArray<ZkTriangleSubscriber::TriangleAccessData> mTriangleToGraphics;
    ZkGenericTriangleSubscriber *mGenericTriangleSubscriber = nullptr;

    static CreationFn sCreationFn;
};

} // namespace Zk

#endif
