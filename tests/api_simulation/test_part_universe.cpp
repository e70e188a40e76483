#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkcollisionpairrequest.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/simulation/zkpart.h"
#include "entity_fixture.h"
#include "kcd/src/frame/kcdinteractions.h"
#include "kcd/src/frame/kcdspace.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "part_fixture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_part_universe {

using namespace Zk;
using entity_fixture::Capture;
using part_fixture::kG;
using part_fixture::PartScene;

struct PartUniverseTest : PartScene {};

// A box resting on a ground part: its pair with the ground takes the request
// of the new ids at once, and the table grows to twice the id.
TEST_F(PartUniverseTest, RequestIdGrowsTheTableAndRepointsThePairs)
{
    universe->setGravity(0, 0, -kG);
    const double groundAt[3] = {0, 0, -0.5}, boxAt[3] = {0, 0, 0.5};
    ZkPart *ground = boxPart(10, 10, 1, groundAt, false);
    ZkPart *box = boxPart(1, 1, 1, boxAt, true);
    ASSERT_TRUE(universe->addEntity(ground));
    ASSERT_TRUE(universe->addEntity(box));
    step(3);
    ZkCollisionGeometry *g = box->getCollisionGeometry(0);
    LokcModelPair *pair = LokcSpaceGetModelPair(g->getLokcModel(), ground->getCollisionGeometry(0)->getLokcModel());
    ASSERT_NE(pair, nullptr);
    ASSERT_EQ(universe->getPartPartCollisionRequestIDMaxCount(), 6);
    EXPECT_EQ(pair->request, universe->getPartPartCollisionPairRequest(0, 0)->getLokcRequest());

    EXPECT_TRUE(g->setRequestID(7));
    EXPECT_EQ(g->getRequestID(), 7);
    EXPECT_EQ(universe->getPartPartCollisionRequestIDMaxCount(), 14);
    EXPECT_EQ(pair->request, universe->getPartPartCollisionPairRequest(7, 0)->getLokcRequest());
    step(3);
    EXPECT_NE(box->dynamicsContactBegin(), box->dynamicsContactEnd());

    // Ids the table cannot hold are refused.
    Capture capture;
    EXPECT_FALSE(g->setRequestID(-1));
    EXPECT_FALSE(g->setRequestID(1 << 20));
    EXPECT_EQ(g->getRequestID(), 7);
    EXPECT_TRUE(g->setRequestID(40));
    EXPECT_EQ(universe->getPartPartCollisionRequestIDMaxCount(), 80);
}

// A user contact pushes a free part for one step only.
TEST_F(PartUniverseTest, UserContactActsForOneStep)
{
    ZkPart *p = new ZkPart(2.0);
    ASSERT_TRUE(universe->addEntity(p));
    const ZkVector3 at(0, 0, -0.5), up(0, 0, 1);
    ZkDynamicsContact *c = universe->createUserDynamicsContact(p, nullptr, nullptr, at, up, 0.01);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isEnabled());
    step();
    EXPECT_FALSE(c->isEnabled());
    ZkReal v[3];
    p->getLinearVelocity(v);
    EXPECT_GT(v[2], 0.0);
    const double after = v[2];
    step(2);
    p->getLinearVelocity(v);
    EXPECT_EQ(v[2], after);

    // The contact can be moved to other parts (the first slot empty: the
    // fixed world).
    ZkPart *q = new ZkPart(1.0);
    ASSERT_TRUE(universe->addEntity(q));
    c->setPartPair(nullptr, q);
    ZkPart *p1 = p, *p2 = nullptr;
    c->getPartPair(&p1, &p2);
    EXPECT_EQ(p1, nullptr);
    EXPECT_EQ(p2, q);
    universe->deleteUserDynamicsContact(c);

    Capture capture;
    ZkPart *node = new ZkPart();
    ASSERT_TRUE(universe->addEntity(node));
    EXPECT_EQ(universe->createUserDynamicsContact(node, nullptr, nullptr, at, up, 0), nullptr);
    EXPECT_TRUE(capture.hasWarning("need at least one dynamic, non-frozen part"));
    EXPECT_EQ(universe->createUserDynamicsContact(nullptr, nullptr, nullptr, at, up, 0), nullptr);
    EXPECT_TRUE(capture.hasFatal("at least one input parts must be added"));
    const ZkVector3 bad(std::nan(""), 0, 1);
    EXPECT_EQ(universe->createUserDynamicsContact(p, nullptr, nullptr, at, bad, 0), nullptr);
    universe->deleteUserDynamicsContact(nullptr);
    EXPECT_TRUE(capture.hasFatal("need a valid contact"));
}

// The walks over dynamic parts see the awake dynamic parts only, and
// survive the current part falling asleep under them.
TEST_F(PartUniverseTest, DynamicPartWalksSeeTheAwakeParts)
{
    ZkPart *node = new ZkPart();
    ZkPart *p1 = new ZkPart(1.0), *p2 = new ZkPart(1.0), *p3 = new ZkPart(1.0);
    for (ZkPart *p : {node, p1, p2, p3})
        ASSERT_TRUE(universe->addEntity(p));
    p3->wakeDynamics(false);
    std::set<ZkPart *> seen;
    for (ZkUniverse::DynamicPartIterator it = universe->dynamicPartBegin(); it != universe->dynamicPartEnd(); ++it)
        seen.insert(*it);
    EXPECT_EQ(seen, (std::set<ZkPart *>{p1, p2}));

    struct Sleeper : ZkVisitor {
        std::set<ZkEntity *> seen;
        ReturnCode acceptEntity(ZkEntity *e) override
        {
            seen.insert(e);
            static_cast<ZkPart *>(e)->wakeDynamics(false);
            return kContinue;
        }
    } sleeper;
    p3->wakeDynamics(true);
    EXPECT_EQ(universe->visitDynamicEntities(&sleeper), ZkVisitor::kContinue);
    EXPECT_EQ(sleeper.seen, (std::set<ZkEntity *>{p1, p2, p3}));
    EXPECT_EQ(universe->dynamicPartBegin(), universe->dynamicPartEnd());

    // Only dynamic parts are switched to fast moving.
    universe->setForceFastMoving(true);
    EXPECT_TRUE(p1->getFastMoving());
    EXPECT_FALSE(node->getFastMoving());
}

} // namespace test_part_universe
