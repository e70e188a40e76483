// ZkTriangleMeshData: welding, creation modes, half-edge linking with the
// edge angles, vertex fans, corner normals, deformation updates and mass
// properties, checked against values computed apart from the mesh data.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "api/collision/zktrianglemeshdata.h"
#include "trianglemesh_fixture.h"

namespace test_trianglemeshdata {

using entity_fixture::Capture;
using namespace trianglemesh_fixture;
using Zk::ZkTriangleMeshData;

// Two triangles of the unit square z = 0 sharing the diagonal (0,0,0)-(1,1,0).
void addSquare(ZkTriangleMeshData &d)
{
    const ZkVector3 p0(0, 0, 0), p1(1, 0, 0), p2(1, 1, 0), p3(0, 1, 0);
    d.addTriangle(p0, p1, p2, 0);
    d.addTriangle(p0, p2, p3, 0);
}

TEST(TriangleMeshData, CoplanarNeighboursAreLinkedWithCosineOneAndSineZero)
{
    Capture capture;
    ZkTriangleMeshData d;
    addSquare(d);
    d.buildHalfEdges();
    EXPECT_TRUE(capture.warnings.empty());
    EXPECT_EQ(d.getCreationMode(), ZkTriangleMeshData::kBuilt);
    // The diagonal is edge 2 of triangle 0 (p2 -> p0) and edge 0 of triangle 1 (p0 -> p2).
    EXPECT_EQ(d.getOppositeHalfEdge(2), 3);
    EXPECT_EQ(d.getOppositeHalfEdge(3), 2);
    EXPECT_EQ(d.getTriangleNeighborIndex(0, 2), 1);
    EXPECT_EQ(d.getTriangleNeighborIndex(1, 0), 0);
    EXPECT_EQ(d.getCosine(0, 2), 1.0f);
    EXPECT_EQ(d.getSine(0, 2), 0.0f);
    EXPECT_EQ(d.getCosine(1, 0), 1.0f);
    // Border edges keep no neighbour and no angle.
    EXPECT_EQ(d.getTriangleNeighborIndex(0, 0), -1);
    EXPECT_EQ(d.getCosine(0, 0), -2.0f);
    EXPECT_EQ(d.getSine(0, 0), -2.0f);
}

// One triangle reversed against its neighbour, and three triangles on one
// edge: linked all the same, or the third left as a border, with the count
// in the warning.
TEST(TriangleMeshData, FlippedAndDuplicatedEdgesAreCountedInTheirWarnings)
{
    {
        Capture capture;
        ZkTriangleMeshData d;
        const ZkVector3 p0(0, 0, 0), p1(1, 0, 0), p2(1, 1, 0), p3(0, 1, 0);
        d.addTriangle(p0, p1, p2, 0);
        d.addTriangle(p0, p3, p2, 0); // reversed
        d.buildHalfEdges();
        EXPECT_EQ(d.getTriangleNeighborIndex(0, 2), 1);
        EXPECT_EQ(d.getTriangleNeighborIndex(1, 2), 0);
        EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::buildHalfEdges - there were 1 flipped triangles.\n"));
        EXPECT_EQ(capture.warnings.size(), 1u);
    }
    {
        Capture capture;
        ZkTriangleMeshData d;
        const ZkVector3 a(0, 0, 0), b(1, 0, 0);
        d.addTriangle(a, b, ZkVector3(0.5, 1, 0), 0);
        d.addTriangle(b, a, ZkVector3(0.5, -1, 0), 0);
        d.addTriangle(b, a, ZkVector3(0.5, 0, 1), 0);
        d.buildHalfEdges();
        EXPECT_TRUE(capture.hasWarning("there were 1 duplicated edges. The mesh might cause invalid collision "
                                       "response.\n"));
        // Half-edges 0, 3, 6 lie on the edge; the lowest two are linked.
        EXPECT_EQ(d.getOppositeHalfEdge(0), 3);
        EXPECT_EQ(d.getOppositeHalfEdge(3), 0);
        EXPECT_EQ(d.getOppositeHalfEdge(6), -1);
    }
}

// A degenerate triangle is refused (-1) and its tag number skipped; a corner
// that is not finite is refused the same way, before any welding, so the
// weld order and the normals never see it.
TEST(TriangleMeshData, RefusedTrianglesReturnMinusOneAndSkipTheirTag)
{
    Capture capture;
    ZkTriangleMeshData d;
    EXPECT_EQ(d.addTriangle(ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), ZkVector3(0, 1, 0), 0), 0);
    EXPECT_EQ(d.addTriangle(ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), ZkVector3(2, 0, 0), 0), -1);
    EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::addTriangle() - degenerate triangle ignored: [(0, 0, 0), "
                                   "(1, 0, 0), (2, 0, 0)]"));
    EXPECT_EQ(d.addTriangle(ZkVector3(0, 0, 1), ZkVector3(1, 0, 1), ZkVector3(0, 1, 1), 0), 1);
    EXPECT_EQ(d.getTriangleTag(0), 0u);
    EXPECT_EQ(d.getTriangleTag(1), 2u);

    const double nan = std::nan("");
    EXPECT_EQ(d.addTriangle(ZkVector3(nan, 0, 0), ZkVector3(1, 0, 2), ZkVector3(0, 1, 2), 0), -1);
    EXPECT_EQ(d.addTriangle(ZkVector3(0, 0, 3), ZkVector3(INFINITY, 0, 3), ZkVector3(0, 1, 3), 0.1), -1);
    EXPECT_EQ(d.addTriangle(ZkVector3(0, 0, 4), ZkVector3(1, 0, 4), ZkVector3(0, 1, 4), 0), 2);
    EXPECT_EQ(d.getTriangleTag(2), 5u);
    EXPECT_EQ(d.getTriangleCount(), 3u);
    // A smaller epsilon admits the thin triangle.
    d.setTriangleAreaEpsilon(1e-20);
    EXPECT_EQ(d.addTriangle(ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), ZkVector3(2, 1e-12, 0), 0), 3);
}

// Weld distance -1 never merges, 0 merges equal coordinates only, 0.1 merges
// with the first earlier vertex within 0.1; the same rules hold for vertices
// referenced by pointer.
TEST(TriangleMeshData, WeldDistanceDecidesWhichCornersShareAVertex)
{
    struct Case {
        double weld;
        bool exactShared, nearShared;
    } cases[] = {{-1, false, false}, {0, true, false}, {0.1, true, true}};
    for (const Case &c : cases) {
        for (bool byPointer : {false, true}) {
            ZkVector3 v[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0.05, 1, 0}, {1, 1, 0}};
            ZkTriangleMeshData d;
            if (byPointer) {
                d.addTriangle(&v[0], &v[1], &v[2], c.weld);
                d.addTriangle(&v[3], &v[5], &v[4], c.weld);
            } else {
                d.addTriangle(v[0], v[1], v[2], c.weld);
                d.addTriangle(v[3], v[5], v[4], c.weld);
            }
            ZkVector3 *a0, *a1, *a2, *b0, *b1, *b2;
            d.getTriangleVertexPointers(0, &a0, &a1, &a2);
            d.getTriangleVertexPointers(1, &b0, &b1, &b2);
            EXPECT_EQ(b0 == a1, c.exactShared) << c.weld << " " << byPointer;
            EXPECT_EQ(b2 == a2, c.nearShared) << c.weld << " " << byPointer;
            EXPECT_NE(b1, a0);
            // A merged corner keeps the first vertex's coordinates.
            EXPECT_EQ((*b2)[0], c.nearShared ? 0.0 : 0.05);
        }
    }
}

// Additions by copy grow the vertex storage (n + n/2 + 1): the half-edges
// follow their vertices to the new storage, also when the corners given are
// the mesh's own vertices.
TEST(TriangleMeshData, GrowingVertexStorageKeepsEveryTriangleOnItsCorners)
{
    ZkTriangleMeshData d;
    d.reserveVertices(3);
    std::vector<Triangle> expected;
    for (int i = 0; i < 40; ++i) {
        const Triangle t = {ZkVector3(i, 0, 0), ZkVector3(i, 1, 0), ZkVector3(i, 0, 1)};
        ASSERT_EQ(d.addTriangle(t.a, t.b, t.c, -1), 2 * i);
        expected.push_back(t);
        // Corners taken from the mesh itself: copied before the storage moves.
        ZkVector3 *a, *b, *c;
        d.getTriangleVertexPointers(static_cast<unsigned>(2 * i), &a, &b, &c);
        ASSERT_EQ(d.addTriangle(*c, *a, *b, -1), 2 * i + 1);
        expected.push_back({t.c, t.a, t.b});
    }
    for (unsigned t = 0; t < d.getTriangleCount(); ++t) {
        ZkVector3 *a, *b, *c;
        d.getTriangleVertexPointers(t, &a, &b, &c);
        ASSERT_EQ(*a, expected[t].a) << t;
        ASSERT_EQ(*b, expected[t].b) << t;
        ASSERT_EQ(*c, expected[t].c) << t;
    }
}

// Creation methods do not mix; pointers outside the external array and null
// pointers are refused.
TEST(TriangleMeshData, OneCreationMethodAtATime)
{
    Capture capture;
    ZkVector3 v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ZkVector3 outside(0, 0, 1);
    {
        ZkTriangleMeshData d;
        EXPECT_EQ(d.addTriangle(v[0], v[1], v[2], 0), 0);
        EXPECT_EQ(d.addTriangle(&v[0], &v[1], &v[2], 0), -1);
        EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::addTriangle  Only one creation method can be used at "
                                       "the same time\n"));
        d.setVertexArray(Zk::ZkFixedArray<ZkVector3>(v, 3));
        EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::setVertexArray is not usable since the creation method "
                                       "has already been set.\n"));
        d.setCreationMode(ZkTriangleMeshData::kVertexPointer);
        EXPECT_EQ(d.getCreationMode(), ZkTriangleMeshData::kExternallySet);
        EXPECT_EQ(d.addTriangle(v[0], v[1], v[2], 0), -1);
    }
    {
        ZkTriangleMeshData d;
        d.setVertexArray(Zk::ZkFixedArray<ZkVector3>(v, 3));
        EXPECT_EQ(d.addTriangle(&v[0], &v[1], &outside, 0), -1);
        EXPECT_TRUE(capture.hasWarning("some vertices are not in the array provided. Triangle is ignored.\n"));
        EXPECT_EQ(d.addTriangle(&v[0], nullptr, &v[2], 0), -1);
        EXPECT_EQ(d.addTriangle(&v[0], &v[1], &v[2], 0), 0);
        EXPECT_EQ(d.getCreationMode(), ZkTriangleMeshData::kVertexArray);
    }
    {
        ZkTriangleMeshData d;
        ZkVector3 *corners[6] = {&v[0], &v[1], &v[2], &v[0], &v[1], &v[1]};
        int results[2] = {7, 7};
        d.createFromTriangles(Zk::ZkFixedArray<ZkVector3 *>(corners, 6), 0, results);
        EXPECT_EQ(results[0], 0);
        EXPECT_EQ(results[1], -1);
        EXPECT_EQ(d.getCreationMode(), ZkTriangleMeshData::kFromTriangles);
        d.buildHalfEdges();
        d.buildHalfEdges();
        EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::buildHalfEdges - the Half-Edge structure is already "
                                       "built\n"));
    }
    {
        // Reserving: never less than there is; vertices only for copies.
        ZkTriangleMeshData d;
        d.reserveTriangles(4);
        d.reserveTriangles(2);
        EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::reserveTriangles  can't reserve less memory than "
                                       "already reserved (current allocated size = 4, asked size = 2)\n"));
        d.addTriangle(v[0], v[1], v[2], 0);
        d.reserveVertices(2);
        EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::reserveVertices  can't reserve less memory than "
                                       "already reserved (current allocated size = 3, asked size = 2)\n"));
        ZkTriangleMeshData p;
        p.addTriangle(&v[0], &v[1], &v[2], 0);
        p.reserveVertices(10);
        EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::reserveVertices  can't reserve memory since it is only "
                                       "necessary when adding vertex by copy."));
    }
    ZkTriangleMeshData empty;
    empty.buildHalfEdges();
    EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::buildHalfEdges - no data to build\n"));
    EXPECT_EQ(empty.getCreationMode(), ZkTriangleMeshData::kNoCreationMode);
}

// Indices outside the mesh give a warning and a harmless value in both
// configurations; only getTriangleNeighborIndex and updateVertexNormal's
// corner are fatal, and even then nothing outside the arrays is read.
TEST(TriangleMeshData, IndicesOutsideTheMeshAreReportedAndHarmless)
{
    Capture capture;
    ZkTriangleMeshData d;
    addSquare(d);
    d.buildHalfEdges();
    capture.warnings.clear();
    const unsigned far = 1000000;
    EXPECT_EQ(d.getTriangleNormal(far), ZkVector3());
    EXPECT_EQ(d.getOppositeHalfEdge(far), -1);
    EXPECT_EQ(d.getCosine(far, 0), -2.0f);
    EXPECT_EQ(d.getSine(0, 3), -2.0f);
    EXPECT_EQ(d.getTriangleTag(far), 0u);
    d.setTriangleTag(far, 3);
    ZkVector3 dummy;
    ZkVector3 *a = &dummy, *b = a, *c = a;
    d.getTriangleVertexPointers(far, &a, &b, &c);
    EXPECT_EQ(a, nullptr);
    LokcUserTriangle user = {};
    EXPECT_FALSE(d.copyTriangle(far, &user));
    Zk::ZkArray<unsigned> fan;
    d.getNeighborTriangleIndicesAtVertex(far, fan);
    d.getOrderedNeighborTriangleIndicesAtVertex(6, fan);
    EXPECT_TRUE(fan.empty());
    d.setTriangleHeightAndNormal(2, far, 0, 0, 0, nullptr);
    d.setTriangleHeightAndNormal(3, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(capture.warnings.size(), 12u);
    EXPECT_TRUE(capture.fatals.empty());

    EXPECT_EQ(d.getTriangleNeighborIndex(2, 0), -1);
    EXPECT_EQ(d.getTriangleNeighborIndex(0, 3), -1);
    EXPECT_EQ(capture.fatals.size(), 2u);
    EXPECT_TRUE(capture.hasFatal("ZkTriangleMeshData::getTriangleNeighbor: invalid indices\n"));
    d.computeVertexNormals(0);
    d.updateVertexNormal(0, 3);
    EXPECT_TRUE(capture.hasFatal("ZkTriangleMeshData::updateVertexNormal - incorrect localVertexIndex"));
}

// copyTriangle hands the collision module pointers into the mesh data.
TEST(TriangleMeshData, CopyTriangleFillsTheUserTriangleWithPointersIntoTheMesh)
{
    ZkTriangleMeshData d;
    addSquare(d);
    d.buildHalfEdges();
    LokcUserTriangle user = {};
    ASSERT_TRUE(d.copyTriangle(1, &user));
    ZkVector3 *a, *b, *c;
    d.getTriangleVertexPointers(1, &a, &b, &c);
    EXPECT_EQ(user.vertex[0], a->data());
    EXPECT_EQ(user.vertex[2], c->data());
    EXPECT_EQ(user.normal, d.getTriangleNormal(1).data());
    EXPECT_EQ(user.edgeValue[0], &d.getHalfEdges()[3].edgeCosine);
    EXPECT_EQ(user.edgeValue[5], &d.getHalfEdges()[5].edgeSine);
    EXPECT_EQ(*user.edgeValue[0], 1.0f);
    EXPECT_EQ(user.index, 1);
}

// Six triangles around (0, 0, 0): at the inner vertex the closed fan comes
// once; with one triangle removed the vertex is on the border and both sides
// are collected, the ordered form going round the vertex.
TEST(TriangleMeshData, FansAtInnerAndBorderVertices)
{
    for (bool open : {false, true}) {
        ZkTriangleMeshData d;
        const int count = open ? 5 : 6;
        // Triangle k spans the angles 60k to 60(k + 1) degrees, in an order
        // that keeps the walk honest: 3, 0, 4, 1, 5, 2.
        const int order[6] = {3, 0, 4, 1, 5, 2};
        std::vector<int> angleOf;
        for (int i = 0; i < 6; ++i) {
            const int k = order[i];
            if (open && k == 5)
                continue;
            const double a0 = k * M_PI / 3, a1 = (k + 1) * M_PI / 3;
            // Rounded so that the shared rim vertices weld exactly.
            auto rim = [](double a) {
                return ZkVector3(std::round(1e6 * std::cos(a)) / 1e6, std::round(1e6 * std::sin(a)) / 1e6, 0);
            };
            d.addTriangle(ZkVector3(0, 0, 0), rim(a0), rim(a1), 0);
            angleOf.push_back(k);
        }
        d.buildHalfEdges();
        // Start from corner 0 (the centre) of the triangle spanning 120 to 180 degrees.
        unsigned start = 0;
        for (unsigned t = 0; t < d.getTriangleCount(); ++t)
            if (angleOf[t] == 2)
                start = t;
        Zk::ZkArray<unsigned> fan, ordered;
        d.getNeighborTriangleIndicesAtVertex(3 * start, fan);
        d.getOrderedNeighborTriangleIndicesAtVertex(3 * start, ordered);
        ASSERT_EQ(fan.size(), static_cast<size_t>(count)) << open;
        std::set<unsigned> distinct(fan.begin(), fan.end());
        EXPECT_EQ(distinct.size(), static_cast<size_t>(count));
        EXPECT_EQ(fan[0], start);
        std::vector<int> angles;
        for (unsigned t : ordered)
            angles.push_back(angleOf[t]);
        if (open) {
            // First side 2, 3, 4 (walking "opposite of previous" up to the
            // border), then the second side 1, 0 inserted reversed after it.
            EXPECT_EQ(angles, (std::vector<int>{2, 3, 4, 0, 1}));
            std::vector<int> unordered;
            for (unsigned t : fan)
                unordered.push_back(angleOf[t]);
            EXPECT_EQ(unordered, (std::vector<int>{2, 3, 4, 1, 0}));
        } else {
            EXPECT_EQ(angles, (std::vector<int>{2, 3, 4, 5, 0, 1}));
        }
    }
}

// With threshold 1 only coplanar neighbours count: every corner of a cube
// gets its own face's normal; a second call warns and recomputes.
TEST(TriangleMeshData, CubeCornerNormalsAreTheirFaceNormals)
{
    Capture capture;
    ZkTriangleMeshData d;
    addAll(d, box(2, 2, 2));
    d.buildHalfEdges();
    d.computeVertexNormals(1.0);
    ASSERT_EQ(d.getVertexNormals().size(), 36u);
    for (unsigned t = 0; t < 12; ++t)
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_EQ(d.getVertexNormals()[3 * t + i], d.getTriangleNormal(t)) << t << " " << i;
    // Threshold -1: every triangle round the corner counts; a cube corner
    // touches three faces, each through one or two triangles, so the result
    // leans to the diagonal.
    d.computeVertexNormals(-1.0);
    EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::computeVertexNormals - vertex normals have already been "
                                   "computed."));
    for (const ZkVector3 &n : d.getVertexNormals()) {
        EXPECT_NEAR(n.length(), 1, 1e-12);
        EXPECT_GT(std::fabs(n[0]) * std::fabs(n[1]) * std::fabs(n[2]), 0.05);
    }
}

// The oracle: a sphere of 512 shuffled triangles, welded exactly. Every
// half-edge has an opposite whose opposite is itself, which joins the same
// two vertices the other way, and both carry the dot and the signed cross
// (along the first one's edge) of the two normals computed here from the
// corners. The sphere is convex: every sine is positive.
TEST(TriangleMeshData, SphereHalfEdgesMatchIndependentGeometry)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        std::vector<Triangle> triangles = sphere(3);
        shuffle(triangles, seed);
        Capture capture;
        ZkTriangleMeshData d;
        ASSERT_EQ(addAll(d, triangles), 512);
        d.buildHalfEdges();
        EXPECT_TRUE(capture.warnings.empty());
        const CxHalfEdge *h = d.getHalfEdges();
        for (unsigned e = 0; e < 3 * 512; ++e) {
            const int o = h[e].twin;
            ASSERT_GE(o, 0) << e;
            ASSERT_EQ(h[o].twin, static_cast<int>(e));
            const unsigned next = ZkTriangleMeshData::getNextHalfEdge(e);
            const unsigned onext = ZkTriangleMeshData::getNextHalfEdge(static_cast<unsigned>(o));
            ASSERT_EQ(h[o].vertex, h[next].vertex);
            ASSERT_EQ(h[onext].vertex, h[e].vertex);

            const Triangle &ta = triangles[e / 3], &tb = triangles[static_cast<unsigned>(o) / 3];
            const ZkVector3 na = unitNormal(ta.a, ta.b, ta.c), nb = unitNormal(tb.a, tb.b, tb.c);
            const ZkVector3 *corner[3] = {&ta.a, &ta.b, &ta.c};
            ZkVector3 edge = *corner[(e + 1) % 3] - *corner[e % 3];
            edge *= 1.0 / edge.length();
            EXPECT_NEAR(h[e].edgeCosine, na.dot(nb), 1e-6);
            EXPECT_NEAR(h[e].edgeSine, edge.dot(cross(na, nb)), 1e-6);
            EXPECT_EQ(h[o].edgeCosine, h[e].edgeCosine);
            EXPECT_EQ(h[o].edgeSine, h[e].edgeSine);
            EXPECT_GT(h[e].edgeSine, 0.0f);
        }
        // Each triangle's normal is its corners' unit normal.
        for (unsigned t = 0; t < 512; ++t) {
            const ZkVector3 n = unitNormal(triangles[t].a, triangles[t].b, triangles[t].c);
            EXPECT_NEAR((d.getTriangleNormal(t) - n).length(), 0, 1e-15);
        }
        if (HasFailure())
            break;
    }
}

// Moving the corners of one triangle marks the angles of its linked edges
// dirty; updateTriangleAngles recomputes them as the build does, and
// setTriangleAngles writes given values on both sides of the shared edge.
TEST(TriangleMeshData, DeformedTriangleAnglesAreMarkedAndRecomputed)
{
    ZkTriangleMeshData d;
    addSquare(d);
    d.buildHalfEdges();
    // Lift corner p3 = (0, 1, 0) of triangle 1 (its corner 2) to z = 1.
    d.setTriangleHeightAndNormal(2, 1, 0, 0, 1, nullptr);
    EXPECT_EQ(d.getCosine(1, 0), -3.0f);
    EXPECT_EQ(d.getCosine(0, 2), -3.0f);
    d.updateTriangleAngles(1);
    const ZkVector3 na(0, 0, 1);
    const ZkVector3 nb = unitNormal(ZkVector3(0, 0, 0), ZkVector3(1, 1, 0), ZkVector3(0, 1, 1));
    EXPECT_NEAR((d.getTriangleNormal(1) - nb).length(), 0, 1e-15);
    EXPECT_NEAR(d.getCosine(0, 2), na.dot(nb), 1e-7);
    ZkVector3 e(1, 1, 0); // edge 0 of triangle 1, p0 -> p2
    e *= 1 / e.length();
    EXPECT_NEAR(d.getSine(1, 0), e.dot(cross(nb, na)), 1e-7);
    EXPECT_EQ(d.getSine(0, 2), d.getSine(1, 0));

    EXPECT_TRUE(d.setTriangleAngles(0, 1, 0.5f, 0.25f));
    EXPECT_EQ(d.getCosine(1, 0), 0.5f);
    EXPECT_EQ(d.getSine(0, 2), 0.25f);
    EXPECT_FALSE(d.setTriangleAngles(0, 0, 0.5f, 0.25f));
}

// Mass properties at unit density against the analytic solids: a cube off
// the origin, a rotated cuboid (off-diagonal inertia) and the regular
// octahedron |x| + |y| + |z| <= r (volume 4r^3/3, inertia r^2/5 per unit
// mass about each axis). Inertia is per unit mass about the centre of mass.
TEST(TriangleMeshData, MassPropertiesOfClosedSolidsAreAnalytic)
{
    const double c = std::cos(0.3), s = std::sin(0.3), c2 = std::cos(1.1), s2 = std::sin(1.1);
    // R = Rz(0.3) Rx(1.1)
    const double R[9] = {c, -s * c2, s * s2, s, c * c2, -c * s2, 0, s2, c2};
    struct Case {
        const char *name;
        std::vector<Triangle> triangles;
        double volume;
        ZkVector3 centre;
        double inertia[3][3];
    };
    const double a = 1, b = 2, h = 3;
    const double d0 = (b * b + h * h) / 12, d1 = (a * a + h * h) / 12, d2 = (a * a + b * b) / 12;
    Case rotated = {"rotated cuboid", box(a, b, h, R, ZkVector3(-1, 0.5, 2)), a * b * h, ZkVector3(-1, 0.5, 2), {}};
    // I = R diag(d) R^T.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rotated.inertia[i][j] = R[3 * i] * d0 * R[3 * j] + R[3 * i + 1] * d1 * R[3 * j + 1] +
                                    R[3 * i + 2] * d2 * R[3 * j + 2];
    const double r = 1.5;
    const Case cases[] = {
        {"cube", box(2, 2, 2, nullptr, ZkVector3(1, 2, 3)), 8, ZkVector3(1, 2, 3),
         {{4.0 / 6, 0, 0}, {0, 4.0 / 6, 0}, {0, 0, 4.0 / 6}}},
        rotated,
        {"octahedron", octahedron(r, ZkVector3(0.25, -0.5, 1)), 4 * r * r * r / 3, ZkVector3(0.25, -0.5, 1),
         {{r * r / 5, 0, 0}, {0, r * r / 5, 0}, {0, 0, r * r / 5}}},
    };
    for (const Case &k : cases) {
        Capture capture;
        ZkTriangleMeshData d;
        addAll(d, k.triangles);
        d.buildHalfEdges();
        ZkVector3 com;
        double inertia[3][3], mass = 0;
        ASSERT_TRUE(d.computeMassProperties(&com, inertia, &mass)) << k.name;
        EXPECT_TRUE(capture.warnings.empty()) << k.name;
        EXPECT_NEAR(mass, k.volume, 1e-12) << k.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(com[i], k.centre[i], 1e-12) << k.name;
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(inertia[i][j], k.inertia[i][j], 1e-12) << k.name << " " << i << j;
        }
    }
}

TEST(TriangleMeshData, MassPropertiesNeedTheBuildAndWarnOnOpenSurfaces)
{
    Capture capture;
    ZkTriangleMeshData d;
    std::vector<Triangle> open = box(1, 1, 1);
    open.pop_back();
    addAll(d, open);
    ZkVector3 com;
    double inertia[3][3], mass = -1;
    EXPECT_FALSE(d.computeMassProperties(&com, inertia, &mass));
    EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::getMassProperties: mesh needs to be built first.\n"));
    EXPECT_EQ(mass, -1);
    d.buildHalfEdges();
    EXPECT_TRUE(d.computeMassProperties(&com, inertia, &mass));
    EXPECT_TRUE(capture.hasWarning("ZkTriangleMeshData::getMassProperties: mesh volume seems not to be closed."));
}

// The mesh data owns its rule-based subscriber: a replaced one and the last
// one are deleted exactly once (the sanitizers see a leak or a double free).
TEST(TriangleMeshData, OwnsItsGenericTriangleSubscriber)
{
    ZkTriangleMeshData data;
    EXPECT_EQ(data.getGenericTriangleSubscriber(), nullptr);
    auto *first = new Zk::ZkGenericTriangleSubscriber;
    first->setNodeRejectFilter("wheel");
    data.setGenericTriangleSubscriber(first);
    data.setGenericTriangleSubscriber(first);
    EXPECT_EQ(data.getGenericTriangleSubscriber(), first);
    auto *second = new Zk::ZkGenericTriangleSubscriber;
    data.setGenericTriangleSubscriber(second);
    EXPECT_EQ(data.getGenericTriangleSubscriber(), second);
}

} // namespace test_trianglemeshdata
