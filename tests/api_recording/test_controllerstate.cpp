#include <gtest/gtest.h>

#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkcontrollerbase.h"
#include "api/recording/zkcontrollerstate.h"
#include "api/recording/zkstate.h"
#include "recording_fixture.h"

namespace test_controllerstate {

using namespace Zk;
using recording_fixture::Messages;
using recording_fixture::Scene;

// A controller with an input fed by a connection, an input nobody feeds,
// an output and a parameter.
class Valued : public ZkControllerBase {
public:
    explicit Valued(const char *name) { setName(name); }
    const char *getClassName() const override { return "Valued"; }
    void update() override {}
    bool activeOutputValue() const { return mActiveOutput.getValue(); }

    ZkInput<double> in{0.0, "in", this, true};
    ZkInput<double> unfed{0.0, "unfed", this, false};
    ZkOutput<double> out{0.0, "out", this};
    ZkParameter<double> gain{1.0, "gain", this};
};

// Two children of an assembly's composite, a's output feeding b's input.
struct ControllerState : Scene {
    ZkAssembly *assembly = nullptr;
    ZkCompositeController *composite = nullptr;
    Valued *a = nullptr, *b = nullptr;

    void SetUp() override
    {
        Scene::SetUp();
        assembly = new ZkAssembly();
        ASSERT_TRUE(universe->addAssembly(assembly));
        composite = assembly->getControllerInterface();
        a = new Valued("a");
        b = new Valued("b");
        composite->addController(a);
        composite->addController(b);
        ASSERT_NE(composite->createConnection(a->getOutput(ZkID("out")), b->getInput(ZkID("in")), false), nullptr);
    }
    void TearDown() override
    {
        delete a;
        delete b;
        Scene::TearDown();
    }
};

// A composite's state holds one sub-state per child; a recapture after a
// child left drops its state.
TEST_F(ControllerState, CompositeStateHoldsOneSubStatePerChild)
{
    ZkControllerState state(composite);
    ASSERT_EQ(state.getSubStateCount(), 2);
    EXPECT_EQ(state.getSubState(0)->getBaseObject(), a);
    EXPECT_EQ(state.getSubState(1)->getBaseObject(), b);
    composite->removeController(a);
    state.load();
    ASSERT_EQ(state.getSubStateCount(), 1);
    EXPECT_EQ(state.getSubState(0)->getBaseObject(), b);

    // The assembly's snapshot holds its composite's.
    ZkState whole(assembly);
    ZkStateBase *found = whole.findSubState(composite);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getSubStateCount(), 1);
}

// The full restore overwrites every port; the kinematic one only what
// connections feed (and all the outputs), leaving the unfed input.
TEST_F(ControllerState, KinematicRestoreKeepsAnUnfedInputAFullOneOverwritesIt)
{
    b->in.setValue(2.0);
    b->unfed.setValue(3.0);
    b->out = 4.0;
    b->gain.setValue(5.0);
    b->done();
    ZkControllerState state(b);
    EXPECT_EQ(state.getActivityState(), ZkControllerBase::kDone);

    b->in.setValue(20.0);
    b->unfed.setValue(30.0);
    b->out = 40.0;
    b->gain.setValue(50.0);
    b->reset();
    b->setDirty(false);
    state.restoreKinematic(false);
    EXPECT_EQ(b->in.getValue(), 2.0);
    EXPECT_EQ(b->unfed.getValue(), 30.0);
    EXPECT_EQ(b->out.getValue(), 4.0);
    EXPECT_EQ(b->gain.getValue(), 50.0); // no connection feeds it
    EXPECT_EQ(b->getActivityState(), ZkControllerBase::kActive); // Enable is not fed
    EXPECT_TRUE(b->getDirty());

    state.restore(false);
    EXPECT_EQ(b->unfed.getValue(), 3.0);
    EXPECT_EQ(b->gain.getValue(), 5.0);
    EXPECT_EQ(b->getActivityState(), ZkControllerBase::kDone);

    b->unfed.setValue(30.0);
    state.restoreWithOptions(ZkAssemblyBase::kStateRootPositionOnly, false);
    EXPECT_EQ(b->unfed.getValue(), 30.0);
    ZkControllerState composites(composite);
    composites.restoreWithOptions(ZkAssemblyBase::kStateNone, false); // not even the children
    EXPECT_EQ(b->unfed.getValue(), 30.0);
    composites.restoreWithOptions(ZkAssemblyBase::kStateFull, false);
    EXPECT_EQ(b->unfed.getValue(), 30.0);
}

// A destroyed controller is reported and skipped; the others still restore.
TEST_F(ControllerState, DestroyedControllerIsReportedAndTheOthersRestore)
{
    b->unfed.setValue(3.0);
    ZkControllerState state(composite);
    b->unfed.setValue(30.0);
    delete a;
    a = nullptr;
    Messages messages;
    state.restore(false);
    EXPECT_TRUE(messages.has("ZkControllerState: cannot find object 'a' to restore state to."));
    EXPECT_EQ(b->unfed.getValue(), 3.0);
    messages.lines.clear();
    state.restoreKinematic(false);
    EXPECT_TRUE(messages.has("ZkControllerState: cannot find object 'a' to restore kinematic state to."));
    state.reconnectBaseObject();
    EXPECT_TRUE(messages.has("ZkControllerState::reconnectBaseObject() do not know what to do!."));

    // Copies own their port copies.
    ZkControllerState *copy = new ZkControllerState(state);
    ZkControllerState assigned;
    assigned = *copy;
    delete copy;
    b->unfed.setValue(30.0);
    assigned.restore(false);
    EXPECT_EQ(b->unfed.getValue(), 3.0);
}

// A default state holds no port copy: restoring it changes only the activity
// state (to inactive) and the dirty flag.
TEST_F(ControllerState, DefaultStateChangesOnlyTheActivityAndDirtyFlag)
{
    b->unfed.setValue(3.0);
    b->setDirty(false);
    ZkControllerState empty;
    empty.restoreState(b, false);
    EXPECT_EQ(b->getActivityState(), ZkControllerBase::kInactive);
    EXPECT_TRUE(b->getDirty());
    EXPECT_EQ(b->unfed.getValue(), 3.0);
    EXPECT_TRUE(b->activeOutputValue());
}

} // namespace test_controllerstate
