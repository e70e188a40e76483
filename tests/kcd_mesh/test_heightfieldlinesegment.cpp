#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "kcd/kcd_test_support.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdmodel.h"
#include "kcd/src/mesh/kcdrgheightfield.h"
#include "kcd/src/primitives/ixheightfieldpairs.h"
#include "kcd/src/primitives/kcdprimitives.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_heightfieldlinesegment {

namespace {

using kcdtest::Message;
using kcdtest::MessageCapture;

// The framework with the primitive and height-field types and the height
// field's interactions (which install its line segment), and one field model
// placed by `transform`.
class HeightFieldSegmentTest : public kcdtest::FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        LokcRegisterPrimitiveTypes();
        ASSERT_EQ(LokcRGHeightFieldRegisterType(), kLokcGeometryRGHeightField);
        LokcRGHeightFieldRegisterInteractions();
        kcdtest::identity(transform);
    }
    void TearDown() override
    {
        release();
        FrameworkTest::TearDown();
    }
    void release()
    {
        if (model) {
            LokcGeometry *g = model->mGeometry;
            LokcModelDestroy(model);
            LokcGeometryDestroy(g);
        }
        model = nullptr;
    }
    void place(int nx, int ny, KaReal dx, KaReal dy, KaReal x0, KaReal y0)
    {
        release();
        LokcGeometry *g = LokcRGHeightFieldCreate(heights.data(), nx, ny, dx, dy, x0, y0);
        ASSERT_TRUE(g);
        model = LokcModelCreate(g);
        LokcModelSetTransformPtr(model, transform);
    }
    const lsTransform &tm() const { return *lsTransformFromMatrix(transform); }
    lsVec3 world(const lsVec3 &p) const
    {
        lsVec3 w;
        tm().transformPoint(p, w);
        return w;
    }
    // The segment between two points of the field's frame.
    int segment(const lsVec3 &from, const lsVec3 &to, LokcLineSegmentResult &result)
    {
        const lsVec3 w0 = world(from), w1 = world(to);
        const KaVector3 p0 = {w0.x, w0.y, w0.z}, p1 = {w1.x, w1.y, w1.z};
        return LokcModelLineSegment(model, p0, p1, &result);
    }

    std::vector<KaReal> heights;
    KaMatrix4 transform;
    LokcModel *model = nullptr;
};

LokcLineSegmentResult blankResult()
{
    LokcLineSegmentResult r;
    r.model = nullptr;
    r.position.set(7, 7, 7);
    r.normal.set(7, 7, 7);
    r.distance = 7;
    r.primitiveModel = nullptr;
    r.faceIndex = 5;
    r.acceptFirstHit = 0;
    return r;
}

void expectUntouched(const LokcLineSegmentResult &r)
{
    EXPECT_EQ(r.position.x, 7);
    EXPECT_EQ(r.position.y, 7);
    EXPECT_EQ(r.position.z, 7);
    EXPECT_EQ(r.normal.x, 7);
    EXPECT_EQ(r.distance, 7);
    EXPECT_EQ(r.faceIndex, -1);
}

TEST_F(HeightFieldSegmentTest, VerticalSegmentsPickTheCellTriangleByUPlusVAndReportTheUpwardNormal)
{
    // A 3 x 3 grid, spacing (2, 3) at (10, 20), turned and moved in the world.
    heights = {0.5, 1.0, -0.5, 2.0, 0.0, 1.5, -1.0, 0.25, 3.0};
    kcdtest::rotationAbout(transform, 0.6, 0.0, 0.8, 0.9, 1, -2, 3);
    place(3, 3, 2, 3, 10, 20);
    struct Case {
        int col, row;
        KaReal u, v;
        int upper;
    } cases[] = {
        {0, 0, 0.2, 0.3, 0}, {0, 0, 0.7, 0.6, 1}, {1, 0, 0.5, 0.5, 0}, // on the diagonal: the lower triangle
        {1, 1, 0.9, 0.05, 0}, {0, 1, 0.3, 0.8, 1}, {1, 1, 0.999, 0.999, 1},
        {1, 1, 1.0, 0.4, 1}, // on the grid's far border: the last cell
        {0, 1, 0.01, 0.02, 0},
    };
    const lsVec3 up = [&] {
        lsVec3 w;
        tm().transformVector(lsVec3(0, 0, 1), w);
        return w;
    }();
    for (const Case &c : cases) {
        const KaReal x = 10 + 2 * (c.col + c.u), y = 20 + 3 * (c.row + c.v);
        KaReal h;
        lsVec3 p, q, r;
        ASSERT_TRUE(LokcRGHeightFieldGetHeightAndTriangleAt(model->mGeometry, x, y, &h, &p, &q, &r));
        LokcLineSegmentResult result = blankResult();
        ASSERT_EQ(segment(lsVec3(x, y, 5), lsVec3(x, y, -5), result), 1) << c.col << " " << c.u << " " << c.v;
        EXPECT_EQ(result.model, model);
        EXPECT_EQ(result.faceIndex, 2 * (c.row * 2 + c.col) + c.upper) << c.col << " " << c.u << " " << c.v;
        EXPECT_NEAR(result.distance, 5 - h, 1e-12);
        const lsVec3 expected = world(lsVec3(x, y, h));
        EXPECT_NEAR((result.position - expected).norm(), 0, 1e-12);
        // The unit normal of the triangle the height came from, pointing up.
        lsVec3 n, w;
        (q - p).cross(r - p, n);
        n.normalize();
        tm().transformVector(n, w);
        EXPECT_NEAR((result.normal - w).norm(), 0, 1e-12) << c.col << " " << c.u << " " << c.v;
        EXPECT_GT(result.normal.dot(up), 0);
    }
}

TEST_F(HeightFieldSegmentTest, SegmentsAboveBesideOrShortOfTheSurfaceOrNotANumberMissAndLeaveTheResult)
{
    heights = {0, 1, 2, 1, 2, 3, 2, 3, 4};
    place(3, 3, 1, 1, 0, 0);
    const KaReal inf = std::numeric_limits<KaReal>::infinity(), nan = std::nan("");
    struct Case {
        const char *what;
        lsVec3 from, to;
        bool warns;
    } cases[] = {
        {"above the highest sample", {0.5, 0.5, 4.01}, {1.5, 1.5, 9}, false},
        {"below the lowest sample", {0.5, 0.5, -0.01}, {1.5, 1.5, -3}, false},
        {"beside the grid", {-1, 0.5, 5}, {-0.2, 1.5, -5}, false},
        {"ending short of the surface", {0.5, 0.5, 5}, {0.5, 0.5, 1.01}, false},
        {"parallel above a slope", {0.2, 0.2, 1.5}, {1.6, 1.6, 4.3}, false},
        {"not a number", {nan, 0.5, 5}, {0.5, 0.5, -5}, true},
        {"infinite", {0.5, 0.5, 5}, {0.5, 0.5, -inf}, true},
    };
    for (const Case &c : cases) {
        MessageCapture messages;
        LokcLineSegmentResult result = blankResult();
        EXPECT_EQ(segment(c.from, c.to, result), 0) << c.what;
        expectUntouched(result);
        EXPECT_EQ(result.model, model);
        if (c.warns)
            EXPECT_EQ(messages.only().text,
                      "Lokc: LokcRGHeightFieldLineSegment: the segment's end points are not finite numbers\n");
        else
            EXPECT_TRUE(messages.all().empty()) << c.what;
    }
}

TEST_F(HeightFieldSegmentTest, ASegmentThroughBothTrianglesOfACellTakesTheNearerCrossing)
{
    // One cell folded into a ridge along its diagonal: a level segment from
    // the upper side to the lower side passes under the ridge and crosses the
    // upper triangle first (at u = v = 0.75), the lower one later (0.25).
    heights = {0, 1, 1, 0};
    place(2, 2, 1, 1, 0, 0);
    LokcLineSegmentResult result = blankResult();
    ASSERT_EQ(segment(lsVec3(0.9, 0.9, 0.5), lsVec3(0.1, 0.1, 0.5), result), 1);
    EXPECT_EQ(result.faceIndex, 1);
    EXPECT_NEAR(result.distance, 0.15 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR((result.position - lsVec3(0.75, 0.75, 0.5)).norm(), 0, 1e-12);
    // The other way round the lower triangle comes first.
    result = blankResult();
    ASSERT_EQ(segment(lsVec3(0.1, 0.1, 0.5), lsVec3(0.9, 0.9, 0.5), result), 1);
    EXPECT_EQ(result.faceIndex, 0);
    EXPECT_NEAR(result.distance, 0.15 * std::sqrt(2.0), 1e-12);
}

TEST_F(HeightFieldSegmentTest, TheWalkFollowsLongSegmentsThroughGridCornersAndAlongGridLines)
{
    // A flat 200 x 200 grid at z = 0 with a post of height 1 at vertex
    // (150, 150): the walk crosses many cells before reaching the surface.
    const int n = 200;
    heights.assign(n * n, 0.0);
    heights[150 + 150 * n] = 1;
    place(n, n, 1, 1, 0, 0);
    struct Case {
        const char *what;
        lsVec3 from, to, hit;
    } cases[] = {
        // Exactly through the cell corners, descending to z = 0 at (100, 100).
        {"diagonal through corners", {0, 0, 0.5}, {199, 199, 0.5 - 199 / 200.0}, {100, 100, 0}},
        // Along the grid line y = 150 at height 0.5: the post's slopes.
        {"along a grid line", {-20, 150, 0.5}, {199, 150, 0.5}, {149.5, 150, 0.5}},
        // Entering from outside the grid over its far corner, heading back.
        {"from beyond the far corner", {260, 260, 0.5}, {0, 0, 0.5}, {150.25, 150.25, 0.5}},
    };
    for (const Case &c : cases) {
        LokcLineSegmentResult result = blankResult();
        ASSERT_EQ(segment(c.from, c.to, result), 1) << c.what;
        EXPECT_NEAR((result.position - c.hit).norm(), 0, 1e-9) << c.what;
        EXPECT_NEAR(result.distance, (c.hit - c.from).norm(), 1e-9) << c.what;
    }
    // Level just above the plane across the whole grid: every cell is walked
    // and nothing is hit.
    LokcLineSegmentResult result = blankResult();
    EXPECT_EQ(segment(lsVec3(-1, -1, 1e-6), lsVec3(250, 250, 1e-6), result), 1); // the post
    result = blankResult();
    EXPECT_EQ(segment(lsVec3(-1, 0.5, 1e-6), lsVec3(250, 2.5, 1e-6), result), 0);
    expectUntouched(result);
}

// ---- Against every triangle ----

// The segment a -> b against triangle (p, q, r) of a height field (x-y
// projection non-degenerate): its parameter in [0, 1], or 2 when missed.
KaReal bruteForceParameter(const lsVec3 &p, const lsVec3 &q, const lsVec3 &r, const lsVec3 &a, const lsVec3 &b)
{
    lsVec3 n;
    (q - p).cross(r - p, n);
    const lsVec3 d = b - a;
    const KaReal dn = d.dot(n);
    if (dn == 0)
        return 2;
    const KaReal t = (p - a).dot(n) / dn;
    if (t < 0 || t > 1)
        return 2;
    // Barycentric coordinates of the crossing in the x-y projection.
    const KaReal x = a.x + t * d.x - p.x, y = a.y + t * d.y - p.y;
    const KaReal ux = q.x - p.x, uy = q.y - p.y, vx = r.x - p.x, vy = r.y - p.y;
    const KaReal det = ux * vy - uy * vx;
    const KaReal beta = (x * vy - y * vx) / det, gamma = (ux * y - uy * x) / det;
    const KaReal tol = 1e-12;
    return beta >= -tol && gamma >= -tol && beta + gamma <= 1 + tol ? t : 2;
}

TEST_F(HeightFieldSegmentTest, RandomSegmentsFindTheNearestCrossingOfAllTheFieldsTriangles)
{
    std::mt19937 rng(41);
    std::uniform_real_distribution<KaReal> unit(0, 1), height(-1, 1);
#ifdef ZK_DEBUG
    const int fields = 6, segmentsPerField = 300;
#else
    const int fields = 20, segmentsPerField = 500;
#endif
    int hits = 0, misses = 0;
    for (int k = 0; k < fields; ++k) {
        const int nx = 2 + static_cast<int>(unit(rng) * 12), ny = 2 + static_cast<int>(unit(rng) * 12);
        const KaReal dx = 0.3 + 2 * unit(rng), dy = 0.3 + 2 * unit(rng);
        const KaReal x0 = -5 + 10 * unit(rng), y0 = -5 + 10 * unit(rng);
        heights.resize(nx * ny);
        for (KaReal &h : heights)
            h = height(rng);
        kcdtest::randomRigid(rng, transform);
        place(nx, ny, dx, dy, x0, y0);
        const KaReal sx = (nx - 1) * dx, sy = (ny - 1) * dy;
        // End points over the grid and up to a third of its size beyond it.
        auto randomPoint = [&] {
            return lsVec3(x0 + sx * (-0.33 + 1.66 * unit(rng)), y0 + sy * (-0.33 + 1.66 * unit(rng)),
                          -1.5 + 3 * unit(rng));
        };
        for (int s = 0; s < segmentsPerField; ++s) {
            // A tenth each: along an inner grid line in x or in y, vertical,
            // and starting just above a sample.
            lsVec3 a = randomPoint(), b = randomPoint();
            const KaReal pick = unit(rng);
            const int i = 1 + static_cast<int>(unit(rng) * (nx - 2)), j = 1 + static_cast<int>(unit(rng) * (ny - 2));
            if (pick < 0.1 && nx > 2) {
                a.x = b.x = x0 + i * dx;
            } else if (pick < 0.2 && ny > 2) {
                a.y = b.y = y0 + j * dy;
            } else if (pick < 0.3) {
                b.x = a.x;
                b.y = a.y;
            } else if (pick < 0.4) {
                a.x = x0 + i * dx;
                a.y = y0 + j * dy;
                a.z = heights[i + j * nx] + 0.01;
            }
            KaReal best = 2;
            int bestFace = -1;
            std::vector<KaReal> parameter(2 * (nx - 1) * (ny - 1), 2);
            for (int row = 0; row + 1 < ny; ++row)
                for (int col = 0; col + 1 < nx; ++col) {
                    lsVec3 A, B, C, D;
                    CxRGHeightFieldGetVertex(model->mGeometry, A, col, row);
                    CxRGHeightFieldGetVertex(model->mGeometry, B, col + 1, row);
                    CxRGHeightFieldGetVertex(model->mGeometry, C, col + 1, row + 1);
                    CxRGHeightFieldGetVertex(model->mGeometry, D, col, row + 1);
                    const int face = 2 * (row * (nx - 1) + col);
                    parameter[face] = bruteForceParameter(A, B, D, a, b);
                    parameter[face + 1] = bruteForceParameter(B, C, D, a, b);
                    for (int f : {face, face + 1})
                        if (parameter[f] < best) {
                            best = parameter[f];
                            bestFace = f;
                        }
                }
            LokcLineSegmentResult result = blankResult();
            const int hit = segment(a, b, result);
            ASSERT_EQ(hit, best <= 1 ? 1 : 0) << "field " << k << " segment " << s << " brute-force face "
                                              << bestFace << " at " << best;
            if (!hit) {
                ++misses;
                continue;
            }
            ++hits;
            const KaReal L = (b - a).norm();
            EXPECT_NEAR(result.distance, best * L, 1e-9 * (1 + L)) << k << " " << s;
            ASSERT_GE(result.faceIndex, 0);
            ASSERT_LT(result.faceIndex, static_cast<int>(parameter.size()));
            // The triangle reported is the nearest, or crossed at the same point.
            EXPECT_NEAR(parameter[result.faceIndex], best, 1e-9) << k << " " << s << " " << bestFace;
            EXPECT_NEAR((result.position - world(a + (b - a) * best)).norm(), 0, 1e-9 * (1 + L));
        }
    }
    // Both outcomes are well represented.
    EXPECT_GT(hits, fields * segmentsPerField / 5);
    EXPECT_GT(misses, fields * segmentsPerField / 5);
}

} // namespace

} // namespace test_heightfieldlinesegment
