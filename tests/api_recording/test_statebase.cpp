#include <gtest/gtest.h>

#include "api/foundation/zkarray.h"
#include "api/recording/zkstate.h"
#include "api/recording/zkstateentity.h"
#include "recording_fixture.h"

namespace test_statebase {

using namespace Zk;
using recording_fixture::Messages;
using recording_fixture::Scene;

using StateBase = Scene;

TEST_F(StateBase, SubStateListIgnoresNullAndDuplicatesAndFindsOwnAndDeepStates)
{
    ZkAssembly *top = new ZkAssembly(), *sub = new ZkAssembly();
    ZkPart *a = box("a", 1, 0, 0, 0), *b = box("b", 1, 3, 0, 0);
    top->addEntity(a);
    sub->addEntity(b);
    top->addAssembly(sub);
    ASSERT_TRUE(universe->addAssembly(top));

    ZkState state(top);
    const int count = state.getSubStateCount();
    ZkStateBase *first = state.getSubState(0);
    state.addSubState(first);
    state.addSubState(nullptr);
    EXPECT_EQ(state.getSubStateCount(), count);

    EXPECT_EQ(state.findSubState(top), &state);
    EXPECT_EQ(state.findSubState(a), first);
    EXPECT_EQ(state.findSubState(b), nullptr); // two levels down
    ZkStateBase *deep = state.findStateRecursively(b);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->getBaseObject(), b);
    EXPECT_EQ(state.findStateRecursively(sub)->getBaseObject(), sub);
    EXPECT_EQ(state.findStateRecursively(nullptr), nullptr);

    state.removeSubState(first); // taken out, not deleted
    EXPECT_EQ(state.getSubStateCount(), count - 1);
    EXPECT_EQ(first->getBaseObject(), a);
    delete first;
}

// The state watches its object: after its destruction the pointer is null,
// the name stays, a restore does nothing, and a new object of that name is
// bound again by name.
TEST_F(StateBase, DestroyedObjectLeavesItsNameAndIsBoundAgainByName)
{
    ZkPart *a = box("lost", 1, 0, 0, 5);
    universe->addEntity(a);
    ZkStateEntity state(a);
    universe->removeEntity(a);
    delete a;
    EXPECT_EQ(state.getBaseObject(), nullptr);
    EXPECT_STREQ(state.getBaseObjectName(), "lost");
    state.restore(true); // nothing to act on, no crash
    state.load();

    ZkPart *again = box("lost", 1, 7, 0, 0);
    universe->addEntity(again);
    state.reconnectBaseObject();
    ASSERT_EQ(state.getBaseObject(), again);
    state.restore(false);
    EXPECT_EQ(again->getPosition(), ZkVector3(0, 0, 5));
}

TEST_F(StateBase, ReconnectionWithoutAnObjectOfTheNameWarnsAndStaysUnbound)
{
    ZkPart *a = box("gone", 1, 0, 0, 5);
    universe->addEntity(a);
    ZkStateEntity state(a);
    universe->removeEntity(a);
    delete a;
    Messages messages;
    state.reconnectBaseObject();
    EXPECT_TRUE(messages.has("ZkStateEntity::reconnectBaseObject : cannot find entity named 'gone'"));
    EXPECT_EQ(state.getBaseObject(), nullptr);
}

// Only the destruction of the state's own object unbinds it.
TEST_F(StateBase, OnlyTheDestructionOfItsOwnObjectUnbindsAState)
{
    ZkPart *a = box("a", 1, 0, 0, 0), *b = box("b", 1, 3, 0, 0);
    universe->addEntity(a);
    universe->addEntity(b);
    ZkStateEntity state(a);
    state.notify(ZkBase::kConstructed, a);
    EXPECT_EQ(state.getBaseObject(), a);
    state.notify(ZkBase::kDestroyed, b);
    EXPECT_EQ(state.getBaseObject(), a);
    state.setBaseObject(a); // the same object: no second subscription
    state.setBaseObject(b);
    universe->removeEntity(a);
    delete a; // must not reach the state any more
    EXPECT_EQ(state.getBaseObject(), b);
}

// A copy owns its own tree: deleting it leaves the source whole, and both
// act on the same objects.
TEST_F(StateBase, CopyIsDeepAndActsOnTheSameObjects)
{
    ZkAssembly *top = new ZkAssembly(), *sub = new ZkAssembly();
    ZkPart *a = box("a", 1, 0, 0, 0), *b = box("b", 1, 3, 0, 0);
    top->addEntity(a);
    sub->addEntity(b);
    top->addAssembly(sub);
    ASSERT_TRUE(universe->addAssembly(top));

    ZkState source(top);
    ZkState *copy = new ZkState(source);
    ASSERT_EQ(copy->getSubStateCount(), source.getSubStateCount());
    for (int i = 0; i < copy->getSubStateCount(); ++i)
        EXPECT_NE(copy->getSubState(i), source.getSubState(i));
    ZkState assigned;
    assigned = *copy;
    delete copy;
    ASSERT_NE(source.findStateRecursively(b), nullptr);

    b->setPosition(10, 10, 10);
    source.restore(false);
    EXPECT_EQ(b->getPosition(), ZkVector3(3, 0, 0));
    b->setPosition(10, 10, 10);
    assigned.restore(false);
    EXPECT_EQ(b->getPosition(), ZkVector3(3, 0, 0));
}

// States subscribe by their address: states moved by a growing array must
// still hear of their object's destruction (the sanitizers see a state
// that does not).
TEST_F(StateBase, StatesMovedByAGrowingArrayStillHearOfTheirObject)
{
    ZkAssembly *top = new ZkAssembly();
    ZkPart *a = box("a", 1, 0, 0, 0);
    top->addEntity(a);
    ASSERT_TRUE(universe->addAssembly(top));
    {
        ZkArray<ZkState> states;
        for (int i = 0; i < 20; ++i)
            states.push_back(ZkState(top));
        universe->removeAssembly(top);
        delete top;
        for (size_t i = 0; i < states.size(); ++i) {
            EXPECT_EQ(states[i].getBaseObject(), nullptr);
            EXPECT_STREQ(states[i].getSubState(0)->getBaseObjectName(), "a");
            EXPECT_EQ(states[i].getSubState(0)->getBaseObject(), nullptr);
        }
    }
}

// Deleting one entity and restoring removes exactly its state; the state of
// a living sub-assembly stays and is purged inside.
TEST_F(StateBase, RestoreAfterDeletionPurgesExactlyTheDeadStates)
{
    ZkAssembly *top = new ZkAssembly(), *sub = new ZkAssembly();
    ZkPart *a = box("a", 1, 0, 0, 0), *b = box("b", 1, 3, 0, 0), *c = box("c", 1, 6, 0, 0),
           *d = box("d", 1, 9, 0, 0);
    top->addEntity(a);
    top->addEntity(b);
    sub->addEntity(c);
    sub->addEntity(d);
    top->addAssembly(sub);
    ASSERT_TRUE(universe->addAssembly(top));
    ZkState state(top);
    const int topCount = state.getSubStateCount();
    ZkStateBase *subState = state.findSubState(sub);
    const int subCount = subState->getSubStateCount();

    top->removeEntity(b);
    delete b;
    sub->removeEntity(d);
    delete d;
    a->setPosition(0, 0, 4);
    state.restore(false);
    EXPECT_EQ(state.getSubStateCount(), topCount - 1);
    EXPECT_EQ(state.findSubState(sub), subState);
    EXPECT_EQ(subState->getSubStateCount(), subCount - 1);
    EXPECT_NE(state.findSubState(a), nullptr);
    EXPECT_EQ(a->getPosition(), ZkVector3(0, 0, 0));
    state.restore(false); // again: nothing left to purge
    EXPECT_EQ(state.getSubStateCount(), topCount - 1);
}

} // namespace test_statebase
