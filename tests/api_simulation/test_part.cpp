#include <gtest/gtest.h>

#include <cmath>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/simulation/zkpart.h"
#include "entity_fixture.h"
#include "kcd/src/frame/kcdspace.h"
#include "kdt/src/kdtbody.h"
#include "part_fixture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_part {

using namespace Zk;
using entity_fixture::Capture;
using part_fixture::kG;
using part_fixture::PartScene;

namespace {

const double kOrigin[3] = {0, 0, 0};

void expectDiagonal(const ZkReal I[3][3], double a, double b, double c, double tol)
{
    const double d[3] = {a, b, c};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(I[r][k], r == k ? d[r] : 0.0, tol) << r << "," << k;
}

} // namespace

struct PartTest : PartScene {};

// ---- Construction, control and mass ----

TEST_F(PartTest, MassZeroIsNodeDrivenAndBecomesUnitMassWhenMadeDynamic)
{
    ZkPart *p = new ZkPart(0.0);
    EXPECT_EQ(p->getControl(), ZkEntity::kControlNode);
    EXPECT_EQ(p->getInternalControl(), ZkEntity::kControlNode);
    EXPECT_EQ(p->getType(), ZkEntity::kPartType);
    EXPECT_EQ(p->getResponseID(), ZkUniverse::kResponsePart);
    EXPECT_EQ(p->getMassProperties().getMass(), 0.0);
    EXPECT_TRUE(KdtBodyIsKinematic(p->getLokdBody()));
    // The transform is the body's.
    EXPECT_EQ(p->getTransformPtr()[0], KdtBodyGetTransformPtr(p->getLokdBody()));
    EXPECT_EQ(KdtBodyGetUserData(p->getLokdBody()), p);

    p->setControl(ZkEntity::kControlDynamic);
    EXPECT_TRUE(p->isControlledByDynamics());
    EXPECT_EQ(p->getMass(), 1.0);
    ZkReal I[3][3];
    p->getInertiaLocal(I);
    expectDiagonal(I, 1, 1, 1, 0);
    EXPECT_EQ(KdtBodyGetMass(p->getLokdBody()), 1.0);
    delete p;
}

TEST_F(PartTest, GivenMassWithAutoFastMovingIsDynamicFastAndKeepsItsMass)
{
    ZkPart::setAutoFastMoving(true);
    ZkPart *p = new ZkPart(5.0);
    ZkPart::setAutoFastMoving(false);
    EXPECT_EQ(p->getControl(), ZkEntity::kControlDynamic);
    EXPECT_TRUE(p->getFastMoving());
    EXPECT_TRUE(p->getLockMass());
    ZkCollisionGeometry *cg = p->addGeometry(new ZkBox(1, 2, 3), nullptr, nullptr, 2.0);
    EXPECT_EQ(p->getMass(), 5.0);
    EXPECT_EQ(KdtBodyGetMass(p->getLokdBody()), 5.0);
    // The box's inertia for unit mass, times the locked mass.
    ZkReal I[3][3];
    p->getInertiaLocal(I);
    expectDiagonal(I, 5 * (4 + 9) / 12.0, 5 * (1 + 9) / 12.0, 5 * (1 + 4) / 12.0, 1e-12);
    EXPECT_TRUE(LokcModelGetPathIntersectEnabled(cg->getLokcModel()));
    delete p;
}

// A 1 x 2 x 3 box of density 2 placed 1 m along x on a dynamic part:
// m = 12 kg, centre (1, 0, 0), I = m/12 (b^2 + c^2, a^2 + c^2, a^2 + b^2).
TEST_F(PartTest, BoxOnDynamicPartGivesMassCentreAndInertia)
{
    ZkPart *p = new ZkPart();
    p->setControl(ZkEntity::kControlDynamic);
    const ZkReal tm[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}};
    ZkCollisionGeometry *cg = p->addGeometry(new ZkBox(1, 2, 3), nullptr, tm, 2.0);
    ASSERT_NE(cg, nullptr);
    EXPECT_NEAR(p->getMass(), 12.0, 1e-12);
    ZkReal com[3], I[3][3];
    p->getCOMOffset(com);
    EXPECT_NEAR(com[0], 1.0, 1e-12);
    EXPECT_NEAR(com[1], 0.0, 1e-12);
    EXPECT_NEAR(com[2], 0.0, 1e-12);
    p->getInertiaLocal(I);
    expectDiagonal(I, 13.0, 10.0, 5.0, 1e-12);
    EXPECT_NEAR(KdtBodyGetMass(p->getLokdBody()), 12.0, 1e-12);
    KaMatrix4 comTM;
    KdtBodyGetCenterOfMassRelativeTransform(p->getLokdBody(), comTM);
    EXPECT_NEAR(comTM[12], 1.0, 1e-12);
    // The model sees the centre of mass in its own frame: the box's centre.
    EXPECT_NEAR(cg->getLokcModel()->mCOMOffset[0], 0.0, 1e-12);

    // A new density reaches the part's mass.
    cg->setRelativeDensity(4.0);
    EXPECT_NEAR(p->getMass(), 24.0, 1e-12);
    EXPECT_NEAR(KdtBodyGetMass(p->getLokdBody()), 24.0, 1e-12);

    // Removing the geometry leaves the part with the mass it had (no mass
    // geometry is left to recompute from).
    EXPECT_TRUE(p->removeCollisionGeometry(cg));
    EXPECT_EQ(cg->getEntity(), nullptr);
    EXPECT_EQ(cg->getLokdBody(), nullptr);
    delete cg;
    delete p;
}

TEST_F(PartTest, GeometryOutsideTheMassChangesNothing)
{
    ZkPart *p = new ZkPart();
    p->setControl(ZkEntity::kControlDynamic);
    ZkCollisionGeometry *cg = new ZkCollisionGeometry(new ZkBox(1, 2, 3));
    cg->setInternalFlag(ZkCollisionGeometry::sUseInCollisionBit);
    p->addCollisionGeometry(cg);
    EXPECT_EQ(p->getMass(), 1.0);
    ZkReal I[3][3];
    p->getInertiaLocal(I);
    expectDiagonal(I, 1, 1, 1, 0);
    // The model follows the body all the same.
    EXPECT_EQ(cg->getLokdBody(), p->getLokdBody());
    EXPECT_EQ(LokcModelGetAttachedTransformPtr(cg->getLokcModel()), KdtBodyGetTransformPtr(p->getLokdBody()));
    delete p;
}

// A dynamic part whose only geometry has density 0 has nothing to take its
// mass from: it keeps the mass it has (1 kg for a part made dynamic without
// one, the host's for a part made with a mass) and says so, whether the
// geometry comes after the control or the control after the geometry. A
// geometry that counts says nothing.
TEST_F(PartTest, DensityZeroAsTheOnlyGeometryWarnsWithTheMassKept)
{
    struct Case {
        const char *what;
        double mass;     // the part's constructor mass (0: node-driven first)
        bool dynamicFirst;
        double density;
        const char *said; // the warning's mass, or null for none
    } cases[] = {
        {"made dynamic, then density 0", 0, true, 0.0, "mass of 1 kg"},
        {"density 0, then made dynamic", 0, false, 0.0, "mass of 1 kg"},
        {"a 20 kg part, then density 0", 20, true, 0.0, "mass of 20 kg"},
        {"made dynamic, then density 2", 0, true, 2.0, nullptr},
    };
    for (const Case &c : cases) {
        ZkPart *p = c.mass > 0 ? new ZkPart(c.mass) : new ZkPart();
        Capture capture;
        if (c.dynamicFirst)
            p->setControl(ZkEntity::kControlDynamic);
        ASSERT_NE(p->addGeometry(new ZkBox(1, 2, 3), nullptr, nullptr, c.density), nullptr) << c.what;
        if (!c.dynamicFirst)
            p->setControl(ZkEntity::kControlDynamic);
        int said = 0;
        for (const std::string &w : capture.warnings)
            said += w.find("none of its geometries counts for its mass") != std::string::npos;
        if (c.said) {
            EXPECT_EQ(said, 1) << c.what;
            EXPECT_TRUE(capture.hasWarning(c.said)) << c.what;
            EXPECT_EQ(p->getMass(), c.mass > 0 ? c.mass : 1.0) << c.what;
        } else {
            EXPECT_EQ(said, 0) << c.what;
            EXPECT_NEAR(p->getMass(), 12.0, 1e-12) << c.what;
        }
        delete p;
    }
}

TEST_F(PartTest, NotDynamicOperationsDoNothing)
{
    Capture capture;
    ZkPart *p = new ZkPart();
    const ZkReal f[3] = {1, 0, 0};
    p->addForce(f);
    p->addImpulse(f);
    p->setMass(3.0);
    EXPECT_EQ(p->getMass(), 0.0);
    EXPECT_EQ(p->getKineticEnergy(), 0.0);
    ZkReal out[3] = {7, 7, 7};
    p->getForce(out);
    EXPECT_EQ(out[0], 0.0);
#ifdef ZK_DEBUG
    EXPECT_TRUE(capture.hasWarning("ZkPart::addForce(): Part"));
    EXPECT_TRUE(capture.hasWarning("ZkPart::setMass(): Part"));
#endif
    delete p;
}

TEST_F(PartTest, BadValuesAreRefused)
{
    Capture capture;
    ZkPart *p = new ZkPart(2.0);
    const ZkReal nan = std::nan("");
    const ZkReal badForce[3] = {nan, 0, 0};
    p->addForce(badForce);
    EXPECT_TRUE(capture.hasWarning("argument is not finite"));
    ZkReal f[3];
    p->getForce(f);
    EXPECT_EQ(f[0], 0.0);

    ZkReal tm[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {nan, 0, 0, 1}};
    p->setTransform(tm);
    EXPECT_EQ(p->getPosition()[0], 0.0);

    p->setMass(-1.0);
    p->setMass(nan);
    EXPECT_EQ(p->getMass(), 2.0);
    const ZkReal badI[3][3] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    p->setMassAndInertia(3.0, badI);
    p->setMassAndInertia(-3.0, badI);
    EXPECT_EQ(p->getMass(), 2.0);
    EXPECT_TRUE(capture.hasFatal("ZkPart::setMassAndInertia: Can't set inertia tensor"));
    EXPECT_TRUE(capture.hasFatal("ZkPart::setMassAndInertia: Can't set mass to <= 0"));

    // A control outside 0-2 would leave body and part in different states:
    // it warns and changes nothing.
    p->setControl(static_cast<ZkEntity::EntityControlTypeEnum>(7));
    EXPECT_TRUE(capture.hasWarning("ZkPart::setControl: part"));
    EXPECT_EQ(p->getControl(), ZkEntity::kControlDynamic);
    EXPECT_TRUE(p->isControlledByDynamics());

    // Solver groups: negative fatal, huge refused; neither is stored.
    p->setSolverGroup(-1);
    p->setSolverGroup(1 << 30);
    EXPECT_EQ(p->getSolverGroup(), 0);
    EXPECT_TRUE(capture.hasFatal("grouping index must be larger"));
    delete p;

    ZkPart *q = new ZkPart(std::nan(""));
    EXPECT_EQ(q->getControl(), ZkEntity::kControlNode);
    delete q;
}

// ---- Motion in a universe ----

// Semi-implicit Euler: v_n = -g h n, z_n = z0 - g h^2 n (n + 1) / 2.
TEST_F(PartTest, FallsAsTheIntegratorSays)
{
    universe->setGravity(0, 0, -kG);
    ZkPart *p = new ZkPart(2.0);
    p->setPosition(0, 0, 10);
    ASSERT_TRUE(universe->addEntity(p));
    EXPECT_TRUE(p->isDynamicsAwake());
    const int n = 50;
    const double h = 0.01;
    step(n);
    ZkReal v[3];
    p->getLinearVelocity(v);
    EXPECT_NEAR(v[2], -kG * h * n, 1e-12);
    EXPECT_NEAR(p->getPosition()[2], 10 - kG * h * h * n * (n + 1) / 2, 1e-12);
    EXPECT_NEAR(p->getPosition()[0], 0.0, 1e-15);
}

// f = (0, 1, 0) N at 1 m along x from the centre of a 2 kg part with
// I = diag(1, 2, 3): a = f/m, alpha = I^-1 (r x f) = (0, 0, 1/3).
TEST_F(PartTest, ForceAtPositionGivesTheAnalyticAccelerations)
{
    ZkPart *p = new ZkPart(2.0);
    const ZkReal I[3][3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}};
    p->setMassAndInertia(2.0, I);
    p->setPosition(0, 0, 5);
    ASSERT_TRUE(universe->addEntity(p));
    const ZkReal f[3] = {0, 1, 0}, at[3] = {1, 0, 5};
    p->addForceAtPosition(f, at);
    step();
    const double h = 0.01;
    ZkReal v[3], w[3], a[3], alpha[3];
    p->getLinearVelocity(v);
    p->getAngularVelocity(w);
    p->getLinearAcceleration(a);
    p->getAngularAcceleration(alpha);
    EXPECT_NEAR(v[1], 0.5 * h, 1e-14);
    EXPECT_NEAR(w[2], h / 3, 1e-14);
    EXPECT_NEAR(w[0], 0.0, 1e-14);
    EXPECT_NEAR(a[1], 0.5, 1e-12);
    EXPECT_NEAR(alpha[2], 1.0 / 3, 1e-12);

    // A local position: 1 m along the part's x axis is the same point.
    ZkPart *q = new ZkPart(2.0);
    q->setMassAndInertia(2.0, I);
    ASSERT_TRUE(universe->addEntity(q));
    const ZkReal local[3] = {1, 0, 0};
    q->addForceAtLocalPosition(f, local);
    step();
    q->getAngularVelocity(w);
    EXPECT_NEAR(w[2], h / 3, 1e-14);
}

TEST_F(PartTest, SetTransformWakesOnlyForARealMove)
{
    ZkPart *p = new ZkPart(1.0);
    p->setPosition(1, 2, 3);
    ASSERT_TRUE(universe->addEntity(p));
    p->wakeDynamics(false);
    ASSERT_FALSE(p->isDynamicsAwake());
    ZkTransform tm = p->getTransform();
    tm[3][0] *= 1 + 1e-15;
    p->setTransform(reinterpret_cast<const ZkReal(*)[4]>(tm.data()));
    EXPECT_FALSE(p->isDynamicsAwake());
    tm[3][0] += 1e-9;
    p->setTransform(reinterpret_cast<const ZkReal(*)[4]>(tm.data()));
    EXPECT_TRUE(p->isDynamicsAwake());
    EXPECT_EQ(p->getEnabledSteps(), 0);
    EXPECT_EQ(p->getPosition()[0], tm[3][0]);
}

TEST_F(PartTest, SetTransformOverATimeStepGivesTheVelocity)
{
    ZkPart *p = new ZkPart(1.0);
    ASSERT_TRUE(universe->addEntity(p));
    ZkTransform tm;
    tm.setTranslation(0.02, -0.01, 0);
    p->setTransform(reinterpret_cast<const ZkReal(*)[4]>(tm.data()), 0.01);
    EXPECT_EQ(p->getPosition()[0], 0.02);
    ZkReal v[3];
    p->getLinearVelocity(v);
    EXPECT_NEAR(v[0], 2.0, 1e-12);
    EXPECT_NEAR(v[1], -1.0, 1e-12);

    // Outside a universe (or with dt 0) it is a plain move.
    ZkPart *q = new ZkPart(1.0);
    q->setTransform(reinterpret_cast<const ZkReal(*)[4]>(tm.data()), 0.01);
    q->getLinearVelocity(v);
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(q->getPosition()[0], 0.02);
    delete q;
}

// A 1 m cube of density 1000 dropped on a ground part: it comes to rest, its
// contact normal forces carry m g, and it falls asleep.
TEST_F(PartTest, BoxDroppedOnGroundRestsCarriesItsWeightAndSleeps)
{
    universe->setGravity(0, 0, -kG);
    const double groundAt[3] = {0, 0, -0.5}, boxAt[3] = {0, 0, 0.6};
    ZkPart *ground = boxPart(10, 10, 1, groundAt, false);
    ZkPart *box = boxPart(1, 1, 1, boxAt, true, 1000.0);
    ASSERT_TRUE(universe->addEntity(ground));
    ASSERT_TRUE(universe->addEntity(box));
    ASSERT_NEAR(box->getMass(), 1000.0, 1e-9);

    // Kept awake until the contacts have drawn the penetration of the landing
    // back in: the normal forces then carry the weight.
    const double speed = box->getAutoSleepLinearSpeedThreshold();
    box->setAutoSleepLinearSpeedThreshold(1e-20);
    step(150);
    ASSERT_TRUE(box->isDynamicsAwake());
    double normal = 0;
    int contacts = 0;
    for (ZkPart::DynamicsContactIterator it = box->dynamicsContactBegin(); it != box->dynamicsContactEnd(); ++it) {
        ZkPart *p1 = nullptr, *p2 = nullptr;
        (*it)->getPartPair(&p1, &p2);
        ASSERT_TRUE(p1 == box || p2 == box);
        ZkVector3 f;
        (*it)->getForce(p1 == box ? 0 : 1, f);
        normal += f[2];
        ++contacts;
    }
    EXPECT_EQ(contacts, 4);
    EXPECT_NEAR(normal, 1000.0 * kG, 1000.0 * kG * 1e-3);
    EXPECT_NEAR(box->getPosition()[2], 0.5, 0.01);

    box->setAutoSleepLinearSpeedThreshold(speed);
    int steps = 0;
    while (box->isDynamicsAwake() && steps < 1000) {
        step();
        ++steps;
    }
    EXPECT_FALSE(box->isDynamicsAwake());
    // Asleep, it stays where it is.
    const double z = box->getPosition()[2];
    step(10);
    EXPECT_EQ(box->getPosition()[2], z);
}

// Frozen, a dynamic part keeps still and is placed only by setTransform;
// unfrozen it falls again.
TEST_F(PartTest, FrozenPartStaysWhereItIsPut)
{
    universe->setGravity(0, 0, -kG);
    const double at[3] = {0, 0, 2};
    ZkPart *p = boxPart(1, 1, 1, at, true);
    ASSERT_TRUE(universe->addEntity(p));
    p->freeze(true);
    EXPECT_TRUE(p->isFrozen());
    EXPECT_EQ(p->getControl(), ZkEntity::kControlDynamic);
    EXPECT_TRUE(KdtBodyIsFrozen(p->getLokdBody()));
    LokcModel *m = p->getCollisionGeometry(0)->getLokcModel();
    EXPECT_TRUE(LokcModelIsFrozen(m));
    step(5);
    EXPECT_EQ(p->getPosition()[2], 2.0);
    const ZkReal f[3] = {0, 0, 100};
    p->addForce(f);
    ZkReal out[3];
    p->getForce(out);
    EXPECT_EQ(out[2], 0.0);

    p->setPosition(0, 0, 3);
    EXPECT_TRUE(p->isFrozen());
    EXPECT_TRUE(KdtBodyIsFrozen(p->getLokdBody()));
    EXPECT_EQ(p->getPosition()[2], 3.0);
    EXPECT_NEAR(m->mBounds[4], 2.5, 1e-9);

    p->freeze(false);
    EXPECT_TRUE(p->isDynamicsAwake());
    EXPECT_FALSE(LokcModelIsFrozen(m));
    step();
    EXPECT_LT(p->getPosition()[2], 3.0);

    // Out of the universe and back: body and models follow.
    ASSERT_TRUE(universe->removeEntity(p));
    EXPECT_EQ(KdtBodyGetWorld(p->getLokdBody()), nullptr);
    EXPECT_EQ(m->mSpace, nullptr);
    ASSERT_TRUE(universe->addEntity(p));
    EXPECT_EQ(KdtBodyGetWorld(p->getLokdBody()), universe->getLokdWorld());
    EXPECT_EQ(m->mSpace, universe->getLokcSpace());
    EXPECT_TRUE(p->isDynamicsAwake());
}

// A geometry part B takes over from part A leaves A's mass as it was.
TEST_F(PartTest, GeometryTakenOverKeepsTheFormerOwnersMass)
{
    const double pa[3] = {0, 0, 0}, pb[3] = {3, 0, 0};
    ZkPart *a = boxPart(1, 1, 1, pa, true, 2.0);
    ZkPart *b = boxPart(1, 1, 2, pb, true, 1.0);
    ASSERT_TRUE(universe->addEntity(a));
    ASSERT_TRUE(universe->addEntity(b));
    ZkCollisionGeometry *g = a->getCollisionGeometry(0);
    b->addCollisionGeometry(g);
    EXPECT_EQ(a->getCollisionGeometryCount(), 0);
    EXPECT_EQ(a->getMass(), 2.0);
    EXPECT_EQ(g->getLokdBody(), b->getLokdBody());
    EXPECT_EQ(LokcModelGetAttachedTransformPtr(g->getLokcModel()), KdtBodyGetTransformPtr(b->getLokdBody()));
    EXPECT_NEAR(b->getMass(), 2.0 + 2.0, 1e-12);
    EXPECT_EQ(g->getLokcModel()->mSpace, universe->getLokcSpace());
}

TEST_F(PartTest, ContactIteratorPastTheEndIsFatal)
{
    Capture capture;
    ZkPart *p = new ZkPart(1.0);
    ZkPart::DynamicsContactIterator it = p->dynamicsContactBegin();
    EXPECT_EQ(it, p->dynamicsContactEnd());
    ++it;
    EXPECT_TRUE(capture.hasFatal("iterator past the end of the list"));
    EXPECT_EQ(p->getConstraint(0), nullptr);
    p->setSphericalInertiaEnabled(true);
    EXPECT_TRUE(p->getSphericalInertiaEnabled());
    p->setSphericalInertiaEnabled(false);
    EXPECT_FALSE(p->getSphericalInertiaEnabled());
    delete p;
}

} // namespace test_part
