/*
 * Tests the ZkUniverse: its construction defaults, registration with and deletion through the
 * frame, and event order as entities and assembly trees join and leave. It also covers connecting
 * collision models, solver groups copied from group 0, critical damping and loss, settings, update
 * subscribers, the collision request and response tables and intersect subscribers. The last tests
 * cover models changed during the frame's pair walk, which wait for the walk's end, and a universe
 * deleted after the frame was released. EventLog lines have the form "code:name", so each expected
 * list fixes both the kind and the order of the notifications.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "api/collision/zkbox.h"
#include "api/collision/zkcollisiongeometry.h"
#include "api/collision/zkframeregisterallinteractions.h"
#include "api/collision/zksphere.h"
#include "api/collision/zkinternalidintersectsubscriber.h"
#include "api/collision/zkresponsepair.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zksolverparameters.h"
#include "api/simulation/zkuniverse.h"
#include "api/simulation/zkuniverseconnector.h"
#include "assembly_fixture.h"
#include "entity_fixture.h"
#include "frame_test_util.h"
#include "kcd/src/frame/kcdcxspace.h"
#include "kcd/src/frame/kcdspace.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_universe {

using namespace Zk;
using assembly_fixture::EventLog;
using assembly_fixture::NamedAssembly;
using assembly_fixture::NamedEntity;
using entity_fixture::Capture;

namespace {

// Logs are compared as whole vectors, so an extra, missing or reordered line fails a test.
typedef std::vector<std::string> Lines;

// The destructor bumps a counter owned by the test, which then reads exactly how many times
// universes were destroyed.
class CountingUniverse : public ZkUniverse {
public:
    explicit CountingUniverse(int *deletions) : mDeletions(deletions) {}
    ~CountingUniverse() override { ++*mDeletions; }

private:
    int *mDeletions;
};

// Each update call appends the tag to one shared log, so the log shows the order in which
// subscribers ran.
class LoggingUpdateSubscriber : public ZkUniverse::UpdateSubscriber {
public:
    LoggingUpdateSubscriber(std::string tag, Lines *log) : mTag(std::move(tag)), mLog(log) {}
    void update(ZkUniverse *) override { mLog->push_back(mTag); }

private:
    std::string mTag;
    Lines *mLog;
};

} // namespace

struct UniverseTest : FrameTest {};

TEST_F(UniverseTest, ConstructionMakesItsSpaceAndFrame)
{
    ZkUniverse *u = new ZkUniverse();
    // A universe made before any frame creates it.
    ASSERT_NE(ZkFrame::currentInstance(), nullptr);
    ASSERT_NE(u->getLokcSpace(), nullptr);
    // A default universe allows 26 models and 300 pairs, and its collision-geometry limit equals
    // the model count.
    EXPECT_EQ(u->getLokcSpace()->GetMaxModelCount(), 26);
    EXPECT_EQ(u->getLokcSpace()->GetMaxPairCount(), 300);
    EXPECT_EQ(u->getCollisionGeometryMaxCount(), 26);
    EXPECT_EQ(u->getTimeStep(), 0.02);
    EXPECT_EQ(u->getGravity(), ZkVector3(0, 0, 0));
    EXPECT_TRUE(u->getAutoSleep());
    EXPECT_FALSE(u->getStepping());
    EXPECT_STREQ(u->getRootAssembly()->getName(), "rootMechanism");
    EXPECT_EQ(u->getRootAssembly()->getUniverse(), u);
    EXPECT_EQ(u->getControllerInterface()->getUniverse(), u);
    EXPECT_EQ(u->getSolverParametersCount(), 1);
    EXPECT_EQ(u->getMaxSimultaneousSolverCount(), 8);

    // Asking for 7 models gives a capacity of 8 in both the space and the geometry limit.
    ZkUniverse *small = new ZkUniverse(7, 10);
    EXPECT_EQ(small->getLokcSpace()->GetMaxModelCount(), 8);
    EXPECT_EQ(small->getCollisionGeometryMaxCount(), 8);

    // Registration hands over the frame's time step.
    ZkFrame::instance()->setTimeStep(0.01);
    // Registering the universe copies the frame's 0.01 step over its own default of 0.02.
    ZkFrame::instance()->addUniverse(u);
    EXPECT_EQ(u->getTimeStep(), 0.01);
    EXPECT_EQ(ZkFrame::instance()->getUniverse(0), u);
    // Indices past the end or below zero give null rather than failing.
    EXPECT_EQ(ZkFrame::instance()->getUniverse(1), nullptr);
    EXPECT_EQ(ZkFrame::instance()->getUniverse(-1), nullptr);
    delete small;
    delete u;
}

TEST_F(UniverseTest, UniversesAreDeletedOnce)
{
    int deletions = 0;
    ZkUniverse *kept = new CountingUniverse(&deletions);
    ZkUniverse *deleted = new CountingUniverse(&deletions);
    ZkFrame::instance()->addUniverse(kept);
    ZkFrame::instance()->addUniverse(deleted);
    // Deleting a registered universe takes it out of the frame...
    delete deleted;
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(ZkFrame::instance()->getUniverseCount(), 1);
    EXPECT_FALSE(ZkFrame::instance()->hasStepper(deleted));
    // ...and the frame deletes the one still registered, once.
    ZkFrame::release();
    // The release deleted only the universe still registered; the one deleted earlier was not
    // deleted a second time.
    EXPECT_EQ(deletions, 2);
}

TEST_F(UniverseTest, EntityEventsOfTheUniverse)
{
    ZkUniverse *u = new ZkUniverse();
    EventLog log;
    u->addSubscriber(&log);
    NamedEntity *e = new NamedEntity("e");
    NamedEntity *stranger = new NamedEntity("stranger");

    // Adding sets the entity's universe and removing clears it. The refused removal of an unknown
    // entity still leaves a line in the log.
    EXPECT_TRUE(u->addEntity(e));
    EXPECT_EQ(e->getUniverse(), u);
    EXPECT_TRUE(u->removeEntity(e));
    EXPECT_EQ(e->getUniverse(), nullptr);
    EXPECT_FALSE(u->removeEntity(stranger));
    EXPECT_EQ(log.lines, (Lines{"0:e", "1:e", "2:e", "1:stranger"}));

    // The log is a local, so it is unsubscribed before the deletions below.
    u->removeSubscriber(&log);
    delete stranger;
    delete e;
    delete u;
}

TEST_F(UniverseTest, AssemblyTreesArriveParentFirstAndLeaveChildFirst)
{
    ZkUniverse *u = new ZkUniverse();
    EventLog log;
    u->addSubscriber(&log);
    NamedAssembly *a = new NamedAssembly("a");
    NamedAssembly *sub = new NamedAssembly("sub");
    NamedEntity *e1 = new NamedEntity("e1");
    a->addEntity(e1);
    a->addEntity(new NamedEntity("e2"));
    a->addAssembly(sub);
    sub->addEntity(new NamedEntity("s1"));

    EXPECT_TRUE(u->addAssembly(a));
    // The assembly is reported before its entities and the sub-assembly before its own entity, so
    // the tree arrives parent first.
    EXPECT_EQ(log.lines, (Lines{"7:a", "0:e1", "0:e2", "7:sub", "0:s1"}));
    EXPECT_EQ(sub->getUniverse(), u);
    EXPECT_EQ(sub->getEntity(0)->getUniverse(), u);
    EXPECT_EQ(sub->getControllerInterface()->getUniverse(), u);
    // Every assembly in the tree names the top one as its root.
    EXPECT_EQ(a->getRootAssembly(), a);
    EXPECT_EQ(sub->getRootAssembly(), a);

    // An assembly with a parent is refused by the universe.
    EXPECT_FALSE(u->addAssembly(sub));
    // Null is refused as well.
    EXPECT_FALSE(u->addAssembly(nullptr));

    log.lines.clear();
    EXPECT_TRUE(u->removeAssembly(a));
    // All the entities leave first, then sub, then a: the tree leaves children first.
    EXPECT_EQ(log.lines, (Lines{"2:e1", "2:e2", "2:s1", "8:sub", "8:a"}));
    EXPECT_EQ(e1->getUniverse(), nullptr);
    EXPECT_EQ(sub->getUniverse(), nullptr);
    EXPECT_EQ(a->getParent(), nullptr);

    u->removeSubscriber(&log);
    delete a;
    delete u;
}

TEST_F(UniverseTest, SubAssembliesFollowTheirParentsUniverse)
{
    ZkUniverse *u = new ZkUniverse();
    ZkAssembly *a = new ZkAssembly();
    // The assembly joins before the logs subscribe, so both logs begin with late.
    u->addAssembly(a);
    EventLog universeLog, assemblyLog;
    u->addSubscriber(&universeLog);
    a->addSubscriber(&assemblyLog);

    NamedAssembly *late = new NamedAssembly("late");
    late->addEntity(new NamedEntity("x"));
    a->addAssembly(late);
    EXPECT_EQ(late->getEntity(0)->getUniverse(), u);
    a->removeAssembly(late);
    EXPECT_EQ(late->getEntity(0)->getUniverse(), nullptr);
    // The universe hears about late and its entity both coming and going; the assembly's log holds
    // only its own sub-assembly's events.
    EXPECT_EQ(universeLog.lines, (Lines{"7:late", "0:x", "2:x", "8:late"}));
    EXPECT_EQ(assemblyLog.lines, (Lines{"7:late", "8:late"}));

    u->removeSubscriber(&universeLog);
    a->removeSubscriber(&assemblyLog);
    delete late;
    delete u; // deletes a
}

TEST_F(UniverseTest, DisconnectingAnEntityClearsItsSceneGraphChildren)
{
    ZkUniverse *u = new ZkUniverse();
    ZkAssembly *a = new ZkAssembly();
    u->addAssembly(a);
    NamedEntity *parent = new NamedEntity("parent");
    NamedEntity *child = new NamedEntity("child");
    NamedEntity *other = new NamedEntity("other");
    u->addEntity(parent);
    a->addEntity(child);
    u->addEntity(other);
    child->setSceneGraphParent(parent);
    other->setSceneGraphParent(child);

    // Only the link to the removed entity is cleared. The link from other to child survives.
    EXPECT_TRUE(u->removeEntity(parent));
    EXPECT_EQ(child->getSceneGraphParent(), nullptr);
    EXPECT_EQ(other->getSceneGraphParent(), child);
    delete parent;
    delete u;
}

TEST_F(UniverseTest, CollisionModelsEnterAndLeaveTheSpaceWithEvents)
{
    ZkUniverse *u = new ZkUniverse();
    EventLog log;
    u->addSubscriber(&log);
    ZkCollisionGeometry *g = new ZkCollisionGeometry(new ZkBox(1, 1, 1));
    g->setName("box");

    // Connecting and disconnecting a model change the geometry count and log one event each, under
    // the geometry's name.
    UniverseConnector::connectModel(u, g->getLokcModel());
    EXPECT_EQ(u->getCollisionGeometryCount(), 1);
    UniverseConnector::disconnectModel(u, g->getLokcModel());
    EXPECT_EQ(u->getCollisionGeometryCount(), 0);
    EXPECT_EQ(log.lines, (Lines{"5:box", "6:box"}));

    u->removeSubscriber(&log);
    delete g;
    delete u;
}

TEST_F(UniverseTest, SolverGroupsAreMadeAsCopiesOfGroupZero)
{
    ZkUniverse *u = new ZkUniverse();
    Zk::ZkSolverParameters *group0 = u->getSolverParameters(0);
    ASSERT_NE(group0, nullptr);
    // Group 0 is changed before groups 1 and 2 exist, so copies made from it must show these
    // values.
    group0->korParameters.max_coupling_iterations = 17;
    group0->constraintParameters.linearCompliance = 1e-4;

    // Asking for group 2 creates groups 1 and 2 at once, raising the count from 1 to 3.
    Zk::ZkSolverParameters *group2 = u->getSolverParameters(2);
    ASSERT_NE(group2, nullptr);
    EXPECT_EQ(u->getSolverParametersCount(), 3);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(u->getSolverParameters(i)->korParameters.max_coupling_iterations, 17);
        EXPECT_EQ(u->getSolverParameters(i)->constraintParameters.linearCompliance, 1e-4);
    }
    EXPECT_EQ(u->getSolverParameters(-1), nullptr);
    // The capture holds the message the huge index produces. Afterwards the count is still 3, so
    // no groups were made.
    Capture capture;
    EXPECT_EQ(u->getSolverParameters(1 << 30), nullptr);
    EXPECT_EQ(u->getSolverParametersCount(), 3);
    delete u;
}

TEST_F(UniverseTest, CriticalParametersFollowTheSpringDamperLaw)
{
    ZkUniverse *u = new ZkUniverse();
    // damping = r h k and loss = 1 / (k h) at h = 0.02 s.
    const double k = 1e4, r = 5.0, h = 0.02;
    // With k = 1e4, r = 5 and h = 0.02: damping = 5 × 0.02 × 1e4 = 1000, and loss = 1 / (1e4 ×
    // 0.02) = 0.005.
    EXPECT_NEAR(u->getCriticalDamping(k, r), r * h * k, 1e-9);
    EXPECT_NEAR(u->getCriticalLoss(k, r), 1.0 / (k * h), 1e-15);
    // The largest double is rigid: no damping, no loss.
    EXPECT_EQ(u->getCriticalDamping(DBL_MAX, r), 0.0);
    EXPECT_EQ(u->getCriticalLoss(DBL_MAX, r), 0.0);

    Zk::ZkSolverParameters *g1 = u->getSolverParameters(1);
    g1->constraintParameters.linearCompliance = 1.0 / k;
    g1->constraintParameters.angularCompliance = 2.0 / k;
    // The stiffness is taken as 1 / compliance: linear k = 1e4 gives damping 1000; angular k =
    // 5000 gives damping 500 and loss 1 / (5000 × 0.02) = 0.01.
    u->setCriticalConstraintParameters(1, r);
    EXPECT_NEAR(g1->constraintParameters.linearDamping, r * h * k, 1e-9);
    EXPECT_NEAR(g1->constraintParameters.angularDamping, r * h * k / 2, 1e-9);
    EXPECT_NEAR(g1->constraintParameters.angularLoss, 2.0 / (k * h), 1e-15);

    // A negative group reaches no group.
    Capture capture;
    // A snapshot of group 0 shows that the negative group wrote nothing there either.
    const LokdConstraintParameters before = u->getSolverParameters(0)->constraintParameters;
    u->setCriticalConstraintParameters(-1, r);
    EXPECT_TRUE(capture.hasWarning("setCriticalConstraintParameters: solver group -1 is negative"));
    EXPECT_EQ(u->getSolverParameters(0)->constraintParameters.linearDamping, before.linearDamping);
    delete u;
}

TEST_F(UniverseTest, PartitionerAndSolverSettings)
{
    ZkUniverse *u = new ZkUniverse();
    // Zero and negative counts are ignored, so the default of 8 stays.
    u->setMaxSimultaneousSolverCount(0);
    u->setMaxSimultaneousSolverCount(-3);
    EXPECT_EQ(u->getMaxSimultaneousSolverCount(), 8);
    u->setMaxSimultaneousSolverCount(3);
    EXPECT_EQ(u->getMaxSimultaneousSolverCount(), 3);

    // A depth of -1 is accepted as given.
    u->setPartitionerCrossGroupingDepth(-1);
    EXPECT_EQ(u->getPartitionerCrossGroupingDepth(), -1);
    u->setPartitionerCrossGroupingDepth(4);
    EXPECT_EQ(u->getPartitionerCrossGroupingDepth(), 4);

    u->setGravity(0, 0, -9.81);
    EXPECT_EQ(u->getGravity(), ZkVector3(0, 0, -9.81));
    u->setAutoSleep(false);
    EXPECT_FALSE(u->getAutoSleep());
    delete u;
}

TEST_F(UniverseTest, UpdateSubscribersRunInOrderEveryStep)
{
    ZkUniverse *u = new ZkUniverse();
    // Registering the universe lets the frame's step run its update subscribers.
    ZkFrame::instance()->addUniverse(u);
    Lines log;
    LoggingUpdateSubscriber a("a", &log), b("b", &log);
    u->addUpdateSubscriber(&a);
    u->addUpdateSubscriber(&b);
    // Duplicates are kept as separate entries, so each step runs a, b, a.
    u->addUpdateSubscriber(&a); // twice: runs twice
    EXPECT_EQ(u->getUpdateSubscriberCount(), 3);
    // Index 3 is one past the three entries and gives null.
    EXPECT_EQ(u->getUpdateSubscriber(3), nullptr);

    ZkFrame::instance()->step();
    ZkFrame::instance()->step();
    EXPECT_EQ(log, (Lines{"a", "b", "a", "a", "b", "a"}));
    EXPECT_FALSE(u->getStepping());

    // Each removal drops one entry, so a stays until the second call.
    u->removeUpdateSubscriber(&a);
    EXPECT_TRUE(u->containsUpdateSubscriber(&a));
    u->removeUpdateSubscriber(&a);
    EXPECT_FALSE(u->containsUpdateSubscriber(&a));
    EXPECT_EQ(u->getUpdateSubscriberCount(), 1);
}

TEST_F(UniverseTest, RequestAndResponseTablesOfTheBridge)
{
    ZkUniverse *u = new ZkUniverse();
    EXPECT_EQ(u->getPartPartCollisionRequestIDMaxCount(), 6);
    // Asking for id 7 raises the maximum count from 6 to 7. The order of the two ids does not
    // matter: swapping them returns the same request.
    ZkCollisionPairRequest *r = u->getPartPartCollisionPairRequest(3, 7);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(u->getPartPartCollisionRequestIDMaxCount(), 7);
    EXPECT_EQ(r, u->getPartPartCollisionPairRequest(7, 3));
    {
        Capture capture;
        // Out-of-range ids give null without a fatal report and without growing the table.
        EXPECT_EQ(u->getPartPartCollisionPairRequest(-1, 0), nullptr);
        EXPECT_EQ(u->getPartPartCollisionPairRequest(0, 1 << 30), nullptr);
        EXPECT_EQ(u->getPartPartCollisionRequestIDMaxCount(), 7);
        EXPECT_EQ(u->getResponsePair(0, 1u << 31), nullptr);
        EXPECT_EQ(capture.fatals.size(), 0u);
    }

    // Sensor pairs report overlap without contacts; part pairs respond.
    EXPECT_EQ(u->getSensorPartCollisionPairRequest()->getContactMaxCount(), 0);
    EXPECT_EQ(u->getSensorSensorCollisionPairRequest()->getContactMaxCount(), 0);
    ZkResponsePair *parts = u->getResponsePair(0, 0);
    ASSERT_NE(parts, nullptr);
    EXPECT_NE(parts->getHello(), nullptr);
    EXPECT_NE(parts->getActive(), nullptr);
    EXPECT_NE(parts->getGoodbye(), nullptr);
    // The response of pair (2, 1) has a hello handler, while pair (1, 0) has no active one.
    EXPECT_NE(u->getResponsePair(2, 1)->getHello(), nullptr);
    EXPECT_EQ(u->getResponsePair(1, 0)->getActive(), nullptr);
    // A response id made from template 0 is 6 and shares the template's response function.
    EXPECT_EQ(u->getNewResponseIDFromTemplateID(0), 6);
    EXPECT_TRUE(u->haveSameResponseFunction(0, 6));

    unsigned size = 0, count = 0;
    u->setContactBufferSize(0, 4);
    u->getContactBufferSize(size, count);
    EXPECT_EQ(size, 1025u);
    delete u;
}

TEST_F(UniverseTest, DefaultInternalIDSubscriberRegistersOnce)
{
    ZkUniverse *u = new ZkUniverse();
    ZkInternalIDIntersectSubscriber *s = u->getDefaultInternalIDIntersectSubscriber();
    ASSERT_NE(s, nullptr);
    // A second call returns the same subscriber rather than a new one.
    EXPECT_EQ(u->getDefaultInternalIDIntersectSubscriber(), s);
    const ZkIntersectEventType events[] = {kIntersectNewTouching, kIntersectStillTouching, kIntersectStoppedTouching};
    int registrations = 0;
    for (int other : {0, 1})
        for (ZkIntersectEventType e : events)
            registrations += u->getIntersectSubscriberPriority(0, other, e, s) == 0;
    // The subscriber is registered at priority 0 for group 0 paired with groups 0 and 1, across
    // all three event types: 2 × 3 = 6.
    EXPECT_EQ(registrations, 6);
    EXPECT_EQ(u->getIntersectSubscriberPriority(1, 1, kIntersectNewTouching, s), -1);
    // The first removal succeeds and the second finds nothing.
    EXPECT_TRUE(u->removeIntersectSubscriber(0, 1, kIntersectNewTouching, s));
    EXPECT_FALSE(u->removeIntersectSubscriber(0, 1, kIntersectNewTouching, s));
    delete u;
}

// An assembly's intersect-subscriber lists follow it into and out of a
// universe and accept only results about its own entities.
TEST_F(UniverseTest, AssemblySubscriberListsFollowTheTree)
{
    struct Silent : ZkIntersectSubscriber {
        void notifyDisjoint(ZkIntersectEventType, ZkIntersectResult *) override {}
        void notifyIntersect(ZkIntersectEventType, ZkIntersectResult *, ZkDynamicsResponseInput *) override {}
    } subscriber;
    ZkUniverse *u = new ZkUniverse();
    ZkAssembly *a = new ZkAssembly();
    // The assembly keeps the list while it is outside any universe; the universe does not see it
    // yet.
    a->addIntersectSubscriber(0, 4, kIntersectNewTouching, &subscriber, 0);
    ZkSubscriberListResponse *list = a->getIntersectSubscriberList(0, 4, kIntersectNewTouching);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(u->getIntersectSubscriberPriority(0, 4, kIntersectNewTouching, list), -1);
    u->addAssembly(a);
    // Joining the universe registers the existing list at priority 0.
    EXPECT_EQ(u->getIntersectSubscriberPriority(0, 4, kIntersectNewTouching, list), 0);
    // A list made while connected is registered at once.
    a->addIntersectSubscriber(1, 4, kIntersectStoppedTouching, &subscriber, 0);
    EXPECT_EQ(u->getIntersectSubscriberPriority(
                  1, 4, kIntersectStoppedTouching, a->getIntersectSubscriberList(1, 4, kIntersectStoppedTouching)),
              0);
    u->removeAssembly(a);
    // Leaving the universe unregisters the list again.
    EXPECT_EQ(u->getIntersectSubscriberPriority(0, 4, kIntersectNewTouching, list), -1);
    delete a;
    delete u;
}

// A subscriber that inserts and removes models while the bridge walks the
// pairs: the bridge is not run again inside its own walk; the insertion takes
// effect (with its event 5) once the walk is over and the removed model's
// pairs end then.
TEST_F(UniverseTest, ModelsInsertedOrRemovedDuringThePairWalkWaitForItsEnd)
{
    ZkUniverse *u = new ZkUniverse();
    ZkFrameRegisterAllInteractions(ZkFrame::instance());
    ZkFrame::instance()->addUniverse(u);
    auto sensor = [&](const char *name) {
        ZkCollisionGeometry *g = new ZkCollisionGeometry(new ZkSphere(0.5));
        g->setName(name);
        g->setResponseID(ZkUniverse::kResponseSensor);
        return g;
    };
    ZkCollisionGeometry *a = sensor("a"), *b = sensor("b"), *gone = sensor("gone"), *late = sensor("late");
    UniverseConnector::connectModel(u, a->getLokcModel());
    UniverseConnector::connectModel(u, b->getLokcModel());
    UniverseConnector::connectModel(u, gone->getLokcModel());

    struct Changer : ZkIntersectSubscriber {
        ZkUniverse *universe;
        ZkCollisionGeometry *gone, *late;
        EventLog *log;
        int calls = 0;
        size_t linesAtFirstCall = 0;
        void notifyDisjoint(ZkIntersectEventType, ZkIntersectResult *) override {}
        void notifyIntersect(ZkIntersectEventType, ZkIntersectResult *, ZkDynamicsResponseInput *) override
        {
            // Only the first notification changes the models, so the later calls only count.
            if (calls++ > 0)
                return;
            // Records how many log lines existed when the walk first called in.
            linesAtFirstCall = log->lines.size();
            UniverseConnector::disconnectModel(universe, gone->getLokcModel());
            UniverseConnector::connectModel(universe, late->getLokcModel());
            // Still waiting: not in the space yet.
            EXPECT_EQ(universe->getCollisionGeometryCount(), 2);
        }
    } changer;
    EventLog log;
    changer.universe = u;
    changer.gone = gone;
    changer.late = late;
    changer.log = &log;
    u->addSubscriber(&log);
    u->addIntersectSubscriber(1, 1, kIntersectNewTouching, &changer, 0);

    Capture capture;
    ZkFrame::instance()->step();
    EXPECT_GE(changer.calls, 1);
    // The removal of gone is reported before the insertion of late, and both appear only once the
    // walk is over.
    EXPECT_EQ(log.lines, (Lines{"6:gone", "5:late"}));
    // After the step the space holds a, b and late.
    EXPECT_EQ(u->getCollisionGeometryCount(), 3);
    // The removed model no longer belongs to any space.
    EXPECT_EQ(gone->getLokcModel()->mSpace, nullptr);
    EXPECT_TRUE(capture.fatals.empty());
    // Both calls made during the step left warnings but no fatal reports.
    EXPECT_TRUE(capture.hasWarning("ZkUniverse insert collision geometry: cannot be called while stepping"));
    EXPECT_TRUE(capture.hasWarning("ZkUniverse remove collision geometry: cannot be called while stepping"));
    // The insertion waited: the space never heard of it inside the walk.
    EXPECT_FALSE(capture.hasWarning("Function name: LokcSpaceInsertModel"));

    // The next step meets the newcomer's pairs as new ones.
    const int before = changer.calls;
    ZkFrame::instance()->step();
    EXPECT_EQ(changer.calls, before + 2); // late with a, late with b
    EXPECT_TRUE(LokcSpaceIsChanging(u->getLokcSpace()));

    u->removeSubscriber(&log);
    // gone was already disconnected during the first step, so only the remaining three are
    // disconnected before every geometry is deleted.
    for (ZkCollisionGeometry *g : {a, b, late})
        UniverseConnector::disconnectModel(u, g->getLokcModel());
    for (ZkCollisionGeometry *g : {a, b, gone, late})
        delete g;
}

TEST_F(UniverseTest, UniverseNeverRegisteredOutlivesTheFrame)
{
    // A host that never hands its universe to the frame deletes it itself,
    // possibly after releasing the frame: by then the collision module has
    // ended and its models are gone, so nothing may reach them.
    ZkFrameRegisterAllInteractions(ZkFrame::instance());
    ZkUniverse *u = new ZkUniverse();
    ZkPart *part = new ZkPart(1);
    part->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1);
    ZkPart *other = new ZkPart(1);
    other->addGeometry(new ZkBox(1, 1, 1), nullptr, nullptr, 1);
    ASSERT_TRUE(u->addEntity(part));
    other->setPosition(0, 0, 0.9);
    ASSERT_TRUE(u->addEntity(other));
    // Stepped once, then taken back from the frame: the overlapping boxes
    // keep a contact between them.
    ZkFrame::instance()->addUniverse(u);
    ZkFrame::instance()->step();
    ASSERT_TRUE(ZkFrame::instance()->removeUniverse(u));
    ASSERT_NE(part->dynamicsContactBegin(), part->dynamicsContactEnd());
    // Releasing the frame clears the universe's world and space and detaches the part from the
    // universe.
    ZkFrame::release();
    EXPECT_EQ(u->getLokdWorld(), nullptr);
    EXPECT_EQ(u->getLokcSpace(), nullptr);
    EXPECT_EQ(part->getUniverse(), nullptr);
    delete u;
    // Deleting the universe after the release does not bring a frame back.
    EXPECT_EQ(ZkFrame::currentInstance(), nullptr);
}

} // namespace test_universe
