#include <gtest/gtest.h>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisioncontact.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcollisiongeometrypair.h"
#include "api/collision/zksphere.h"
#include "api/simulation/zkframe.h"

namespace {

using namespace Zk;

class CollisionContactTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ZkFrame::instance(); }
    static void TearDownTestSuite() { ZkFrame::release(); }
};

TEST_F(CollisionContactTest, ReadsAndWritesTheContactRecord)
{
    auto *box = new ZkBox(1, 1, 1);
    ZkCollisionGeometry g1(box), g2(new ZkSphere(1));
    auto *own = reinterpret_cast<ZkMaterial *>(&g1);   // only compared, never read
    auto *mapped = reinterpret_cast<ZkMaterial *>(&g2);
    g1.setMaterial(own);
    box->createMaterialMap(3, mapped);

    LokcContact c{};
    c.position = lsVec3(1, 2, 3);
    c.normal = lsVec3(0, 0, 1);
    c.separation = 0.25;
    c.dims = 0x0201;
    c.index1 = 2;
    c.index2 = 7;
    c.model1 = g1.getLokcModel();
    c.model2 = g2.getLokcModel();
    ZkCollisionContact contact(&c, g1.getLokcModel(), g2.getLokcModel());

    double p[3], n[3];
    contact.getPosition(p);
    contact.getNormal(n);
    EXPECT_EQ(p[2], 3);
    EXPECT_EQ(n[2], 1);
    EXPECT_EQ(contact.getPenetration(), -0.25);
    contact.setPenetration(0.01);
    EXPECT_EQ(c.separation, -0.01);
    EXPECT_EQ(contact.getPenetration(), 0.01);
    short d1, d2;
    contact.getDimensions(&d1, &d2);
    EXPECT_EQ(d1, 1);
    EXPECT_EQ(d2, 2);
    int i1, i2;
    contact.getIndices(&i1, &i2);
    EXPECT_EQ(i1, 2);
    EXPECT_EQ(i2, 7);
    EXPECT_EQ(contact.getCollisionGeometry1(), &g1);
    EXPECT_EQ(contact.getCollisionGeometry2(), &g2);
    // Index 2 lies in the box's map; the sphere has no map and no material.
    EXPECT_EQ(contact.getMaterial1(), mapped);
    EXPECT_EQ(contact.getMaterial2(), nullptr);
    c.index1 = 3;
    EXPECT_EQ(contact.getMaterial1(), own);
    EXPECT_TRUE(contact.isOfExactClassType(1, ZkBox::getStaticClassType()));
    EXPECT_TRUE(contact.isOfExactClassType(2, ZkSphere::getStaticClassType()));
    EXPECT_FALSE(contact.isOfExactClassType(2, ZkGeometry::getStaticClassType()));

    ZkCollisionContact copy = contact;
    EXPECT_EQ(copy.getLokcContact(), &c);
}

TEST_F(CollisionContactTest, PairViewReadsTheModelPair)
{
    ZkCollisionGeometry g1(new ZkSphere(1)), g2(new ZkSphere(2));
    LokcModelPair pair;
    LokcModelPairInit(&pair, g1.getLokcModel(), g2.getLokcModel());
    ZkCollisionGeometryPair view(&pair);
    ZkCollisionGeometry *a = nullptr, *b = nullptr;
    view.getCollisionGeometryPair(&a, &b);
    EXPECT_EQ(a, &g1);
    EXPECT_EQ(b, &g2);
    EXPECT_FALSE(view.getWasIntersecting());
    LokcModelPairSetWasIntersecting(&pair, 1);
    EXPECT_TRUE(view.getWasIntersecting());
    int tag = 0;
    view.setUserData(&tag);
    EXPECT_EQ(view.getUserData(), &tag);
    EXPECT_STREQ(view.getClassName(), "ZkCollisionGeometryPair");
}

} // namespace
