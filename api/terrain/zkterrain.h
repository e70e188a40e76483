#ifndef ZKTERRAIN_H
#define ZKTERRAIN_H

#include "api/collision/zkgeometry.h"
#include "api/collision/zktrianglesubscriber.h"
#include "api/foundation/zkarray.h"
#include "api/foundation/zkrefcount.h"
#include "api/simulation/zknode.h"
#include "api/terrain/zkterrainparameters.h"

namespace Zk {

class ZkTriangleBin;
class ZkTriangleMeshData;

// The shape for large triangulated ground. Towards the collision module a
// terrain is a triangle list that owns no triangles: whenever a pair test or
// a line-segment query needs the triangles near something, the module calls
// one of the terrain's query functions, which looks the triangles up in the
// terrain's triangle bin and copies them into a buffer of user triangles.
// The triangles live in a ZkTriangleMeshData owned by the terrain; they come
// from a mesh file, from the host's vertex and triangle arrays, or from a
// scene-graph node through a function the host registers.
//
// Life: construct, load the triangles, createTerrain (builds the bin and
// the buffer), then query and deform at will. A terrain never created (or
// whose creation failed) answers its accessors with zeros, -1 or nothing and
// its queries find no ground.
//
// Coordinates are the terrain's own frame (m); the axes A, B and up are
// those of its bin (the first and second horizontal axes and the up axis of
// its parameters).
class ZkTerrain : public ZkGeometry {
    ZK_DECLARE_CLASS_TYPE(ZkTerrain, 306, ZkGeometry)

public:
    ZK_DECLARE_MEMORY_OPERATORS

    // The same values as those of ZkTriangleMeshData.
    static const int kNoNeighbor;
    static const int kNoAngle;
    static const int kDirtyAngle;

    // Fills a terrain from a scene-graph node; true when it added triangles.
    typedef bool (*InitFromNodeFn)(ZkTerrain *terrain, ZkNode node, ZkTriangleSubscriber *subscriber);

    // An empty terrain: no triangles, no bin, no buffer, buffer size 5000.
    ZkTerrain();
    // Deletes the bin, frees the buffer, releases the mesh data (deleted by
    // the last terrain that works on it) and the node.
    ~ZkTerrain() override;

    const char *getClassName() const override { return "ZkTerrain"; }
    // Warns "ZkTerrain::clone(): cloning of a ZkTerrain is not implemented, it
    // will be shared.\n" and returns the terrain itself.
    ZkGeometry *clone() override;

    // ---- Triangles ----
    // Reads an OBJ or ASE file (scale, transform rows 0-2 rotation and scale,
    // row 3 translation; null: none; flag != 0 reverses every triangle; the
    // subscriber may refuse triangles). True when the mesh data then holds at
    // least one triangle; a missing, empty or malformed file gives false,
    // and a file that gives no triangle warns "ZkTerrain::loadFromObjFile: no
    // triangle read from '<path>'.\n" (besides the reader's own warning).
    bool loadFromObjFile(const char *path, double scale, int flag, double transform[4][4],
                         ZkTriangleSubscriber *subscriber);
    // The host's vertex array used in place (vertexCount vertices, which must
    // outlive the terrain unless takeVertexOwnership) and triangleCount
    // triangles given by 3 × triangleCount pointers into it. Refused with a
    // warning: null arrays, negative counts, a terrain that already holds
    // triangles or has a bin (the debug configuration reports that last case
    // as the fatal "ZkTerrain::setExternalVertices: already created"). A
    // corner pointer outside the vertex array drops its triangle (the mesh
    // data warns).
    void setExternalVertices(double (*vertices)[3], double **triangleVertices, int vertexCount, int triangleCount);
    // Works on the other terrain's mesh data, which stays alive until the
    // last terrain using it is deleted. Refused like setExternalVertices
    // (and for a null or the same terrain).
    void setExternalVerticesFromTerrain(ZkTerrain *other);
    // The mesh data frees the external vertex array (from ZkMemory::create)
    // with itself.
    void takeVertexOwnership();
    ZkTriangleMeshData *getMeshData() const { return mMeshData; }
    // The scene-graph node the terrain was made from (referenced while held).
    void setNode(ZkNode node);
    ZkNode getNode() const { return mNode; }

    // ---- Creation ----
    // Builds the bin over the axes first and second (the up axis is the
    // remaining one) with countFirst × countSecond cells, sub-bins down to
    // maxDepth levels of subdivisionCount cells for cells above
    // maxTrianglesPerCell triangles, and the margin threshold (m; when
    // positive, sphere queries become one column lookup), then the buffer.
    // False: bad parameters, no memory, no triangles (the debug configuration
    // says which). Creating again releases the previous bin and buffer.
    bool createTerrain(int first, int second, int countFirst, int countSecond, int maxDepth, int subdivisionCount,
                       int maxTrianglesPerCell, double threshold);
    // A count × count grid with the given up axis (0-2; the horizontal axes
    // are up + 1 and up + 2 modulo 3). The second argument is not read.
    bool createTerrain(int count, int unused, int up);
    // createTerrain(0, 1, countFirst, countSecond, 0, 0, 0, threshold) over
    // the triangles already loaded; the node is not read.
    bool createTerrain(ZkNode node, double threshold, int countFirst, int countSecond);
    // Deprecated: initFromNode on this terrain with the axes of up.
    bool createTerrain(ZkNode node, int up, double threshold, int countFirst, int countSecond,
                       ZkTriangleSubscriber *subscriber);
    // A bin over the mesh data taking the parameters over, then the creation
    // proper. A null parameter set gives false.
    bool createTerrainAndTriangleBin(ZkTerrainParameters *parameters);
    // Frees the user-triangle buffer (null, count 0, capacity 0).
    void destroyTerrain();
    ZkTriangleBin *getZkTriangleBin();
    const ZkTriangleBin *getZkTriangleBin() const;
    // Installs a bin (the terrain deletes it with itself; the previous one
    // is not deleted).
    void setZkTriangleBin(ZkTriangleBin *bin);
    // The bin's parameters; null without a bin.
    ZkTerrainParameters *getTerrainParameters() const;

    // ---- Initialisation from a scene-graph node ----
    // The process-wide filler; false (and no change) for null.
    static bool registerInitFromNodeFn(InitFromNodeFn fn);
    // Fills the terrain from the node through the registered function
    // (with a defaultTriangleSubscriber when subscriber is null), takes the
    // node and creates the terrain. A null node, no registered function or a
    // failing one warns "ZkTerrain::initFromNode: an error occurred while
    // trying to create terrain.\n" and gives false.
    static bool initFromNode(ZkTerrain *terrain, ZkNode node, int first, int second, int countFirst,
                             int countSecond, int maxDepth, int subdivisionCount, int maxTrianglesPerCell,
                             ZkTriangleSubscriber *subscriber, double threshold);
    // A new terrain through initFromNode; null (the terrain deleted) on failure.
    static ZkTerrain *createFromNode(ZkNode node, int first, int second, int countFirst, int countSecond,
                                     int maxDepth, int subdivisionCount, int maxTrianglesPerCell,
                                     ZkTriangleSubscriber *subscriber, double threshold);
    // Deprecated form with the axes of up.
    static ZkTerrain *createFromNode(ZkNode node, int up, double threshold, int countFirst, int countSecond,
                                     ZkTriangleSubscriber *subscriber);

    // ---- Accessors (zeros or nothing while not created) ----
    void getNumCellGrid(int &first, int &second) const;
    void getCellSize(double *first, double *second) const;
    // The cell's triangle count and box; -1 (box unwritten) outside the grid.
    int getCellInfo(int column, int row, double minimum[3], double maximum[3]) const;
    int getTriangleCount() const;
    int getUpAxis() const;
    int getMaxDepth() const;
    // Chooses between the hierarchical and the flat box collection; without a
    // bin warns "ZkTerrain::setMaxDepth: Terrain must be constructed before
    // calling this method.\n".
    void setMaxDepth(int depth);
    // The number of user triangles the buffer gets at creation; ignored once
    // created (the debug configuration warns once).
    void setInitialTriangleBufferSize(int size);
    int getCurrentTriangleBufferSize() const { return mBufferSize; }
    // Cell statistics (a cell with a sub-bin counts as the sub-bin's cells):
    // the integer average, smallest and largest count over the cells holding
    // triangles and their number (2147483647, 0, 0, 0 without any).
    void getCellTriangleCountStatistics(int *average, int *minimum, int *maximum, int *cells) const;
    // Corners and normal of triangle i; false (outputs untouched) outside the mesh.
    bool getTriangle(int i, double first[3], double second[3], double third[3], double normal[3]) const;
    void getTriangleVertexPointers(int i, ZkVector3 **first, ZkVector3 **second, ZkVector3 **third) const;
    void getTriangleVertexAndNormalPointers(int i, ZkVector3 **first, ZkVector3 **second, ZkVector3 **third,
                                            const ZkVector3 **normal) const;
    unsigned getTriangleTag(int i) const;
    void setTriangleTag(int i, unsigned tag);
    bool getTriangleInfo(int i, ZkVector3 &first, ZkVector3 &second, ZkVector3 &third, ZkVector3 &normal,
                         int neighbors[3], float cosines[3], float sines[3]) const;
    bool setTriangleAngles(int i, int neighbor, float cosine, float sine);
    // Takes triangle i out of every cell list (the bin and its sub-bins).
    void removeTriangleFromGrid(int i);

    // ---- Surface queries (zkterrainelevation.cpp) ----
    // The highest surface at or below maxHeight under point (terrain frame):
    // the hit point's coordinate along up; normal (may be null) receives the
    // triangle's normal and triangle (may be null) its index (-1 when the
    // cell holds no surface there). No cell under the point (the grid
    // widened by 0.01 m): -1.7976931348623157e308 and nothing written. Not
    // created: warns "ZkTerrain::getElevation: terrain not created." and
    // returns maxHeight. NaN coordinates find no cell.
    double getElevation(const double point[3], double *normal, int *triangle, double maxHeight) const;
    // The same at a along axis A and b along axis B.
    double getElevation(double a, double b, double *normal, int *triangle, double maxHeight) const;
    // The lowest and highest ground over the cells under the box's
    // horizontal extent; returns the highest. Nothing found leaves
    // +1.7976931348623157e308 and -1.7976931348623157e308.
    double getMinMaxElevation(const double minimum[3], const double maximum[3], double *lowest,
                              double *highest) const;
    double getMinMaxElevation(const double centre[3], double radius, double *lowest, double *highest) const;
    // The triangles the collision box query delivers for the box, appended
    // to triangles in delivery order; returns their number.
    int intersectWithAABB(const double minimum[3], const double maximum[3], ZkArray<int> *triangles) const;
    // Per-corner normals (a corner averages the faces around it whose cosine
    // with its own face is at least hardEdgeThreshold).
    void computeVerticesNormal(double hardEdgeThreshold);
    // The corner normals of triangle i (computed with threshold 0 and a
    // warning when missing); false outside the mesh.
    bool getVerticesNormal(int i, double *first, double *second, double *third) const;
    // The normal at point on triangle i interpolated from its corner normals,
    // a corner taking the face normal when an edge at it is sharper than
    // hardEdgeThreshold (cosine below it); false (normal unchanged) for a
    // degenerate triangle or an index outside the mesh.
    bool getSurfaceNormal(int i, const double point[3], double normal[3], double hardEdgeThreshold) const;

    // ---- Deformation (zkterraindeform.cpp) ----
    // Moves the corners of triangle i along up to h0, h1, h2 and sets its
    // normal (recomputed when null). Refused with a message (heights not
    // finite, index outside the mesh, not created, or a sub-bin under the
    // triangle with another up axis, whose cell lists the move would break).
    void setTriangleHeightAndNormal(int i, double h0, double h1, double h2, double normal[3]);
    // Brings the grid's cell heights, the collision bounds, the edge angles
    // and the vertex normals up to date after setTriangleHeightAndNormal.
    void deform();

protected:
    bool loadFromFile(const char *path, double scale, int flag, double transform[4][4],
                      ZkTriangleSubscriber *subscriber);
    bool createTerrainBase(ZkTerrainParameters *parameters);
    static InitFromNodeFn &getInitFromNodeFn();
    bool _computeMassPropertiesImplementation() override;
    // The bin and the buffer go with the collision-module geometry.
    void _releaseLokcGeometryData() override;

private:
    // Drops this terrain's hold on its mesh data (deleted with the last hold).
    void releaseMeshData();
    bool isCreated() const;

    ZkNode mNode;
    ZkTriangleMeshData *mMeshData = nullptr;
    int mBufferSize = 5000;
    int *mMeshHolders = nullptr; // terrains sharing mMeshData, shared counter
};

// The subscriber of a node initialisation without one: refuses the nodes
// whose switch is off.
class defaultTriangleSubscriber : public ZkTriangleSubscriber, public ZkRefCount {
public:
    ZK_DECLARE_MEMORY_OPERATORS
    eResult visitNode(const ZkArray<ZkNode> &path, ZkMaterial **material) override;
};

namespace ZkTerrainDetail {
// Re-arms the warnings issued once per process (tests).
void resetOnceWarnings();
} // namespace ZkTerrainDetail

} // namespace Zk

#endif
