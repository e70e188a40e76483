// Deforming a terrain: moved triangles change the elevation, the cells'
// height ranges (sub-bins included), the collision bounds and the edge
// angles; a move that would break a sub-bin's sorting is refused.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "terrain_fixture.h"

namespace test_terraindeform {

using namespace terrain_fixture;
using TerrainDeform = TerrainSuite;

const double kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

ZkVector3 centroid(ZkTerrain *t, int i)
{
    ZkVector3 *a, *b, *c;
    t->getTriangleVertexPointers(i, &a, &b, &c);
    return (*a + *b + *c) / 3.0;
}

TEST_F(TerrainDeform, MovedTriangleSetsElevationHeightRangeAndBounds)
{
    struct Case {
        double height;
        int depth;
    };
    // Depth 1 with at most 6 triangles per cell refines every cell of the
    // flat ground (sub-bins keep the up axis z).
    for (const Case &c : {Case{-0.1, 0}, Case{1.0, 0}, Case{-0.1, 1}, Case{1.0, 1}}) {
        ZkTerrain *t = terrainOf(gridTriangles(8, 8.0, flat), 2, c.depth, 0, 6);
        if (c.depth > 0) {
            ASSERT_NE(t->getZkTriangleBin()->getSubBin(0), nullptr);
        }
        const int k = 2 * (8 * 3 + 4);
        const ZkVector3 mid = centroid(t, k);
        double up[3] = {0, 0, 1};
        t->setTriangleHeightAndNormal(k, c.height, c.height, c.height, up);
        t->deform();
        int tri = -1;
        EXPECT_DOUBLE_EQ(t->getElevation(mid[0], mid[1], nullptr, &tri, DBL_MAX), c.height);
        EXPECT_EQ(tri, k);
        double low = 0, high = 0;
        t->getMinMaxElevation(mid.data(), 0.1, &low, &high);
        EXPECT_EQ(c.height < 0 ? low : high, c.height);
        // The collision bounds follow along up.
        double m[3], M[3];
        t->getBoundingBox(kIdentity, m, M);
        EXPECT_EQ(m[2], std::fmin(c.height, 0.0));
        EXPECT_EQ(M[2], std::fmax(c.height, 0.0));
        EXPECT_EQ(m[0], 0.0);
        EXPECT_EQ(M[1], 8.0);
        // A box query at the new height finds the triangle, through the
        // sub-bins' refreshed heights when there are some; at the old
        // height it no longer does.
        Zk::ZkArray<int> found;
        const double bm[3] = {mid[0] - 0.05, mid[1] - 0.05, c.height - 0.01},
                     bM[3] = {mid[0] + 0.05, mid[1] + 0.05, c.height + 0.01};
        t->intersectWithAABB(bm, bM, &found);
        EXPECT_NE(std::find(found.begin(), found.end(), k), found.end());
        found.clear();
        const double om[3] = {mid[0] - 0.05, mid[1] - 0.05, -0.001}, oM[3] = {mid[0] + 0.05, mid[1] + 0.05, 0.001};
        t->intersectWithAABB(om, oM, &found);
        EXPECT_EQ(std::find(found.begin(), found.end(), k), found.end());
        delete t;
    }
}

TEST_F(TerrainDeform, EdgeAnglesAndCornerNormalsAreBroughtUpToDate)
{
    ZkTerrain *t = terrainOf(gridTriangles(6, 6.0, flat), 2);
    t->computeVerticesNormal(-1.0);
    const int k = 2 * (6 * 2 + 2);
    // Tilt the triangle: corner heights 0, 0.5, 1.
    t->setTriangleHeightAndNormal(k, 0.0, 0.5, 1.0, nullptr);
    t->deform();
    Zk::ZkTriangleMeshData *mesh = t->getMeshData();
    const ZkVector3 &n = mesh->getTriangleNormal(static_cast<unsigned>(k));
    for (unsigned e = 0; e < 3; ++e) {
        const int other = mesh->getTriangleNeighborIndex(static_cast<unsigned>(k), e);
        ASSERT_GE(other, 0);
        const ZkVector3 &m = mesh->getTriangleNormal(static_cast<unsigned>(other));
        EXPECT_NEAR(mesh->getCosine(static_cast<unsigned>(k), e), n.dot(m), 1e-6) << e;
    }
    // The corner normals are unit vectors leaning off +z now.
    double a[3], b[3], c[3];
    ASSERT_TRUE(t->getVerticesNormal(k, a, b, c));
    EXPECT_NEAR(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), 1.0, 1e-9);
    EXPECT_LT(c[2], 1.0 - 1e-6);
    delete t;
}

// A steep cell (a ramp 8 m high over 2 m) gets a sub-bin whose up axis is
// horizontal: its cell lists sort the triangles by height, so moving them
// along z would leave those lists stale. The move is refused and the
// triangle stays where it was.
TEST_F(TerrainDeform, MoveUnderASubBinWithAnotherUpAxisIsRefused)
{
    Capture capture;
    ZkTerrain *t = terrainOf(gridTriangles(10, 2.0, [](double x, double) { return 4.0 * x; }), 1, 1, 0, 20);
    const Zk::ZkTriangleBin *sub = t->getZkTriangleBin()->getSubBin(0);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(sub->getUpAxis(), 2);
    const ZkVector3 before = centroid(t, 50);
    t->setTriangleHeightAndNormal(50, 0.0, 0.0, 0.0, nullptr);
    t->deform();
    EXPECT_TRUE(capture.hasFatal("A terrain can be deformed only if its hierarchical subdivisions are using the same "
                                 "up-axis") ||
                capture.hasWarning("A terrain can be deformed only if its hierarchical subdivisions are using the "
                                   "same up-axis"));
    EXPECT_EQ(centroid(t, 50)[2], before[2]);
    delete t;
}

TEST_F(TerrainDeform, BadHeightsAndIndicesAreRefused)
{
    Capture capture;
    ZkTerrain *t = terrainOf(gridTriangles(4, 4.0, flat), 2);
    double nanNormal[3] = {NAN, 0, 1};
    t->setTriangleHeightAndNormal(3, NAN, 0, 0, nullptr);
    t->setTriangleHeightAndNormal(3, 1, 1, 1, nanNormal);
    t->setTriangleHeightAndNormal(-1, 1, 1, 1, nullptr);
    t->setTriangleHeightAndNormal(32, 1, 1, 1, nullptr);
    EXPECT_EQ(capture.warnings.size(), 4u);
    t->deform();
    double m[3], M[3];
    t->getBoundingBox(kIdentity, m, M);
    EXPECT_EQ(M[2], 0.0);
    EXPECT_EQ(t->getZkTriangleBin()->getDeformedTriangles().size(), 0u);
    delete t;
    // An uncreated terrain moves nothing.
    ZkTerrain u;
    u.setTriangleHeightAndNormal(0, 1, 1, 1, nullptr);
    u.deform();
}

} // namespace test_terraindeform
