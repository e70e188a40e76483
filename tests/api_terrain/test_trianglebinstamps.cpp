// Marks and stamps: each query thread has its own row of marks and its own
// stamp; the 16-bit stamp wraps without losing a triangle; a thread index
// the bin was not built for delivers nothing, with a warning.
#include <gtest/gtest.h>

#include <memory>

#include "api/simulation/zkframe.h"
#include "trianglebin_fixture.h"

namespace test_trianglebinstamps {

using namespace trianglebin_fixture;

// Two groups of triangles far apart: box A meets the first, box B the second.
std::vector<Tri> twoGroups()
{
    std::vector<Tri> tris;
    for (int i = 0; i < 4; ++i) {
        const ZkReal x = 0.5 * i;
        tris.push_back({ZkVector3(x, 0, 0), ZkVector3(x + 0.4, 0, 0), ZkVector3(x, 0.4, 0)});
        tris.push_back({ZkVector3(8 + x, 8, 0), ZkVector3(8.4 + x, 8, 0), ZkVector3(8 + x, 8.4, 0)});
    }
    return tris;
}

// Before the fault was mended, the triangles of box A, never looked at
// before, still carried mark 0 when the stamp wrapped to 0 at query 65536,
// and that query lost them all.
TEST(TriangleBinStamps, TheStampWrapsWithoutLosingATriangle)
{
    std::unique_ptr<ZkTriangleMeshData> mesh(makeMesh(twoGroups()));
    std::unique_ptr<ZkTriangleBin> bin(makeBin(mesh.get()));
    ASSERT_EQ(bin->build(0, 4, 4), ZkTriangleBin::kSuccess);
    const ZkReal am[3] = {-1, -1, -1}, aM[3] = {3, 1, 1}, bm[3] = {7, 7, -1}, bM[3] = {11, 9, 1};
    const std::vector<int> setA = {0, 2, 4, 6}, setB = {1, 3, 5, 7};
    for (int query = 1; query <= 200000; ++query) {
        // Box A only at the queries whose 16-bit stamp is 0 (and one more).
        const bool useA = query % 65536 == 0 || query == 70000;
        std::vector<int> ids = useA ? queryBox(*bin, am, aM) : queryBox(*bin, bm, bM);
        std::sort(ids.begin(), ids.end());
        ASSERT_EQ(ids, useA ? setA : setB) << "query " << query;
    }
}

// A thread's queries leave the marks of the other threads alone, and a
// thread index outside the bin's thread count is refused by every query.
TEST(TriangleBinStamps, EachThreadHasItsOwnMarksAndBadIndicesAreRefused)
{
    Zk::ZkFrame *frame = Zk::ZkFrame::instance();
    const int saved = frame->getMaxThreadCount();
    frame->setMaxThreadCount(3);
    std::unique_ptr<ZkTriangleMeshData> mesh(makeMesh(twoGroups()));
    std::unique_ptr<ZkTriangleBin> bin(makeBin(mesh.get()));
    const int built = bin->build(0, 4, 4);
    frame->setMaxThreadCount(saved);
    ASSERT_EQ(built, ZkTriangleBin::kSuccess);
    ASSERT_EQ(bin->getThreadCount(), 3);

    const ZkReal m[3] = {-1, -1, -1}, M[3] = {12, 12, 1};
    // Thread 0 takes stamps 1 and 2; thread 2's first stamp is 1 as well,
    // which would hide every triangle if the rows were shared.
    EXPECT_EQ(queryBox(*bin, m, M, 0).size(), 8u);
    EXPECT_EQ(queryBox(*bin, m, M, 0).size(), 8u);
    EXPECT_EQ(queryBox(*bin, m, M, 2).size(), 8u);
    const ZkReal p[3] = {0.1, 0.1, 1}, q[3] = {0.1, 0.1, -1};
    EXPECT_EQ(querySegment(*bin, p, q, 1), std::vector<int>{0});

    for (int thread : {-1, 3, 100}) {
        Capture capture;
        EXPECT_TRUE(queryBox(*bin, m, M, thread).empty());
        EXPECT_TRUE(querySegment(*bin, p, q, thread).empty());
        EXPECT_EQ(bin->newStamp(thread), 0);
        LokcUserTriangle one;
        Zk::ZkUserTriangleBuffer out;
        out.triangles = &one;
        out.capacity = 1;
        bin->collectCell(0, m, M, thread, 1, out);
        EXPECT_EQ(out.count, 0);
        EXPECT_TRUE(capture.hasWarning("query thread index")) << thread;
    }
}

// Allocation failures during a build give result 2 whichever allocation
// fails, free everything the build took, and leave the bin usable for
// another build; a bin with sub-bins three levels deep is used so that every
// kind of allocation is reached.
TEST(TriangleBinStamps, EveryFailedAllocationGivesOutOfMemoryAndLeaksNothing)
{
#ifdef ZK_DEBUG
    const int grid = 5; // sanitised build: a smaller mesh
#else
    const int grid = 8;
#endif
    const std::vector<Tri> tris = randomGround(kCliffs, grid, 10, 10, 7u);
    Capture quiet; // the mesh data reports its own failures
    long total = 0;
    {
        std::set<void *> blocks;
        std::unique_ptr<ZkTriangleMeshData> mesh(makeMesh(tris));
        FailingHooks hooks(0, blocks);
        std::unique_ptr<ZkTriangleBin> bin(makeBin(mesh.get(), 3, 4, 6));
        ASSERT_EQ(bin->build(0.1, 4, 4), ZkTriangleBin::kSuccess);
        total = FailingHooks::calls;
        int refined = 0;
        for (int cell = 0; cell < 16; ++cell)
            refined += bin->getSubBin(cell) != nullptr;
        ASSERT_GT(refined, 0);
    }
    ASSERT_GT(total, 20);
    for (long n = 1; n <= total; ++n) {
        std::set<void *> blocks;
        std::unique_ptr<ZkTriangleMeshData> mesh(makeMesh(tris));
        {
            FailingHooks hooks(n, blocks);
            ZkTriangleBin *bin = makeBin(mesh.get(), 3, 4, 6);
            if (!bin)
                continue; // the bin itself could not be allocated
            const ZkReal m[3] = {-1, -1, -5}, M[3] = {11, 11, 5};
            // A failure while the bin was constructed (its stamps) is made
            // good by the build, which allocates them again.
            const bool failedInConstruction = FailingHooks::calls >= n;
            const int result = bin->build(0.1, 4, 4);
            if (failedInConstruction) {
                EXPECT_EQ(result, ZkTriangleBin::kSuccess) << "allocation " << n;
            } else {
                EXPECT_EQ(result, ZkTriangleBin::kOutOfMemory) << "allocation " << n;
                EXPECT_FALSE(bin->isBuilt());
                EXPECT_TRUE(queryBox(*bin, m, M).empty());
            }
            FailingHooks::failAt = 0;
            EXPECT_EQ(bin->build(0.1, 4, 4), ZkTriangleBin::kSuccess) << n;
            EXPECT_EQ(queryBox(*bin, m, M).size(), tris.size()) << n;
            delete bin;
            mesh.reset();
        }
        EXPECT_TRUE(blocks.empty()) << blocks.size() << " blocks left after failing allocation " << n;
    }
}

} // namespace test_trianglebinstamps
