/*
 * Tests the contact record wrapper, the geometry pair view, pair intersection of two spheres and
 * the assembly accept predicate. Each test builds collision geometries on the stack and hands
 * their collision-module models or records to the wrapper under test. The wrapper then reads the
 * geometries back through those models. The suite creates the frame singleton once and releases it
 * after the last test, so every test shares one frame.
 */
#include <gtest/gtest.h>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisioncontact.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcollisiongeometrypair.h"
#include "api/collision/zksphere.h"
#include "api/collision/zkacceptintersectpair.h"
#include "api/collision/zkintersectresult.h"
#include "api/simulation/zkframe.h"
#include "api_simulation/entity_fixture.h"
#include "kcd/src/primitives/ixbasicprimitives.h"

namespace {

using namespace Zk;

class CollisionContactTest : public ::testing::Test {
protected:
    // Runs once before the first test. It creates the frame singleton and registers the basic
    // primitive interactions for the whole suite.
    static void SetUpTestSuite()
    {
        ZkFrame::instance();
        LokcRegisterBasicPrimitiveInteractions();
    }
    static void TearDownTestSuite() { ZkFrame::release(); }
};

TEST_F(CollisionContactTest, ReadsAndWritesTheContactRecord)
{
    auto *box = new ZkBox(1, 1, 1);
    ZkCollisionGeometry g1(box), g2(new ZkSphere(1));
    auto *own = reinterpret_cast<ZkMaterial *>(&g1);   // only compared, never read
    auto *mapped = reinterpret_cast<ZkMaterial *>(&g2);
    g1.setMaterial(own);
    // The box's map covers primitive indices 0 to 2, each with the mapped material. Any index
    // outside that range falls back to the geometry's own material.
    box->createMaterialMap(3, mapped);

    LokcContact c{};
    c.position = lsVec3(1, 2, 3);
    c.normal = lsVec3(0, 0, 1);
    c.separation = 0.25;
    // The low byte is read as the first dimension and the high byte as the second, giving d1 = 1
    // and d2 = 2 below.
    c.dims = 0x0201;
    c.index1 = 2;
    c.index2 = 7;
    c.model1 = g1.getLokcModel();
    c.model2 = g2.getLokcModel();
    // The wrapper keeps a pointer to c rather than a copy. Writes through setPenetration land in
    // c, and later edits of c show through the getters.
    ZkCollisionContact contact(&c, g1.getLokcModel(), g2.getLokcModel());

    double p[3], n[3];
    contact.getPosition(p);
    contact.getNormal(n);
    EXPECT_EQ(p[2], 3);
    EXPECT_EQ(n[2], 1);
    // Penetration is the negated separation: 0.25 becomes -0.25. setPenetration(0.01) stores -0.01
    // the other way round.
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
    // The geometries come back through each model's user data, which the geometry constructor
    // points at the collision geometry.
    EXPECT_EQ(contact.getCollisionGeometry1(), &g1);
    EXPECT_EQ(contact.getCollisionGeometry2(), &g2);
    // Index 2 lies in the box's map; the sphere has no map and no material.
    EXPECT_EQ(contact.getMaterial1(), mapped);
    EXPECT_EQ(contact.getMaterial2(), nullptr);
    // Index 3 is past the 3-entry map, so the lookup falls back to g1's own material.
    c.index1 = 3;
    EXPECT_EQ(contact.getMaterial1(), own);
    EXPECT_TRUE(contact.isOfExactClassType(1, ZkBox::getStaticClassType()));
    EXPECT_TRUE(contact.isOfExactClassType(2, ZkSphere::getStaticClassType()));
    // The check is exact: a sphere does not match its base class.
    EXPECT_FALSE(contact.isOfExactClassType(2, ZkGeometry::getStaticClassType()));

    // A copy keeps the same record pointer, not a duplicate record.
    ZkCollisionContact copy = contact;
    EXPECT_EQ(copy.getLokcContact(), &c);
}

TEST_F(CollisionContactTest, PairViewReadsTheModelPair)
{
    ZkCollisionGeometry g1(new ZkSphere(1)), g2(new ZkSphere(2));
    LokcModelPair pair;
    LokcModelPairInit(&pair, g1.getLokcModel(), g2.getLokcModel());
    // The view reads the pair it is given and needs the pair to outlive it.
    ZkCollisionGeometryPair view(&pair);
    ZkCollisionGeometry *a = nullptr, *b = nullptr;
    view.getCollisionGeometryPair(&a, &b);
    EXPECT_EQ(a, &g1);
    EXPECT_EQ(b, &g2);
    EXPECT_FALSE(view.getWasIntersecting());
    // The flag is read live from the pair: init leaves it cleared, and setting it on the pair
    // shows through the view.
    LokcModelPairSetWasIntersecting(&pair, 1);
    EXPECT_TRUE(view.getWasIntersecting());
    int tag = 0;
    view.setUserData(&tag);
    EXPECT_EQ(view.getUserData(), &tag);
    EXPECT_STREQ(view.getClassName(), "ZkCollisionGeometryPair");
}

// Two unit spheres 1.5 m apart overlap by 0.5 m: one contact, its normal
// from the second towards the first, its separation minus the overlap.
TEST_F(CollisionContactTest, IntersectPairOfOverlappingSpheres)
{
    ZkCollisionGeometry g1(new ZkSphere(1)), g2(new ZkSphere(1));
    g2.setRelativePosition(1.5, 0, 0);
    ZkIntersectResult result(4);
    ZkFrame::instance()->intersectPair(&g1, &g2, &result);
    ASSERT_EQ(result.getContactCount(), 1);
    EXPECT_TRUE(result.isPairTouching());
    const ZkCollisionContact contact = result.getContact(0);
    double n[3], p[3];
    contact.getNormal(n);
    contact.getPosition(p);
    // g2 sits at +x, so the normal from the second towards the first is -x. The overlap is 1 + 1 -
    // 1.5 = 0.5.
    EXPECT_NEAR(n[0], -1, 1e-12);
    EXPECT_NEAR(n[1], 0, 1e-12);
    EXPECT_NEAR(contact.getPenetration(), 0.5, 1e-12);
    // The overlap spans x from 0.5 (g2's surface) to 1 (g1's surface), and the contact point lies
    // inside it.
    EXPECT_GT(p[0], 0.5 - 1e-12);
    EXPECT_LT(p[0], 1 + 1e-12);
    EXPECT_EQ(contact.getCollisionGeometry1(), &g1);
    EXPECT_EQ(contact.getCollisionGeometry2(), &g2);
    EXPECT_TRUE(contact.isOfExactClassType(1, ZkSphere::getStaticClassType()));

    int seen = 0;
    for (auto it = result.collisionContactBegin(); it != result.collisionContactEnd(); ++it, ++seen)
        EXPECT_NEAR((*it).getPenetration(), 0.5, 1e-12);
    EXPECT_EQ(seen, 1);
    ZkCollisionGeometry *a = nullptr, *b = nullptr;
    result.getCollisionGeometryPair(&a, &b);
    EXPECT_EQ(a, &g1);
    EXPECT_EQ(b, &g2);
    ZkEntity *e1 = reinterpret_cast<ZkEntity *>(&seen), *e2 = e1;   // overwritten
    // Free geometries have no entity, so both pointers are written to null.
    result.getEntityPair(&e1, &e2);
    EXPECT_EQ(e1, nullptr);
    EXPECT_EQ(e2, nullptr);

    // Apart: the result is left as it was.
    g2.setRelativePosition(3, 0, 0);
    // At 3 m the centres are farther apart than the radii sum of 2, so a fresh result stays empty.
    ZkIntersectResult apart(4);
    ZkFrame::instance()->intersectPair(&g1, &g2, &apart);
    EXPECT_EQ(apart.getContactCount(), 0);
    EXPECT_FALSE(apart.isPairTouching());
}

TEST_F(CollisionContactTest, AssemblyPredicateAcceptsPairsWithOneOfItsEntities)
{
    ZkCollisionGeometry g1(new ZkSphere(1)), g2(new ZkSphere(1));
    g2.setRelativePosition(1.5, 0, 0);
    ZkIntersectResult result(4);
    ZkFrame::instance()->intersectPair(&g1, &g2, &result);
    // The assembly pointers are fake, only compared. The predicate accepts once either geometry's
    // entity is in its assembly: both free is refused, only g2 in the other assembly is refused,
    // and g1 inside is accepted.
    entity_fixture::TestEntity inside, outside;
    int assembly = 0, other = 0;
    inside._setAssembly(reinterpret_cast<ZkAssemblyBase *>(&assembly));
    outside._setAssembly(reinterpret_cast<ZkAssemblyBase *>(&other));
    AcceptIntersectPair accept(reinterpret_cast<ZkAssemblyBase *>(&assembly));
    EXPECT_FALSE(accept.accept(&result));   // free geometries
    g2._setEntity(&outside);
    EXPECT_FALSE(accept.accept(&result));
    g1._setEntity(&inside);
    EXPECT_TRUE(accept.accept(&result));
    // The clone is a new heap object, owned and deleted by the caller, that keeps the same
    // assembly.
    ZkAcceptNotificationBase *copy = accept.clone();
    EXPECT_TRUE(copy->accept(&result));
    delete copy;
    // The entities are declared later and so destroyed before g1 and g2. Detaching first keeps the
    // geometry destructors from finding an entity, which the geometry suite shows is reported as
    // fatal.
    g1._setEntity(nullptr);
    g2._setEntity(nullptr);
}

} // namespace
