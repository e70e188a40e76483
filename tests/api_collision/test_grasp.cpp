// Grasp quality: friction-cone wrenches and the largest ball around the
// origin inside their convex hull.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <set>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zkgrasp.h"
#include "api/collision/zkmaterial.h"
#include "api/collision/zkmaterialtable.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "bridge_scene.h"

namespace test_grasp {

using namespace Zk;
using bridge_scene::Messages;

const double kPi = 3.141592653589793;

// Tangent of the contact frame used by the tests: any unit vector normal to n.
ZkVector3 tangentOf(const ZkVector3 &n)
{
    ZkVector3 t, other;
    n.computeOrthogonalAxes(t, other);
    return t;
}

// Six contacts at the centres of the faces of a 2 m cube centred at c,
// pushing inward.
void addCubeFaces(ZkGrasp &g, const ZkVector3 &c, double angle)
{
    for (int axis = 0; axis < 3; ++axis)
        for (double side : {-1.0, 1.0}) {
            ZkVector3 p = c, n;
            p[axis] += side;
            n[axis] = -side;
            g.addWrench(n, p, tangentOf(n), angle, 0);
        }
}

// Every wrench, with its moment taken about the grasp's centroid, lies on the
// inner side of every facet found: u.w + o <= 1e-9 with o = -distance.
void expectFacetsSupportAllWrenches(const ZkGrasp &g)
{
    const ZkVector3 c = g.getCentroid();
    ASSERT_GT(g.getHullFacetCount(), 0);
    for (int f = 0; f < g.getHullFacetCount(); ++f) {
        const ZkGrasp::HullFacet &facet = g.getHullFacet(f);
        double length = 0;
        for (double x : facet.normal)
            length += x * x;
        EXPECT_NEAR(length, 1, 1e-9);
        for (int i = 0; i < g.getWrenchCount(); ++i) {
            const double *w = g.getWrench(i).w;
            const double r[3] = {w[3] - c[0], w[4] - c[1], w[5] - c[2]};
            const double moment[3] = {w[1] * r[2] - w[2] * r[1], w[2] * r[0] - w[0] * r[2],
                                      w[0] * r[1] - w[1] * r[0]};
            double s = -facet.distance;
            for (int k = 0; k < 3; ++k)
                s += facet.normal[k] * w[k] + facet.normal[3 + k] * moment[k];
            EXPECT_LE(s, 1e-9) << "facet " << f << " wrench " << i;
        }
    }
}

struct GraspTest : ::testing::Test {
    void TearDown() override { ZkFrame::release(); }
};

TEST_F(GraspTest, WrenchesAreTheFourConeEdgesOfEachContact)
{
    ZkGrasp g;
    EXPECT_EQ(g.getMinDistance(), 1.7976931348623157e308);
    const ZkVector3 n(0, 0, 1), t(1, 0, 0), p(1, 2, 3);
    for (int k = 0; k < 3; ++k)
        g.addWrench(n, p, t, 0.3, 0);
    ASSERT_EQ(g.getWrenchCount(), 12);
    // n cos + t sin, n cos - t sin, n cos + q sin, n cos - q sin with q = t x n = (0, -1, 0).
    const double c = std::cos(0.3), s = std::sin(0.3);
    const double edges[4][3] = {{s, 0, c}, {-s, 0, c}, {0, -s, c}, {0, s, c}};
    for (int e = 0; e < 4; ++e)
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(g.getWrench(e).w[k], edges[e][k], 1e-15);
            EXPECT_EQ(g.getWrench(e).w[3 + k], p[k]);
        }

    // With a contact distance the edges sit at the point moved along the
    // other tangent: +q, -q, +t, -t.
    ZkGrasp spread;
    spread.addWrench(n, p, t, 0.3, 0.1);
    const double moved[4][3] = {{1, 1.9, 3}, {1, 2.1, 3}, {1.1, 2, 3}, {0.9, 2, 3}};
    for (int e = 0; e < 4; ++e)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(spread.getWrench(e).w[3 + k], moved[e][k], 1e-15);
}

TEST_F(GraspTest, AnglesOutsideTheQuarterTurnTakePiOverFour)
{
    for (double angle : {2.0, -0.1, kPi / 2, std::numeric_limits<double>::quiet_NaN()}) {
        ZkGrasp g;
        g.addWrench(ZkVector3(0, 0, 1), ZkVector3(), ZkVector3(1, 0, 0), angle, 0);
        EXPECT_EQ(g.getMaxFrictionAngle(), 0.7853981633974483) << angle;
        EXPECT_NEAR(g.getWrench(0).w[0], std::sqrt(0.5), 1e-15) << angle;
        EXPECT_NEAR(g.getWrench(0).w[2], std::sqrt(0.5), 1e-15) << angle;
    }
}

TEST_F(GraspTest, OneContactPassesTheOpposingForcesTestOnlyFromPiOverThree)
{
    // Its edges span twice the angle; with the angle itself they reach pi
    // from pi/3 on. Past the test Qhull runs and refuses four points in six
    // dimensions (a warning); before it nothing runs.
    struct Case {
        double angle;
        bool qhullRuns;
    };
    for (const Case &k : {Case{kPi / 3 - 1e-6, false}, Case{kPi / 3 + 1e-9, true}}) {
        Messages messages;
        ZkGrasp g;
        g.addWrench(ZkVector3(0, 0, 1), ZkVector3(), ZkVector3(1, 0, 0), k.angle, 0);
        EXPECT_EQ(g.computeGraspQuality(), 0.0);
        EXPECT_EQ(!messages.warnings.empty(), k.qhullRuns) << k.angle;
        EXPECT_EQ(g.getHullFacetCount(), 0);
    }
}

TEST_F(GraspTest, CubeHeldOnItsSixFacesHasAPositiveQualityInsideEveryFacet)
{
    Messages messages;
    ZkGrasp g;
    addCubeFaces(g, ZkVector3(3, -1, 2), 0.4);
    const double q = g.computeGraspQuality();
    EXPECT_GT(q, 0);
    EXPECT_LE(q, 2);
    EXPECT_EQ(g.getMinDistance(), q);
    EXPECT_NEAR(g.getCentroid()[0], 3, 1e-15);
    expectFacetsSupportAllWrenches(g);

    // Repeated computations give the same quality, append the same facets and
    // leave no Qhull memory behind (no warning).
    const int facets = g.getHullFacetCount();
    EXPECT_EQ(g.computeGraspQuality(), q);
    EXPECT_EQ(g.computeGraspQuality(), q);
    EXPECT_EQ(g.getHullFacetCount(), 3 * facets);
    EXPECT_TRUE(messages.warnings.empty());

    // Moments stored at insertion about the origin give the same quality for
    // the cube centred at the origin.
    ZkGrasp centred, atInsertion;
    atInsertion.setTranslateWrenchPosition(false);
    addCubeFaces(centred, ZkVector3(), 0.4);
    addCubeFaces(atInsertion, ZkVector3(), 0.4);
    EXPECT_NEAR(atInsertion.computeGraspQuality(), centred.computeGraspQuality(), 1e-12);
    EXPECT_NEAR(centred.computeGraspQuality(), q, 1e-12);
}

TEST_F(GraspTest, ContactsThatCannotHoldGiveZero)
{
    struct Case {
        const char *what;
        double angle;
        bool finite;
    };
    const Case cases[] = {
        {"all pushing up, narrow cones (the opposing-forces test fails)", 0.3, true},
        {"all pushing up, wide cones (the origin lies outside the hull)", 1.5, true},
        {"a NaN point", 0.4, false},
    };
    for (const Case &k : cases) {
        Messages messages;
        ZkGrasp g;
        for (int i = 0; i < 6; ++i) {
            const ZkVector3 p(std::cos(i), std::sin(i), k.finite || i < 5 ? 0 : std::nan(""));
            g.addWrench(ZkVector3(0, 0, 1), p, ZkVector3(1, 0, 0), k.angle, 0.05);
        }
        EXPECT_EQ(g.computeGraspQuality(), 0.0) << k.what;
        EXPECT_EQ(Messages::count(messages.warnings, "is not finite"), k.finite ? 0 : 1) << k.what;
    }
}

TEST_F(GraspTest, FrictionConeAngleComesFromTheScaledBoxContactMaterial)
{
    ZkMaterialTable *table = ZkFrame::instance()->getMaterialTable();
    ZkMaterial *a = table->registerMaterial("grasp finger");
    ZkMaterial *b = table->registerMaterial("grasp object");
    ZkContactMaterial *cm = table->getContactMaterial(a, b);
    ASSERT_NE(cm, nullptr);
    const int axis = ZkMaterialBase::kFrictionAxisLinearPrimary;
    cm->setFrictionModel(axis, ZkMaterialBase::kFrictionModelScaledBox);
    struct Case {
        double mu, angle;
    };
    // asin(mu) / 2; a coefficient above 1 takes asin's limit.
    for (const Case &k : {Case{1, kPi / 4}, Case{0.5, kPi / 12}, Case{0, 0}, Case{3, kPi / 4}}) {
        cm->setFrictionCoefficient(axis, k.mu);
        EXPECT_NEAR(ZkGrasp::getFrictionConeAngleFromContactProperties(a, b), k.angle, 1e-15) << k.mu;
        EXPECT_NEAR(ZkGrasp::getFrictionConeAngleFromContactProperties(a->getIndex(), b->getIndex()), k.angle,
                    1e-15);
    }

    Messages messages;
    cm->setFrictionModel(axis, ZkMaterialBase::kFrictionModelBox);
    EXPECT_EQ(ZkGrasp::getFrictionConeAngleFromContactProperties(a, b), 0.0);
    EXPECT_EQ(Messages::count(messages.infos, "contact property should be set to kFrictionModelScaledBox"), 1);
}

TEST_F(GraspTest, ContactsOfARestingBoxPushIntoIt)
{
    ZkFrame *frame = ZkFrame::instance();
    ZkFrameRegisterAllInteractions(frame);
    frame->setTimeStep(0.01);
    ZkUniverse *universe = new ZkUniverse();
    frame->addUniverse(universe);
    universe->setGravity(ZkVector3(0, 0, -9.81));
    ZkPart *ground = new ZkPart();
    const double g0[3] = {0, 0, -0.5}, b0[3] = {0, 0, 0.49};
    ground->setPosition(g0);
    ground->addGeometry(new ZkBox(10, 10, 1), nullptr, nullptr, 1.0);
    universe->addEntity(ground);
    ZkPart *box = new ZkPart();
    box->setControl(ZkEntity::kControlDynamic);
    box->setPosition(b0);
    box->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1.0);
    universe->addEntity(box);
    frame->step();

    ZkArray<ZkDynamicsContact *> contacts;
    for (auto it = box->dynamicsContactBegin(); it != box->dynamicsContactEnd(); ++it)
        contacts.push_back(*it);
    ASSERT_GE(contacts.size(), 3u);
    // The ground's side of the same contacts pushes down into the ground.
    ZkGrasp onBox, onGround;
    onBox.addContacts(contacts, box, 0.3);
    onGround.addContacts(contacts, ground, 0.3);
    ASSERT_EQ(onBox.getWrenchCount(), 4 * static_cast<int>(contacts.size()));
    ASSERT_EQ(onGround.getWrenchCount(), onBox.getWrenchCount());
    for (int i = 0; i < onBox.getWrenchCount(); ++i) {
        EXPECT_NEAR(onBox.getWrench(i).w[2], std::cos(0.3), 1e-9);
        EXPECT_NEAR(onGround.getWrench(i).w[2], -std::cos(0.3), 1e-9);
    }
    // Contacts of neither part are skipped.
    ZkGrasp other;
    other.addContacts(contacts, nullptr, 0.3);
    EXPECT_EQ(other.getWrenchCount(), 0);
}

} // namespace test_grasp
