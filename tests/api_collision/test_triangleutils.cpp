// The triangle utilities: the triangle-outside-box test and the
// segment-triangle intersection.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "api/collision/zktriangleutils.h"

namespace test_triangleutils {

using namespace Zk;

// The unit right triangle in the z = 0 plane, with corners at the origin, at x = 1 and at y = 1,
// and its upward unit normal; every case of the first test runs against it.
const double kA[3] = {0, 0, 0}, kB[3] = {1, 0, 0}, kC[3] = {0, 1, 0}, kN[3] = {0, 0, 1};

TEST(TriangleUtils, SegmentAgainstTheUnitTriangle)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case is a segment from o to o + d, the best parameter found so far, and the expected
    // outcome; for example, "inside" starts at z = 1 and moves by -2 in z, so it crosses z = 0 at
    // t = 0.5.
    struct Case {
        const char *what;
        double o[3], d[3];
        double best;
        bool hit;
        double t;
    };
    const Case cases[] = {
        {"inside", {0.2, 0.2, 1}, {0, 0, -2}, 1, true, 0.5},
        {"on an edge (u = 0)", {0.5, 0, 1}, {0, 0, -2}, 1, true, 0.5},
        {"on the hypotenuse", {0.5, 0.5, 1}, {0, 0, -4}, 1, true, 0.25},
        {"on a corner", {0, 1, 1}, {0, 0, -1}, 1, true, 1},
        {"slanted", {-1, 0.25, 1}, {2, 0, -2}, 1, true, 0.5},
        {"parallel to the plane", {0.2, 0.2, 0}, {1, 0, 0}, 1, false, 0},
        {"ends before the plane", {0.2, 0.2, 1}, {0, 0, -0.5}, 1, false, 0},
        {"starts beyond the plane", {0.2, 0.2, -1}, {0, 0, -1}, 1, false, 0},
        {"outside the triangle", {0.6, 0.6, 1}, {0, 0, -2}, 1, false, 0},
        {"beyond the best hit", {0.2, 0.2, 1}, {0, 0, -2}, 0.3, false, 0},
        {"NaN start", {nan, 0.2, 1}, {0, 0, -2}, 1, false, 0},
        {"NaN direction", {0.2, 0.2, 1}, {0, nan, -2}, 1, false, 0},
    };
    for (const Case &k : cases) {
        // point and distance start at the marker values 7 and -1, so a miss can be seen to leave
        // them untouched.
        double best = k.best, point[3] = {7, 7, 7}, distance = -1;
        // The 3.0 scales the parameter into the reported distance: a hit at t = 0.5 must report
        // 1.5.
        const bool hit = intersectSegmentTriangle(kA, kB, kC, kN, k.o, k.d, 3.0, &best, point, &distance);
        EXPECT_EQ(hit, k.hit) << k.what;
        if (hit) {
            // A hit replaces best with its own parameter; the "beyond the best hit" case shows
            // that a crossing at t = 0.5 is refused when best is already 0.3.
            EXPECT_DOUBLE_EQ(best, k.t) << k.what;
            EXPECT_DOUBLE_EQ(distance, 3.0 * k.t) << k.what;
            for (int i = 0; i < 3; ++i)
                EXPECT_DOUBLE_EQ(point[i], k.o[i] + k.t * k.d[i]) << k.what;
        } else {
            // A miss leaves best, point and distance as they were.
            EXPECT_EQ(best, k.best) << k.what;
            EXPECT_EQ(point[0], 7.0) << k.what;
            EXPECT_EQ(distance, -1.0) << k.what;
        }
    }
    // A NaN normal hits nothing either.
    const double nanNormal[3] = {0, nan, 1}, o[3] = {0.2, 0.2, 1}, d[3] = {0, 0, -2};
    // point and distance stay uninitialised because only the returned verdict is checked.
    double best = 1, point[3], distance;
    EXPECT_FALSE(intersectSegmentTriangle(kA, kB, kC, nanNormal, o, d, 1, &best, point, &distance));
}

TEST(TriangleUtils, OutsideBoxOnlyWhenAFacePlaneSeparates)
{
    // The box [-1, 1] on every axis.
    const double lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    struct Case {
        const char *what;
        double a[3], b[3], c[3];
        bool outside;
    };
    const Case cases[] = {
        {"above max z", {0, 0, 1.5}, {1, 0, 2}, {0, 1, 1.1}, true},
        {"below min x", {-3, 0, 0}, {-2, 5, 0}, {-1.01, 0, 9}, true},
        {"touching max y", {0, 1, 0}, {0, 2, 0}, {1, 3, 0}, false},
        {"straddling", {-5, 0, 0}, {5, 0, 0}, {0, 5, 0}, false},
        {"inside", {0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, false},
        // Beyond the box's corner but no face plane separates it.
        {"across a corner", {1.5, 0.9, 0}, {0.9, 1.5, 0}, {1.5, 1.5, 0}, false},
    };
    // "touching max y" has a corner exactly on y = 1, and touching does not count as outside.
    for (const Case &k : cases)
        EXPECT_EQ(isTriangleOutsideBox(lo, hi, k.a, k.b, k.c), k.outside) << k.what;
}

// An independent test of the same question: the plane parameter from the
// segment's end points' signed heights, and inside-ness from the signs of the
// three sub-triangle volumes (barycentric coordinates in 3D, no projection).
struct BruteForce {
    bool decided = true; // false inside the rounding band
    bool hit = false;
    double t = 0;
};

double dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The plane parameter comes from signed heights scaled by |n|: h0 at the start and h1 at the end,
// then t = h0 / (h0 - h1). On the unit triangle, o at z = 1 and d of -2 in z give h0 = 1, h1 = -1
// and t = 0.5.
BruteForce bruteForce(const double a[3], const double b[3], const double c[3], const double o[3], const double d[3])
{
    const double band = 1e-12;
    BruteForce r;
    double ab[3], ac[3], n[3];
    for (int i = 0; i < 3; ++i) {
        ab[i] = b[i] - a[i];
        ac[i] = c[i] - a[i];
    }
    cross(ab, ac, n);
    const double area2 = dot(n, n);
    const double h0 = dot(n, o) - dot(n, a);
    const double h1 = h0 + dot(n, d);
    // area2 is |n| squared. A nearly degenerate triangle, or a segment nearly parallel to the
    // plane, is left undecided rather than judged.
    if (area2 < 1e-6 || std::fabs(dot(d, n)) < 1e-6 * std::sqrt(area2)) {
        r.decided = false;
        return r;
    }
    r.t = h0 / (h0 - h1);
    // An end point lying almost on the plane is undecided, since rounding could put it on either
    // side.
    if (std::fabs(r.t) < band || std::fabs(r.t - 1) < band) {
        r.decided = false;
        return r;
    }
    // A crossing outside [0, 1] is a decided miss.
    if (r.t < 0 || r.t > 1)
        return r;
    double p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = o[i] + r.t * d[i];
    // a is repeated so that the edge starting at c closes back to a.
    const double *v[4] = {a, b, c, a};
    bool inside = true;
    for (int e = 0; e < 3; ++e) {
        double edge[3], toP[3], w[3];
        for (int i = 0; i < 3; ++i) {
            edge[i] = v[e + 1][i] - v[e][i];
            toP[i] = p[i] - v[e][i];
        }
        cross(edge, toP, w);
        // The edge's cross product with p, projected on n and divided by |n|^2, is the barycentric
        // weight of the corner opposite the edge. On the unit triangle with p = (0.2, 0.2, 0),
        // edge AB gives (0, 0, 0.2) and a weight of 0.2 for C.
        const double lambda = dot(w, n) / area2;
        // A weight near zero puts p near an edge line, so the case is undecided; the loop still
        // runs through all three edges.
        if (std::fabs(lambda) < band)
            r.decided = false;
        inside = inside && lambda >= 0;
    }
    r.hit = inside;
    return r;
}

TEST(TriangleUtils, RandomSegmentsAgreeWithBruteForceOutsideTheEdgeBand)
{
    // A fixed seed makes any failing case number reproducible.
    std::mt19937_64 random(68);
    std::uniform_real_distribution<double> u(-1, 1), l(-0.3, 1.3), reach(0.3, 3);
    int compared = 0, hits = 0;
    for (int k = 0; k < 20000; ++k) {
        // Segments aimed at points around the triangle, reaching them at
        // t = 1 / reach (beyond the end for reaches below 1).
        double a[3], b[3], c[3], o[3], d[3], ab[3], ac[3], n[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = u(random);
            b[i] = u(random);
            c[i] = u(random);
            o[i] = 2 * u(random);
        }
        const double l1 = l(random), l2 = l(random), s = reach(random);
        for (int i = 0; i < 3; ++i) {
            ab[i] = b[i] - a[i];
            ac[i] = c[i] - a[i];
            // The aim point is a + l1 ab + l2 ac, which lies inside the triangle only when l1 >=
            // 0, l2 >= 0 and l1 + l2 <= 1. The range of l also puts some aim points outside. d = s
            // (aim - o), so the aim point is reached at t = 1 / s.
            d[i] = s * (a[i] + l1 * ab[i] + l2 * ac[i] - o[i]);
        }
        // The normal passed on is the raw cross product, not unit length as kN is.
        cross(ab, ac, n);
        const BruteForce expected = bruteForce(a, b, c, o, d);
        if (!expected.decided)
            continue;
        double best = 1, point[3], distance;
        const bool hit = intersectSegmentTriangle(a, b, c, n, o, d, 2.0, &best, point, &distance);
        ++compared;
        hits += expected.hit;
        // ASSERT stops at the first disagreement, so one bad case does not flood the output.
        ASSERT_EQ(hit, expected.hit) << "case " << k;
        if (hit) {
            EXPECT_NEAR(best, expected.t, 1e-12) << "case " << k;
            EXPECT_NEAR(distance, 2.0 * expected.t, 1e-12) << "case " << k;
        }
    }
    // These floors make sure that the undecided skips and the misses leave enough compared cases
    // and hits to mean something.
    EXPECT_GT(compared, 15000);
    EXPECT_GT(hits, 2000);
}

TEST(TriangleUtils, RandomTrianglesOutsideABoxHaveNoPointInIt)
{
    std::mt19937_64 random(86);
    std::uniform_real_distribution<double> u(-2, 2), w(0, 1);
    const double lo[3] = {-0.5, -0.7, -0.3}, hi[3] = {0.6, 0.4, 0.9};
    int outside = 0;
    for (int k = 0; k < 5000; ++k) {
        double v[3][3];
        for (auto &p : v)
            for (double &x : p)
                x = u(random);
        if (!isTriangleOutsideBox(lo, hi, v[0], v[1], v[2]))
            continue;
        ++outside;
        for (int s = 0; s < 20; ++s) {
            double l0 = w(random), l1 = w(random);
            // Folding a pair whose sum exceeds 1 to (1 - l0, 1 - l1) gives a sum of 2 - (l0 + l1),
            // which is below 1. That keeps the third weight, 1 - l0 - l1, non-negative, so every
            // sample lies on the triangle.
            if (l0 + l1 > 1) {
                l0 = 1 - l0;
                l1 = 1 - l1;
            }
            bool in = true;
            for (int i = 0; i < 3; ++i) {
                const double x = l0 * v[0][i] + l1 * v[1][i] + (1 - l0 - l1) * v[2][i];
                in = in && x >= lo[i] && x <= hi[i];
            }
            // A sampled point inside the box would contradict the outside verdict; only this
            // direction is checked.
            ASSERT_FALSE(in) << "case " << k;
        }
    }
    EXPECT_GT(outside, 1000);
}

} // namespace test_triangleutils
