#include <gtest/gtest.h>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkdisabledcollisions.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"

namespace {

using namespace Zk;

class DisabledCollisionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ZkFrame::instance(); }
    static void TearDownTestSuite() { ZkFrame::release(); }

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
    record.add(a, a);
    EXPECT_TRUE(record.getGeometryPairs().empty());
    record.add(b, a);
    record.add(a, b);
    ASSERT_EQ(record.getGeometryPairs().size(), 1u);
    EXPECT_EQ(record.getGeometryPairs()[0], DisabledCollisions::GeometryPair(a, b));
    record.add(DisabledCollisions::GeometryAssemblyPair(a, fakeAssembly(1)));
    record.add(DisabledCollisions::GeometryAssemblyPair(a, fakeAssembly(1)));
    record.add(DisabledCollisions::AssemblyPair(fakeAssembly(1), fakeAssembly(2)));
    EXPECT_EQ(record.getGeometryAssemblyPairs().size(), 1u);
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
    DisabledCollisions copy(first);
    delete a;
    EXPECT_EQ(first.getGeometryPairs().size(), 1u);
    EXPECT_EQ(first.getGeometryPairs()[0], DisabledCollisions::GeometryPair(b, c));
    EXPECT_TRUE(first.getGeometryAssemblyPairs().empty());
    EXPECT_TRUE(second.getGeometryPairs().empty());
    EXPECT_EQ(copy.getGeometryPairs().size(), 1u);
    DisabledCollisions::forgetAssembly(fakeAssembly(2));
    EXPECT_TRUE(first.getAssemblyPairs().empty());
    EXPECT_TRUE(copy.getAssemblyPairs().empty());
    // A record that goes first leaves no listener behind.
    {
        DisabledCollisions shortLived;
        shortLived.add(b, c);
    }
    delete b;
    delete c;
    EXPECT_TRUE(first.getGeometryPairs().empty());
}

} // namespace
