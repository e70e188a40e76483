#include <gtest/gtest.h>

#include <vector>

#include "kcd/src/mesh/cxmassproperties.h"
#include "mesh_test_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_massproperties {

namespace {

using meshtest::Face;
using meshtest::Point;

CxMassProperties boxMassProperties(const Point &origin, const Point &size, const Point &apex)
{
    std::vector<Point> points;
    std::vector<Face> faces;
    meshtest::boxSurface(origin, size, points, faces);
    std::vector<CxMassProperties> records(faces.size());
    for (size_t t = 0; t < faces.size(); ++t) {
        KaVector3 corner[3];
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                corner[j][i] = points[faces[t][j]][i] - apex[i];
        CxTetrahedronMassProperties(&records[t], corner[0], corner[1], corner[2]);
    }
    CxMassProperties out;
    CxTriangleMeshComputeMassProperties(records.data(), static_cast<int>(records.size()), &out);
    return out;
}

// A solid box a x b x c: volume abc, inertia per unit mass (b^2 + c^2) / 12 ...
// about its centre, whatever apex the tetrahedra share.
TEST(MassProperties, ClosedBoxMatchesTheSolidBoxForAnyApex)
{
    const Point origin = {2, 3, 4}, size = {1, 2, 3};
    for (const Point &apex : {Point{2.5, 4, 5.5}, Point{0, 0, 0}, Point{10, -3, 1}}) {
        const CxMassProperties mp = boxMassProperties(origin, size, apex);
        EXPECT_NEAR(mp.volume, 6, 1e-12);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(apex[i] + mp.centre[i], origin[i] + size[i] / 2, 1e-12);
        const KaReal xx = 1, yy = 4, zz = 9;
        const KaReal expected[9] = {(yy + zz) / 12, 0, 0, 0, (xx + zz) / 12, 0, 0, 0, (xx + yy) / 12};
        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR(mp.inertia[k], expected[k], 1e-10) << k;
    }
}

TEST(MassProperties, TetrahedronRecordOfTheUnitCorner)
{
    // The corner tetrahedron (0, e1, e2, e3): volume 1/6, centroid 1/4 each.
    const KaVector3 a = {1, 0, 0}, b = {0, 1, 0}, c = {0, 0, 1};
    CxMassProperties r;
    CxTetrahedronMassProperties(&r, a, b, c);
    EXPECT_NEAR(r.volume, 1.0 / 6, 1e-15);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(r.centre[i], 0.25, 1e-15);
    // About the apex, per unit mass: I_xx = E[y^2 + z^2] = 2 / 10, I_xy = -E[xy] = -1 / 20.
    EXPECT_NEAR(r.inertia[0], 0.2, 1e-15);
    EXPECT_NEAR(r.inertia[1], -0.05, 1e-15);
    // Reversed orientation gives a negative volume.
    CxTetrahedronMassProperties(&r, b, a, c);
    EXPECT_NEAR(r.volume, -1.0 / 6, 1e-15);
}

} // namespace

} // namespace test_massproperties
