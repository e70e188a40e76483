/*
 * Checks segment queries on composites, on triangle lists fed by callbacks, and on axis-sort
 * spaces. The composite tests place spheres and boxes so the expected distances can be worked out
 * by hand, and check which model and primitive are reported. The triangle-list tests build a
 * random terrain whose triangles reach the list only through two generator callbacks. They compare
 * each query against a brute-force oracle over every triangle and count the generator calls. The
 * space tests compare the nearest, filtered and all queries with separate per-model queries.
 * gTerrain is shared state: the generators read it, so they run only while a triangle-list fixture
 * has set it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "composite_support.h"
#include "kcd/src/frame/kcdlinesegment.h"
#include "kcd/src/frame/kcdspace.h"
#include "kcd/src/frame/kcdspacelinesegment.h"
#include "kcd/src/mesh/segmenttriangle.h"
#include "kcd/src/primitives/ixtrianglelistlinesegment.h"
#include "kcd/src/primitives/kcdbox.h"
#include "kcd/src/primitives/kcdsphere.h"
#include "kcd/src/primitives/kcdtrianglelist.h"
#include "placed_model_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_linesegmentqueries {

namespace {

using kcdtest::Composite;
using kcdtest::CompositeTest;
using kcdtest::Element;
using kcdtest::PlacedModel;

// Distance and faceIndex start at -1 as markers, so a test can tell whether a query wrote them.
LokcLineSegmentResult freshResult()
{
    LokcLineSegmentResult r = {};
    r.distance = -1;
    r.faceIndex = -1;
    return r;
}

// ---- Composites ----

class CompositeSegmentTest : public CompositeTest {
protected:
    void SetUp() override
    {
        CompositeTest::SetUp();
        LokcRegisterBasicPrimitiveInteractions(); // the sphere and box segments
    }
};

// Used as an element filter with data set to one model: it rejects that model and accepts every
// other.
int refuseFirst(void *data, LokcModel *element) { return element != data; }

TEST_F(CompositeSegmentTest, TheNearerElementIsHitAndNamed)
{
    Composite c;
    // These are unit spheres centred at x 0 and x 4, so their surfaces along x lie at -1, 1, 3 and
    // 5.
    Element a(LokcSphereCreate(1), 0, 0, 0), b(LokcSphereCreate(1), 4, 0, 0);
    c.add(a);
    c.add(b);
    c.computeBounds();
    struct Case {
        double from, to, distance;
        LokcModel *model;
    } cases[] = {{-5, 10, 4, a.model}, {10, -5, 5, b.model}};
    for (const Case &k : cases) {
        const KaVector3 p0 = {k.from, 0, 0}, p1 = {k.to, 0, 0};
        LokcLineSegmentResult r = freshResult();
        ASSERT_EQ(LokcModelLineSegment(c.model, p0, p1, &r), 1);
        EXPECT_NEAR(r.distance, k.distance, 1e-12);
        EXPECT_EQ(r.model, k.model);
        EXPECT_EQ(r.primitiveModel, k.model);
        EXPECT_NEAR(std::fabs(r.normal.x), 1, 1e-12);
    }
    // The element filter, and a disabled element, leave the far one.
    const KaVector3 p0 = {-5, 0, 0}, p1 = {10, 0, 0};
    LokcLineSegmentResult r = freshResult();
    ASSERT_EQ(LokcModelLineSegmentWithFilter(c.model, p0, p1, refuseFirst, a.model, &r), 1);
    EXPECT_EQ(r.model, b.model);
    // With a disabled, the segment from -5 first reaches b's surface at 3, a distance of 8.
    LokcModelSetTemporaryDisabledStatus(a.model, 2);
    r = freshResult();
    ASSERT_EQ(LokcModelLineSegment(c.model, p0, p1, &r), 1);
    EXPECT_EQ(r.model, b.model);
    EXPECT_NEAR(r.distance, 8, 1e-12);
    // Nothing on the way: a miss.
    const KaVector3 q0 = {-5, 3, 0}, q1 = {10, 3, 0};
    r = freshResult();
    EXPECT_EQ(LokcModelLineSegment(c.model, q0, q1, &r), 0);
    EXPECT_EQ(r.faceIndex, -1);
}

TEST_F(CompositeSegmentTest, ANestedCompositeReportsItsInnermostModel)
{
    Composite outer, inner;
    // The box sizes are full lengths, so this box spans -1 to 1 on each axis and its top face is
    // at z 1.
    Element deep(LokcBoxCreate(2, 2, 2), 0, 0, 0);
    inner.add(deep);
    outer.add(inner, 3, 0, 0);
    // Element 13 of the matrix is the y translation. The inner composite thus sits at x 3, y 1,
    // and the segment at (3, 1) falls inside the box's x-y extent.
    outer.tm[13] = 1; // the whole composite 1 m along y
    outer.computeBounds();
    const KaVector3 p0 = {3, 1, 10}, p1 = {3, 1, -10};
    LokcLineSegmentResult r = freshResult();
    // Falling from z 10 onto the top face at z 1 gives a distance of 9. The model reported is the
    // outer composite's element (the inner composite), and the primitive is the box.
    ASSERT_EQ(LokcModelLineSegment(outer.model, p0, p1, &r), 1);
    EXPECT_EQ(r.model, inner.model);
    EXPECT_EQ(r.primitiveModel, deep.model);
    EXPECT_NEAR(r.distance, 9, 1e-12);
    EXPECT_NEAR(r.position.z, 1, 1e-12);
    EXPECT_NEAR(r.normal.z, 1, 1e-12);
}

// ---- Triangle lists ----

// A host terrain of n x n unit cells over [0, n] x [0, n] with random heights,
// two triangles per cell: lower (i, j), (i+1, j), (i, j+1) numbered
// 2 (j n + i), upper (i+1, j), (i+1, j+1), (i, j+1) one more.
struct Terrain {
    // With n = 8 there are 128 triangles and 81 grid heights, indexed y (n + 1) + x.
    static constexpr int n = 8;
    std::vector<KaReal> heights; // (n + 1)^2
    KaReal corners[2 * n * n][3][3];
    KaReal normals[2 * n * n][3];
    LokcUserTriangle buffer[2 * n * n];
    int segmentCalls = 0;
    int indexCalls = 0;

    explicit Terrain(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> h(-1, 1);
        heights.resize((n + 1) * (n + 1));
        for (KaReal &z : heights)
            z = h(rng);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // The corners of the lower triangle (t = 0) and the upper one (t = 1) are both
                // listed anticlockwise seen from above, so both cross products below point up
                // (positive z).
                const int at[2][3][2] = {{{i, j}, {i + 1, j}, {i, j + 1}}, {{i + 1, j}, {i + 1, j + 1}, {i, j + 1}}};
                for (int t = 0; t < 2; ++t) {
                    // Cell (2, 4) gives 68 for its lower triangle and 69 for its upper one.
                    const int index = 2 * (j * n + i) + t;
                    for (int k = 0; k < 3; ++k) {
                        corners[index][k][0] = at[t][k][0];
                        corners[index][k][1] = at[t][k][1];
                        corners[index][k][2] = heights[at[t][k][1] * (n + 1) + at[t][k][0]];
                    }
                    lsVec3 a(corners[index][0][0], corners[index][0][1], corners[index][0][2]);
                    lsVec3 b(corners[index][1][0], corners[index][1][1], corners[index][1][2]);
                    lsVec3 c(corners[index][2][0], corners[index][2][1], corners[index][2][2]);
                    lsVec3 normal;
                    lsCross(b - a, c - a, normal);
                    normal.normalize();
                    normals[index][0] = normal.x;
                    normals[index][1] = normal.y;
                    normals[index][2] = normal.z;
                }
            }
    }
    // Fills one slot of the list's user triangles from terrain triangle index. The recorded index
    // is what the tests expect back as faceIndex.
    void deliver(LokcTriangleList *list, int slot, int index)
    {
        LokcUserTriangle &t = list->mUserTriangles[slot];
        for (int k = 0; k < 3; ++k)
            t.vertex[k] = corners[index][k];
        t.normal = normals[index];
        t.edgeValue[0] = nullptr;
        t.index = index;
    }
    lsVec3 corner(int index, int k) const
    {
        return lsVec3(corners[index][k][0], corners[index][k][1], corners[index][k][2]);
    }
};

// The generators are plain function pointers that receive no user data, so they reach the terrain
// through this global.
Terrain *gTerrain = nullptr;

LokcTriangleList *listOfPair(LokcModelPair *pair, LokcGeometry *list)
{
    // The index-generator test passes a null pair with an explicit geometry, which is why the
    // explicit geometry is preferred.
    return static_cast<LokcTriangleList *>(list ? list : pair->model2->mGeometry);
}

// The sphere generator delivers no triangles; only segment queries are exercised here.
int32_t noSphere(LokcModelPair *, const KaVector3, KaReal, LokcGeometry *) { return 0; }

// Every triangle whose x-y box meets the piece's x-y box.
int32_t segmentGenerator(LokcModelPair *pair, const KaVector3 p0, const KaVector3 p1, LokcGeometry *geometry)
{
    LokcTriangleList *list = listOfPair(pair, geometry);
    ++gTerrain->segmentCalls;
    // This is only the piece's x-y extent, so the selection is a superset: heights are ignored,
    // and the list's own tests sort out real hits.
    const double lo[2] = {std::min(p0[0], p1[0]), std::min(p0[1], p1[1])};
    const double hi[2] = {std::max(p0[0], p1[0]), std::max(p0[1], p1[1])};
    int count = 0;
    for (int index = 0; index < 2 * Terrain::n * Terrain::n; ++index) {
        double tlo[2] = {1e9, 1e9}, thi[2] = {-1e9, -1e9};
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 2; ++a) {
                tlo[a] = std::min(tlo[a], gTerrain->corners[index][k][a]);
                thi[a] = std::max(thi[a], gTerrain->corners[index][k][a]);
            }
        // A triangle is skipped when its x-y box is separated from the piece's on either axis.
        if (thi[0] < lo[0] || tlo[0] > hi[0] || thi[1] < lo[1] || tlo[1] > hi[1])
            continue;
        if (count < list->mUserTriangleCapacity)
            gTerrain->deliver(list, count, index);
        ++count; // the count may exceed the capacity; only the capacity is read
    }
    list->mUserTriangleCount = count;
    return count;
}

// Delivers exactly the requested indices into slots 0 to count - 1 and reports success.
int32_t indexGenerator(LokcModelPair *pair, int count, const int *indices, LokcGeometry *geometry)
{
    LokcTriangleList *list = listOfPair(pair, geometry);
    ++gTerrain->indexCalls;
    for (int k = 0; k < count; ++k)
        gTerrain->deliver(list, k, indices[k]);
    list->mUserTriangleCount = count;
    return 1;
}

class TriangleListSegmentTest : public CompositeSegmentTest {
protected:
    void SetUp() override
    {
        CompositeSegmentTest::SetUp();
        LokcTriangleListRegisterLineSegment();
        terrain = std::make_unique<Terrain>(7);
        gTerrain = terrain.get();
        // gTerrain is set before the list exists, so any generator call during creation or setup
        // already finds the terrain.
        LokcGeometry *g = LokcTriangleListCreate(1, 1, 1, noSphere, nullptr, segmentGenerator);
        // The box's z range of -1 to 1 covers every height, because heights are drawn from [-1,
        // 1).
        const KaVector3 lo = {0, 0, -1}, hi = {Terrain::n, Terrain::n, 1};
        LokcTriangleListSetAABB(g, lo, hi);
        LokcTriangleListSetIndexGenerator(g, indexGenerator);
        // The buffer has a slot for every triangle, so even a generator call selecting all 128
        // fits.
        LokcTriangleListSetUserTriangles(g, terrain->buffer, 0, 2 * Terrain::n * Terrain::n);
        list = std::make_unique<PlacedModel>(g);
    }
    void TearDown() override
    {
        // The list is destroyed before gTerrain is cleared, so no callback can run with a null
        // terrain.
        list.reset();
        gTerrain = nullptr;
        CompositeSegmentTest::TearDown();
    }

    // The nearest hit of every triangle (world), or distance -1 for none.
    void bruteForce(const lsVec3 &w0, const lsVec3 &w1, KaReal &distance, int &face) const
    {
        const lsTransform &tm = *lsTransformFromMatrix(list->tm);
        const lsVec3 d = w1 - w0;
        // best is passed by address to every call, so a later triangle replaces the answer only
        // when nearer, and the final distance and face are the nearest.
        KaReal best = 2;
        distance = -1;
        face = -1;
        for (int index = 0; index < 2 * Terrain::n * Terrain::n; ++index) {
            lsVec3 a, b, c, n, hit;
            tm.transformPoint(terrain->corner(index, 0), a);
            tm.transformPoint(terrain->corner(index, 1), b);
            tm.transformPoint(terrain->corner(index, 2), c);
            // The normal is transformed as a direction, without the placement's translation.
            tm.transformVector(lsVec3(terrain->normals[index][0], terrain->normals[index][1],
                                      terrain->normals[index][2]),
                               n);
            KaReal at;
            if (SegmentTriangleIntersect(a, b, c, n, w0, w1, d, d.norm(), &best, &hit, &at)) {
                distance = at;
                face = index;
            }
        }
    }

    std::unique_ptr<Terrain> terrain;
    std::unique_ptr<PlacedModel> list;
};

TEST_F(TriangleListSegmentTest, RandomSegmentsFindTheNearestTriangle)
{
    std::mt19937 rng(11);
    // x and y reach 2 past the grid on each side, so some segments miss the terrain entirely.
    std::uniform_real_distribution<double> xy(-2, Terrain::n + 2), z(-3, 3);
    int hits = 0;
    for (int trial = 0; trial < 200; ++trial) {
        kcdtest::randomRigid(rng, list->tm);
        const lsTransform &tm = *lsTransformFromMatrix(list->tm);
        lsVec3 a(xy(rng), xy(rng), z(rng)), b(xy(rng), xy(rng), z(rng));
        // Every fourth segment is cut to a tenth of its length, making short pieces that often end
        // before the surface.
        if (trial % 4 == 0) // some short, some steep
            b = a + (b - a) * 0.1;
        lsVec3 w0, w1;
        tm.transformPoint(a, w0);
        tm.transformPoint(b, w1);
        const KaVector3 p0 = {w0.x, w0.y, w0.z}, p1 = {w1.x, w1.y, w1.z};
        KaReal expected;
        int face;
        bruteForce(w0, w1, expected, face);
        LokcLineSegmentResult r = freshResult();
        const int hit = LokcModelLineSegment(list->model, p0, p1, &r);
        // The list must hit exactly when the oracle found some triangle.
        ASSERT_EQ(hit, expected >= 0 ? 1 : 0) << trial;
        if (!hit) {
            EXPECT_EQ(r.faceIndex, -1);
            continue;
        }
        ++hits;
        EXPECT_NEAR(r.distance, expected, 1e-9) << trial;
        EXPECT_EQ(r.faceIndex, face) << trial;
        lsVec3 n;
        tm.transformVector(lsVec3(terrain->normals[face][0], terrain->normals[face][1], terrain->normals[face][2]),
                           n);
        EXPECT_NEAR(r.normal.dot(n), 1, 1e-12);
        lsVec3 along = w1 - w0;
        along.normalize();
        // The position lies at the reported distance along the unit direction from w0, so the
        // distance is a world length, not a fraction of the segment.
        EXPECT_NEAR((r.position - (w0 + along * r.distance)).norm(), 0, 1e-9);
    }
    EXPECT_GT(hits, 40); // the oracle saw enough hits to mean something
}

TEST_F(TriangleListSegmentTest, AHintedTriangleIsTakenWithoutTheSegmentGenerator)
{
    const KaVector3 p0 = {2.3, 4.6, 5}, p1 = {2.3, 4.6, -5};
    LokcLineSegmentResult r = freshResult();
    ASSERT_EQ(LokcModelLineSegment(list->model, p0, p1, &r), 1);
    // (2.3, 4.6) falls in cell (2, 4), so the expected face is 2 * (4 * 8 + 2) = 68.
    EXPECT_EQ(r.faceIndex, 2 * (4 * Terrain::n + 2)); // u + v = 0.9: the lower triangle
    EXPECT_GT(r.normal.z, 0);
    const int face = r.faceIndex;
    const KaReal distance = r.distance;

    // Again, with the result's hint and the first hit good enough.
    terrain->segmentCalls = 0;
    // r still holds face 68 from the first query, and that serves as the hint. The expected counts
    // below show the hinted query used the index generator once and never the segment generator.
    r.acceptFirstHit = 1;
    r.distance = -1;
    ASSERT_EQ(LokcTriangleListLineSegment(list->model, p0, p1, &r), 1);
    EXPECT_EQ(r.faceIndex, face);
    EXPECT_NEAR(r.distance, distance, 1e-12);
    EXPECT_EQ(terrain->segmentCalls, 0);
    EXPECT_EQ(terrain->indexCalls, 1);

    // A short segment inside the grown box is searched in one piece.
    const KaVector3 s0 = {5.5, 5.5, 0.4}, s1 = {5.5, 5.5, -0.4};
    r = freshResult();
    LokcModelLineSegment(list->model, s0, s1, &r);
    // The count was reset to 0 before the hinted query, which added nothing, so 1 means this whole
    // segment took a single generator call.
    EXPECT_EQ(terrain->segmentCalls, 1);

    // Degenerate segments and segments beside the list miss.
    const KaVector3 far0 = {50, 50, 5}, far1 = {50, 50, -5};
    // A zero-length segment misses, and so does one at (50, 50), far outside the list's box.
    EXPECT_EQ(LokcModelLineSegment(list->model, p0, p0, &r), 0);
    EXPECT_EQ(LokcModelLineSegment(list->model, far0, far1, &r), 0);
}

TEST_F(TriangleListSegmentTest, OneDeliveredTriangleIsTestedAlone)
{
    const int index = 2 * (4 * Terrain::n + 2);
    // Calling the index generator directly puts triangle 68 alone in slot 0.
    indexGenerator(nullptr, 1, &index, list->geometry.get());
    const KaVector3 p0 = {2.3, 4.6, 5}, p1 = {2.3, 4.6, -5}, q0 = {7.5, 7.5, 5}, q1 = {7.5, 7.5, -5};
    LokcLineSegmentResult r = freshResult();
    EXPECT_EQ(LokcTriangleListTriangleLineSegment(list->model, p0, p1, 0, &r), 1);
    EXPECT_EQ(r.faceIndex, index);
    // (7.5, 7.5) lies over cell (7, 7), not under triangle 68, so the one delivered triangle is
    // missed.
    EXPECT_EQ(LokcTriangleListTriangleLineSegment(list->model, q0, q1, 0, &r), 0);
    // Only slot 0 holds a triangle, so slot 1 and slot -1 both report no hit.
    EXPECT_EQ(LokcTriangleListTriangleLineSegment(list->model, p0, p1, 1, &r), 0);  // not delivered
    EXPECT_EQ(LokcTriangleListTriangleLineSegment(list->model, p0, p1, -1, &r), 0);
}

// ---- Spaces ----

class SpaceSegmentTest : public CompositeSegmentTest {
protected:
    void SetUp() override
    {
        CompositeSegmentTest::SetUp();
        space = LokcAxisSortCreate(7, 16, 64, 0);
    }
    void TearDown() override
    {
        // The space is destroyed before the base teardown runs.
        LokcSpaceDestroy(space);
        CompositeSegmentTest::TearDown();
    }
    LokcSpace space = nullptr;
};

TEST_F(SpaceSegmentTest, AnEmptySpaceHitsNothing)
{
    const KaVector3 p0 = {0, 0, 0}, p1 = {1, 0, 0};
    LokcLineSegmentResult r = freshResult();
    EXPECT_FALSE(LokcSpaceLineSegmentNearest(space, p0, p1, &r));
    // On a miss the nearest query leaves 1e25 as the distance, and the oracle below starts from
    // that same value.
    EXPECT_EQ(r.distance, 1e25);
    EXPECT_EQ(LokcSpaceLineSegmentAll(space, p0, p1, &r, 1), 0);
}

// Boxes get the odd tags (k % 2 picks the box), so this filter keeps the boxes and rejects the
// spheres and the composite, which has tag 10.
int acceptOdd(LokcModel *model, void *) { return model->mTag % 2 == 1; }

TEST_F(SpaceSegmentTest, NearestIsTheLeastOfTheModelQueries)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> place(-5, 5), size(0.3, 1.5);
    std::vector<std::unique_ptr<PlacedModel>> models;
    for (int k = 0; k < 10; ++k) {
        LokcGeometry *g = k % 2 ? LokcBoxCreate(size(rng), size(rng), size(rng)) : LokcSphereCreate(size(rng));
        models.push_back(std::make_unique<PlacedModel>(g));
        kcdtest::randomRigid(rng, models.back()->tm);
        models.back()->at(place(rng), place(rng), place(rng));
        LokcModelSetTag(models.back()->model, k);
        ASSERT_EQ(LokcSpaceInsertModel(space, models.back()->model), 1);
    }
    // A composite of two spheres takes part through its elements.
    Composite c;
    Element a(LokcSphereCreate(1), 0, 0, 0), b(LokcSphereCreate(1), 0, 3, 0);
    c.add(a);
    c.add(b);
    LokcModelSetTag(c.model, 10);
    ASSERT_EQ(LokcSpaceInsertModel(space, c.model), 1);
    // Queries run only after EndChanges closes the batch of insertions.
    LokcSpaceEndChanges(space);

    int hits = 0;
    for (int trial = 0; trial < 100; ++trial) {
        // Through a point near one of the models, so most segments hit.
        const KaReal *aim = models[trial % models.size()]->tm + 12;
        KaVector3 p0, p1;
        for (int i = 0; i < 3; ++i) {
            p0[i] = place(rng) * 2;
            // This makes the segment's midpoint the jittered aim point: with p0 = 4 and an aim of
            // 1, p1 = -2. Most segments therefore pass near a model.
            p1[i] = 2 * (aim[i] + place(rng) * 0.1) - p0[i];
        }
        KaReal least = 1e25, leastOdd = 1e25;
        LokcModel *nearest = nullptr;
        int hitCount = 0;
        std::vector<LokcModel *> all;
        for (auto &m : models)
            all.push_back(m->model);
        all.push_back(c.model);
        for (LokcModel *m : all) {
            LokcLineSegmentResult r = freshResult();
            if (!LokcModelLineSegment(m, p0, p1, &r))
                continue;
            ++hitCount;
            if (r.distance < least) {
                least = r.distance;
                nearest = m;
            }
            if (m->mTag % 2 == 1 && r.distance < leastOdd)
                leastOdd = r.distance;
        }
        LokcLineSegmentResult r = freshResult();
        ASSERT_EQ(LokcSpaceLineSegmentNearest(space, p0, p1, &r), nearest != nullptr) << trial;
        // Exact equality: the space must report the very distance the per-model query computed.
        EXPECT_EQ(r.distance, least) << trial;
        if (nearest) {
            EXPECT_EQ(r.model, nearest) << trial;
        }
        r = freshResult();
        LokcSpaceLineSegmentNearestFiltered(space, p0, p1, acceptOdd, nullptr, &r);
        // When no odd-tagged model is hit, leastOdd stays 1e25, matching the value a miss leaves.
        EXPECT_EQ(r.distance, leastOdd) << trial;
        LokcLineSegmentResult results[11];
        // The expected count takes the composite as one model, since it was queried as a single
        // model above.
        EXPECT_EQ(LokcSpaceLineSegmentAll(space, p0, p1, results, 11), hitCount) << trial;
        if (hitCount > 1) { // a short array holds what fits
            EXPECT_EQ(LokcSpaceLineSegmentAll(space, p0, p1, results, 1), 1) << trial;
        }
        hits += nearest != nullptr;
    }
    EXPECT_GT(hits, 50);
    // Removals are wrapped in BeginChanges, mirroring the insertions, before the models go out of
    // scope.
    LokcSpaceBeginChanges(space);
    for (auto &m : models)
        LokcSpaceRemoveModel(m->model);
    LokcSpaceRemoveModel(c.model);
}

} // namespace

} // namespace test_linesegmentqueries
