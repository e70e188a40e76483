/*
 * Holds the triangle surface that the collision module reads in place, with the code that fills,
 * links and queries it. Triangles come in through the copy or pointer forms of addTriangle, or
 * through createFromTriangles, which loops over the pointer form. Each corner goes through
 * weldVertex, which reuses an earlier vertex or appends one; addTriangleBase then checks the area
 * and appends three half-edges, one unit normal and one tag together. The creation mode, shared by
 * all filling methods, allows one way of adding at a time and refuses additions once
 * buildHalfEdges has run. buildHalfEdges pairs half-edges whose end vertices have the same
 * addresses, so only welded corners form shared edges; it then drops the weld lookup.
 */
#include "api/collision/zktrianglemeshdata.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <new>
#include <set>
#include <type_traits>

#include "api/foundation/zkmessages.h"
#include "api/foundation/zkstdallocator.h"

// The half-edge and normal arrays are read in place by the collision module:
// a ZkVector3 is read as an lsVec3 and the half-edge record is the module's.
static_assert(sizeof(Zk::ZkVector3) == 3 * sizeof(double) && sizeof(lsVec3) == 3 * sizeof(double),
              "a ZkVector3 and an lsVec3 are three doubles");
static_assert(std::is_standard_layout<Zk::ZkVector3>::value && std::is_standard_layout<lsVec3>::value,
              "vertex layouts must be plain");
static_assert(alignof(Zk::ZkVector3) == alignof(lsVec3), "vertex alignments must agree");
// On a 64-bit platform this puts the vertex pointer at byte 0, twin at 8, edgeCosine at 12 and
// edgeSine at 16. These are the offsets the collision module uses when it reads mHalfEdges
// directly.
static_assert(offsetof(CxHalfEdge, vertex) == 0 && sizeof(CxHalfEdge::vertex) == sizeof(void *),
              "the half-edge starts with its pointer-sized vertex");
static_assert(offsetof(CxHalfEdge, twin) == sizeof(void *) && sizeof(CxHalfEdge::twin) == 4,
              "then the 32-bit opposite index");
static_assert(offsetof(CxHalfEdge, edgeCosine) == sizeof(void *) + 4 && sizeof(CxHalfEdge::edgeCosine) == 4,
              "then the single-precision cosine");
static_assert(offsetof(CxHalfEdge, edgeSine) == sizeof(void *) + 8 && sizeof(CxHalfEdge::edgeSine) == 4,
              "then the single-precision sine");

namespace Zk {

const int ZkTriangleMeshData::kNoNeighbor = -1;
const int ZkTriangleMeshData::kNoMerge = -1;
const int ZkTriangleMeshData::kNonInserted = -1;
// kNoAngle (-2) and kDirtyAngle (-3) lie outside [-1, 1], so they cannot be mistaken for a real
// cosine or sine stored in the same float fields.
const int ZkTriangleMeshData::kNoAngle = -2;
const int ZkTriangleMeshData::kDirtyAngle = -3;
ZkTriangleMeshData::CreationFn ZkTriangleMeshData::sCreationFn = nullptr;

struct ZkTriangleMeshData::LookUpData {
    struct OrderedVertex {
        double x, y, z;
        // The vertex's index among the copied or referenced vertices; the exact-weld lookup
        // returns it.
        long index;
    };
    // Exact comparisons; only finite coordinates reach the set, so the order
    // is a strict weak order.
    struct Less {
        // Orders by x, then y, then z, so only keys with all three coordinates equal are
        // equivalent. Example: (1, 2, 3) and (1, 2, 3) match, while (1, 2, 3) and (1, 2, 4) do
        // not.
        bool operator()(const OrderedVertex &a, const OrderedVertex &b) const
        {
            if (a.x != b.x)
                return a.x < b.x;
            if (a.y != b.y)
                return a.y < b.y;
            return a.z < b.z;
        }
    };
    std::set<OrderedVertex, Less, ZkStdAllocator<OrderedVertex>> set;

    ZK_DECLARE_MEMORY_OPERATORS
};

namespace {

ZkVector3 meshDataCrossOf(const ZkVector3 &a, const ZkVector3 &b)
{
    ZkVector3 out;
    out.cross(a, b);
    return out;
}

// Every corner is checked with this before it is welded, so no NaN reaches the weld set and no
// infinity reaches the normals.
bool meshDataIsFinite(const ZkVector3 &v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Makes room for one more element; false when memory runs out (the array
// reported it).
template <typename T>
bool roomForOne(ZkArray<T> &array)
{
    if (array.size() < array.capacity())
        return true;
    const size_t c = array.capacity();
    // The capacity grows by half plus one: 0 becomes 1, 1 becomes 2 and 4 becomes 7. The size is
    // compared with the capacity afterwards because a failed reserve leaves the capacity
    // unchanged.
    array.reserve(c + c / 2 + 1);
    return array.size() < array.capacity();
}

// Has static storage so getTriangleNormal can return a reference to it for a triangle outside the
// mesh.
const ZkVector3 kMeshDataZero;

} // namespace

ZkTriangleMeshData::ZkTriangleMeshData() : mWeldLookup(new LookUpData)
{
    // Without the lookup, a weld distance of 0 (or any negative one other than -1) merges nothing,
    // because weldVertex skips the exact search.
    if (!mWeldLookup)
        ZkWarning(0, "ZkTriangleMeshData::ZkTriangleMeshData: out of memory, vertices are welded by distance "
                     "only.\n");
}

ZkTriangleMeshData::~ZkTriangleMeshData()
{
    // External vertices are freed only after takeVertexOwnership; otherwise the caller still owns
    // them.
    if (mOwnsExternalVertices)
        ZkMemory::destroy(mExternalVertices.begin());
    delete mWeldLookup;
    delete mGenericTriangleSubscriber;
}

void ZkTriangleMeshData::setGenericTriangleSubscriber(ZkGenericTriangleSubscriber *subscriber)
{
    // Without this check, passing in the held subscriber would delete it and then keep the deleted
    // pointer.
    if (subscriber == mGenericTriangleSubscriber)
        return;
    delete mGenericTriangleSubscriber;
    mGenericTriangleSubscriber = subscriber;
}

// ---- Filling ----

void ZkTriangleMeshData::reserveTriangles(unsigned n)
{
    // Normals capacity stands for the triangle capacity; the half-edge array is sized at three
    // times n, as each triangle has three.
    if (mTriangleNormals.capacity() >= n) {
        ZkWarning(0,
                  "ZkTriangleMeshData::reserveTriangles  can't reserve less memory than already reserved (current "
                  "allocated size = %d, asked size = %d)\n",
                  static_cast<int>(mTriangleNormals.capacity()), static_cast<int>(n));
        return;
    }
    mHalfEdges.reserve(3 * static_cast<size_t>(n));
    mTriangleNormals.reserve(n);
    mTriangleTags.reserve(n);
}

void ZkTriangleMeshData::reserveVertices(unsigned n)
{
    if (mCreationMode != kNoCreationMode && mCreationMode != kVertexCopy) {
        ZkWarning(0, "ZkTriangleMeshData::reserveVertices  can't reserve memory since it is only necessary when "
                     "adding vertex by copy.");
        return;
    }
    // With no copied vertex yet, no half-edge points into mVertices, so reserving directly needs
    // no pointer rewrite. At least 3 are reserved, the minimum reallocVertices accepts.
    if (mVertices.empty()) {
        mCreationMode = kVertexCopy;
        mVertices.reserve(std::max(n, 3u));
        return;
    }
    if (mVertices.size() < n) {
        reallocVertices(n);
        return;
    }
    ZkWarning(0,
              "ZkTriangleMeshData::reserveVertices  can't reserve less memory than already reserved (current "
              "allocated size = %d, asked size = %d)\n",
              static_cast<int>(mVertices.size()), static_cast<int>(n));
}

bool ZkTriangleMeshData::reallocVertices(size_t n)
{
    // A size under 3, or not above the current count, is fatal. Growth from empty storage
    // therefore asks for at least 3 vertices.
    if (n < 3 || n <= mVertices.size()) {
        ZkFatalError(0, "ZkTriangleMeshData::reallocVertices - incorrect new size");
        return false;
    }
    const uintptr_t oldBase = reinterpret_cast<uintptr_t>(mVertices.data());
    mVertices.reserve(n);
    if (mVertices.capacity() < n)
        return false; // out of memory, reported by the array
    const uintptr_t newBase = reinterpret_cast<uintptr_t>(mVertices.data());
    // The half-edges of copied triangles point into the vertex storage: keep
    // them on the same vertex index. Only addresses are compared, the old
    // storage is not read.
    if (oldBase && oldBase != newBase && mCreationMode == kVertexCopy) {
        for (size_t h = 0; h < mHalfEdges.size(); ++h) {
            // Recovers the vertex index from the old address by pointer arithmetic. Example:
            // 24-byte vectors and a half-edge 48 bytes past oldBase give index 2, which is then
            // re-based on the new storage.
            const uintptr_t index = (reinterpret_cast<uintptr_t>(mHalfEdges[h].vertex) - oldBase) / sizeof(ZkVector3);
            mHalfEdges[h].vertex = reinterpret_cast<lsVec3 *>(mVertices.data() + index);
        }
    }
    return true;
}

void ZkTriangleMeshData::setVertexArray(const ZkFixedArray<ZkVector3> &vertices)
{
    if (mCreationMode != kNoCreationMode) {
        ZkWarning(0, "ZkTriangleMeshData::setVertexArray is not usable since the creation method has already been "
                     "set.\n");
        return;
    }
    mExternalVertices = vertices;
    mCreationMode = kVertexArray;
}

long ZkTriangleMeshData::weldVertex(const ZkVector3 &v, ZkVector3 *pointer, double weldDistance)
{
    const bool byPointer = pointer != nullptr;
    // Read before any push, this is also the index the new vertex gets.
    const size_t count = byPointer ? mVertexPointers.size() : mVertices.size();
    // Example with d = 0.01: a corner 0.005 from vertex 4 and 0.002 from vertex 9 welds to 4, the
    // first match in insertion order, not the nearest. The distance search costs one pass over all
    // earlier vertices per corner.
    if (weldDistance == kNoMerge) {
        // Never merged.
    } else if (weldDistance > 0) {
        // The first earlier vertex within the distance, in insertion order.
        const double d2 = weldDistance * weldDistance;
        for (size_t i = 0; i < count; ++i) {
            const ZkVector3 &w = byPointer ? *mVertexPointers[i] : mVertices[i];
            if ((w - v).length2() <= d2)
                return static_cast<long>(i);
        }
    } else if (mWeldLookup) {
        // Any weld distance that is neither -1 nor positive takes this exact-coordinate path.
        const LookUpData::OrderedVertex key = {v[0], v[1], v[2], 0};
        auto hit = mWeldLookup->set.find(key);
        if (hit != mWeldLookup->set.end())
            return hit->index;
    }

    if (byPointer) {
        if (!roomForOne(mVertexPointers))
            return -1;
        mVertexPointers.push_back(pointer);
    } else {
        if (mVertices.size() == mVertices.capacity()) {
            const size_t c = mVertices.capacity();
            // Copied vertices grow through reallocVertices rather than a plain reserve, because
            // the half-edges already added hold addresses into this storage.
            if (!reallocVertices(std::max<size_t>(c + c / 2 + 1, 3)))
                return -1;
        }
        mVertices.push_back(v);
    }
    if (mWeldLookup) {
        try {
            // When equal coordinates are already in the set (they were not merged with -1 or a
            // distance), insert keeps the earlier entry, so later exact welds return the first
            // index.
            mWeldLookup->set.insert({v[0], v[1], v[2], static_cast<long>(count)});
        } catch (const std::bad_alloc &) {
            // Undoes the append so the vertex arrays and the lookup stay in step when the set
            // cannot grow.
            if (byPointer)
                mVertexPointers.pop_back();
            else
                mVertices.pop_back();
            ZkWarning(0, "ZkTriangleMeshData::addTriangle: out of memory, triangle ignored.\n");
            return -1;
        }
    }
    return static_cast<long>(count);
}

int ZkTriangleMeshData::addTriangle(const ZkVector3 &a, const ZkVector3 &b, const ZkVector3 &c, double weldDistance)
{
    // Mode 0 or 1 only: after a pointer, array, list, file or build mode, copies are refused.
    if (mCreationMode != kNoCreationMode && mCreationMode != kVertexCopy) {
        ZkWarning(0, "ZkTriangleMeshData::addTriangle  Only one creation method can be used at the same time\n");
        return kNonInserted;
    }
    if (!std::isfinite(weldDistance)) {
        ZkWarning(0, "ZkTriangleMeshData::addTriangle - weld distance %g is not finite. Triangle is ignored.\n",
                  weldDistance);
        return kNonInserted;
    }
    // The corners may be vertices of this mesh, which growing the vertex
    // storage moves: work on copies.
    const ZkVector3 corners[3] = {a, b, c};
    if (!meshDataIsFinite(corners[0]) || !meshDataIsFinite(corners[1]) || !meshDataIsFinite(corners[2])) {
        // A coordinate that is not a number would break the weld order and
        // every normal and angle of the neighbourhood: refused like a
        // degenerate triangle, its tag number skipped.
        ++mSubmittedCount;
        ZkWarning(0, "ZkTriangleMeshData::addTriangle() - triangle with a coordinate that is not finite ignored.\n");
        return kNonInserted;
    }
    mCreationMode = kVertexCopy;
    long index[3];
    for (int k = 0; k < 3; ++k) {
        index[k] = weldVertex(corners[k], nullptr, weldDistance);
        if (index[k] < 0)
            return kNonInserted;
    }
    // The indices are turned into addresses only after all three welds, because welding a later
    // corner can move mVertices.
    return addTriangleBase(&mVertices[index[0]], &mVertices[index[1]], &mVertices[index[2]]);
}

int ZkTriangleMeshData::addTriangle(ZkVector3 *a, ZkVector3 *b, ZkVector3 *c, double weldDistance)
{
    if (mCreationMode != kNoCreationMode && mCreationMode != kVertexPointer && mCreationMode != kVertexArray) {
        ZkWarning(0, "ZkTriangleMeshData::addTriangle  Only one creation method can be used at the same time\n");
        return kNonInserted;
    }
    ZkVector3 *corners[3] = {a, b, c};
    if (!a || !b || !c) {
        ZkWarning(0, "ZkTriangleMeshData::addTriangle - null vertex pointer. Triangle is ignored.\n");
        return kNonInserted;
    }
    if (!std::isfinite(weldDistance)) {
        ZkWarning(0, "ZkTriangleMeshData::addTriangle - weld distance %g is not finite. Triangle is ignored.\n",
                  weldDistance);
        return kNonInserted;
    }
    if (mCreationMode == kVertexArray) {
        const uintptr_t first = reinterpret_cast<uintptr_t>(mExternalVertices.begin());
        const uintptr_t last = reinterpret_cast<uintptr_t>(mExternalVertices.end());
        for (ZkVector3 *p : corners) {
            const uintptr_t at = reinterpret_cast<uintptr_t>(p);
            // A pointer must lie inside the external array and on a whole-vector boundary from its
            // start. A pointer into the middle of a vector is refused.
            if (at < first || at >= last || (at - first) % sizeof(ZkVector3) != 0) {
                ZkWarning(0, "ZkTriangleMeshData::addTriangle - some vertices are not in the array provided. "
                             "Triangle is ignored.\n");
                return kNonInserted;
            }
        }
    }
    if (!meshDataIsFinite(*a) || !meshDataIsFinite(*b) || !meshDataIsFinite(*c)) {
        ++mSubmittedCount;
        ZkWarning(0, "ZkTriangleMeshData::addTriangle() - triangle with a coordinate that is not finite ignored.\n");
        return kNonInserted;
    }
    // Mode 3 is kept when the external array is in use; otherwise the first pointer addition
    // selects mode 2.
    if (mCreationMode == kNoCreationMode)
        mCreationMode = kVertexPointer;
    long index[3];
    for (int k = 0; k < 3; ++k) {
        // The caller's pointer is stored as the vertex when no earlier one matches, so an exact
        // weld or a distance weld makes equal corners share a single address.
        index[k] = weldVertex(*corners[k], corners[k], weldDistance);
        if (index[k] < 0)
            return kNonInserted;
    }
    return addTriangleBase(mVertexPointers[index[0]], mVertexPointers[index[1]], mVertexPointers[index[2]]);
}

int ZkTriangleMeshData::addTriangleBase(ZkVector3 *a, ZkVector3 *b, ZkVector3 *c)
{
    // Counted before any check, so degenerate and failed triangles also use up a tag number.
    ++mSubmittedCount;
    const ZkVector3 n = meshDataCrossOf(*b - *a, *c - *a);
    // Half the cross-product length. Example: (0,0,0), (1,0,0), (0,1,0) gives cross (0,0,1) and
    // area 0.5, well above the default epsilon 1e-14.
    const double area = n.length() / 2;
    // A NaN area makes this comparison false, so it passes here and is caught by the finiteness
    // check that follows.
    if (mTriangleAreaEpsilon > area) {
        ZkWarning(0,
                  "ZkTriangleMeshData::addTriangle() - degenerate triangle ignored: [(%g, %g, %g), (%g, %g, %g), "
                  "(%g, %g, %g)] (see ZkTriangleMeshData::setTriangleAreaEpsilon)\n",
                  (*a)[0], (*a)[1], (*a)[2], (*b)[0], (*b)[1], (*b)[2], (*c)[0], (*c)[1], (*c)[2]);
        return kNonInserted;
    }
    if (!std::isfinite(area)) {
        // Corners so far apart that the cross product overflows: no normal
        // or angle could be computed for it.
        ZkWarning(0, "ZkTriangleMeshData::addTriangle() - triangle whose area is not finite ignored.\n");
        return kNonInserted;
    }
    // Room first, so that the three arrays grow together or not at all.
    if (mHalfEdges.capacity() - mHalfEdges.size() < 3) {
        const size_t c3 = mHalfEdges.capacity();
        // Asks for at least three free slots even when growth by half would give fewer.
        mHalfEdges.reserve(std::max(c3 + c3 / 2 + 1, mHalfEdges.size() + 3));
    }
    if (mHalfEdges.capacity() - mHalfEdges.size() < 3 || !roomForOne(mTriangleNormals) ||
        !roomForOne(mTriangleTags)) {
        ZkWarning(0, "ZkTriangleMeshData::addTriangle: out of memory, triangle ignored.\n");
        return kNonInserted;
    }
    ZkVector3 *corners[3] = {a, b, c};
    for (ZkVector3 *p : corners) {
        CxHalfEdge h;
        // Each new half-edge starts unlinked with no angle; buildHalfEdges sets the link and the
        // angles.
        h.vertex = reinterpret_cast<lsVec3 *>(p);
        h.twin = kNoNeighbor;
        h.edgeCosine = static_cast<float>(kNoAngle);
        h.edgeSine = static_cast<float>(kNoAngle);
        mHalfEdges.push_back(h);
    }
    ZkVector3 unit = n;
    unit.normalize();
    mTriangleNormals.push_back(unit);
    // The tag is the submission number, counted from 0.
    mTriangleTags.push_back(static_cast<unsigned>(mSubmittedCount - 1));
    // The arrays must stay in the ratio of three half-edges to one normal to one tag; queries
    // index them as 3t + i and t.
    if (mTriangleTags.size() != mTriangleNormals.size() || 3 * mTriangleTags.size() != mHalfEdges.size()) {
        ZkFatalError(0, "ZkTriangleMeshData::addTriangleBase bad internal triangle array size.\n");
        return kNonInserted;
    }
    return static_cast<int>(mTriangleTags.size()) - 1;
}

void ZkTriangleMeshData::createFromTriangles(const ZkFixedArray<ZkVector3 *> &corners, double weldDistance,
                                             int *outIndices)
{
    if (mCreationMode != kNoCreationMode && mCreationMode != kVertexArray) {
        ZkWarning(0, "ZkTriangleMeshData::createFromTriangles  Only one creation method can be used at the same "
                     "time\n");
        return;
    }
    // Corners past the last whole group of three are ignored.
    const size_t n = corners.size() / 3;
    // Reserves only when n exceeds the capacity, which avoids reserveTriangles' warning about not
    // shrinking.
    if (n > 0 && n > mTriangleNormals.capacity())
        reserveTriangles(static_cast<unsigned>(std::min<size_t>(n, 0xffffffffu)));
    for (size_t t = 0; t < n; ++t) {
        const int index = addTriangle(corners[3 * t], corners[3 * t + 1], corners[3 * t + 2], weldDistance);
        if (outIndices)
            outIndices[t] = index;
    }
    // Mode 4 is set even when nothing was added. After that, the pointer form of addTriangle
    // (modes 0, 2, 3) refuses further triangles.
    mCreationMode = kFromTriangles;
}

// ---- Half-edges ----

namespace {

// A half-edge keyed by its undirected edge: the lower and the higher of its
// two end-vertex addresses. The index breaks ties, so the pairing of a run of
// equal keys does not depend on the sort.
struct EdgeKey {
    // Vertex addresses, not coordinates. Two corners with equal coordinates but separate storage
    // (for example added with kNoMerge) never form a shared edge.
    uintptr_t low, high;
    unsigned h;
    bool operator<(const EdgeKey &o) const
    {
        if (low != o.low)
            return low < o.low;
        if (high != o.high)
            return high < o.high;
        return h < o.h;
    }
    bool sameEdge(const EdgeKey &o) const { return low == o.low && high == o.high; }
};

} // namespace

void ZkTriangleMeshData::computeEdgeAngles(unsigned a, unsigned b)
{
    const ZkVector3 &na = mTriangleNormals[a / 3];
    const ZkVector3 &nb = mTriangleNormals[b / 3];
    // Cosine and signed sine of the angle between the normals; the sign is
    // taken about the edge direction of a, so that e . (na x nb) > 0 where
    // the surface turns away from its normals (a convex edge).
    ZkVector3 e = *vertexOf(getNextHalfEdge(a)) - *vertexOf(a);
    // A zero-length edge falls back to the x axis so the sine still comes from a unit vector.
    if (e.normalize() == 0)
        e.set(1, 0, 0);
    const float cosine = static_cast<float>(na.dot(nb));
    // Coplanar neighbours give cosine 1 and sine 0. A fold of 90 degrees gives cosine 0 and a sine
    // of ±1, positive on a convex edge.
    const float sine = static_cast<float>(e.dot(meshDataCrossOf(na, nb)));
    mHalfEdges[a].edgeCosine = mHalfEdges[b].edgeCosine = cosine;
    mHalfEdges[a].edgeSine = mHalfEdges[b].edgeSine = sine;
}

void ZkTriangleMeshData::buildHalfEdges()
{
    // A second build is refused so existing links and angles are not reset.
    if (mCreationMode == kBuilt) {
        ZkWarning(0, "ZkTriangleMeshData::buildHalfEdges - the Half-Edge structure is already built\n");
        return;
    }
    if (mCreationMode == kNoCreationMode) {
        ZkWarning(0, "ZkTriangleMeshData::buildHalfEdges - no data to build\n");
        return;
    }
    const size_t n = mHalfEdges.size();
    ZkArray<EdgeKey> keys;
    keys.reserve(n);
    // On this failure the mode is still unchanged, so the build can be tried again.
    if (keys.capacity() < n) {
        ZkWarning(0, "ZkTriangleMeshData::buildHalfEdges: out of memory, the half-edges are not built.\n");
        return;
    }
    // The half-edges already hold the caller's addresses, so the pointer list is no longer needed.
    if (mCreationMode == kVertexPointer)
        mVertexPointers.clear();
    mCreationMode = kBuilt;

    for (size_t h = 0; h < n; ++h) {
        mHalfEdges[h].twin = kNoNeighbor;
        mHalfEdges[h].edgeCosine = static_cast<float>(kNoAngle);
        mHalfEdges[h].edgeSine = static_cast<float>(kNoAngle);
        const uintptr_t p = reinterpret_cast<uintptr_t>(mHalfEdges[h].vertex);
        // The other end of half-edge h is the start of the next half-edge in the same triangle.
        // The two addresses are sorted so that both directions of an edge give the same key.
        const uintptr_t q = reinterpret_cast<uintptr_t>(mHalfEdges[getNextHalfEdge(static_cast<unsigned>(h))].vertex);
        keys.push_back({std::min(p, q), std::max(p, q), static_cast<unsigned>(h)});
    }
    std::sort(keys.begin(), keys.end());

    int duplicated = 0, flipped = 0;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && keys[j].sameEdge(keys[i]))
            ++j;
        // Within a run the keys are sorted by index, so the two lowest half-edge indices are
        // linked. Example: an edge shared by half-edges 4, 9 and 15 links 4 with 9, leaves 15 on
        // the border and counts 1 duplicate.
        if (j - i >= 2) {
            const unsigned a = keys[i].h, b = keys[i + 1].h;
            mHalfEdges[a].twin = static_cast<int32_t>(b);
            mHalfEdges[b].twin = static_cast<int32_t>(a);
            computeEdgeAngles(a, b);
            // Both starting at the same vertex: the faces disagree in orientation.
            if (mHalfEdges[a].vertex == mHalfEdges[b].vertex)
                ++flipped;
            duplicated += static_cast<int>(j - i - 2);
        }
        i = j;
    }
    if (duplicated > 0)
        ZkWarning(0,
                  "ZkTriangleMeshData::buildHalfEdges: there were %d duplicated edges. The mesh might cause invalid "
                  "collision response.\n",
                  duplicated);
    if (flipped > 0)
        ZkWarning(0, "ZkTriangleMeshData::buildHalfEdges - there were %d flipped triangles.\n", flipped);
    // After the build, the weld lookup is freed, since the mode refuses further additions.
    delete mWeldLookup;
    mWeldLookup = nullptr;
}

void ZkTriangleMeshData::simplify() { ZkWarning(0, "ZkTriangleMeshData::simplify - not yet implemented\n"); }

// ---- Queries ----

bool ZkTriangleMeshData::checkTriangle(unsigned t, const char *who) const
{
    if (t < getTriangleCount())
        return true;
    ZkWarning(0, "ZkTriangleMeshData::%s: triangle %u outside the mesh of %u triangles.\n", who, t,
              getTriangleCount());
    return false;
}

bool ZkTriangleMeshData::checkHalfEdge(unsigned h, const char *who) const
{
    if (h < mHalfEdges.size())
        return true;
    ZkWarning(0, "ZkTriangleMeshData::%s: half-edge %u outside the mesh of %u half-edges.\n", who, h,
              static_cast<unsigned>(mHalfEdges.size()));
    return false;
}

const ZkVector3 &ZkTriangleMeshData::getTriangleNormal(unsigned t) const
{
    // Only the triangle index is checked here; an empty or unbuilt mesh still returns normals for
    // triangles that were added.
    return checkTriangle(t, "getTriangleNormal") ? mTriangleNormals[t] : kMeshDataZero;
}

int ZkTriangleMeshData::getOppositeHalfEdge(unsigned h) const
{
    return checkHalfEdge(h, "getOppositeHalfEdge") ? mHalfEdges[h].twin : kNoNeighbor;
}

int ZkTriangleMeshData::getTriangleNeighborIndex(unsigned t, unsigned i) const
{
    // Unlike the other queries, a bad index here is a fatal error rather than a warning.
    if (t >= getTriangleCount() || i > 2) {
        ZkFatalError(0, "ZkTriangleMeshData::getTriangleNeighbor: invalid indices\n");
        return kNoNeighbor;
    }
    const int twin = mHalfEdges[3 * t + i].twin;
    // A half-edge index divided by 3 gives its triangle. Example: twin 7 lies in triangle 2.
    return twin < 0 ? kNoNeighbor : twin / 3;
}

void ZkTriangleMeshData::getTriangleVertexPointers(unsigned t, ZkVector3 **a, ZkVector3 **b, ZkVector3 **c) const
{
    const bool in = checkTriangle(t, "getTriangleVertexPointers");
    *a = in ? vertexOf(3 * t) : nullptr;
    *b = in ? vertexOf(3 * t + 1) : nullptr;
    *c = in ? vertexOf(3 * t + 2) : nullptr;
}

bool ZkTriangleMeshData::getTriangleInfo(unsigned t, ZkVector3 &a, ZkVector3 &b, ZkVector3 &c, ZkVector3 &normal,
                                         int neighbors[3], float cosines[3], float sines[3]) const
{
    if (!checkTriangle(t, "getTriangleInfo"))
        return false;
    a = *vertexOf(3 * t);
    b = *vertexOf(3 * t + 1);
    c = *vertexOf(3 * t + 2);
    normal = mTriangleNormals[t];
    for (unsigned i = 0; i < 3; ++i) {
        const CxHalfEdge &h = mHalfEdges[3 * t + i];
        neighbors[i] = h.twin < 0 ? kNoNeighbor : h.twin / 3;
        cosines[i] = h.edgeCosine;
        sines[i] = h.edgeSine;
    }
    return true;
}

float ZkTriangleMeshData::getSine(unsigned t, unsigned i) const
{
    // When i > 2, short-circuiting skips checkTriangle, so only the edge warning is given.
    if (i > 2 || !checkTriangle(t, "getSine")) {
        if (i > 2)
            ZkWarning(0, "ZkTriangleMeshData::getSine: edge %u outside 0 to 2.\n", i);
        return static_cast<float>(kNoAngle);
    }
    return mHalfEdges[3 * t + i].edgeSine;
}

float ZkTriangleMeshData::getCosine(unsigned t, unsigned i) const
{
    if (i > 2 || !checkTriangle(t, "getCosine")) {
        if (i > 2)
            ZkWarning(0, "ZkTriangleMeshData::getCosine: edge %u outside 0 to 2.\n", i);
        return static_cast<float>(kNoAngle);
    }
    return mHalfEdges[3 * t + i].edgeCosine;
}

unsigned ZkTriangleMeshData::getTriangleTag(unsigned t) const
{
    return checkTriangle(t, "getTriangleTag") ? mTriangleTags[t] : 0;
}

void ZkTriangleMeshData::setTriangleTag(unsigned t, unsigned tag)
{
    if (checkTriangle(t, "setTriangleTag"))
        mTriangleTags[t] = tag;
}

bool ZkTriangleMeshData::copyTriangle(unsigned t, LokcUserTriangle *out)
{
    // Checks out before t, so a null output gives false without a warning.
    if (!out || !checkTriangle(t, "copyTriangle"))
        return false;
    for (unsigned k = 0; k < 3; ++k) {
        CxHalfEdge &h = mHalfEdges[3 * t + k];
        // Hands over pointers into this data's arrays rather than copies. The normal, cosine and
        // sine that later updates write reach the user triangle, but growing those arrays moves
        // their storage.
        out->vertex[k] = vertexOf(3 * t + k)->data();
        out->edgeValue[k] = &h.edgeCosine;
        // Slots 0-2 hold the cosines and slots 3-5 the sines of half-edges 3t to 3t + 2.
        out->edgeValue[3 + k] = &h.edgeSine;
    }
    out->normal = mTriangleNormals[t].data();
    out->index = static_cast<int32_t>(t);
    return true;
}

void ZkTriangleMeshData::setCreationMode(eCreationMode mode)
{
    (void)mode;
    // Mode 0 stays 0, so an empty mesh can still choose a creation method.
    if (mCreationMode != kNoCreationMode)
        mCreationMode = kExternallySet;
}

void ZkTriangleMeshData::createFromNode(ZkNode node, ZkGeometry *geometry, ZkTriangleSubscriber *subscriber)
{
    // Does nothing when registerCreationFn has not been called; no warning is given.
    if (sCreationFn)
        sCreationFn(this, node, geometry, subscriber);
}

} // namespace Zk
