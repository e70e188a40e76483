// The triangle-mesh path with one allocation failing: for every n from 1 to
// the number of allocations a run makes, allocation n returns null. A run
// reads an OBJ file into a shape, builds it, computes corner normals and
// mass properties and writes the mesh out again. Whatever fails must fail
// cleanly: no crash, no sanitizer finding, no block left behind, no broken
// invariant of the mesh data, and no fatal error but those of a mesh the
// collision module could not make or build.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "api/collision/zktrianglemesh.h"
#include "api/simulation/zkframe.h"
#include "kaglobals/include/kamemory.h"
#include "tests/support/failing_hooks.h"
#include "trianglemesh_fixture.h"

namespace test_trianglemeshmemory {

using entity_fixture::Capture;
using namespace trianglemesh_fixture;

using zktest::FailingHooks;

// One run; returns the number of allocating calls it made.
long run(long failAt, const std::string &in, const std::string &out)
{
    std::set<void *> blocks;
    Capture capture;
    long calls = 0;
    {
        FailingHooks hooks(failAt, blocks);
        Zk::ZkTriangleMesh *mesh = new Zk::ZkTriangleMesh(in.c_str(), 1, true, 0, false);
        if (mesh) {
            Zk::ZkTriangleMeshData *data = mesh->getMeshData();
            const Zk::ZkArray<Zk::ZkVector3> &normals = data->getTriangleNormals();
            EXPECT_EQ(normals.size(), data->getTriangleCount());
            EXPECT_EQ(3u * normals.size(), data->getHalfEdgeCount());
            data->computeVertexNormals(0.5);
            Zk::ZkVector3 com;
            double inertia[3][3], mass;
            data->computeMassProperties(&com, inertia, &mass);
            if (mesh->isBuilt())
                mesh->saveToFile(out.c_str(), false, 0);
            mesh->ref();
            mesh->unref();
        }
        calls = FailingHooks::calls;
        EXPECT_TRUE(blocks.empty()) << "allocation " << failAt << " failing left " << blocks.size() << " blocks";
    }
    // The fatal errors a failed allocation may bring: the collision
    // module's mesh not made (its own report, then the shape's) or not
    // built. Nothing else, such as the mesh data's array-size invariant.
    for (const std::string &f : capture.fatals) {
        const bool expected = f == "ZkTriangleMesh::build: Can't build the mesh.\n" ||
                              f == "ZkTriangleMesh::ZkTriangleMesh: out of memory\n" ||
                              f.compare(0, 5, "Lokc:") == 0;
        EXPECT_TRUE(expected) << failAt << ": " << f;
    }
    return calls;
}

TEST(TriangleMeshMemory, EveryFailingAllocationFailsCleanly)
{
    Zk::ZkFrame::instance();
    const std::string in = tempPath("memory.obj"), out = tempPath("memory-out.obj");
    writeFile(in, objCube());
    // Once without the hooks: what is made once per process (class ids)
    // is made here.
    {
        Zk::ZkTriangleMesh warm(in.c_str(), 1, true, 0, false);
    }
    const long total = run(0, in, out);
    EXPECT_GT(total, 20);
    std::printf("triangle mesh run: %ld allocating calls\n", total);
    for (long n = 1; n <= total && !HasFailure(); ++n)
        run(n, in, out);
    std::remove(in.c_str());
    std::remove(out.c_str());
    Zk::ZkFrame::release();
}

} // namespace test_trianglemeshmemory
