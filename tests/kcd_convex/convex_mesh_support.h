#ifndef CONVEX_MESH_SUPPORT_H
#define CONVEX_MESH_SUPPORT_H

// Fixtures of the convex mesh suites: the framework with the primitive and
// Convex types registered, temporary files, and a few hulls.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kcd/kcd_test_support.h"
#include "kcd/src/convex/cxconvex.h"

namespace convexmesh {

// The single-precision 0.0001 every contact's separation is raised by.
const KaReal kShift = static_cast<KaReal>(0.0001f);

// The framework of the class layer's frame with every primitive type and the
// Convex type registered.
class ConvexTest : public kcdtest::PrimitiveTest {
protected:
    void SetUp() override
    {
        PrimitiveTest::SetUp();
        ASSERT_EQ(LokcConvexMeshRegisterType(), kLokcGeometryConvex);
    }
};

// A file name of its own for the life of the test process.
inline std::string tempPath(const std::string &stem)
{
    return "/tmp/zk_convex_" + std::to_string(getpid()) + "_" + stem;
}

inline void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The eight corners of the box of half extents (hx, hy, hz) about c.
inline std::vector<KaReal> boxCorners(KaReal hx, KaReal hy, KaReal hz, KaReal cx = 0, KaReal cy = 0, KaReal cz = 0)
{
    std::vector<KaReal> p;
    for (int i = 0; i < 8; ++i)
        p.insert(p.end(), {cx + (i & 1 ? hx : -hx), cy + (i & 2 ? hy : -hy), cz + (i & 4 ? hz : -hz)});
    return p;
}

// A hull of the points, fatness r; fails the test when it cannot be built.
inline LokcGeometry *hullOf(const std::vector<KaReal> &points, KaReal fatness = 0)
{
    LokcGeometry *g = LokcuConvexMeshCreateHullFromPoints(points.data(), int(points.size() / 3), fatness);
    EXPECT_NE(g, nullptr);
    return g;
}

} // namespace convexmesh

#endif
