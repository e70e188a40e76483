/*
 * Checks TriTriOverlap, TriTriIntersection, PlanePairCoordinate and CxTrianglePairDepth. A
 * randomized test builds triangles with small integer corners, some sharing a corner or an edge
 * and some flattened into z = 0, and compares both triangle routines with a reference built from
 * exact orientation predicates. Signs from orient3 and orient2 feed segmentMeetsTriangle, which
 * trianglesMeetExactly applies to every edge of each triangle against the other. Fixed cases then
 * pin the class codes, point counts, point order and depths that the routines report.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kcd/src/mesh/tritrioverlap.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_tritrioverlap {

namespace {

// Three coordinates of one point; an array of three P3 is the corners of a triangle.
typedef KaReal P3[3];

// Exact predicates for small integer coordinates: every product below stays
// far inside the 53-bit mantissa.
KaReal orient3(const KaReal *a, const KaReal *b, const KaReal *c, const KaReal *d)
{
    // Determinant of a - d, b - d, c - d: zero when all four points are coplanar, and its sign
    // tells which side of plane abc the point d lies on. With corners in [-2, 2] each difference
    // is at most 4 in size, so the result is exact.
    const KaReal ax = a[0] - d[0], ay = a[1] - d[1], az = a[2] - d[2];
    const KaReal bx = b[0] - d[0], by = b[1] - d[1], bz = b[2] - d[2];
    const KaReal cx = c[0] - d[0], cy = c[1] - d[1], cz = c[2] - d[2];
    return ax * (by * cz - bz * cy) - ay * (bx * cz - bz * cx) + az * (bx * cy - by * cx);
}

// Reduced to -1, 0 or 1, so a product of two signs tells same side (positive), opposite sides
// (negative) or touching (zero).
int sign(KaReal v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Cross product of b - a and c - a in the plane of axes i and j; positive when c lies to the left
// of the line from a to b.
KaReal orient2(const KaReal *a, const KaReal *b, const KaReal *c, int i, int j)
{
    return (b[i] - a[i]) * (c[j] - a[j]) - (b[j] - a[j]) * (c[i] - a[i]);
}

// A bounding-box test only; it means "on the segment" only for a p already known to be collinear
// with a and b, which is how every caller uses it.
bool onSegment2(const KaReal *p, const KaReal *a, const KaReal *b, int i, int j)
{
    return std::fmin(a[i], b[i]) <= p[i] && p[i] <= std::fmax(a[i], b[i]) && std::fmin(a[j], b[j]) <= p[j] &&
           p[j] <= std::fmax(a[j], b[j]);
}

bool segmentsMeet2(const KaReal *p, const KaReal *q, const KaReal *a, const KaReal *b, int i, int j)
{
    // Each o is the side of one segment's end relative to the other segment's line.
    const int o1 = sign(orient2(p, q, a, i, j)), o2 = sign(orient2(p, q, b, i, j));
    const int o3 = sign(orient2(a, b, p, i, j)), o4 = sign(orient2(a, b, q, i, j));
    // Proper crossing: each segment's ends lie strictly on opposite sides of the other's line.
    if (o1 * o2 < 0 && o3 * o4 < 0)
        return true;
    // Otherwise they meet only if an end lies on the other segment's line and within its box,
    // which covers touching ends and collinear overlap.
    return (o1 == 0 && onSegment2(a, p, q, i, j)) || (o2 == 0 && onSegment2(b, p, q, i, j)) ||
           (o3 == 0 && onSegment2(p, a, b, i, j)) || (o4 == 0 && onSegment2(q, a, b, i, j));
}

bool inTriangle2(const KaReal *p, const KaReal *a, const KaReal *b, const KaReal *c, int i, int j)
{
    const int s0 = sign(orient2(a, b, p, i, j)), s1 = sign(orient2(b, c, p, i, j)), s2 = sign(orient2(c, a, p, i, j));
    // p is on the closed triangle unless the three signs include both a negative and a positive
    // one, so the test works for either winding and counts edges and corners as inside.
    return !((s0 < 0 || s1 < 0 || s2 < 0) && (s0 > 0 || s1 > 0 || s2 > 0));
}

// Closed segment pq against the closed triangle abc.
bool segmentMeetsTriangle(const KaReal *p, const KaReal *q, const KaReal *a, const KaReal *b, const KaReal *c)
{
    const int sp = sign(orient3(a, b, c, p)), sq = sign(orient3(a, b, c, q));
    // Both ends strictly on the same side of the plane: no contact.
    if (sp * sq > 0)
        return false;
    // Both ends on the plane: the test goes to 2D.
    if (sp == 0 && sq == 0) {
        // Coplanar: project away the axis of the normal's largest component.
        KaReal e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const KaReal n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        // k is the axis with the largest normal component; dropping it keeps the projected
        // triangle non-degenerate.
        int k = 0;
        for (int t = 1; t < 3; ++t)
            if (std::fabs(n[t]) > std::fabs(n[k]))
                k = t;
        // The two remaining axes in order, for example k = 1 gives i = 0 and j = 2.
        const int i = k == 0 ? 1 : 0, j = k == 2 ? 1 : 2;
        // A segment lying wholly inside is caught by the endpoint tests, and one crossing the
        // boundary by an edge test.
        return inTriangle2(p, a, b, c, i, j) || inTriangle2(q, a, b, c, i, j) || segmentsMeet2(p, q, a, b, i, j) ||
               segmentsMeet2(p, q, b, c, i, j) || segmentsMeet2(p, q, c, a, i, j);
    }
    // The segment now crosses or touches the plane, and it meets the closed triangle when pq turns
    // the same way, or not at all, about each edge; mixed signs put the crossing outside.
    const int s0 = sign(orient3(p, q, a, b)), s1 = sign(orient3(p, q, b, c)), s2 = sign(orient3(p, q, c, a));
    return !((s0 < 0 || s1 < 0 || s2 < 0) && (s0 > 0 || s1 > 0 || s2 > 0));
}

bool trianglesMeetExactly(const P3 v[3], const P3 u[3])
{
    // Closed triangles meet exactly when some edge of one meets the other, so all six edge tests
    // are needed.
    for (int e = 0; e < 3; ++e)
        if (segmentMeetsTriangle(v[e], v[(e + 1) % 3], u[0], u[1], u[2]) ||
            segmentMeetsTriangle(u[e], u[(e + 1) % 3], v[0], v[1], v[2]))
            return true;
    return false;
}

// A zero cross product of the two edges means repeated or collinear corners; the reference assumes
// a proper plane, so such triangles are skipped.
bool degenerate(const P3 t[3])
{
    const KaReal e1[3] = {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
    const KaReal e2[3] = {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
    return e1[1] * e2[2] - e1[2] * e2[1] == 0 && e1[2] * e2[0] - e1[0] * e2[2] == 0 && e1[0] * e2[1] - e1[1] * e2[0] == 0;
}

// Whether p lies on the closed triangle t within 1e-9 (m).
bool onTriangle(const KaReal *p, const P3 t[3])
{
    // Computed points are rounded, so membership uses a 1e-9 tolerance instead of the exact
    // predicates.
    const lsVec3 a(t[0][0], t[0][1], t[0][2]), b(t[1][0], t[1][1], t[1][2]), c(t[2][0], t[2][1], t[2][2]);
    const lsVec3 q(p[0], p[1], p[2]);
    lsVec3 n;
    (b - a).cross(c - a, n);
    const KaReal length = n.normalize();
    // The normal is unit after normalize, so the dot product is the distance from the plane; a
    // zero-area triangle never holds a point.
    if (length == 0 || std::fabs(n.dot(q - a)) > 1e-9)
        return false;
    const lsVec3 corner[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const lsVec3 edge = corner[(i + 1) % 3] - corner[i];
        lsVec3 side;
        edge.cross(q - corner[i], side);
        // With n of unit length, side.dot(n) equals the edge length times the signed distance of q
        // from the edge's line, so scaling by the edge length gives a 1e-9 distance tolerance on
        // every edge.
        if (side.dot(n) < -1e-9 * edge.norm())
            return false;
    }
    return true;
}

TEST(TriTriOverlap, AgreesWithExactOrientationTestsOnIntegerTriangles)
{
    // A fixed seed makes each failing case number reproducible.
    std::mt19937 rng(39);
    // Corners stay within [-2, 2] so that the reference is exact; kind 0 is general, 1 shares a
    // corner, 2 an edge, 3 lays both triangles in z = 0.
    std::uniform_int_distribution<int> coord(-2, 2), kind(0, 3), pick(0, 2);
    int tested = 0, meeting = 0, coplanar = 0, shared = 0;
    for (int n = 0; n < 40000; ++n) {
        P3 v[3], u[3];
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 3; ++i) {
                v[c][i] = coord(rng);
                u[c][i] = coord(rng);
            }
        const int k = kind(rng);
        if (k == 1 || k == 2) { // share a corner (1) or an edge (2)
            // Copies corner a of v into a randomly picked corner of u.
            const int a = pick(rng);
            for (int i = 0; i < 3; ++i)
                u[pick(rng)][i] = v[a][i];
            // For a shared edge, u's first two corners become the edge from corner a to corner a +
            // 1 of v, which may overwrite the corner copied above.
            if (k == 2)
                for (int i = 0; i < 3; ++i) {
                    u[0][i] = v[a][i];
                    u[1][i] = v[(a + 1) % 3][i];
                }
            // Counted before the degeneracy filter, so skipped cases count too.
            ++shared;
        } else if (k == 3) { // flatten both onto z = 0
            for (int c = 0; c < 3; ++c)
                v[c][2] = u[c][2] = 0;
        }
        // Copying corners or flattening often collapses a triangle; those cases are not tested.
        if (degenerate(v) || degenerate(u))
            continue;
        ++tested;
        const bool expected = trianglesMeetExactly(v, u);
        // Nonzero when the triangles meet; 5 is the class these tests see for coplanar pairs.
        const int got = TriTriOverlap(v[0], v[1], v[2], u[0], u[1], u[2]);
        meeting += expected;
        coplanar += got == 5;
        // Only contact or no contact is compared here, not the class.
        ASSERT_EQ(got != 0, expected) << "case " << n << ": (" << v[0][0] << "," << v[0][1] << "," << v[0][2] << ") ("
                                      << v[1][0] << "," << v[1][1] << "," << v[1][2] << ") (" << v[2][0] << ","
                                      << v[2][1] << "," << v[2][2] << ") / (" << u[0][0] << "," << u[0][1] << ","
                                      << u[0][2] << ") (" << u[1][0] << "," << u[1][1] << "," << u[1][2] << ") ("
                                      << u[2][0] << "," << u[2][1] << "," << u[2][2] << ")";
        // The intersection finds contact exactly where the overlap test does.
        KaReal points[6][3];
        // Starting at -1 shows whether the call wrote a count.
        int count = -1;
        const int cls = TriTriIntersection(v[0], v[1], v[2], u[0], u[1], u[2], points, &count);
        ASSERT_EQ(cls != 0, expected) << "case " << n;
        // A coplanar class gives the corners of the overlap polygon, 1 to 6 of them; any other
        // nonzero class gives two endpoints.
        if (cls == 5) {
            ASSERT_GE(count, 1);
            ASSERT_LE(count, 6);
        } else if (cls != 0) {
            ASSERT_EQ(count, 2);
        }
        // Every point found lies on both triangles.
        for (int i = 0; i < (cls ? count : 0); ++i)
            ASSERT_TRUE(onTriangle(points[i], v) && onTriangle(points[i], u))
                << "case " << n << " class " << cls << " point " << i;
    }
    // Lower bounds that make sure the random mix really reaches each kind of case.
    EXPECT_GT(tested, 20000);
    EXPECT_GT(meeting, 3000);
    EXPECT_GT(coplanar, 1000);
    EXPECT_GT(shared, 10000);
}

// Signed distance from p to the plane of t, using the unnormalized edge cross product divided by
// its length.
KaReal planeDistance(const P3 t[3], const KaReal *p)
{
    const KaReal n[3] = {(t[1][1] - t[0][1]) * (t[2][2] - t[0][2]) - (t[1][2] - t[0][2]) * (t[2][1] - t[0][1]),
                         (t[1][2] - t[0][2]) * (t[2][0] - t[0][0]) - (t[1][0] - t[0][0]) * (t[2][2] - t[0][2]),
                         (t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[1][1] - t[0][1]) * (t[2][0] - t[0][0])};
    const KaReal length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return (n[0] * (p[0] - t[0][0]) + n[1] * (p[1] - t[0][1]) + n[2] * (p[2] - t[0][2])) / length;
}

TEST(TriTriIntersection, ChainLinksCrossEdgeAgainstEdgeOnBothPlanes)
{
    // One triangle in z = 0, the other in y = 0, each threading the other.
    const P3 v[3] = {{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}};
    // The planes meet along the x axis. v crosses y = 0 for x in [-0.5, 0.5]; u's edges meet z = 0
    // at x = 1/3 and x = 5/3. The common segment is therefore [1/3, 0.5].
    const P3 u[3] = {{0, 0, -1}, {2, 0, -1}, {1, 0, 2}};
    KaReal points[6][3];
    int count = 0;
    EXPECT_EQ(TriTriIntersection(v[0], v[1], v[2], u[0], u[1], u[2], points, &count), 4);
    ASSERT_EQ(count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(planeDistance(v, points[i]), 0, 1e-12);
        EXPECT_NEAR(planeDistance(u, points[i]), 0, 1e-12);
    }
    // The segment runs from the second's edge (x = 1/3) to the first's (x = 0.5).
    EXPECT_NEAR(std::fmin(points[0][0], points[1][0]), 1.0 / 3, 1e-12);
    EXPECT_NEAR(std::fmax(points[0][0], points[1][0]), 0.5, 1e-12);
    // The overlap test reports class 1 for the same pair that the intersection classes as 4, so
    // the two routines number their classes differently.
    EXPECT_EQ(TriTriOverlap(v[0], v[1], v[2], u[0], u[1], u[2]), 1);
}

TEST(TriTriIntersection, SmallTrianglePiercingALargeOneDependsOnOrder)
{
    const P3 big[3] = {{-5, -5, 0}, {5, -5, 0}, {0, 5, 0}};
    // small crosses z = 0 for x in [-0.25, 0.25] at y = 0, wholly inside big; only the class
    // changes with the argument order.
    const P3 small[3] = {{-0.5, 0, -1}, {0.5, 0, -1}, {0, 0, 1}};
    KaReal points[6][3];
    int count = 0;
    // Class 2 with small first, class 3 with big first.
    EXPECT_EQ(TriTriIntersection(small[0], small[1], small[2], big[0], big[1], big[2], points, &count), 2);
    EXPECT_EQ(TriTriIntersection(big[0], big[1], big[2], small[0], small[1], small[2], points, &count), 3);
    EXPECT_EQ(count, 2);
    // far starts at z = 1, above big's plane, so there is no contact and the count is set to 0.
    const P3 far[3] = {{-0.5, 0, 1}, {0.5, 0, 1}, {0, 0, 3}};
    EXPECT_EQ(TriTriIntersection(big[0], big[1], big[2], far[0], far[1], far[2], points, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST(TriTriIntersection, IdenticalCoplanarTrianglesGiveTheirThreeCorners)
{
    // Six edge pairs cross at the three shared corners: each corner is kept
    // once.
    const P3 v[3] = {{0, 0, 1}, {2, 0, 1}, {0, 2, 1}};
    KaReal points[6][3];
    int count = 0;
    // Identical triangles are coplanar, class 5, with each shared corner reported once.
    EXPECT_EQ(TriTriIntersection(v[0], v[1], v[2], v[0], v[1], v[2], points, &count), 5);
    ASSERT_EQ(count, 3);
    for (int c = 0; c < 3; ++c) {
        bool found = false;
        for (int i = 0; i < 3; ++i)
            found |= points[i][0] == v[c][0] && points[i][1] == v[c][1] && points[i][2] == v[c][2];
        EXPECT_TRUE(found) << "corner " << c;
    }
}

TEST(TriTriIntersection, HexagonalOverlapRunsCounterClockwise)
{
    // Two opposite triangles of a star of David in z = 2.
    const KaReal r = 1, h = std::sqrt(3.0) / 2;
    // Both triangles have radius 1 about the origin, so their hexagonal overlap has corners at
    // distance 1/sqrt(3).
    const P3 v[3] = {{0, r, 2}, {-h, -0.5, 2}, {h, -0.5, 2}};
    const P3 u[3] = {{0, -r, 2}, {h, 0.5, 2}, {-h, 0.5, 2}};
    KaReal points[6][3];
    int count = 0;
    EXPECT_EQ(TriTriIntersection(v[0], v[1], v[2], u[0], u[1], u[2], points, &count), 5);
    ASSERT_EQ(count, 6);
    for (int i = 0; i < 6; ++i) {
        const KaReal *a = points[i], *b = points[(i + 1) % 6], *c = points[(i + 2) % 6];
        EXPECT_NEAR(a[2], 2, 1e-12);
        EXPECT_NEAR(std::hypot(a[0], a[1]), 1 / std::sqrt(3.0), 1e-12) << "hexagon corner " << i;
        // The 2D cross product of consecutive edges; it is positive at every corner only if the
        // corners run counter-clockwise seen from +z.
        const KaReal turn = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        EXPECT_GT(turn, 0) << "left turn at " << i;
    }
    // Starting at the lowest corner.
    for (int i = 1; i < 6; ++i)
        EXPECT_GE(points[i][1], points[0][1] - 1e-12);
}

TEST(PlanePairCoordinate, SolvesBothPlanesAndRefusesParallelOnes)
{
    // x + y + z - 3 = 0 and x - y = 0: at z = 1, x = y = 1.
    const KaReal n1[3] = {1, 1, 1}, n2[3] = {1, -1, 0};
    KaReal x = 0, y = 0;
    // The planes x + y + z - 3 = 0 and x - y = 0 with z fixed at 1 leave x + y = 2 and x = y, so
    // both calls give 1.
    ASSERT_TRUE(PlanePairCoordinate(2, 0, 1, 1, n1, n2, -3, 0, &x));
    ASSERT_TRUE(PlanePairCoordinate(2, 1, 0, 1, n1, n2, -3, 0, &y));
    EXPECT_DOUBLE_EQ(x, 1);
    EXPECT_DOUBLE_EQ(y, 1);
    // Both normals lie along z, so the 2-by-2 system in the solved axes has a zero determinant;
    // the call returns false and leaves the output as it was.
    const KaReal p1[3] = {0, 0, 1}, p2[3] = {0, 0, 2};
    KaReal untouched = 7;
    EXPECT_FALSE(PlanePairCoordinate(0, 1, 2, 0, p1, p2, 0, 1, &untouched));
    EXPECT_EQ(untouched, 7);
}

// One case: its name, A's corners, whether a depth is expected, and the expected depth.
struct DepthCase {
    const char *name;
    lsVec3 a[3];
    bool found;
    KaReal depth;
};

TEST(CxTrianglePairDepth, MeasuresAlongTheContactNormal)
{
    // B lies in z = 0 with its normal +z, the contact normal.
    const lsVec3 b[3] = {lsVec3(-2, -2, 0), lsVec3(2, -2, 0), lsVec3(0, 2, 0)};
    const lsVec3 up(0, 0, 1);
    const DepthCase cases[] = {
        // A's corner 0 is 0.1 under B, inside its prism; the others above.
        {"corner under", {lsVec3(0, 0, -0.1), lsVec3(0.5, 0, 1), lsVec3(0, 0.5, 1)}, true, -0.1},
        // Touching at a corner: nothing negative.
        {"touching", {lsVec3(0, 0, 0), lsVec3(0.5, 0, 1), lsVec3(0, 0.5, 1)}, true, 0},
        // Hovering 0.3 above, parallel: the gap.
        {"parallel above", {lsVec3(-0.5, -0.5, 0.3), lsVec3(0.5, -0.5, 0.3), lsVec3(0, 0.5, 0.3)}, true, 0.3},
        // Outside B's prism altogether.
        {"beside", {lsVec3(5, 5, -1), lsVec3(6, 5, -1), lsVec3(5, 6, -1)}, false, 0},
        // A's edge dips through the prism wall: the lowest point where it enters.
        // All of A's corners outside the prism; its edge y = 0, z = -0.5 runs
        // through it.
        {"edge through prism", {lsVec3(-3, 0, -0.5), lsVec3(3, 0, -0.5), lsVec3(0, -5, 3)}, true, -0.5},
    };
    for (const DepthCase &c : cases) {
        lsVec3 nA;
        (c.a[1] - c.a[0]).cross(c.a[2] - c.a[0], nA);
        nA.normalize();
        // The record holds pointers to both triangles' corners and normals, and it takes the
        // contact direction by value.
        CxTrianglePairDepth record(&c.a[0], &c.a[1], &c.a[2], &b[0], &b[1], &b[2], &nA, &up, up);
        EXPECT_EQ(record.compute(), c.found) << c.name;
        if (c.found) {
            EXPECT_NEAR(record.depth, c.depth, 1e-12) << c.name;
        } else {
            // When nothing is found, depth keeps its starting value of DBL_MAX.
            EXPECT_EQ(record.depth, 1.7976931348623157e308) << c.name;
        }
    }
}

TEST(CxTrianglePairDepth, CoincidingFacesAreMeasuredInThePlane)
{
    // Both in z = 0; measured along +x, A reaching 0.5 past B's edge x = 1.
    const lsVec3 b[3] = {lsVec3(-1, -1, 0), lsVec3(1, -1, 0), lsVec3(1, 1, 0)};
    const lsVec3 a[3] = {lsVec3(0.5, 0, 0), lsVec3(3, -1, 0), lsVec3(3, 1, 0)};
    const lsVec3 n(0, 0, 1), dir(1, 0, 0);
    // Both normals are +z and the direction is +x, so the contact is measured within the shared
    // plane.
    CxTrianglePairDepth record(&a[0], &a[1], &a[2], &b[0], &b[1], &b[2], &n, &n, dir);
    ASSERT_TRUE(record.compute());
    EXPECT_TRUE(record.facesCoincide());
    EXPECT_LT(record.depth, 0);
}

} // namespace

} // namespace test_tritrioverlap
