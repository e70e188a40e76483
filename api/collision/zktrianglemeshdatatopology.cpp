// The neighbourhood of a vertex, per-corner normals, the angle updates of
// deforming meshes and the mass properties of ZkTriangleMeshData.

#include <cmath>

#include "api/collision/zktrianglemeshdata.h"
#include "api/foundation/zkmessages.h"
#include "kcd/src/mesh/cxmassproperties.h"

namespace Zk {

namespace {

ZkVector3 meshTopologyCrossOf(const ZkVector3 &a, const ZkVector3 &b)
{
    ZkVector3 out;
    out.cross(a, b);
    return out;
}

} // namespace

// From h, whose start vertex v is the fan's centre: the half-edge before h
// ends at v, so its opposite starts at v again in the neighbouring triangle.
// Walking "opposite of previous" turns around v one way until it comes back
// to h (a closed fan) or reaches a border. From a border the other side is
// walked from opposite(h): its next half-edge starts at v too, and "next of
// opposite" turns the other way. A mesh with flipped or duplicated edges can
// make a walk cycle without meeting h again; no fan holds more triangles
// than the mesh, so each side stops after that many.
void ZkTriangleMeshData::collectFan(unsigned h, ZkArray<unsigned> &out, bool ordered) const
{
    const size_t limit = getTriangleCount();
    unsigned current = h;
    size_t steps = 0;
    bool closed = false;
    for (;;) {
        out.push_back(current / 3);
        if (++steps >= limit)
            return;
        const int o = mHalfEdges[getPreviousHalfEdge(current)].twin;
        if (o < 0)
            break;
        if (static_cast<unsigned>(o) == h) {
            closed = true;
            break;
        }
        current = static_cast<unsigned>(o);
    }
    if (closed)
        return;

    const int o = mHalfEdges[h].twin;
    if (o < 0)
        return;
    const size_t insertAt = out.size();
    current = getNextHalfEdge(static_cast<unsigned>(o));
    for (steps = 0; steps < limit; ++steps) {
        if (ordered)
            out.insert(out.begin() + insertAt, current / 3);
        else
            out.push_back(current / 3);
        const int twin = mHalfEdges[current].twin;
        if (twin < 0)
            return;
        current = getNextHalfEdge(static_cast<unsigned>(twin));
        if (current == h)
            return;
    }
}

void ZkTriangleMeshData::getNeighborTriangleIndicesAtVertex(unsigned h, ZkArray<unsigned> &out) const
{
    if (checkHalfEdge(h, "getNeighborTriangleIndicesAtVertex"))
        collectFan(h, out, false);
}

void ZkTriangleMeshData::getOrderedNeighborTriangleIndicesAtVertex(unsigned h, ZkArray<unsigned> &out) const
{
    if (checkHalfEdge(h, "getOrderedNeighborTriangleIndicesAtVertex"))
        collectFan(h, out, true);
}

void ZkTriangleMeshData::computeVertexNormals(double cosineThreshold)
{
    if (!mVertexNormals.empty())
        ZkWarning(0, "ZkTriangleMeshData::computeVertexNormals - vertex normals have already been computed.");
    mNormalThreshold = cosineThreshold;
    mVertexNormals.resize(3 * static_cast<size_t>(getTriangleCount()));
    if (mVertexNormals.size() != 3 * static_cast<size_t>(getTriangleCount()))
        return; // out of memory, reported by the array
    for (unsigned t = 0; t < getTriangleCount(); ++t)
        for (unsigned i = 0; i < 3; ++i)
            updateVertexNormal(t, i);
}

void ZkTriangleMeshData::updateVertexNormal(unsigned t, unsigned corner)
{
    if (corner > 2) {
        ZkFatalError(0, "ZkTriangleMeshData::updateVertexNormal - incorrect localVertexIndex");
        return;
    }
    if (!checkTriangle(t, "updateVertexNormal"))
        return;
    if (mVertexNormals.size() != 3 * static_cast<size_t>(getTriangleCount())) {
        ZkWarning(0, "ZkTriangleMeshData::updateVertexNormal: vertex normals not computed.\n");
        return;
    }
    ZkArray<unsigned> fan;
    getNeighborTriangleIndicesAtVertex(3 * t + corner, fan);
    const ZkVector3 &own = mTriangleNormals[t];
    ZkVector3 sum;
    for (unsigned n : fan)
        if (mTriangleNormals[n].dot(own) >= mNormalThreshold)
            sum += mTriangleNormals[n];
    const float length = static_cast<float>(sum.length());
    if (length > 0.01f)
        sum *= 1.0 / sum.length();
    else
        sum = own;
    mVertexNormals[3 * t + corner] = sum;
}

void ZkTriangleMeshData::updateTriangleAngles(unsigned t)
{
    if (!checkTriangle(t, "updateTriangleAngles"))
        return;
    for (unsigned i = 0; i < 3; ++i) {
        const CxHalfEdge &h = mHalfEdges[3 * t + i];
        if (h.edgeCosine == static_cast<float>(kDirtyAngle) && h.twin >= 0)
            computeEdgeAngles(3 * t + i, static_cast<unsigned>(h.twin));
    }
}

bool ZkTriangleMeshData::setTriangleAngles(unsigned t, unsigned neighbor, float cosine, float sine)
{
    if (!checkTriangle(t, "setTriangleAngles"))
        return false;
    bool matched = false;
    for (unsigned i = 0; i < 3; ++i) {
        CxHalfEdge &h = mHalfEdges[3 * t + i];
        if (h.twin < 0 || static_cast<unsigned>(h.twin) / 3 != neighbor)
            continue;
        CxHalfEdge &o = mHalfEdges[h.twin];
        h.edgeCosine = o.edgeCosine = cosine;
        h.edgeSine = o.edgeSine = sine;
        matched = true;
    }
    return matched;
}

void ZkTriangleMeshData::setTriangleHeightAndNormal(int axis, unsigned t, double h0, double h1, double h2,
                                                    const double normal[3])
{
    if (axis < 0 || axis > 2) {
        ZkWarning(0, "ZkTriangleMeshData::setTriangleHeightAndNormal: axis %d outside 0 to 2.\n", axis);
        return;
    }
    if (!checkTriangle(t, "setTriangleHeightAndNormal"))
        return;
    const double heights[3] = {h0, h1, h2};
    for (unsigned i = 0; i < 3; ++i)
        (*vertexOf(3 * t + i))[axis] = heights[i];
    if (normal) {
        mTriangleNormals[t] = ZkVector3(normal);
    } else {
        ZkVector3 n =
            meshTopologyCrossOf(*vertexOf(3 * t + 1) - *vertexOf(3 * t), *vertexOf(3 * t + 2) - *vertexOf(3 * t));
        n.normalize();
        mTriangleNormals[t] = n;
    }
    for (unsigned i = 0; i < 3; ++i) {
        CxHalfEdge &h = mHalfEdges[3 * t + i];
        if (h.twin < 0)
            continue;
        h.edgeCosine = static_cast<float>(kDirtyAngle);
        mHalfEdges[h.twin].edgeCosine = static_cast<float>(kDirtyAngle);
    }
}

// The solid is cut into one tetrahedron per triangle with a common apex p,
// the mean of all corners; signed volumes make the sum exact for any closed,
// consistently oriented surface. For a closed surface the unit normals
// weighted by the triangle areas cancel; the closure test here weighs every
// triangle alike (half its unit normal's length) and so warns on the mean of
// the unit normals.
bool ZkTriangleMeshData::computeMassProperties(ZkVector3 *centreOfMass, double inertia[3][3], double *mass) const
{
    if (mCreationMode != kBuilt) {
        ZkWarning(0, "ZkTriangleMeshData::getMassProperties: mesh needs to be built first.\n");
        return false;
    }
    const unsigned n = getTriangleCount();
    ZkVector3 p;
    for (size_t h = 0; h < mHalfEdges.size(); ++h)
        p += *vertexOf(static_cast<unsigned>(h));
    if (n > 0)
        p *= 1.0 / (3.0 * n);

    ZkVector3 s;
    double weights = 0;
    for (unsigned t = 0; t < n; ++t) {
        const double w = 0.5 * mTriangleNormals[t].length();
        s += mTriangleNormals[t] * w;
        weights += w;
    }
    if (weights > 0)
        s *= 1.0 / weights;
    if (s.length() > 1e-7)
        ZkWarning(0, "ZkTriangleMeshData::getMassProperties: mesh volume seems not to be closed. Mass properties "
                     "might be inaccurate.\n");

    ZkArray<CxMassProperties> records;
    records.resize(n);
    if (records.size() != n) {
        ZkWarning(0, "ZkTriangleMeshData::getMassProperties: out of memory.\n");
        return false;
    }
    for (unsigned t = 0; t < n; ++t) {
        const ZkVector3 a = *vertexOf(3 * t) - p, b = *vertexOf(3 * t + 1) - p, c = *vertexOf(3 * t + 2) - p;
        CxTetrahedronMassProperties(&records[t], a.data(), b.data(), c.data());
    }
    CxMassProperties sum;
    CxTriangleMeshComputeMassProperties(records.data(), static_cast<int>(n), &sum);

    if (centreOfMass)
        centreOfMass->set(sum.centre[0] + p[0], sum.centre[1] + p[1], sum.centre[2] + p[2]);
    if (inertia) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                inertia[i][j] = 0.5 * (sum.inertia[3 * i + j] + sum.inertia[3 * j + i]);
    }
    if (mass)
        *mass = sum.volume;
    return true;
}

} // namespace Zk
