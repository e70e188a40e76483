#include <gtest/gtest.h>

#include "api/collision/zkcollisionpairrequest.h"
#include "api/constraints/zkhinge.h"
#include "api/recording/zkstate.h"
#include "api/recording/zkstateentity.h"
#include "api/recording/zkstateuniverse.h"
#include "recording_fixture.h"

namespace test_stateassembly {

using namespace Zk;
using recording_fixture::expectNear;
using recording_fixture::Messages;
using recording_fixture::Scene;

// A top assembly holding a part and a sub-assembly of two parts (p, q).
struct StateAssembly : Scene {
    ZkAssembly *top = nullptr, *sub = nullptr;
    ZkPart *t = nullptr, *p = nullptr, *q = nullptr;

    void SetUp() override
    {
        Scene::SetUp();
        top = new ZkAssembly();
        sub = new ZkAssembly();
        top->setName("top");
        sub->setName("sub");
        t = box("t", 1, 0, 0, 0);
        p = box("p", 1, 0, 3, 0);
        q = box("q", 1, 2, 3, 0);
        top->addEntity(t);
        sub->addEntity(p);
        sub->addEntity(q);
        top->addAssembly(sub);
        ASSERT_TRUE(universe->addAssembly(top));
    }

    // p and q moved together by dx and p made node-driven.
    void disturb(double dx)
    {
        p->setPosition(0 + dx, 3, 0);
        q->setPosition(2 + dx, 3, 0);
        p->setControl(ZkEntity::kControlNode);
    }
};

// A repeated capture keeps each member's state in place, appends the states
// of new members and deletes those of members that left.
TEST_F(StateAssembly, RecaptureKeepsOrderAppendsAndDrops)
{
    ZkState state(sub);
    const int count = state.getSubStateCount();
    ZkStateBase *sp = state.findSubState(p), *sq = state.findSubState(q);
    EXPECT_EQ(state.getSubState(0), sp);
    EXPECT_EQ(state.getSubState(1), sq);

    state.load();
    EXPECT_EQ(state.getSubStateCount(), count);
    EXPECT_EQ(state.getSubState(0), sp);

    ZkPart *r = box("r", 1, 5, 3, 0);
    sub->addEntity(r);
    sub->removeEntity(p);
    p->setControl(ZkEntity::kControlNode);
    state.load();
    EXPECT_EQ(state.getSubStateCount(), count);
    EXPECT_EQ(state.getSubState(0), sq);
    EXPECT_EQ(state.getSubState(state.getSubStateCount() - 1)->getBaseObject(), r);
    EXPECT_EQ(state.findSubState(p), nullptr);
    universe->removeEntity(p);
    delete p;
}

// How far each request goes on the sub-assembly by its own option: the
// larger of the two decides; 2 moves the assembly as a whole and restores
// nothing inside; 3 leaves it alone.
TEST_F(StateAssembly, OptionsCombineByTheLargerAndNeverWiden)
{
    enum Request { kFull, kKinematic, kRoot, kByOption };
    struct Case {
        ZkAssemblyBase::eStateOption own;
        Request request;
        ZkAssemblyBase::eStateOption requested;
        bool placed;  // p and q back at their saved places
        bool control; // p dynamic again
    } cases[] = {
        {ZkAssemblyBase::kStateFull, kByOption, ZkAssemblyBase::kStateFull, true, true},
        {ZkAssemblyBase::kStateKinematic, kByOption, ZkAssemblyBase::kStateFull, true, false},
        {ZkAssemblyBase::kStateFull, kByOption, ZkAssemblyBase::kStateKinematic, true, false},
        {ZkAssemblyBase::kStateFull, kByOption, ZkAssemblyBase::kStateRootPositionOnly, true, false},
        {ZkAssemblyBase::kStateRootPositionOnly, kByOption, ZkAssemblyBase::kStateFull, true, false},
        {ZkAssemblyBase::kStateKinematic, kFull, ZkAssemblyBase::kStateFull, true, true},
        {ZkAssemblyBase::kStateFull, kRoot, ZkAssemblyBase::kStateFull, true, false},
        {ZkAssemblyBase::kStateNone, kFull, ZkAssemblyBase::kStateFull, false, false},
        {ZkAssemblyBase::kStateNone, kKinematic, ZkAssemblyBase::kStateFull, false, false},
        {ZkAssemblyBase::kStateNone, kRoot, ZkAssemblyBase::kStateFull, false, false},
        {ZkAssemblyBase::kStateNone, kByOption, ZkAssemblyBase::kStateFull, false, false},
        {ZkAssemblyBase::kStateNone, kByOption, ZkAssemblyBase::kStateKinematic, false, false},
        // Options outside 0-3 restore nothing.
        {ZkAssemblyBase::kStateFull, kByOption, static_cast<ZkAssemblyBase::eStateOption>(-1), false, false},
        {ZkAssemblyBase::kStateFull, kByOption, static_cast<ZkAssemblyBase::eStateOption>(7), false, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "own " << k.own << " request " << k.request << " option " << k.requested);
        sub->setStateOption(ZkAssemblyBase::kStateFull);
        p->setControl(ZkEntity::kControlDynamic);
        p->setPosition(0, 3, 0);
        q->setPosition(2, 3, 0);
        ZkState state(sub);
        sub->setStateOption(k.own);
        disturb(4);
        switch (k.request) {
        case kFull: state.restore(false); break;
        case kKinematic: state.restoreKinematic(false); break;
        case kRoot: state.restoreRootPosition(sub, false); break;
        case kByOption: state.restoreWithOptions(k.requested, false); break;
        }
        EXPECT_EQ(p->getPosition()[0] == 0 && q->getPosition()[0] == 2, k.placed);
        EXPECT_EQ(p->getControl() == ZkEntity::kControlDynamic, k.control);
    }
}

// The same rule inside a tree: under a full restore of the top assembly, a
// sub-assembly marked kinematic is restored kinematically.
TEST_F(StateAssembly, AnOptionOnASubAssemblyLimitsItsSubtree)
{
    ZkState state(top);
    sub->setStateOption(ZkAssemblyBase::kStateKinematic);
    disturb(4);
    t->setControl(ZkEntity::kControlNode);
    state.restoreWithOptions(ZkAssemblyBase::kStateFull, false);
    EXPECT_EQ(t->getControl(), ZkEntity::kControlDynamic);
    EXPECT_EQ(p->getControl(), ZkEntity::kControlNode);
    EXPECT_EQ(p->getPosition(), ZkVector3(0, 3, 0));
}

// A top-level assembly is never moved as a whole; its entities still get
// their saved transforms. A root motion within 1e-7 of the identity is not
// applied.
TEST_F(StateAssembly, TopLevelNeverMovesWholeAndTinyMotionsAreNotApplied)
{
    ZkState topState(top), subState(sub);
    universe->removeAssembly(top); // top level on its own
    t->setPosition(0, 0, 6);
    p->setPosition(0, 3, 6);
    topState.restoreRootPosition(top, false);
    EXPECT_EQ(t->getPosition(), ZkVector3(0, 0, 6));
    EXPECT_EQ(p->getPosition(), ZkVector3(0, 3, 6));
    topState.restore(false);
    EXPECT_EQ(t->getPosition(), ZkVector3(0, 0, 0));
    EXPECT_EQ(p->getPosition(), ZkVector3(0, 3, 0));

    ASSERT_TRUE(universe->addAssembly(top));
    p->setPosition(5e-8, 3, 0);
    q->setPosition(2 + 5e-8, 3, 0);
    subState.restoreRootPosition(sub, false);
    EXPECT_EQ(p->getPosition()[0], 5e-8);
    p->setPosition(2e-7, 3, 0);
    q->setPosition(2 + 2e-7, 3, 0);
    subState.restoreRootPosition(sub, false);
    EXPECT_NEAR(p->getPosition()[0], 0, 1e-15);
    EXPECT_NEAR(q->getPosition()[0], 2, 1e-15);
}

// saveState keeps one snapshot and recaptures it in place; restoreState
// resets the update subscribers and restores in full, as often as asked.
TEST_F(StateAssembly, SaveAndRestoreStateKeepOneSnapshot)
{
    struct Counting : ZkAssemblyBase::UpdateSubscriber {
        int resets = 0;
        void reset() override { ++resets; }
    };
    Counting *counting = new Counting();
    sub->addUpdateSubscriber(counting, false);
    sub->saveState();
    ZkStateBase *saved = sub->getSavedState();
    ASSERT_NE(saved, nullptr);
    disturb(1);
    sub->saveState();
    EXPECT_EQ(sub->getSavedState(), saved);
    disturb(4);
    for (int i = 0; i < 2; ++i) {
        sub->restoreState();
        EXPECT_EQ(p->getPosition(), ZkVector3(1, 3, 0));
        EXPECT_EQ(p->getControl(), ZkEntity::kControlNode);
        p->setPosition(9, 9, 9);
    }
    EXPECT_EQ(counting->resets, 2);
    sub->removeUpdateSubscriber(counting);
}

TEST_F(StateAssembly, ReconnectionFindsAnAssemblyByNameOrWarns)
{
    ZkState state(sub);
    top->removeAssembly(sub);
    delete sub;
    sub = nullptr;
    EXPECT_EQ(state.getBaseObject(), nullptr);
    Messages messages;
    state.reconnectBaseObject();
    EXPECT_TRUE(messages.has("ZkState::reconnectBaseObject : cannot find assembly named 'sub'"));
    ZkAssembly *again = new ZkAssembly();
    again->setName("sub");
    top->addAssembly(again);
    state.reconnectBaseObject();
    EXPECT_EQ(state.getBaseObject(), again);
}

using StateUniverse = Scene;

// Gravity, time step and the three contact counts come back; the maximum
// counts are only captured; the contacts of the old positions are discarded
// and made anew from the restored ones.
TEST_F(StateUniverse, SettingsComeBackAndContactsAreReset)
{
    ZkPart *ground = box("ground", 10, 0, -5, 0, false), *falling = box("falling", 1, 0, 2, 0);
    universe->addEntity(ground);
    universe->addEntity(falling);
    universe->setGravity(0, -9.81, 0);
    ZkStateUniverse state(universe); // in the air
    step(100);
    ASSERT_NE(falling->dynamicsContactBegin(), falling->dynamicsContactEnd());
    EXPECT_EQ(state.getCollisionGeometryMaxCount(), universe->getCollisionGeometryMaxCount());

    universe->setGravity(1, 2, 3);
    universe->setTimeStep(0.5);
    universe->getPartPartCollisionPairRequest(0, 0)->setContactMaxCount(2);
    universe->getSensorPartCollisionPairRequest()->setContactMaxCount(3);
    universe->getSensorSensorCollisionPairRequest()->setContactMaxCount(1);
    state.restore(false);
    EXPECT_EQ(universe->getGravity(), ZkVector3(0, -9.81, 0));
    EXPECT_EQ(universe->getTimeStep(), 0.01);
    EXPECT_EQ(universe->getPartPartCollisionPairRequest(0, 0)->getContactMaxCount(),
              state.getPartPartContactMaxCount());
    EXPECT_EQ(universe->getSensorPartCollisionPairRequest()->getContactMaxCount(), 0);
    EXPECT_EQ(universe->getSensorSensorCollisionPairRequest()->getContactMaxCount(), 0);
    EXPECT_EQ(falling->dynamicsContactBegin(), falling->dynamicsContactEnd());

    // A kinematic restore leaves the settings.
    universe->setGravity(1, 2, 3);
    state.restoreKinematic(false);
    EXPECT_EQ(universe->getGravity(), ZkVector3(1, 2, 3));
    state.restoreWithOptions(ZkAssemblyBase::kStateFull, false);
    EXPECT_EQ(universe->getGravity(), ZkVector3(0, -9.81, 0));
}

TEST_F(StateUniverse, ReconnectionBindsTheFirstUniverseWhateverItsName)
{
    ZkStateUniverse state(universe);
    EXPECT_EQ(state.getSubStateCount(), 1);
    frame->removeUniverse(universe);
    delete universe;
    ZkUniverse *other = new ZkUniverse(40, 500);
    other->setName("elsewhere");
    frame->addUniverse(other);
    universe = other;
    EXPECT_EQ(state.getBaseObject(), nullptr);
    state.reconnectBaseObject();
    EXPECT_EQ(state.getBaseObject(), other);
    state.restore(false);
    EXPECT_EQ(other->getCollisionGeometryMaxCount(), 40);
    state.load();
    EXPECT_EQ(state.getSubStateCount(), 1);
    EXPECT_EQ(state.getSubState(0)->getBaseObject(), other->getRootAssembly());

    Messages messages;
    state.restoreState(nullptr, false);
    EXPECT_TRUE(messages.has("ZkStateUniverse::restoreState : mUniverse is NULL"));
    state.restoreKinematicState(nullptr, false);
    EXPECT_TRUE(messages.has("ZkStateUniverse::restoreKinematicState : mUniverse is NULL"));
}

} // namespace test_stateassembly
