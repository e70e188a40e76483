/*
 * Checks the DisabledCollisions record: which geometry, geometry-assembly and assembly pairs it
 * keeps, how deleted geometries and forgotten assemblies leave every record, and what applying a
 * record to a universe disables. The first two tests share one frame, created before the first of
 * them and released after the last. Their geometries are built by named and deleted by each test.
 * The apply test takes the frame itself and releases it at its end.
 */
#include <gtest/gtest.h>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkdisabledcollisions.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"

namespace {

using namespace Zk;

class DisabledCollisionsTest : public ::testing::Test {
protected:
    // Run once per suite, so the frame exists before any test builds geometries and is released
    // only after the last test of this fixture.
    static void SetUpTestSuite() { ZkFrame::instance(); }
    static void TearDownTestSuite() { ZkFrame::release(); }

    // Each call gives a new geometry around a radius-1 sphere, and the calling test must delete
    // it.
    static ZkCollisionGeometry *named(const char *name)
    {
        ZkCollisionGeometry *g = new ZkCollisionGeometry(new ZkSphere(1));
        g->setName(name);
        return g;
    }
};

// Assemblies are only compared by address here.
ZkAssemblyBase *fakeAssembly(int k) { return reinterpret_cast<ZkAssemblyBase *>(0x1000 + 0x100 * k); }

TEST_F(DisabledCollisionsTest, GeometryPairsAreRecordedOnceInNameOrder)
{
    ZkCollisionGeometry *a = named("alpha"), *b = named("beta");
    DisabledCollisions record;
    // A geometry paired with itself is not recorded, as the next check shows.
    record.add(a, a);
    EXPECT_TRUE(record.getGeometryPairs().empty());
    // The same two geometries in either order make one pair, stored as (alpha, beta) whichever
    // order they came in.
    record.add(b, a);
    record.add(a, b);
    ASSERT_EQ(record.getGeometryPairs().size(), 1u);
    EXPECT_EQ(record.getGeometryPairs()[0], DisabledCollisions::GeometryPair(a, b));
    // Adding the same geometry-assembly pair twice leaves one entry, and the assembly pair goes to
    // its own list, so the count below stays 1.
    record.add(DisabledCollisions::GeometryAssemblyPair(a, fakeAssembly(1)));
    record.add(DisabledCollisions::GeometryAssemblyPair(a, fakeAssembly(1)));
    record.add(DisabledCollisions::AssemblyPair(fakeAssembly(1), fakeAssembly(2)));
    EXPECT_EQ(record.getGeometryAssemblyPairs().size(), 1u);
    // Removing with the geometries swapped still finds the stored (a, b) pair.
    record.remove(b, a);
    EXPECT_TRUE(record.getGeometryPairs().empty());
    record.remove(DisabledCollisions::AssemblyPair(fakeAssembly(1), fakeAssembly(2)));
    EXPECT_TRUE(record.getAssemblyPairs().empty());
    delete a;
    delete b;
}

// A record must never keep a deleted geometry or assembly: applying it
// later would touch freed objects.
TEST_F(DisabledCollisionsTest, DeletedGeometriesAndAssembliesLeaveEveryRecord)
{
    ZkCollisionGeometry *a = named("a"), *b = named("b"), *c = named("c");
    DisabledCollisions first, second;
    first.add(a, b);
    first.add(b, c);
    first.add(DisabledCollisions::GeometryAssemblyPair(a, fakeAssembly(1)));
    first.add(DisabledCollisions::AssemblyPair(fakeAssembly(1), fakeAssembly(2)));
    second.add(a, c);
    // The copy is made while a is alive; it then holds (a, b) and (b, c) and must lose a's pair on
    // its own when a is deleted.
    DisabledCollisions copy(first);
    delete a;
    // first held (a, b) and (b, c); deleting a leaves only (b, c).
    EXPECT_EQ(first.getGeometryPairs().size(), 1u);
    EXPECT_EQ(first.getGeometryPairs()[0], DisabledCollisions::GeometryPair(b, c));
    EXPECT_TRUE(first.getGeometryAssemblyPairs().empty());
    EXPECT_TRUE(second.getGeometryPairs().empty());
    EXPECT_EQ(copy.getGeometryPairs().size(), 1u);
    // Forgetting an assembly is static and reaches every record, the copy included.
    DisabledCollisions::forgetAssembly(fakeAssembly(2));
    EXPECT_TRUE(first.getAssemblyPairs().empty());
    EXPECT_TRUE(copy.getAssemblyPairs().empty());
    // A record that goes first leaves no listener behind.
    {
        // This record is destroyed before b and c are deleted, so those deletions must not reach
        // it.
        DisabledCollisions shortLived;
        shortLived.add(b, c);
    }
    delete b;
    delete c;
    EXPECT_TRUE(first.getGeometryPairs().empty());
}

} // namespace

namespace test_disabledcollisions {

using namespace Zk;

// Applying a record disables exactly its pairs: a geometry pair, a geometry
// with an assembly's tree, and two assemblies' trees.
TEST(DisabledCollisionsApply, EachKindOfPairDisablesExactlyItsPairs)
{
    ZkFrame *frame = ZkFrame::instance();
    ZkUniverse *universe = new ZkUniverse();
    frame->addUniverse(universe);
    // Puts one part holding a radius-0.5 sphere at x on the x axis into the given assembly and
    // returns that part's first collision geometry.
    auto part = [&](ZkAssembly *into, double x) {
        ZkPart *p = new ZkPart();
        const double at[3] = {x, 0, 0};
        p->setPosition(at);
        p->addGeometry(new ZkSphere(0.5), nullptr, nullptr, 1.0);
        into->addEntity(p);
        return p->getCollisionGeometry(0);
    };
    ZkAssembly *a = new ZkAssembly(), *b = new ZkAssembly(), *c = new ZkAssembly();
    ZkCollisionGeometry *a1 = part(a, 0), *a2 = part(a, 2), *b1 = part(b, 4), *b2 = part(b, 6), *c1 = part(c, 8),
                        *c2 = part(c, 10);
    for (ZkAssembly *x : {a, b, c})
        universe->addAssembly(x);
    const std::vector<ZkCollisionGeometry *> all = {a1, a2, b1, b2, c1, c2};
    // Six geometries make 6 * 5 / 2 = 15 pairs, all enabled at first.
    ASSERT_EQ(universe->getPairEnabledCount(), 15);

    DisabledCollisions record;
    record.add(DisabledCollisions::AssemblyPair(a, b));
    record.add(DisabledCollisions::GeometryAssemblyPair(a1, c));
    record.add(b2, c2);
    // Applying to no universe must change nothing.
    record.apply(nullptr);
    EXPECT_EQ(universe->getPairEnabledCount(), 15);
    record.apply(universe);
    // The seven pairs expected off: the four a-by-b pairs, a1 with both of c's geometries, and b2
    // with c2, so 15 - 7 = 8 stay on.
    auto off = [&](const ZkCollisionGeometry *x, const ZkCollisionGeometry *y) {
        auto is = [&](const ZkCollisionGeometry *p, const ZkCollisionGeometry *q) { return x == p && y == q; };
        return is(a1, b1) || is(a1, b2) || is(a2, b1) || is(a2, b2) || is(a1, c1) || is(a1, c2) || is(b2, c2);
    };
    // all is in creation order and i < j, so each pair is passed in the same order that off lists
    // it.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            EXPECT_EQ(universe->getPairIntersectEnabled(all[i], all[j]), !off(all[i], all[j])) << i << " " << j;
    EXPECT_EQ(universe->getPairEnabledCount(), 15 - 7);
    ZkFrame::release();
}

} // namespace test_disabledcollisions
