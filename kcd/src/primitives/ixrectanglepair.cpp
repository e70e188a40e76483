/*
 * Finds the closest features of two parallelograms, each given by an origin and two edge vectors,
 * by separating-plane tests. RectanglePairDistanceInit caches corners and centres and must run
 * first. Each quad function tries one kind of feature pairing: vertex-vertex, vertex-edge,
 * edge-edge or vertex-face. It accepts the first candidate where quad A lies wholly on one side
 * and quad B on the other side of planes through the candidate points, normal to the line joining
 * them. On acceptance it records feature, distance, points and vertexQuad and returns 1; otherwise
 * it returns 0 and leaves the record unchanged.
 */
#include "kcd/src/primitives/ixrectanglepair.h"

#include <cmath>

namespace {

// The module's small tolerance: 0.0001 as a float, used in double arithmetic.
const double kRectanglePairTolerance = static_cast<double>(0.0001f);

// A test direction scaled to the magnitude the tolerances expect.
lsVec3 scaled(const lsVec3 &d) { return d * (1 / (0.333 * (1 + std::fabs(d.x) + std::fabs(d.y) + std::fabs(d.z)))); }

// Whether every vertex v of the quadrilateral has (v - from) . d <= limit
// (sign +1) or >= -limit (sign -1); `skip` is a vertex index to leave out
// (-1 none).
bool allOnSide(const lsVec3 corners[4], const lsVec3 &from, const lsVec3 &d, double sign, double limit, int skip)
{
    for (int i = 0; i < 4; ++i) {
        if (i == skip)
            continue;
        // sign lets one helper check both sides: +1 requires A's vertices behind from, -1 requires
        // B's in front.
        if (sign * (corners[i] - from).dot(d) > limit)
            return false;
    }
    return true;
}

} // namespace

void RectanglePairDistanceInit(RectanglePairDistance &record, const lsVec3 &originA, const lsVec3 &a1,
                               const lsVec3 &a2, const lsVec3 &originB, const lsVec3 &b1, const lsVec3 &b2)
{
    // A record that no quad function accepts keeps kRectangleNone and distance 0.
    record.feature = kRectangleNone;
    record.distance = 0;
    record.vertexQuad = 0;
    record.originA = originA;
    record.edgeA[0] = a1;
    record.edgeA[1] = a2;
    record.originB = originB;
    record.edgeB[0] = b1;
    record.edgeB[1] = b2;
    // The corners go around the perimeter, so corner i and corner (i+1)%4 always bound an edge.
    record.cornerA[0] = originA;
    record.cornerA[1] = originA + a1;
    record.cornerA[2] = originA + a1 + a2;
    record.cornerA[3] = originA + a2;
    record.cornerB[0] = originB;
    record.cornerB[1] = originB + b1;
    record.cornerB[2] = originB + b1 + b2;
    record.cornerB[3] = originB + b2;
    record.centreA = originA + (a1 + a2) * 0.5;
    record.centreB = originB + (b1 + b2) * 0.5;
    record.point[0] = record.point[1] = lsVec3(0, 0, 0);
}

int quadVertexVertex(RectanglePairDistance &record)
{
    for (int i = 0; i < 4; ++i) {
        const lsVec3 &a = record.cornerA[i];
        for (int j = 0; j < 4; ++j) {
            const lsVec3 &b = record.cornerB[j];
            // The test direction runs from a to b. The limit 0 allows no tolerance, and the
            // candidate vertex itself is skipped because its offset is zero.
            const lsVec3 d = scaled(b - a);
            if (!allOnSide(record.cornerA, a, d, 1, 0, i) || !allOnSide(record.cornerB, b, d, -1, 0, j))
                continue;
            record.feature = kRectangleVertexVertex;
            record.distance = (a - b).norm();
            record.point[0] = a;
            record.point[1] = b;
            record.vertexQuad = 0;
            return 1;
        }
    }
    return 0;
}

int quadVertexEdge(RectanglePairDistance &record)
{
    for (int side = 0; side < 2; ++side) {
        // Side 0 tests A's vertices against B's edges and side 1 the reverse; vertexQuad records
        // which quad supplied the vertex.
        const lsVec3 *vertices = side == 0 ? record.cornerA : record.cornerB;
        const lsVec3 *edges = side == 0 ? record.cornerB : record.cornerA;
        for (int i = 0; i < 4; ++i) {
            const lsVec3 &v = vertices[i];
            for (int s = 0; s < 4; ++s) {
                const lsVec3 &start = edges[s], &end = edges[(s + 1) % 4];
                const lsVec3 e = end - start;
                const double length2 = e.square_norm();
                // A zero-length edge would divide by zero below; the negated test also skips a NaN
                // length.
                if (!(length2 > 0))
                    continue;
                const double t = (v - start).dot(e) / length2;
                // Projections slightly past an edge end are kept and clamped onto it. Example: v
                // over (1,0,0) on edge (0,0,0)-(2,0,0) gives t 0.5 and f (1,0,0).
                if (t < -kRectanglePairTolerance || t > 1 + kRectanglePairTolerance)
                    continue;
                const lsVec3 f = start + e * (t < 0 ? 0 : (t > 1 ? 1 : t));
                const lsVec3 g = scaled(f - v);
                if (!allOnSide(vertices, v, g, 1, kRectanglePairTolerance, i) ||
                    !allOnSide(edges, f, g, -1, kRectanglePairTolerance, -1))
                    continue;
                record.feature = kRectangleVertexEdge;
                record.distance = (f - v).norm();
                record.point[0] = v;
                record.point[1] = f;
                record.vertexQuad = side;
                return 1;
            }
        }
    }
    return 0;
}

int quadEdgeEdge(RectanglePairDistance &record)
{
    for (int i = 0; i < 4; ++i) {
        const lsVec3 &a0 = record.cornerA[i];
        const lsVec3 d1 = record.cornerA[(i + 1) % 4] - a0;
        for (int j = 0; j < 4; ++j) {
            const lsVec3 &b0 = record.cornerB[j];
            const lsVec3 d2 = record.cornerB[(j + 1) % 4] - b0;
            // Nearest parameters of the lines a0 + s d1 and b0 + t d2.
            const lsVec3 r = a0 - b0;
            const double a = d1.dot(d1), b = d1.dot(d2), e = d2.dot(d2), c = d1.dot(r), f = d2.dot(r);
            const double denom = a * e - b * b;
            // denom equals |d1|²|d2|² times the squared sine of the angle between the edges. The
            // relative threshold treats near-parallel edges as parallel, and the negated test also
            // rejects NaN.
            if (!(denom > 1e-12 * a * e))
                continue; // parallel
            // Closest-point parameters of the two infinite lines, which must then fall within both
            // edges up to the tolerance.
            const double s = (b * f - c * e) / denom, t = (a * f - b * c) / denom;
            if (s < -kRectanglePairTolerance || s > 1 + kRectanglePairTolerance || t < -kRectanglePairTolerance ||
                t > 1 + kRectanglePairTolerance)
                continue;
            const lsVec3 pA = a0 + d1 * s, pB = b0 + d2 * t;
            const lsVec3 m = scaled(pB - pA);
            if (!allOnSide(record.cornerA, pA, m, 1, kRectanglePairTolerance, -1) ||
                !allOnSide(record.cornerB, pB, m, -1, kRectanglePairTolerance, -1))
                continue;
            record.feature = kRectangleEdgeEdge;
            record.distance = (pB - pA).norm();
            record.point[0] = pA;
            record.point[1] = pB;
            record.vertexQuad = 0;
            return 1;
        }
    }
    return 0;
}

int quadVertexFace(RectanglePairDistance &record)
{
    for (int side = 0; side < 2; ++side) {
        const lsVec3 *vertices = side == 0 ? record.cornerA : record.cornerB;
        const lsVec3 &origin = side == 0 ? record.originB : record.originA;
        const lsVec3 *e = side == 0 ? record.edgeB : record.edgeA;
        lsVec3 n;
        // The normal comes from the other quad's edges. A degenerate quad whose normalize yields 0
        // is skipped.
        e[0].cross(e[1], n);
        if (n.normalize() == 0)
            continue;
        double heights[4];
        bool above = true, below = true;
        int nearest = 0;
        for (int i = 0; i < 4; ++i) {
            // Signed heights of this quad's vertices above the other quad's plane.
            heights[i] = (vertices[i] - origin).dot(n);
            above = above && heights[i] >= 0;
            below = below && heights[i] <= 0;
            if (std::fabs(heights[i]) < std::fabs(heights[nearest]))
                nearest = i;
        }
        // The quad must lie wholly on one side of the other's plane; zero heights count for both
        // sides.
        if (!above && !below)
            continue;
        // The vertex nearest the plane is dropped onto it to form the candidate face point.
        const lsVec3 projection = vertices[nearest] - n * heights[nearest];
        bool inside = true;
        for (int k = 0; k < 2; ++k) {
            const double along = (projection - origin).dot(e[k]);
            // along is compared with the edge's squared length because e[k] is not normalised, so
            // the range [0, |e_k|²] spans the edge.
            inside = inside && along >= 0 && along <= e[k].square_norm();
        }
        if (!inside)
            continue;
        record.feature = kRectangleVertexFace;
        // The height is a signed distance along the unit normal, so its absolute value is the gap.
        record.distance = std::fabs(heights[nearest]);
        record.point[0] = vertices[nearest];
        record.point[1] = projection;
        record.vertexQuad = side;
        return 1;
    }
    return 0;
}
