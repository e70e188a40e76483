/*
 * Computes a triangle's edges and unit normal from its corners, stores the neighbour angles of
 * each edge, and runs the direction and point tests that read them. update must run after the
 * corners move, because area, admitsNormal, projectDirection and edgeSupportPoint all read the
 * stored edges and normal.
 */
#include "kcd/src/mesh/cxtriangle.h"

// A cosine of -2 marks an edge with no neighbour information, so admitsNormal skips every edge
// until setEdgeData or setEdgeFlags runs.
CxTriangle::CxTriangle() : index(-1), edgeCosines(-2, -2, -2), edgeSines(0, 0, 0)
{
    vertex[0] = vertex[1] = vertex[2] = nullptr;
}

void CxTriangle::computeEdges()
{
    edge[0] = *vertex[1] - *vertex[0];
    edge[1] = *vertex[2] - *vertex[1];
    edge[2] = *vertex[0] - *vertex[2];
}

KaReal CxTriangle::computeNormal()
{
    edge[0].cross(edge[1], normal);
    // normalize returns the cross product's length, twice the area, which callers use to reject
    // degenerate triangles.
    return normal.normalize();
}

KaReal CxTriangle::update()
{
    computeEdges();
    return computeNormal();
}

void CxTriangle::setEdgeData(const KaReal cosines[3], const KaReal sines[3])
{
    edgeCosines.setFrom(cosines);
    edgeSines.setFrom(sines);
}

void CxTriangle::setEdgeFlags()
{
    edgeCosines.set(1, 1, 1);
    edgeSines.set(0, 0, 0);
}

KaReal CxTriangle::area() const
{
    lsVec3 c;
    edge[0].cross(edge[1], c);
    return 0.5 * c.norm();
}

bool CxTriangle::admitsNormal(const lsVec3 &direction) const
{
    lsVec3 w;
    normal.cross(direction, w);
    for (int k = 0; k < 3; ++k) {
        // Free edges never refuse a direction.
        if (edgeCosines[k] == -2)
            continue;
        lsVec3 e = edge[k];
        e.normalize();
        // For example, on a flat edge (sine 0) direction equal to the normal gives w = 0 and a dot
        // of 0; because 0.4 <= 0 is false, it is admitted.
        if (edgeSines[k] + 0.4 <= e.dot(w))
            return false;
    }
    return true;
}

void CxTriangle::projectDirection(const lsVec3 &d, int a, KaReal &edgeComponent, KaReal &normalComponent) const
{
    normalComponent = normal.dot(d);
    lsVec3 nd;
    normal.cross(d, nd);
    // The edge is not normalised, so edgeComponent scales with the edge's length.
    edgeComponent = edge[a].dot(nd);
}

void CxTriangle::edgeSupportPoint(int i, lsVec3 &d) const
{
    // Removes the normal part of d so that it lies in the triangle's plane before being rescaled.
    d.addScaled(-normal.dot(d), normal);
    d.normalize();
    d = d * edgeSines[i];
    d.addScaled(edgeCosines[i], normal);
}

bool CxPointInTrianglePrism(const lsVec3 &point, const CxTriangle &triangle, const lsVec3 edgeNormals[3])
{
    const lsVec3 &n = triangle.normal;
    const lsVec3 projection = point - n * (point - *triangle.vertex[0]).dot(n);
    for (int i = 0; i < 3; ++i)
        if ((projection - *triangle.vertex[i]).dot(edgeNormals[i]) < 0)
            return false;
    return true;
}
