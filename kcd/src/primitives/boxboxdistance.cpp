#include <cfloat>
#include <cmath>

#include "kcd/src/primitives/ixrectanglepair.h"
#include "kcd/src/primitives/lineboxdistance.h"
#include "kcd/src/primitives/primitivedistance.h"

namespace {

struct FaceSeparation {
    KaReal separation; // m; the largest over the three axes
    int axis;
    int side; // 1: the other box lies on the + side of the face
};

// The face axes of box A (half extents ha, at the origin) against box B
// (half extents hb, rotation rows R = B's axes in A's frame, centre t).
FaceSeparation boxFaceSeparation(const lsVec3 &ha, const lsVec3 &hb, const lsTransform &T)
{
    FaceSeparation best{-DBL_MAX, 0, 0};
    const lsVec3 t = T.translation();
    for (int i = 0; i < 3; ++i) {
        KaReal extent = 0;
        for (int j = 0; j < 3; ++j)
            extent += hb[j] * std::fabs(T.m[j][i]);
        const KaReal s = std::fabs(t[i]) - (ha[i] + extent);
        if (s > best.separation) {
            best.separation = s;
            best.axis = i;
            best.side = t[i] - extent > ha[i] ? 1 : 0;
        }
    }
    return best;
}

// True when one of the nine axes a_i x b_j separates the boxes.
bool edgeAxisSeparates(const lsVec3 &ha, const lsVec3 &hb, const lsTransform &T)
{
    const lsVec3 t = T.translation();
    for (int i = 0; i < 3; ++i) {
        lsVec3 ai(0, 0, 0);
        ai[i] = 1;
        for (int j = 0; j < 3; ++j) {
            lsVec3 axis;
            ai.cross(T.axis(j), axis);
            if (axis.square_norm() < 1e-24)
                continue;
            KaReal ra = 0, rb = 0;
            for (int k = 0; k < 3; ++k) {
                ra += ha[k] * std::fabs(axis[k]);
                rb += hb[k] * std::fabs(axis.dot(T.axis(k)));
            }
            if (std::fabs(t.dot(axis)) > ra + rb)
                return true;
        }
    }
    return false;
}

// The nearest of every edge of box B (placed by T in A's frame) against box
// A, accumulated into best with the points in A's frame (p1 on A).
void edgesAgainstBox(const lsVec3 &ha, const lsVec3 &hb, const lsTransform &T, bool swapped, KaReal &best,
                     lsVec3 &p1, lsVec3 &p2)
{
    for (int axis = 0; axis < 3; ++axis) {
        const int g = (axis + 1) % 3, k = (axis + 2) % 3;
        for (int corner = 0; corner < 4; ++corner) {
            lsVec3 start(0, 0, 0);
            start[axis] = -hb[axis];
            start[g] = (corner & 1) ? hb[g] : -hb[g];
            start[k] = (corner & 2) ? hb[k] : -hb[k];
            lsVec3 end = start;
            end[axis] = hb[axis];
            lsVec3 s0, s1;
            T.transformPoint(start, s0);
            T.transformPoint(end, s1);
            KaReal lambda;
            lsVec3 onBox;
            const KaReal d2 = SegmentBoxSqrDist(ha, s0, s1 - s0, 0, 1, &lambda, &onBox);
            if (d2 < best * best) {
                best = std::sqrt(d2);
                const lsVec3 onEdge = s0 + (s1 - s0) * lambda;
                p1 = swapped ? onEdge : onBox;
                p2 = swapped ? onBox : onEdge;
            }
        }
    }
}

// The distance of two boxes that do not overlap, from their edges: the
// nearest points of two disjoint boxes lie on an edge of one of them (a
// vertex lies on its edges; parallel faces meet along an edge of their
// overlap).
KaReal boxBoxByEdges(const lsVec3 &h1, const lsVec3 &h2, const lsTransform &T, lsVec3 &p1, lsVec3 &p2)
{
    KaReal best = DBL_MAX;
    edgesAgainstBox(h1, h2, T, false, best, p1, p2);
    // Box 1's edges against box 2, in box 2's frame, then carried back.
    lsTransform inverse;
    lsTransform identity;
    identity.setIdentity();
    inverse.multiply(identity, T);
    lsVec3 q1, q2;
    KaReal second = best;
    edgesAgainstBox(h2, h1, inverse, true, second, q1, q2);
    if (second < best) {
        best = second;
        T.transformPoint(q1, p1);
        T.transformPoint(q2, p2);
    }
    return best;
}

// The face of a box (half extents h) on the side `side` of axis i: its
// corner (coordinate i at +-h_i, the others at -h) and its two edges, 2h_k
// along k and 2h_j along j (j = i + 1, k = j + 1, mod 3).
void boxFace(const lsVec3 &h, const FaceSeparation &s, lsVec3 &corner, lsVec3 &edge1, lsVec3 &edge2)
{
    const int i = s.axis, j = (i + 1) % 3, k = (j + 1) % 3;
    corner.set(0, 0, 0);
    corner[i] = s.side ? h[i] : -h[i];
    corner[j] = -h[j];
    corner[k] = -h[k];
    edge1.set(0, 0, 0);
    edge1[k] = 2 * h[k];
    edge2.set(0, 0, 0);
    edge2[j] = 2 * h[j];
}

} // namespace

KaReal BoxBoxDist(const lsVec3 &h1, const lsVec3 &h2, const lsTransform &T, lsVec3 &p1, lsVec3 &p2)
{
    const FaceSeparation s1 = boxFaceSeparation(h1, h2, T);
    lsTransform identity, inverse;
    identity.setIdentity();
    inverse.multiply(identity, T);
    const FaceSeparation s2 = boxFaceSeparation(h2, h1, inverse);
    if (s1.separation > 0 && s2.separation > 0) {
        // Each box's nearest point lies on its face towards the other: the
        // closest features of those two faces, in box 1's frame.
        lsVec3 cornerA, a1, a2, cornerB, b1, b2, corner, e1, e2;
        boxFace(h1, s1, cornerA, a1, a2);
        boxFace(h2, s2, corner, e1, e2);
        T.transformPoint(corner, cornerB);
        T.transformVector(e1, b1);
        T.transformVector(e2, b2);
        RectanglePairDistance faces;
        RectanglePairDistanceInit(faces, cornerA, a1, a2, cornerB, b1, b2);
        if (quadVertexVertex(faces) || quadVertexEdge(faces) || quadEdgeEdge(faces) || quadVertexFace(faces)) {
            const bool vertexOnB = faces.vertexQuad == 1;
            p1 = vertexOnB ? faces.point[1] : faces.point[0];
            p2 = vertexOnB ? faces.point[0] : faces.point[1];
            return faces.distance;
        }
        // No feature pair accepted: measured by the edges below.
    } else if (s1.separation <= 0 && s2.separation <= 0 && !edgeAxisSeparates(h1, h2, T)) {
        p1.set(0, 0, 0);
        p2 = T.translation();
        return 0;
    }
    // Apart along one box's face axis only, along an edge-pair axis only, or
    // faces without an accepted feature pair: the nearest edges.
    return boxBoxByEdges(h1, h2, T, p1, p2);
}
