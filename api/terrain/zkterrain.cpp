// The terrain shape: its triangles, its creation over a triangle bin and its
// accessors. The collision queries are in zkterrainqueries.cpp, the surface
// queries in zkterrainelevation.cpp, deformation in zkterraindeform.cpp.
#include "api/terrain/zkterrain.h"

#include <cmath>

#include "api/collision/zktrianglemeshdata.h"
#include "api/foundation/zkmemory.h"
#include "api/foundation/zkmessages.h"
#include "api/terrain/zkterrainqueries.h"
#include "api/terrain/zktrianglebin.h"
#include "kaglobals/include/kamemory.h"
#include "kcd/src/primitives/kcdtrianglelist.h"

namespace Zk {

// kNoNeighbor is -1, below any valid triangle index; the accessors below require indices of at
// least 0.
const int ZkTerrain::kNoNeighbor = -1;
const int ZkTerrain::kNoAngle = -2;
const int ZkTerrain::kDirtyAngle = -3;

namespace {

// Set once the buffer-size warning path has been taken, so later calls stay silent until
// resetOnceWarnings clears it.
bool sBufferSizeWarned = false;

// Default until registerInitFromNodeFn installs another: it warns and fails, so initFromNode
// reports an error.
bool terrainNoInitFromNodeFn(ZkTerrain *, ZkNode, ZkTriangleSubscriber *)
{
    ZkWarning(0, "No ZkTerrain initialisation function was registered. Use ZkTerrain::registerInitFromNodeFn()\n");
    return false;
}

LokcTriangleList *terrainAsList(LokcGeometry *g) { return static_cast<LokcTriangleList *>(g); }

// The external vertices go only to a terrain not created yet: one that has
// triangles or a bin is refused (fatal in the debug configuration, a warning
// in the release one).
bool refusedAsCreated(const ZkTriangleMeshData *mesh, const ZkTriangleBin *bin)
{
    if (mesh->getTriangleCount() == 0 && !bin)
        return false;
#ifdef ZK_DEBUG
    ZkFatalError(0, "ZkTerrain::setExternalVertices: already created");
#else
    ZkWarning(0, "ZkTerrain::setExternalVertices: already created");
#endif
    return true;
}

} // namespace

namespace ZkTerrainDetail {
// Clears this file's once-only flag and the query code's own, so their warnings can appear again.
void resetOnceWarnings()
{
    sBufferSizeWarned = false;
    ZkTerrainQueries::resetOnceWarnings();
}
} // namespace ZkTerrainDetail

// ---- Construction ----

ZkTerrain::ZkTerrain()
{
    // The triangle list starts empty with the sphere, box and segment query callbacks; the index
    // generator is set only when creation succeeded.
    mLokcGeometry = LokcTriangleListCreate(0, 0, 0, ZkTerrainQueries::sphere, ZkTerrainQueries::box,
                                           ZkTerrainQueries::segment);
    // A failed creation leaves mLokcGeometry null; the methods below test it before use.
    if (!mLokcGeometry)
        _reportOutOfMemory("ZkTerrain::ZkTerrain: out of memory\n");
    else
        LokcTriangleListSetIndexGenerator(mLokcGeometry, triBinTriListByIndexGeneratorCB);
    mMeshData = new ZkTriangleMeshData;
    // mMeshHolders counts the terrains sharing mMeshData and starts at 1 for this one.
    mMeshHolders = static_cast<int *>(ZkMemory::create(sizeof(int)));
    // If either allocation fails, both are dropped, so mMeshData and mMeshHolders are null
    // together.
    if (!mMeshData || !mMeshHolders) {
        delete mMeshData;
        mMeshData = nullptr;
        ZkMemory::destroy(mMeshHolders);
        mMeshHolders = nullptr;
        ZkWarning(0, "ZkTerrain::ZkTerrain: out of memory\n");
    } else {
        *mMeshHolders = 1;
    }
}

// The bin is deleted before destroyTerrain frees the triangle buffer; the mesh data goes through
// the shared count, so it stays while other terrains hold it; setting an empty node drops the node
// reference.
ZkTerrain::~ZkTerrain()
{
    delete getZkTriangleBin();
    setZkTriangleBin(nullptr);
    destroyTerrain();
    releaseMeshData();
    setNode(ZkNode());
}

// Frees the bin and buffer but keeps the mesh data, so the terrain can be created again from the
// same triangles.
void ZkTerrain::_releaseLokcGeometryData()
{
    delete getZkTriangleBin();
    setZkTriangleBin(nullptr);
    destroyTerrain();
}

void ZkTerrain::releaseMeshData()
{
    // Only the last holder deletes the mesh data and the counter. Example: two terrains sharing
    // data give a count of 2; the first release leaves 1 and frees nothing. Every holder clears
    // its own pointers.
    if (mMeshHolders && --*mMeshHolders <= 0) {
        delete mMeshData;
        ZkMemory::destroy(mMeshHolders);
    }
    mMeshData = nullptr;
    mMeshHolders = nullptr;
}

// Returns the same object, so the original and the "clone" are one terrain.
ZkGeometry *ZkTerrain::clone()
{
    ZkWarning(0, "ZkTerrain::clone(): cloning of a ZkTerrain is not implemented, it will be shared.\n");
    return this;
}

// Only the volume and centre of mass go to _setMassProperties; the computed inertia is not passed
// on.
bool ZkTerrain::_computeMassPropertiesImplementation()
{
    ZkVector3 com;
    double inertia[3][3], volume = 0;
    if (!mMeshData || !mMeshData->computeMassProperties(&com, inertia, &volume))
        return false;
    _setMassProperties(volume, com);
    return true;
}

// ---- Triangles ----

bool ZkTerrain::loadFromFile(const char *path, double scale, int flag, double transform[4][4],
                             ZkTriangleSubscriber *subscriber)
{
    if (!path || !mMeshData) {
        ZkWarning(0, "ZkTerrain::loadFromObjFile: no file name.\n");
        return false;
    }
    // The load's own result is not used; success is judged by the triangle count below. Any
    // non-zero flag counts as true.
    mMeshData->loadFromFile(path, scale, transform, -1, true, flag != 0, subscriber);
    // A file cut short before its first face (vertices only, a face of two
    // numbers) reads without a fault of its own but gives no ground.
    if (mMeshData->getTriangleCount() > 0)
        return true;
    ZkWarning(0, "ZkTerrain::loadFromObjFile: no triangle read from '%s'.\n", path);
    return false;
}

bool ZkTerrain::loadFromObjFile(const char *path, double scale, int flag, double transform[4][4],
                                ZkTriangleSubscriber *subscriber)
{
    return loadFromFile(path, scale, flag, transform, subscriber);
}

// Points the mesh at the host's vertex rows and triangle vertex pointers in place. Checks in
// order: no mesh data, already created, too few vertices or triangles. triangleVertices holds
// three pointers per triangle, so triangleCount 2 means 6 entries.
void ZkTerrain::setExternalVertices(double (*vertices)[3], double **triangleVertices, int vertexCount,
                                    int triangleCount)
{
    if (!mMeshData)
        return;
    if (refusedAsCreated(mMeshData, getZkTriangleBin()))
        return;
    if (!vertices || !triangleVertices || vertexCount < 3 || triangleCount < 1) {
        ZkWarning(0, "ZkTerrain::setExternalVertices: needs a vertex array of at least 3 vertices and at least one "
                     "triangle.\n");
        return;
    }
    // ZkVector3 is three doubles: the host's rows are read in place.
    static_assert(sizeof(ZkVector3) == 3 * sizeof(double), "ZkVector3 must be three doubles");
    mMeshData->setVertexArray(
        ZkFixedArray<ZkVector3>(reinterpret_cast<ZkVector3 *>(vertices), static_cast<size_t>(vertexCount)));
    mMeshData->createFromTriangles(ZkFixedArray<ZkVector3 *>(reinterpret_cast<ZkVector3 **>(triangleVertices),
                                                             3 * static_cast<size_t>(triangleCount)),
                                   -1, nullptr);
}

// Shares the other terrain's mesh data instead of copying it, raising the shared count; refused
// for null, itself, missing data, or a terrain already created.
void ZkTerrain::setExternalVerticesFromTerrain(ZkTerrain *other)
{
    if (!other || other == this || !other->mMeshData || !mMeshData) {
        ZkWarning(0, "ZkTerrain::setExternalVerticesFromTerrain: needs another terrain.\n");
        return;
    }
    if (refusedAsCreated(mMeshData, getZkTriangleBin()))
        return;
    // Already sharing this data: returning here keeps the count from being raised a second time.
    if (other->mMeshData == mMeshData)
        return;
    // The mesh data is shared through a counter held by every terrain using
    // it: the last one deleted frees it, whichever order the host deletes
    // them in.
    releaseMeshData();
    mMeshData = other->mMeshData;
    mMeshHolders = other->mMeshHolders;
    if (mMeshHolders)
        ++*mMeshHolders;
}

void ZkTerrain::takeVertexOwnership()
{
    if (mMeshData)
        mMeshData->takeVertexOwnership();
}

// An equal node returns at once; otherwise the new node is referenced before the old one is
// released.
void ZkTerrain::setNode(ZkNode node)
{
    if (node == mNode)
        return;
    node.ref();
    mNode.unref();
    mNode = node;
}

// ---- Creation ----

bool ZkTerrain::createTerrain(int first, int second, int countFirst, int countSecond, int maxDepth,
                              int subdivisionCount, int maxTrianglesPerCell, double threshold)
{
    // createTerrainAndTriangleBin takes these parameters: it deletes them on its early failures
    // and otherwise hands them to the new bin.
    ZkTerrainParameters *parameters = new ZkTerrainParameters;
    if (!parameters) {
        ZkWarning(0, "ZkTerrain::createTerrain: out of memory, failed to create terrain.\n");
        return false;
    }
    parameters->setAxis(first, second);
    parameters->setCellCount(countFirst, countSecond);
    parameters->setMaxDepth(maxDepth);
    parameters->setSubdivisionCount(subdivisionCount);
    parameters->setMaxTrianglesPerCell(maxTrianglesPerCell);
    parameters->setThreshold(threshold);
    return createTerrainAndTriangleBin(parameters);
}

// The horizontal axes are the two after up, wrapping mod 3, and up is first brought into 0..2.
// Example: up = 2 gives axes 0 and 1; up = -1 gives u = 2 and the same axes. The middle argument
// is not used.
bool ZkTerrain::createTerrain(int count, int, int up)
{
    const int u = ((up % 3) + 3) % 3;
    return createTerrain((u + 1) % 3, (u + 2) % 3, count, count, 0, 0, 0, 0);
}

// Neither the node nor any up axis is used: the axes are always 0 and 1.
bool ZkTerrain::createTerrain(ZkNode, double threshold, int countFirst, int countSecond)
{
    return createTerrain(0, 1, countFirst, countSecond, 0, 0, 0, threshold);
}

bool ZkTerrain::createTerrain(ZkNode node, int up, double threshold, int countFirst, int countSecond,
                              ZkTriangleSubscriber *subscriber)
{
    ZkWarnDeprecated("ZkTerrain::createTerrain", "ZkTerrain::createFromNode");
    // Same axis rule as the count-only overload, but the terrain is built through initFromNode
    // from the node.
    const int u = ((up % 3) + 3) % 3;
    return initFromNode(this, node, (u + 1) % 3, (u + 2) % 3, countFirst, countSecond, 0, 0, 0, subscriber,
                        threshold);
}

bool ZkTerrain::createTerrainAndTriangleBin(ZkTerrainParameters *parameters)
{
    // With no geometry or mesh, no bin will own the parameters, so they are deleted here.
    if (!parameters || !mLokcGeometry || !mMeshData) {
        delete parameters;
        ZkWarning(0, "ZkTerrain::createTerrain: bad parameters, failed to create terrain.\n");
        return false;
    }
    // Creating again starts over: the previous bin and buffer go.
    delete getZkTriangleBin();
    setZkTriangleBin(nullptr);
    destroyTerrain();
    ZkTriangleBin *bin = new ZkTriangleBin(parameters, mMeshData);
    if (!bin) {
        delete parameters;
        ZkWarning(0, "ZkTerrain::createTerrain: out of memory, failed to create terrain.\n");
        return false;
    }
    setZkTriangleBin(bin);
    return createTerrainBase(parameters);
}

bool ZkTerrain::createTerrainBase(ZkTerrainParameters *parameters)
{
    ZkTriangleBin *bin = getZkTriangleBin();
    if (!bin || !parameters)
        return false;
    LokcTriangleList *list = terrainAsList(mLokcGeometry);
    // A positive threshold replaces sphere queries with the column generator.
    list->mSphereGenerator =
        parameters->getThreshold() > 0 ? ZkTerrainQueries::column : ZkTerrainQueries::sphere;

    const int result = bin->build(parameters->getThreshold(), parameters->getCellCountFirst(),
                                  parameters->getCellCountSecond());
    // Each failure code gets its own warning only in the debug configuration; a release build
    // returns false silently.
    if (result != ZkTriangleBin::kSuccess) {
#ifdef ZK_DEBUG
        switch (result) {
        case ZkTriangleBin::kBadParams:
            ZkWarning(0, "ZkTerrain::createTerrain: bad parameters, failed to create terrain.\n");
            break;
        case ZkTriangleBin::kOutOfMemory:
            ZkWarning(0, "ZkTerrain::createTerrain: out of memory, failed to create terrain.\n");
            break;
        case ZkTriangleBin::kNoTriangles:
            ZkWarning(0, "ZkTerrain::createTerrain: no triangles found or are left after filter, failed to create "
                         "terrain.\n");
            break;
        default:
            ZkFatalError(0, "ZkTerrain::createTerrain: failed to create terrain.\n");
            break;
        }
#endif
        return false;
    }

    // 1.2 times the fullest cell, so that ordinary queries never grow it.
    const double m = 1.2 * bin->getLargestCellCount();
    // The buffer only grows: a larger size set earlier by setInitialTriangleBufferSize is kept,
    // and the value is clamped to the int maximum before conversion. Example: a fullest cell of
    // 500 gives 600.
    if (m > mBufferSize) {
        mBufferSize = m > 2147483647.0 ? 2147483647 : static_cast<int>(m);
#ifdef ZK_DEBUG
        ZkWarning(0, "ZkTerrain::createTerrain: too many triangles in a single cell. Increasing BinMaxSize to %d\n",
                  mBufferSize);
#endif
    }
    // The list's box becomes the bin's, and the mass properties are marked stale for the new
    // geometry.
    LokcTriangleListSetAABB(mLokcGeometry, bin->getBoundingBoxMin().data(), bin->getBoundingBoxMax().data());
    _invalidateMassProperties();

    LokcUserTriangle *buffer = static_cast<LokcUserTriangle *>(
        KaMemoryAPI.createZeroed(sizeof(LokcUserTriangle) * static_cast<size_t>(mBufferSize)));
    if (!buffer) {
#ifdef ZK_DEBUG
        ZkFatalError(0, "ZkTerrain::createTerrain: out of memory, failed to create terrain.\n");
#else
        ZkWarning(0, "ZkTerrain::createTerrain: out of memory, failed to create terrain.\n");
#endif
        destroyTerrain();
        return false;
    }
    LokcTriangleListSetUserTriangles(mLokcGeometry, buffer, 0, mBufferSize);
    list->mLastGeneratedCell = -1;
    const double a = bin->getCellSizeA(), b = bin->getCellSizeB();
    // The segment step is the smaller cell side; e.g. cells of 2 by 0.5 give 0.5.
    list->mSegmentStep = a < b ? a : b;
    return true;
}

// Frees and detaches the user-triangle buffer only; the bin is left for callers to delete. Does
// nothing without geometry.
void ZkTerrain::destroyTerrain()
{
    if (!mLokcGeometry)
        return;
    LokcUserTriangle *buffer = nullptr;
    LokcTriangleListGetUserTriangles(mLokcGeometry, &buffer, nullptr, nullptr);
    if (buffer)
        KaMemoryAPI.destroy(buffer);
    LokcTriangleListSetUserTriangles(mLokcGeometry, nullptr, 0, 0);
}

// The bin is stored in the triangle list, not in the terrain; with no geometry there is none.
ZkTriangleBin *ZkTerrain::getZkTriangleBin()
{
    return mLokcGeometry ? static_cast<ZkTriangleBin *>(LokcTriangleListGetTriangleBin(mLokcGeometry)) : nullptr;
}

const ZkTriangleBin *ZkTerrain::getZkTriangleBin() const
{
    return mLokcGeometry ? static_cast<ZkTriangleBin *>(LokcTriangleListGetTriangleBin(mLokcGeometry)) : nullptr;
}

void ZkTerrain::setZkTriangleBin(ZkTriangleBin *bin)
{
    if (mLokcGeometry)
        LokcTriangleListSetTriangleBin(mLokcGeometry, bin);
}

ZkTerrainParameters *ZkTerrain::getTerrainParameters() const
{
    const ZkTriangleBin *bin = getZkTriangleBin();
    return bin ? bin->getParameters() : nullptr;
}

// A bin must exist and have been built.
bool ZkTerrain::isCreated() const
{
    const ZkTriangleBin *bin = getZkTriangleBin();
    return bin && bin->isBuilt();
}

// ---- Initialisation from a node ----

ZkTerrain::InitFromNodeFn &ZkTerrain::getInitFromNodeFn()
{
    // A function-local static, so one registered function serves every terrain; it starts as the
    // warning default.
    static InitFromNodeFn fn = terrainNoInitFromNodeFn;
    return fn;
}

// A null function is refused and the current one is kept.
bool ZkTerrain::registerInitFromNodeFn(InitFromNodeFn fn)
{
    if (!fn)
        return false;
    getInitFromNodeFn() = fn;
    return true;
}

bool ZkTerrain::initFromNode(ZkTerrain *terrain, ZkNode node, int first, int second, int countFirst,
                             int countSecond, int maxDepth, int subdivisionCount, int maxTrianglesPerCell,
                             ZkTriangleSubscriber *subscriber, double threshold)
{
    // Without a caller's subscriber, a default one is made and referenced for this call only, then
    // unreferenced at the end.
    defaultTriangleSubscriber *own = nullptr;
    if (!subscriber) {
        own = new defaultTriangleSubscriber;
        if (own)
            own->ref();
        subscriber = own;
    }
    bool result = false;
    // The registered function must succeed before the node is kept and the terrain built; the node
    // stays set even if the build then fails.
    if (terrain && !node.isNull() && subscriber && getInitFromNodeFn()(terrain, node, subscriber)) {
        terrain->setNode(node);
        result = terrain->createTerrain(first, second, countFirst, countSecond, maxDepth, subdivisionCount,
                                        maxTrianglesPerCell, threshold);
    } else {
        ZkWarning(0, "ZkTerrain::initFromNode: an error occurred while trying to create terrain.\n");
    }
    if (own)
        own->unref();
    return result;
}

ZkTerrain *ZkTerrain::createFromNode(ZkNode node, int first, int second, int countFirst, int countSecond,
                                     int maxDepth, int subdivisionCount, int maxTrianglesPerCell,
                                     ZkTriangleSubscriber *subscriber, double threshold)
{
    // A failed init deletes the new terrain, so only a built one is returned.
    ZkTerrain *terrain = new ZkTerrain;
    if (!terrain)
        return nullptr;
    if (!initFromNode(terrain, node, first, second, countFirst, countSecond, maxDepth, subdivisionCount,
                      maxTrianglesPerCell, subscriber, threshold)) {
        delete terrain;
        return nullptr;
    }
    return terrain;
}

ZkTerrain *ZkTerrain::createFromNode(ZkNode node, int up, double threshold, int countFirst, int countSecond,
                                     ZkTriangleSubscriber *subscriber)
{
    ZkWarnDeprecated("Zk::ZkTerrain::createFromNode", "ZkTerrain::createFromNode(/*argument list changes*/)");
    // Same axis rule as createTerrain(count, _, up); e.g. up = 1 gives axes 2 and 0.
    const int u = ((up % 3) + 3) % 3;
    return createFromNode(node, (u + 1) % 3, (u + 2) % 3, countFirst, countSecond, 0, 0, 0, subscriber, threshold);
}

ZkTriangleSubscriber::eResult defaultTriangleSubscriber::visitNode(const ZkArray<ZkNode> &path, ZkMaterial **)
{
    // Rejects when the last node on the path has its switch off; an empty path is accepted.
    if (!path.empty() && !path[path.size() - 1].isSwitchNodeON())
        return kReject;
    return kAccept;
}

// ---- Accessors ----

void ZkTerrain::getNumCellGrid(int &first, int &second) const
{
    const ZkTriangleBin *bin = getZkTriangleBin();
    // Both counts are 0 when the terrain is not created.
    first = second = 0;
    if (!isCreated())
        return;
    first = bin->getCellCountA();
    second = bin->getCellCountB();
}

void ZkTerrain::getCellSize(double *first, double *second) const
{
    const ZkTriangleBin *bin = getZkTriangleBin();
    const bool created = isCreated();
    if (first)
        *first = created ? bin->getCellSizeA() : 0.0;
    if (second)
        *second = created ? bin->getCellSizeB() : 0.0;
}

int ZkTerrain::getCellInfo(int column, int row, double minimum[3], double maximum[3]) const
{
    if (!isCreated() || !minimum || !maximum)
        return -1;
    return getZkTriangleBin()->getCellInfo(column, row, minimum, maximum);
}

int ZkTerrain::getTriangleCount() const
{
    const ZkTriangleBin *bin = getZkTriangleBin();
    return bin ? bin->getTriangleCount() : 0;
}

int ZkTerrain::getUpAxis() const
{
    const ZkTriangleBin *bin = getZkTriangleBin();
    return bin ? bin->getUpAxis() : -1;
}

int ZkTerrain::getMaxDepth() const
{
    const ZkTerrainParameters *p = getTerrainParameters();
    return p ? p->getMaxDepth() : -1;
}

void ZkTerrain::setMaxDepth(int depth)
{
    ZkTerrainParameters *p = getTerrainParameters();
    if (!p) {
        ZkWarning(0, "ZkTerrain::setMaxDepth: Terrain must be constructed before calling this method.\n");
        return;
    }
    p->setMaxDepth(depth);
}

void ZkTerrain::setInitialTriangleBufferSize(int size)
{
    if (getZkTriangleBin()) {
        // Once a bin exists the size cannot change: the call is ignored, and the warning is
        // printed at most once, only in the debug configuration.
        if (!sBufferSizeWarned) {
            sBufferSizeWarned = true;
#ifdef ZK_DEBUG
            ZkWarning(0, "ZkTerrain::setInitialTriangleBufferSize: Must be called prior calling createTerrain.\n");
#endif
        }
        return;
    }
    if (size < 1) {
        ZkWarning(0, "ZkTerrain::setInitialTriangleBufferSize: the size must be at least 1.\n");
        return;
    }
    mBufferSize = size;
}

void ZkTerrain::getCellTriangleCountStatistics(int *average, int *minimum, int *maximum, int *cells) const
{
    // For an uncreated terrain, minimum comes back as the int maximum and average, maximum and
    // cells as 0. Average uses integer division; e.g. 10 triangles over 4 cells gives 2.
    int lo = 2147483647, hi = 0, sum = 0, n = 0;
    if (isCreated())
        getZkTriangleBin()->getStatistics(&sum, &n, &lo, &hi);
    if (average)
        *average = n > 0 ? sum / n : 0;
    if (minimum)
        *minimum = lo;
    if (maximum)
        *maximum = hi;
    if (cells)
        *cells = n;
}

bool ZkTerrain::getTriangle(int i, double first[3], double second[3], double third[3], double normal[3]) const
{
    // Checks the index against the mesh's triangle count; the accessors below only reject a
    // negative index.
    if (!mMeshData || i < 0 || static_cast<unsigned>(i) >= mMeshData->getTriangleCount() || !first || !second ||
        !third || !normal) {
        ZkWarning(0, "ZkTerrain::getTriangle: invalid triangle index %d.\n", i);
        return false;
    }
    ZkVector3 *v[3];
    mMeshData->getTriangleVertexPointers(static_cast<unsigned>(i), &v[0], &v[1], &v[2]);
    const ZkVector3 &n = mMeshData->getTriangleNormal(static_cast<unsigned>(i));
    for (int k = 0; k < 3; ++k) {
        first[k] = (*v[0])[k];
        second[k] = (*v[1])[k];
        third[k] = (*v[2])[k];
        normal[k] = n[k];
    }
    return true;
}

void ZkTerrain::getTriangleVertexPointers(int i, ZkVector3 **first, ZkVector3 **second, ZkVector3 **third) const
{
    // With no mesh or a negative index, all three outputs are set to null; the out-pointers
    // themselves are written without a null check.
    if (!mMeshData || i < 0) {
        *first = *second = *third = nullptr;
        return;
    }
    mMeshData->getTriangleVertexPointers(static_cast<unsigned>(i), first, second, third);
}

void ZkTerrain::getTriangleVertexAndNormalPointers(int i, ZkVector3 **first, ZkVector3 **second,
                                                   ZkVector3 **third, const ZkVector3 **normal) const
{
    // The normal is looked up only when the first vertex pointer came back non-null.
    getTriangleVertexPointers(i, first, second, third);
    *normal = *first ? &mMeshData->getTriangleNormal(static_cast<unsigned>(i)) : nullptr;
}

unsigned ZkTerrain::getTriangleTag(int i) const
{
    // No mesh or a negative index gives tag 0.
    return mMeshData && i >= 0 ? mMeshData->getTriangleTag(static_cast<unsigned>(i)) : 0;
}

void ZkTerrain::setTriangleTag(int i, unsigned tag)
{
    if (mMeshData && i >= 0)
        mMeshData->setTriangleTag(static_cast<unsigned>(i), tag);
}

bool ZkTerrain::getTriangleInfo(int i, ZkVector3 &first, ZkVector3 &second, ZkVector3 &third, ZkVector3 &normal,
                                int neighbors[3], float cosines[3], float sines[3]) const
{
    return mMeshData && i >= 0 &&
           mMeshData->getTriangleInfo(static_cast<unsigned>(i), first, second, third, normal, neighbors, cosines,
                                      sines);
}

bool ZkTerrain::setTriangleAngles(int i, int neighbor, float cosine, float sine)
{
    // Both indices must be non-negative and the mesh must exist, else false.
    return mMeshData && i >= 0 && neighbor >= 0 &&
           mMeshData->setTriangleAngles(static_cast<unsigned>(i), static_cast<unsigned>(neighbor), cosine, sine);
}

void ZkTerrain::computeVerticesNormal(double hardEdgeThreshold)
{
    if (mMeshData)
        mMeshData->computeVertexNormals(hardEdgeThreshold);
}

void ZkTerrain::removeTriangleFromGrid(int i)
{
    ZkTriangleBin *bin = getZkTriangleBin();
    // Only a built bin is changed; otherwise the call does nothing.
    if (bin && bin->isBuilt())
        bin->removeTriangle(i);
}

} // namespace Zk
