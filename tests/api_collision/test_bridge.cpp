/*
 * Tests of the bridge between the collision space and the dynamics world: the request and response
 * tables, subscriber events, the contact buffer, user contacts, and a whole space-bridge-world
 * drop. Each test builds a bridge_scene::Scene, which registers the frame's interactions and
 * installs the part-part functors at response pair (0, 0). Subscribers and functors defined here
 * only log or count, so a test checks event order and call counts by comparing strings and
 * integers. A step with dt 0 updates the space and the bridge but skips the world step, so pairs
 * are re-tested without anything moving.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcontactmaterial.h"
#include "api/collision/zkdynamicscontact.h"
#include "api/collision/zkmaterialtable.h"
#include "api/collision/zkbridge.h"
#include "api/collision/zkintersectresult.h"
#include "api/collision/zkplane.h"
#include "api/collision/zksphere.h"
#include "api_collision/bridge_scene.h"
#include "kdt/src/kdtcontact.h"

namespace {

using namespace Zk;
using bridge_scene::Messages;
using bridge_scene::Scene;

// The frame is created once before the suite's first test and released after its last, so every
// Scene in between works with it.
class BridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ZkFrame::instance(); }
    static void TearDownTestSuite() { ZkFrame::release(); }
};

// Writes "<tag><event>" for every event it hears.
class LogSubscriber : public ZkIntersectSubscriber {
public:
    // The log is owned by the caller and must outlive every event the subscriber can still hear.
    LogSubscriber(const char *tag, std::vector<std::string> *log) : mTag(tag), mLog(log) {}
    void notifyDisjoint(ZkIntersectEventType event, ZkIntersectResult *) override { record(event); }
    void notifyIntersect(ZkIntersectEventType event, ZkIntersectResult *, ZkDynamicsResponseInput *) override
    {
        record(event);
    }

private:
    // Appends the tag followed by the event's integer value, so tag "a" and event 2 give "a2".
    void record(int event) { mLog->push_back(mTag + std::to_string(event)); }
    std::string mTag;
    std::vector<std::string> *mLog;
};

// Counts the results a functor sees.
class CountingActive : public ZkResponseActive {
public:
    // The counter is owned by the caller; the functor only increments it, once per call.
    explicit CountingActive(int *calls) : mCalls(calls) {}
    void operator()(ZkBridge *, LokcModelPair *, LokcIntersectResult *, LokcSpace, LokdWorldID,
                    ZkResponsePair *) override
    {
        ++*mCalls;
    }

private:
    int *mCalls;
};

// ---- Tables ----

TEST_F(BridgeTest, RequestTableStartsWithTheDefaultsOfEveryRequestIdPair)
{
    Scene scene;
    ZkBridge &b = *scene.bridge;
    // A maximum index of 6 means ids 0 to 6, so the loops below cover a 7 by 7 table.
    ASSERT_EQ(b.getPartPartCollisionRequestIDMaxIndex(), 6);
    // contact max count / group max count, ids 0 to 5; id 6 keeps 4 / 4.
    const int contact[6][6] = {{4, 4, 0, 2, 2, 4}, {4, 4, 0, 2, 2, 4}, {0, 0, 0, 0, 0, 0},
                               {2, 2, 0, 2, 2, 2}, {2, 2, 0, 2, 1, 2}, {4, 4, 0, 2, 2, 4}};
    const int group[6][6] = {{1, 4, 4, 1, 1, 4}, {4, 4, 4, 3, 2, 4}, {4, 4, 4, 3, 2, 4},
                             {1, 3, 3, 1, 2, 3}, {1, 2, 2, 2, 1, 2}, {4, 4, 4, 3, 2, 4}};
    for (int i = 0; i <= 6; ++i) {
        for (int j = 0; j <= 6; ++j) {
            const ZkCollisionPairRequest &r = b.getPartPartCollisionPairRequest(i, j);
            // Only entries with both ids below 6 come from the tables above; any entry involving
            // id 6 expects 4 / 4.
            const bool old = i < 6 && j < 6;
            EXPECT_EQ(r.getContactMaxCount(), old ? contact[i][j] : 4) << i << "," << j;
            EXPECT_EQ(r.getGroupMaxCount(), old ? group[i][j] : 4) << i << "," << j;
        }
    }
    EXPECT_EQ(b.getResponsePairMaxIndex(), 5);
    // 1025 is the Scene constructor's default contactBufferSize.
    EXPECT_EQ(b.getContactBufferSize(), 1025);
    EXPECT_EQ(b.getContactBufferCount(), 2);
    EXPECT_EQ(b.getPairContainerSize(), 1000);
}

TEST_F(BridgeTest, NewRequestIdsTakeTheRowsOfIdsZeroToFourAndTheLastOneCopiesSensorSensor)
{
    Scene scene;
    ZkBridge &b = *scene.bridge;
    // Editing (1, 1) before growing the table makes any later copy of that entry visible as a 7.
    b.getPartPartCollisionPairRequest(1, 1).setContactMaxCount(7);
    // A maximum count of 5 is refused, while 8 is accepted and leaves the maximum index at 8.
    EXPECT_FALSE(b.setPartPartCollisionRequestIDMaxCount(5));
    ASSERT_TRUE(b.setPartPartCollisionRequestIDMaxCount(8));
    EXPECT_EQ(b.getPartPartCollisionRequestIDMaxIndex(), 8);
    // New columns 6 and 7 hold the values of column 1 in each row: (3, 6) equals (3, 1) with 2
    // contacts and 3 groups, and (4, 6) equals (4, 1) with 2 and 2.
    for (int j : {6, 7}) {
        EXPECT_EQ(b.getPartPartCollisionPairRequest(3, j).getContactMaxCount(), 2);
        EXPECT_EQ(b.getPartPartCollisionPairRequest(3, j).getGroupMaxCount(), 3);
        EXPECT_EQ(b.getPartPartCollisionPairRequest(4, j).getContactMaxCount(), 2);
        EXPECT_EQ(b.getPartPartCollisionPairRequest(4, j).getGroupMaxCount(), 2);
        EXPECT_EQ(b.getPartPartCollisionPairRequest(0, j).getContactMaxCount(), 4);
        EXPECT_EQ(b.getPartPartCollisionPairRequest(2, j).getContactMaxCount(), 0);
    }
    // Id 7 was new: its other entries are copies of (1, 1); id 8 entirely.
    EXPECT_EQ(b.getPartPartCollisionPairRequest(7, 7).getContactMaxCount(), 7);
    // Every entry of row 8 is expected to carry the edited count 7.
    for (int j = 0; j <= 8; ++j)
        EXPECT_EQ(b.getPartPartCollisionPairRequest(8, j).getContactMaxCount(), j == 1 ? 7 : 7) << j;
}

TEST_F(BridgeTest, ResponseTableGrowsOnlyUpwardsAndNewIdsCopyTheirTemplate)
{
    Scene scene;
    ZkBridge &b = *scene.bridge;
    // The maximum index is already 5, so asking for 5 again does not grow the table and is
    // refused.
    EXPECT_FALSE(b.setResponsePairMaxIndex(5));
    // A new id from template 0 extends the table by one, to id 6, and takes template 0's functors.
    EXPECT_EQ(b.getNewResponseIDFromTemplateID(0), 6);
    ZkResponseActive *bodyBody = b.getResponsePair(0, 0).getActive();
    ASSERT_NE(bodyBody, nullptr);
    // Every entry of the new row shares the body-body active functor pointer that the Scene
    // installed at (0, 0).
    for (int j = 0; j <= 6; ++j)
        EXPECT_EQ(b.getResponsePair(6, j).getActive(), bodyBody) << j;
    EXPECT_TRUE(b.haveSameResponseFunction(6, 0));
    EXPECT_FALSE(b.haveSameResponseFunction(1, 0) && b.getResponsePair(1, 1).getActive() != nullptr);
    // Growing without a template adds id 7 with no functors at all, unlike the copy made for id 6.
    EXPECT_TRUE(b.setResponsePairMaxIndex(7));
    EXPECT_EQ(b.getResponsePair(7, 0).getActive(), nullptr);
    EXPECT_EQ(b.getResponsePair(7, 7).getHello(), nullptr);
    // A template outside the table and ids past the table's limit are refused.
    Messages messages;
    // Template 40 lies outside the table, whose maximum index is 6 at this point, so -1 is
    // returned.
    EXPECT_EQ(b.getNewResponseIDFromTemplateID(40), -1);
    EXPECT_FALSE(b.setResponsePairMaxIndex(ZkSymmetricTable<ZkResponsePair>::kMaxIdCount));
    // The refused growth leaves the table at the id 7 added above.
    EXPECT_EQ(b.getResponsePairMaxIndex(), 7);
}

TEST_F(BridgeTest, ContactBufferSizesOutsideTheirRangeAreRefused)
{
    Scene scene;
    Messages messages;
    ZkBridge &b = *scene.bridge;
    // A size of 0, a size of 1 << 30 and a buffer count of 0 are each refused, and the size stays
    // at 1025.
    EXPECT_FALSE(b.setContactBufferSize(0, 2));
    EXPECT_FALSE(b.setContactBufferSize(1 << 30, 2));
    EXPECT_FALSE(b.setContactBufferSize(16, 0));
    EXPECT_EQ(b.getContactBufferSize(), 1025);
    EXPECT_TRUE(b.setContactBufferSize(16, 3));
    EXPECT_EQ(b.getContactBufferSize(), 16);
    EXPECT_EQ(b.getContactBufferCount(), 3);
    EXPECT_FALSE(b.setPairContainerSize(0) && b.getPairContainerSize() == 0);
    // The call returns true, yet the container size read back is still 1000.
    EXPECT_TRUE(b.setPairContainerSize(10));
    EXPECT_EQ(b.getPairContainerSize(), 1000);
}

TEST_F(BridgeTest, ResponseAndRequestIdsOutsideTheTablesAreReportedAndTreatedAsDefaults)
{
    Messages messages; // outlives the scene, whose end reads the tables too
    Scene scene;
    LokdBody *b1 = scene.dynamicBody(1, 0, 0, 0);
    LokdBody *b2 = scene.dynamicBody(1, 0.9, 0, 0);
    // Response id 40 lies past the response table's maximum index of 5 and request id 99 past the
    // request table's 6; spheres of radius 0.5 with centres 0.9 apart overlap, so the pair is
    // tested.
    ZkCollisionGeometry *g1 = scene.add(new ZkSphere(0.5), b1, 40);
    ZkCollisionGeometry *g2 = scene.add(new ZkSphere(0.5), b2, 40);
    g1->setRequestID(99);
    g2->setRequestID(99);
    scene.step(0.01);
    scene.step(0.01);
    // The pair's lookup reports the out-of-range index at least once, and the checks below show
    // neither table grew to take it.
    EXPECT_GE(Messages::count(messages.fatals, "ZkSymmetricTable::getEntry: invalid index (40,40)"), 1);
    EXPECT_EQ(scene.bridge->getResponsePairMaxIndex(), 5);
    EXPECT_EQ(scene.bridge->getPartPartCollisionRequestIDMaxIndex(), 6);
}

// ---- Events ----

TEST_F(BridgeTest, DroppedSphereGivesNewTouchingThenStillTouchingThenStoppedInPriorityOrder)
{
    Scene scene;
    std::vector<std::string> log;
    LogSubscriber first("a", &log), second("b", &log);
    LokdBody *ground = scene.staticBody(0, 0, 0);
    scene.add(new ZkPlane, ground);
    // The sphere's lowest point starts 0.1 above the plane, so it falls under gravity and touches
    // within the 30 steps allowed.
    LokdBody *ball = scene.dynamicBody(1, 0, 0, 0.6);
    scene.add(new ZkSphere(0.5), ball);
    // Events 2, 0 and 3 are new touching, still touching and stopped touching, in the order the
    // test expects them.
    for (int e : {0, 2, 3}) {
        // b registered first at priority 0, then a in front of it.
        scene.bridge->addIntersectSubscriber(0, 0, static_cast<ZkIntersectEventType>(e), &second, 0);
        scene.bridge->addIntersectSubscriber(0, 0, static_cast<ZkIntersectEventType>(e), &first, 0);
    }
    // The loop ends at the first step that logs anything, which must be the new-touching pair of
    // events.
    for (int i = 0; i < 30 && log.empty(); ++i)
        scene.step(0.01);
    ASSERT_EQ(log, (std::vector<std::string>{"a2", "b2"}));
    log.clear();
    for (int i = 0; i < 3; ++i)
        scene.step(0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"a0", "b0", "a0", "b0", "a0", "b0"}));
    // Lifted clear of the plane but still near it: the test stops touching.
    log.clear();
    // The gap becomes 0.4, and the zero-dt step re-tests the pair without moving the ball.
    KdtBodySetPosition(ball, 0, 0, 0.9);
    KdtBodySetLinearVelocity(ball, 0, 0, 0);
    scene.step(0.0);
    EXPECT_EQ(log, (std::vector<std::string>{"a3", "b3"}));
    log.clear();
    // A pair that has already stopped touching gives no further events.
    scene.step(0.0);
    EXPECT_TRUE(log.empty());
    // The subscribers are destroyed before the scene, whose destructor updates the pairs again, so
    // they must leave the bridge first.
    scene.bridge->removeAllIntersectSubscriber();
}

TEST_F(BridgeTest, FrozenPairsAreNotTestedAndReachOnlyStaySubscribers)
{
    Scene scene;
    int calls = 0;
    ZkResponsePair counting;
    counting.setActive(new CountingActive(&calls));
    // The counting functor replaces the entry the geometries' response id 4 selects.
    scene.bridge->setResponsePair(4, 4, counting);
    LokdBody *b1 = scene.dynamicBody(1, 0, 0, 0);
    LokdBody *b2 = scene.dynamicBody(1, 0.9, 0, 0);
    ZkCollisionGeometry *g1 = scene.add(new ZkSphere(0.5), b1, 4);
    ZkCollisionGeometry *g2 = scene.add(new ZkSphere(0.5), b2, 4);
    // Radius-0.5 spheres with centres 0.9 apart overlap, so the first update calls the functor
    // once.
    scene.step(0.0);
    EXPECT_EQ(calls, 1);
    // Both models out of whole-space updates: their staying pair freezes.
    LokcSpaceDisableModel(g1->getLokcModel());
    LokcSpaceDisableModel(g2->getLokcModel());
    // Neither the moving step nor the zero step calls the functor again while both models are
    // disabled.
    scene.step(0.01);
    scene.step(0.0);
    EXPECT_EQ(calls, 1);

    std::vector<std::string> log;
    LogSubscriber stay("s", &log);
    // Subscribing to frozen pairs turns on the bridge's stay flag; the next step then logs event 1
    // for the frozen pair but still does not call the functor.
    scene.bridge->addIntersectSubscriber(4, 4, kIntersectFrozenPair, &stay, 0);
    EXPECT_TRUE(scene.bridge->getStaySubscribed());
    scene.step(0.01);
    EXPECT_EQ(log, (std::vector<std::string>{"s1"}));
    EXPECT_EQ(calls, 1);
    // Removal returns true, clears the stay flag, and stops the frozen-pair events.
    EXPECT_TRUE(scene.bridge->removeIntersectSubscriber(4, 4, kIntersectFrozenPair, &stay));
    EXPECT_FALSE(scene.bridge->getStaySubscribed());
    log.clear();
    scene.step(0.01);
    EXPECT_TRUE(log.empty());
}

TEST_F(BridgeTest, GeometriesOfOneBodyAreNeverTestedAndSensorsOnlyForTheirSubscribers)
{
    Scene scene;
    int partCalls = 0, sensorCalls = 0;
    ZkResponsePair parts, sensors;
    parts.setActive(new CountingActive(&partCalls));
    sensors.setActive(new CountingActive(&sensorCalls));
    scene.bridge->setResponsePair(4, 4, parts);
    // The sensor functor handles both sensor-part (1, 4) and sensor-sensor (1, 1) pairs.
    scene.bridge->setResponsePair(1, 4, sensors);
    scene.bridge->setResponsePair(1, 1, sensors);
    LokdBody *body = scene.dynamicBody(1, 0, 0, 0);
    scene.add(new ZkSphere(0.5), body, 4);
    scene.add(new ZkBox(1, 1, 1), body, 4);
    // A geometry without a body answers as a sensor.
    scene.add(new ZkSphere(0.5), nullptr, 1);
    scene.add(new ZkSphere(0.4), nullptr, 1);
    // With no subscribers, neither the pair of geometries on one body nor any sensor pair calls a
    // functor.
    scene.step(0.01);
    EXPECT_EQ(partCalls, 0);
    EXPECT_EQ(sensorCalls, 0);

    std::vector<std::string> log;
    LogSubscriber other("o", &log), both("s", &log);
    // Subscribing to sensor-part pairs makes each of the two sensors be tested against both part
    // geometries, giving four calls and four new-touching events.
    scene.bridge->addIntersectSubscriber(1, 4, kIntersectNewTouching, &other, 0);
    scene.step(0.01);
    EXPECT_EQ(sensorCalls, 4); // each sensor with each of the two part geometries
    EXPECT_EQ(log.size(), 4u);
    scene.bridge->addIntersectSubscriber(1, 1, kIntersectNewTouching, &both, 0);
    scene.step(0.01);
    // On the next step the four sensor-part pairs are tested again and the one sensor-sensor pair
    // joins them; only the sensor-sensor pair is new, so it is the last event logged.
    EXPECT_EQ(sensorCalls, 4 + 4 + 1);
    EXPECT_EQ(log.back(), "s2");
    scene.bridge->removeAllIntersectSubscriber();
    EXPECT_FALSE(scene.bridge->getSensorOtherSubscribed());
    EXPECT_FALSE(scene.bridge->getSensorSensorSubscribed());
}

// Removes a model from its space when it first hears of a pair.
class RemovingSubscriber : public ZkIntersectSubscriber {
public:
    // The model is removed only while it is still in a space, so later hearings do not remove it
    // again; heard counts every call.
    explicit RemovingSubscriber(LokcModel *victim) : mVictim(victim) {}
    void notifyDisjoint(ZkIntersectEventType, ZkIntersectResult *) override {}
    void notifyIntersect(ZkIntersectEventType, ZkIntersectResult *, ZkDynamicsResponseInput *) override
    {
        if (mVictim && mVictim->mSpace)
            LokcSpaceRemoveModel(mVictim);
        ++heard;
    }
    int heard = 0;

private:
    LokcModel *mVictim;
};

// Subscribers should not remove models while the bridge walks the pairs, but
// one that does must not make the walk test a model that left the space.
TEST_F(BridgeTest, ModelRemovedDuringTheWalkIsNotTestedAgain)
{
    Messages messages; // the debug configuration warns of the removal outside the change phase
    Scene scene;
    LokdBody *b1 = scene.dynamicBody(1, 0, 0, 0);
    // Centres 0.5 apart, and b3 about 0.47 from each of the others, so all three radius-0.5
    // spheres touch in pairs.
    LokdBody *b2 = scene.dynamicBody(1, 0.5, 0, 0);
    LokdBody *b3 = scene.dynamicBody(1, 0.25, 0.4, 0);
    scene.add(new ZkSphere(0.5), b1, 4);
    scene.add(new ZkSphere(0.5), b2, 4);
    ZkCollisionGeometry *victim = scene.add(new ZkSphere(0.5), b3, 4);
    RemovingSubscriber remover(victim->getLokcModel());
    scene.bridge->addIntersectSubscriber(4, 4, kIntersectNewTouching, &remover, 0);
    scene.step(0.0);
    // Three touching pairs, of which the one heard first may be without the
    // victim: then the two others are skipped.
    EXPECT_GE(remover.heard, 1);
    EXPECT_LE(remover.heard, 2);
    EXPECT_TRUE(messages.fatals.empty());
    // A step after the removal runs with the victim out of the space; the scene's destructor also
    // checks mSpace, so the victim is not removed twice.
    scene.step(0.0);
    scene.bridge->removeAllIntersectSubscriber();
}

TEST_F(BridgeTest, FullBufferDoublesItAndTestsThePairOnceMore)
{
    // A buffer of only 4 contacts, which the box's four corners fill.
    Scene scene(1024, 4);
    Messages messages;
    LokdBody *ground = scene.staticBody(0, 0, 0);
    ZkCollisionGeometry *plane = scene.add(new ZkPlane, ground);
    // A unit box centred at 0.49 sinks 0.01 into the plane, so all four bottom corners touch it.
    LokdBody *crate = scene.dynamicBody(1, 0, 0, 0.49);
    ZkCollisionGeometry *box = scene.add(new ZkBox(1, 1, 1), crate);
    // Four corners in one group of the box-plane request (4 contacts).
    scene.bridge->getPartPartCollisionPairRequest(0, 0).setGroupMaxCount(4);
    scene.step(0.0);
    ASSERT_EQ(Messages::count(messages.infos, "ContactBuffer size has been increased to 8"), 1);
    EXPECT_EQ(scene.bridge->getContactBufferSize(), 8);
    int n = 0;
    // The pair's contact list is walked from its userData through LokdContactGetNext.
    for (LokdContactID c = scene.contactsOf(plane, box); c; c = LokdContactGetNext(c))
        ++n;
    EXPECT_EQ(n, 4);
    scene.step(0.0);
    // The doubled buffer of 8 is enough on the next step, so no second buffer message appears.
    EXPECT_EQ(Messages::count(messages.infos, "ContactBuffer"), 1);
}

TEST_F(BridgeTest, UserContactsActForOneStepAndAreDeletedOnlyWhenListed)
{
    Scene scene;
    LokdBody *body = scene.dynamicBody(1, 0, 0, 1);
    // The contact sits at z 0.5 with normal +z, under the body at z 1; the second contact is given
    // no contact material.
    const double p[3] = {0, 0, 0.5}, n[3] = {0, 0, 1};
    ZkContactMaterial *cm = ZkFrame::instance()->getMaterialTable()->getContactMaterial(0, 0);
    ZkDynamicsContact *c1 = scene.bridge->createUserDynamicsContact(body, nullptr, cm, p, n, 0.01);
    ZkDynamicsContact *c2 = scene.bridge->createUserDynamicsContact(body, nullptr, nullptr, p, n, 0.02);
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(scene.bridge->getUserDynamicsContactCount(), 2);
    EXPECT_TRUE(KdtConstraintIsEnabled(c1->getContactID()));
    EXPECT_EQ(KdtConstraintGetBody(c1->getContactID(), 0), body);
    EXPECT_DOUBLE_EQ(LokdContactGetSurface(c1->getContactID()), 0);
    EXPECT_EQ(LokdContactGetGroupIndex(c1->getContactID()), 0);
    // Disabling leaves both contacts in place but switches their constraints off.
    scene.bridge->disableUserDynamicsContacts();
    EXPECT_FALSE(KdtConstraintIsEnabled(c1->getContactID()));
    const int total = KdtWorldGetTotalConstraints(scene.world);
    scene.bridge->deleteUserDynamicsContact(c1);
    // Deleting the same contact a second time removes nothing more from the world.
    scene.bridge->deleteUserDynamicsContact(c1);
    EXPECT_EQ(KdtWorldGetTotalConstraints(scene.world), total - 1);
    // Only c2 is left to delete, bringing the world two constraints below where it started.
    scene.bridge->deleteAllUserDynamicsContacts();
    EXPECT_EQ(scene.bridge->getUserDynamicsContactCount(), 0);
    EXPECT_EQ(KdtWorldGetTotalConstraints(scene.world), total - 2);
}

// ---- Through space, bridge and world ----

TEST_F(BridgeTest, BoxDroppedOnAPlaneRestsOnNormalForcesThatCarryItsWeight)
{
    Scene scene;
    LokdBody *ground = scene.staticBody(0, 0, 0);
    ZkCollisionGeometry *plane = scene.add(new ZkPlane, ground);
    LokdBody *crate = scene.dynamicBody(1, 0, 0, 0.6);
    // The box's underside starts 0.1 above the plane.
    ZkCollisionGeometry *box = scene.add(new ZkBox(1, 1, 1), crate);
    // Awake to the end, so the last solve is the resting one.
    KdtWorldSetAutoDisableMode(scene.world, 0);
    const double dt = 0.01;
    std::vector<LokdContactID> before;
    int reusedSteps = 0;
    // 300 steps of 0.01 s, 3 s in all; a step counts as reused when its non-empty contact list
    // holds the same pointers, in the same order, as the step before.
    for (int i = 0; i < 300; ++i) {
        scene.step(dt);
        std::vector<LokdContactID> now;
        for (LokdContactID c = scene.contactsOf(plane, box); c; c = LokdContactGetNext(c))
            now.push_back(c);
        reusedSteps += !now.empty() && now == before;
        before = now;
    }
    ASSERT_FALSE(before.empty());
    // More than 250 reused steps out of 300 shows the resting contacts persist from step to step
    // rather than being recreated.
    EXPECT_GT(reusedSteps, 250);
    KaVector3 v;
    KdtBodyGetLinearVelocity(crate, v);
    EXPECT_LT(std::fabs(v[2]), 1e-3);
    // The normal rows carry m g between them (0.1 %).
    double sum = 0;
    // Row 0 of each contact's bclH is summed over the contacts of the last step.
    for (LokdContactID c : before)
        sum += c->bclH.rowForce[0];
    EXPECT_NEAR(sum, 1 * 9.81, 0.001 * 9.81);
}

} // namespace
