#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kaglobals/include/kaconfig.h"
#include "kcd/src/convex/linesegment.h"
#include "tests/kcd/kcd_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_segmentclosest {

namespace {

struct Segments {
    KaVector3 a, b, c, d;
};

void set3(KaReal *v, KaReal x, KaReal y, KaReal z)
{
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

KaReal dist3(const KaReal *p, const KaReal *q)
{
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

// Minimum of |P(s) - Q(t)| over a grid refined twice around its best cell.
KaReal bruteForceDistance(const Segments &g)
{
    KaReal s0 = 0, s1 = 1, t0 = 0, t1 = 1, best = 1e300;
    for (int pass = 0; pass < 4; ++pass) {
        const int steps = 200;
        KaReal bs = 0, bt = 0;
        for (int i = 0; i <= steps; ++i) {
            const KaReal s = s0 + (s1 - s0) * i / steps;
            for (int j = 0; j <= steps; ++j) {
                const KaReal t = t0 + (t1 - t0) * j / steps;
                KaReal p[3], q[3];
                for (int k = 0; k < 3; ++k) {
                    p[k] = g.a[k] + s * (g.b[k] - g.a[k]);
                    q[k] = g.c[k] + t * (g.d[k] - g.c[k]);
                }
                const KaReal d = dist3(p, q);
                if (d < best) {
                    best = d;
                    bs = s;
                    bt = t;
                }
            }
        }
        const KaReal hs = 2 * (s1 - s0) / steps, ht = 2 * (t1 - t0) / steps;
        s0 = std::max<KaReal>(0, bs - hs);
        s1 = std::min<KaReal>(1, bs + hs);
        t0 = std::max<KaReal>(0, bt - ht);
        t1 = std::min<KaReal>(1, bt + ht);
    }
    return best;
}

TEST(SegmentClosest, PerpendicularSegmentsAtDistanceHMeetAtTheirCrossingParameters)
{
    const KaReal h = 0.37;
    Segments g;
    set3(g.a, -0.3, 0, 0);
    set3(g.b, 0.7, 0, 0);
    set3(g.c, 0, -0.6, h);
    set3(g.d, 0, 0.4, h);
    KaVector3 P, Q;
    bool parallel = true;
    int count = -1;
    const KaReal distance = cnvSegmentSegmentClosest(g.a, g.b, g.c, g.d, P, Q, &parallel, &count);
    EXPECT_FALSE(parallel);
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(distance, h, 1e-12);
    const KaVector3 crossing = {0, 0, 0}, above = {0, 0, h};
    EXPECT_NEAR(dist3(P, crossing), 0, 1e-12);
    EXPECT_NEAR(dist3(Q, above), 0, 1e-12);
}

// The parallel threshold is absolute: two short skew segments count as
// parallel and report the ends of the overlap of their projections on ab.
TEST(SegmentClosest, ShortSkewSegmentsAreParallelWithTheirProjectedOverlap)
{
    Segments g;
    set3(g.a, 0, 0, 0);
    set3(g.b, 0.1, 0, 0);
    // cd of length 0.1 at 45 degrees in a parallel plane, projecting on
    // [0.05, 0.05 + 0.0707] of ab's axis.
    const KaReal k = 0.1 / std::sqrt(2.0);
    set3(g.c, 0.05, 0, 0.2);
    set3(g.d, 0.05 + k, k, 0.2);
    KaVector3 P, Q;
    bool parallel = false;
    int count = -1;
    cnvSegmentSegmentClosest(g.a, g.b, g.c, g.d, P, Q, &parallel, &count);
    EXPECT_TRUE(parallel);
    EXPECT_EQ(count, 2);
    EXPECT_NEAR(dist3(P, g.c), 0, 1e-12); // overlap starts at c
    EXPECT_NEAR(dist3(Q, g.b), 0, 1e-12); // and ends at b

    // Moved beyond b along the axis: no overlap.
    set3(g.c, 0.15, 0, 0.2);
    set3(g.d, 0.15 + k, k, 0.2);
    cnvSegmentSegmentClosest(g.a, g.b, g.c, g.d, P, Q, &parallel, &count);
    EXPECT_TRUE(parallel);
    EXPECT_EQ(count, 0);

    // Running against ab: the same overlap from the other end.
    set3(g.c, 0.05 + k, k, 0.2);
    set3(g.d, 0.05, 0, 0.2);
    cnvSegmentSegmentClosest(g.a, g.b, g.c, g.d, P, Q, &parallel, &count);
    EXPECT_EQ(count, 2);
    EXPECT_NEAR(dist3(P, g.d), 0, 1e-12);
    EXPECT_NEAR(dist3(Q, g.b), 0, 1e-12);
}

TEST(SegmentClosest, CollinearSegmentsEndToEndMeetInOnePoint)
{
    Segments g;
    set3(g.a, 0, 0, 0);
    set3(g.b, 1, 0, 0);
    set3(g.c, 1, 0, 0);
    set3(g.d, 2.5, 0, 0);
    KaVector3 P, Q;
    bool parallel = false;
    int count = -1;
    const KaReal distance = cnvSegmentSegmentClosest(g.a, g.b, g.c, g.d, P, Q, &parallel, &count);
    EXPECT_TRUE(parallel);
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(distance, 0, 1e-12);
    EXPECT_NEAR(dist3(P, g.b), 0, 1e-12);
    EXPECT_NEAR(dist3(Q, g.b), 0, 1e-12);
}

TEST(SegmentClosest, RandomSegmentPairsMatchABruteForceMinimum)
{
    std::mt19937 random(34);
    std::uniform_real_distribution<KaReal> coordinate(-2, 2);
    int checked = 0;
    while (checked < 60) {
        Segments g;
        for (int k = 0; k < 3; ++k) {
            g.a[k] = coordinate(random);
            g.b[k] = coordinate(random);
            g.c[k] = coordinate(random);
            g.d[k] = coordinate(random);
        }
        KaReal s, t;
        bool parallel;
        cnvLineLineClosest(g.a, g.b, g.c, g.d, &s, &t, &parallel);
        if (parallel)
            continue; // the parallel answer is the lines' distance, covered above
        KaVector3 P, Q;
        int count;
        const KaReal distance = cnvSegmentSegmentClosest(g.a, g.b, g.c, g.d, P, Q, &parallel, &count);
        const KaReal expected = bruteForceDistance(g);
        ASSERT_NEAR(distance, expected, 1e-7) << "pair " << checked;
        EXPECT_NEAR(dist3(P, Q), distance, 1e-12);
        // P on ab and Q on cd.
        KaVector3 onAB, onCD;
        EXPECT_NEAR(cnvPointSegmentClosest(P, g.a, g.b, onAB), 0, 1e-9);
        EXPECT_NEAR(cnvPointSegmentClosest(Q, g.c, g.d, onCD), 0, 1e-9);
        ++checked;
    }
}

TEST(SegmentClosest, PointSegmentClampsToTheEnds)
{
    const KaVector3 a = {0, 0, 0}, b = {2, 0, 0};
    struct Case {
        KaVector3 p;
        KaVector3 closest;
        KaReal distance;
    } cases[] = {
        {{1, 3, 4}, {1, 0, 0}, 5},
        {{-3, 4, 0}, {0, 0, 0}, 5},
        {{5, 0, 4}, {2, 0, 0}, 5},
    };
    for (const Case &c : cases) {
        KaVector3 closest;
        EXPECT_NEAR(cnvPointSegmentClosest(c.p, a, b, closest), c.distance, 1e-12);
        EXPECT_NEAR(dist3(closest, c.closest), 0, 1e-12);
    }
}

// A point segment is a caller's fault (checked in the debug configuration);
// the release configuration still answers with finite numbers.
TEST(SegmentClosest, DegenerateSegmentGivesFiniteResults)
{
    kcdtest::MessageCapture capture;
    const KaVector3 a = {1, 1, 1}, c = {0, 0, 0}, d = {0, 0, 2};
    KaVector3 P, Q, closest;
    bool parallel;
    int count;
    const KaReal distance = cnvSegmentSegmentClosest(a, a, c, d, P, Q, &parallel, &count);
    EXPECT_TRUE(std::isfinite(distance));
    EXPECT_TRUE(std::isfinite(P[0] + P[1] + P[2] + Q[0] + Q[1] + Q[2]));
    EXPECT_NEAR(cnvPointSegmentClosest(c, a, a, closest), std::sqrt(3.0), 1e-12);
    KaReal s, t;
    EXPECT_TRUE(std::isfinite(cnvLineLineClosest(c, d, a, a, &s, &t, &parallel)));
    EXPECT_TRUE(std::isfinite(t));
    if (KA_DEBUG) {
        ASSERT_GE(capture.count(kcdtest::Message::kFatal), 1u);
        EXPECT_NE(capture.all().front().text.find("a[0] != b[0] || a[1] != b[1] || a[2] != b[2]"), std::string::npos);
    } else {
        EXPECT_EQ(capture.all().size(), 0u);
    }
}

// ---- Polygon and disc ----

TEST(PolygonDisc, SegmentClippedToTheDiscMovesOnlyTheEndsOutside)
{
    struct Case {
        KaVector3 s0, s1;
        bool hit;
        bool moved0, moved1;
        KaReal x0, x1; // x of the ends afterwards
    } cases[] = {
        {{-2, 0, 0}, {2, 0, 4}, true, true, true, -1, 1},  // through: both move
        {{-0.5, 0, 0}, {0.5, 0, 0}, true, false, false, -0.5, 0.5}, // inside
        {{0, 0, 0}, {2, 0, 0}, true, false, true, 0, 1},   // leaves
        {{2, 0, 0}, {0, 0, 0}, true, true, false, 1, 0},   // enters
        {{-2, 2, 0}, {2, 2, 0}, false, false, false, 0, 0}, // passes by
        {{0, 0, 0}, {0.001, 0.001, 5}, false, false, false, 0, 0}, // x-y extent too short
    };
    for (const Case &c : cases) {
        KaVector3 segment[2];
        set3(segment[0], c.s0[0], c.s0[1], c.s0[2]);
        set3(segment[1], c.s1[0], c.s1[1], c.s1[2]);
        bool moved[2] = {false, false};
        ASSERT_EQ(cnvClipSegmentToDisc(1, segment, moved), c.hit);
        if (!c.hit)
            continue;
        EXPECT_EQ(moved[0], c.moved0);
        EXPECT_EQ(moved[1], c.moved1);
        EXPECT_NEAR(segment[0][0], c.x0, 1e-12);
        EXPECT_NEAR(segment[1][0], c.x1, 1e-12);
    }
    // z is carried linearly: the through segment's ends are at z 1 and 3.
    KaVector3 segment[2] = {{-2, 0, 0}, {2, 0, 4}};
    bool moved[2];
    ASSERT_TRUE(cnvClipSegmentToDisc(1, segment, moved));
    EXPECT_NEAR(segment[0][2], 1, 1e-12);
    EXPECT_NEAR(segment[1][2], 3, 1e-12);
}

TEST(PolygonDisc, OriginInPolygonCountsCrossings)
{
    const KaVector3 square[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    EXPECT_TRUE(cnvOriginInPolygon(4, square));
    const KaVector3 shifted[4] = {{0.5, -1, 0}, {2, -1, 0}, {2, 1, 0}, {0.5, 1, 0}};
    EXPECT_FALSE(cnvOriginInPolygon(4, shifted));
}

TEST(PolygonDisc, PolygonCoveringTheDiscGivesFourRimPointsOnItsPlane)
{
    // A tilted square z = 0.5 + 0.25 x, far larger than the disc.
    KaVector3 square[4];
    const KaReal xy[4][2] = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
    for (int i = 0; i < 4; ++i)
        set3(square[i], xy[i][0], xy[i][1], 0.5 + 0.25 * xy[i][0]);
    KaVector3 contacts[8];
    int count = -1;
    ASSERT_TRUE(cnvPolygonDiscContacts(square, 4, 2, 8, contacts, &count));
    ASSERT_EQ(count, 4);
    const KaReal expected[4][2] = {{2, 0}, {0, 2}, {-2, 0}, {0, -2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(contacts[i][0], expected[i][0], 1e-12);
        EXPECT_NEAR(contacts[i][1], expected[i][1], 1e-12);
        EXPECT_NEAR(contacts[i][2], 0.5 + 0.25 * expected[i][0], 1e-12);
    }

    // A polygon standing (nearly) vertical over the disc, its plane normal's z
    // below 0.0001 (its edges too short in x-y to be clipped): no rim point.
    const KaVector3 wall[4] = {{-0.004, -0.004, -40}, {0.004, -0.004, 40}, {0.004, 0.004, 40}, {-0.004, 0.004, -40}};
    count = -1;
    EXPECT_FALSE(cnvPolygonDiscContacts(wall, 4, 0.001, 8, contacts, &count));
    EXPECT_EQ(count, 0);

    // Fewer than three points: nothing, and the count is left alone.
    count = 77;
    EXPECT_FALSE(cnvPolygonDiscContacts(square, 2, 2, 8, contacts, &count));
    EXPECT_EQ(count, 77);
}

TEST(PolygonDisc, OneChordAddsTheRimPointsOnThePolygonsSide)
{
    // A flat square covering x > 0.5 of the unit disc: the edge x = 0.5 is a
    // chord; the rim point farthest into the polygon is (1, 0).
    const KaVector3 square[4] = {{0.5, -3, 0.2}, {4, -3, 0.2}, {4, 3, 0.2}, {0.5, 3, 0.2}};
    KaVector3 contacts[8];
    int count = 0;
    ASSERT_TRUE(cnvPolygonDiscContacts(square, 4, 1, 8, contacts, &count));
    ASSERT_EQ(count, 3);
    const KaReal y = std::sqrt(0.75);
    // The chord's ends, in edge order (the edge from the last point to the first).
    EXPECT_NEAR(contacts[0][0], 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(contacts[0][1]), y, 1e-12);
    EXPECT_NEAR(contacts[1][0], 0.5, 1e-12);
    EXPECT_NEAR(contacts[0][1], -contacts[1][1], 1e-12);
    EXPECT_NEAR(contacts[2][0], 1, 1e-12);
    EXPECT_NEAR(contacts[2][1], 0, 1e-12);
    EXPECT_NEAR(contacts[2][2], 0.2, 1e-12);

    // A polygon covering x > -0.5: the chord cuts off less than half, so the
    // two rim points beyond the chord's ends are added instead.
    const KaVector3 wide[4] = {{-0.5, -3, 0}, {4, -3, 0}, {4, 3, 0}, {-0.5, 3, 0}};
    ASSERT_TRUE(cnvPolygonDiscContacts(wide, 4, 1, 8, contacts, &count));
    ASSERT_EQ(count, 4);
    for (int i = 2; i < 4; ++i) {
        EXPECT_NEAR(std::hypot(contacts[i][0], contacts[i][1]), 1, 1e-12);
        EXPECT_GT(contacts[i][0], 0);
    }

    // The capacity bounds every point written.
    KaVector3 small[2];
    ASSERT_TRUE(cnvPolygonDiscContacts(wide, 4, 1, 2, small, &count));
    EXPECT_EQ(count, 2);
}

// A polygon whose edge y = 1 - 1e-9 just cuts the unit disc: the chord runs
// along x and is shorter than 1e-4 (dy = 0). Its perpendicular is the y
// axis, so the rim point is (0, 1) on the polygon's plane, not NaN.
TEST(PolygonDisc, AShortChordAlongXGivesAFiniteRimPoint)
{
    const KaReal y0 = 1 - 1e-9;
    const KaVector3 cap[4] = {{-3, y0, 0.3}, {3, y0, 0.3}, {3, 4, 0.3}, {-3, 4, 0.3}};
    KaVector3 contacts[8];
    int count = 0;
    ASSERT_TRUE(cnvPolygonDiscContacts(cap, 4, 1, 8, contacts, &count));
    ASSERT_EQ(count, 3);
    EXPECT_LT(std::fabs(contacts[0][0] - contacts[1][0]), 1e-4);
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(std::isfinite(contacts[i][k])) << i << " " << k;
    EXPECT_NEAR(contacts[2][0], 0, 1e-12);
    EXPECT_NEAR(contacts[2][1], 1, 1e-12);
    EXPECT_NEAR(contacts[2][2], 0.3, 1e-12);
}

} // namespace

} // namespace test_segmentclosest
