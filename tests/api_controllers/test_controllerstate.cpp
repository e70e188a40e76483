/*
 * Checks the controller's activity state machine and its traversal. A table of rows, each a start
 * state, one action and the expected state, outputs and ordered log, drives a parameterized test.
 * In it LoggingController and a LoggingExtension write their hook calls, and observers write
 * output notifications, into one shared log. Further tests cover a new controller's built-in
 * ports, the global switch, port lookups by kind, the dirty flag around traverse, and extension
 * registration and deletion.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_support.h"

namespace test_controllerstate {

namespace {

using Zk::ZkControllerBase;
using Log = std::vector<std::string>;

// The enumerators equal the activity states 0, 1 and 2 that the test compares against by casting.
enum Start { kStartInactive, kStartActive, kStartDone };
enum Action { kEnableTrue, kEnableFalse, kResetInputTrue, kResetCall, kDoneCall, kRefreshInputs };

struct StateRow {
    const char *name;
    Start start;
    Action action;
    int state;        // activity state after the action
    bool done;        // Done output after
    bool active;      // Active output after
    bool resetOutput; // Reset output after
    Log log;          // outputs set, hooks run: "<what>@<state at the call>"
};

// Every row of the state machine: the outputs are written (and notify) in the
// order state, Done, Active, then the controller's hook and the extension's.
const StateRow kRows[] = {
    {"EnableOnInactive", kStartInactive, kEnableTrue, 1, false, true, false,
     {"Done@1", "Active@1", "onActive@1", "ext.onActive@1"}},
    {"EnableOnActiveAgain", kStartActive, kRefreshInputs, 1, false, true, false, {"Reset@1"}},
    {"EnableOnDoneAgain", kStartDone, kRefreshInputs, 2, true, false, false, {"Reset@2"}},
    {"DisableActive", kStartActive, kEnableFalse, 0, false, false, false,
     {"Done@0", "Active@0", "onInactive@0", "ext.onInactive@0"}},
    {"DisableDone", kStartDone, kEnableFalse, 0, false, false, false,
     {"Done@0", "Active@0", "onInactive@0", "ext.onInactive@0"}},
    {"DisableInactiveAgain", kStartInactive, kRefreshInputs, 0, false, false, false, {"Reset@0"}},
    {"ResetInputOnActive", kStartActive, kResetInputTrue, 1, false, true, true,
     {"Reset@1", "Done@1", "Active@1", "onReset@1", "ext.onReset@1"}},
    {"ResetInputOnDone", kStartDone, kResetInputTrue, 1, false, true, true,
     {"Reset@2", "Done@1", "Active@1", "onReset@1", "ext.onReset@1"}},
    {"ResetInputOnInactive", kStartInactive, kResetInputTrue, 0, false, false, true,
     {"Reset@0", "Done@0", "Active@0", "onReset@0", "ext.onReset@0"}},
    // reset() asks with true but the Reset output copies the input (false).
    {"ResetCallOnInactive", kStartInactive, kResetCall, 0, false, false, false,
     {"Reset@0", "Done@0", "Active@0", "onReset@0", "ext.onReset@0"}},
    {"ResetCallOnDone", kStartDone, kResetCall, 1, false, true, false,
     {"Reset@2", "Done@1", "Active@1", "onReset@1", "ext.onReset@1"}},
    {"DoneOnActive", kStartActive, kDoneCall, 2, true, false, false,
     {"Done@2", "Active@2", "onDone@2", "ext.onDone@2"}},
    {"DoneOnInactive", kStartInactive, kDoneCall, 0, false, false, false, {}},
    {"DoneOnDone", kStartDone, kDoneCall, 2, true, false, false, {}},
};

// Combines the shared fixture with the gtest parameter interface, so each row of kRows runs as its
// own test.
class StateMachine : public ControllerTest, public ::testing::WithParamInterface<StateRow> {};

TEST_P(StateMachine, RowGivesStateOutputsAndHooksInOrder)
{
    const StateRow &row = GetParam();
    Log log;
    LoggingController c(&log);
    // The controller takes the extension; the deletion test shows registered extensions are
    // deleted with it.
    c.registerExtension(new LoggingExtension(&log, nullptr));
    // A new controller starts active, so only the inactive and done rows need a step to reach
    // their start.
    if (row.start == kStartInactive)
        c.enableInput().setValue(false);
    if (row.start == kStartDone)
        c.done();
    ASSERT_EQ(c.getActivityState(), static_cast<int>(row.start));

    // Observers of the outputs write into the same log.
    c.doneOutput().connect([&](const Zk::ZkData::Field<bool> &) { c.record("Done"); });
    c.activeOutput().connect([&](const Zk::ZkData::Field<bool> &) { c.record("Active"); });
    c.resetOutput().connect([&](const Zk::ZkData::Field<bool> &) { c.record("Reset"); });
    // Clears whatever the start set-up logged, so the log holds only the action's entries.
    log.clear();

    switch (row.action) {
    case kEnableTrue: c.enableInput().setValue(true); break;
    case kEnableFalse: c.enableInput().setValue(false); break;
    case kResetInputTrue: c.resetInput().setValue(true); break;
    case kResetCall: c.reset(); break;
    case kDoneCall: c.done(); break;
    // Per the rows, refreshInputs on unchanged inputs leaves the state as it was and notifies only
    // the Reset output.
    case kRefreshInputs: c.refreshInputs(); break;
    }

    EXPECT_EQ(c.getActivityState(), row.state);
    EXPECT_EQ(c.isDone(), row.state == 2);
    EXPECT_EQ(c.isActive(), row.state == 1);
    EXPECT_EQ(c.doneOutput().getValue(), row.done);
    EXPECT_EQ(c.activeOutput().getValue(), row.active);
    EXPECT_EQ(c.resetOutput().getValue(), row.resetOutput);
    EXPECT_EQ(log, row.log);
}

// The row's name becomes the test's name, so every name in kRows must be unique and a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(Controller, StateMachine, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<StateRow> &info) { return info.param.name; });

using ControllerState = ControllerTest;

TEST_F(ControllerState, NewControllerIsActiveDirtyWithItsBuiltInPortsInOrder)
{
    LoggingController c;
    EXPECT_TRUE(c.isActive());
    EXPECT_FALSE(c.isDone());
    EXPECT_TRUE(c.getDirty());
    EXPECT_TRUE(c.isAutoEnable());
    EXPECT_EQ(c.getOwner(), nullptr);
    EXPECT_TRUE(c.isOfClassType(383));
    EXPECT_TRUE(c.isOfClassType(408));
    EXPECT_TRUE(c.isOfExactClassType(383));

    const char *inputs[] = {"Enable", "Reset"};
    const char *outputs[] = {"Done", "Reset", "Active"};
    // The built-in ports are listed in creation order: two inputs, three outputs and no parameter.
    ASSERT_EQ(c.getInputContainer().getChildren().size(), 2u);
    ASSERT_EQ(c.getOutputContainer().getChildren().size(), 3u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_STREQ(c.getInputContainer().getChildren()[i]->getID().c_str(), inputs[i]);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_STREQ(c.getOutputContainer().getChildren()[i]->getID().c_str(), outputs[i]);
    EXPECT_EQ(c.getParameterContainer().getChildren().size(), 0u);
    // The full ID joins the container path with the port's own ID.
    EXPECT_STREQ(c.enableInput().getFullID().c_str(), "ControllerFields.Inputs.Enable");
}

TEST_F(ControllerState, GlobalSwitchOffStopsActivityButKeepsTheState)
{
    LoggingController c;
    c.setDirty(true);
    // The switch is process-wide, so the test turns it back on before it ends.
    ZkControllerBase::setGlobalEnable(false);
    EXPECT_FALSE(ZkControllerBase::isGloballyEnabled());
    EXPECT_FALSE(c.isActive());
    // The stored state stays active while isActive reports false.
    EXPECT_EQ(c.getActivityState(), 1);
    // Globally off, traverse neither updates nor clears the dirty flag.
    c.traverse();
    EXPECT_EQ(c.updates, 0);
    EXPECT_TRUE(c.getDirty());
    ZkControllerBase::setGlobalEnable(true);
    EXPECT_TRUE(c.isActive());
}

TEST_F(ControllerState, PortLookupsGiveTheirKindAndTheInvalidFieldWhenMissing)
{
    LoggingController c;
    Zk::ZkParameter<double> gain(1.5, "Gain", &c);
    EXPECT_EQ(c.getInput("Enable").getField(), &c.enableInput());
    // Each lookup tags its result with its kind: 1 for an input, 2 for an output, 3 for a
    // parameter.
    EXPECT_EQ(c.getInput("Enable").getKind(), 1);
    EXPECT_EQ(c.getOutput("Reset").getField(), &c.resetOutput());
    EXPECT_EQ(c.getOutput("Reset").getKind(), 2);
    EXPECT_EQ(c.getParameter("Gain").getField(), &gain);
    EXPECT_EQ(c.getParameter("Gain").getKind(), 3);

    MessageCapture capture;
    // A name missing from the inputs gives the invalid field, still tagged as an input.
    const Zk::Input missing = c.getInput("Active");
    EXPECT_FALSE(missing.getField()->isValid());
    EXPECT_EQ(missing.getKind(), 1);
    // Only the debug build warns about the missing child.
    if (kDebugBuild) {
        ASSERT_EQ(capture.warnings.size(), 1u);
        EXPECT_EQ(capture.warnings[0], "Field Inputs has no child named Active\n");
    } else {
        EXPECT_TRUE(capture.warnings.empty());
    }
}

TEST_F(ControllerState, TraverseClearsDirtyBeforeUpdateBetweenTheExtensionHooks)
{
    Log log;
    LoggingController c(&log);
    c.registerExtension(new LoggingExtension(&log, nullptr));
    // An input with the dirty option changed during update marks the
    // controller for the next traversal.
    Zk::ZkInput<int> count(0, "Count", &c, true);
    // A new controller is dirty, so update runs; the flag is cleared before update, so
    // dirtyInUpdate stays false.
    c.traverse();
    EXPECT_EQ(c.updates, 1);
    EXPECT_FALSE(c.dirtyInUpdate);
    EXPECT_FALSE(c.getDirty());
    EXPECT_EQ(log, (Log{"ext.preTraverse@1", "update@1", "ext.postTraverse@1"}));

    // Not dirty: the hooks without update.
    log.clear();
    // On a clean controller the extension hooks still run, but update is skipped.
    c.traverse();
    EXPECT_EQ(c.updates, 1);
    EXPECT_EQ(log, (Log{"ext.preTraverse@1", "ext.postTraverse@1"}));

    // A parameter marks on every assignment, an input only on a change.
    Zk::ZkParameter<int> gain(3, "Gain", &c);
    // Assigning a parameter its current 3 still marks the controller.
    gain.setValue(3);
    EXPECT_TRUE(c.getDirty());
    c.traverse();
    // The same 0 for the input changes nothing and leaves the controller clean; 1 then marks it.
    count.setValue(0);
    EXPECT_FALSE(c.getDirty());
    count.setValue(1);
    EXPECT_TRUE(c.getDirty());

    // Inactive: neither update nor any hook, and the flag stays.
    c.enableInput().setValue(false);
    log.clear();
    c.traverse();
    // updates stays at 2, the count after the dirty traverse above.
    EXPECT_EQ(c.updates, 2);
    EXPECT_TRUE(c.getDirty());
    EXPECT_TRUE(log.empty());
}

TEST_F(ControllerState, ExtensionRegisteredTwiceIsKeptOnceAndDeletedOnceInOrder)
{
    Log log;
    int deletions = 0;
    auto *c = new LoggingController();
    auto *first = new LoggingExtension(&log, &deletions);
    auto *second = new LoggingExtension(&log, &deletions);
    second->tag = "second";
    c->registerExtension(first);
    c->registerExtension(second);
    // A second registration of first and a null registration are both ignored.
    c->registerExtension(first);
    c->registerExtension(nullptr);
    ASSERT_EQ(c->getExtensions().size(), 2u);
    EXPECT_EQ(c->getExtensions()[0], first);
    EXPECT_EQ(c->getExtensions()[1], second);

    // unregisterExtension returns true only when it found the extension in the list.
    EXPECT_TRUE(c->unregisterExtension(second));
    EXPECT_FALSE(c->unregisterExtension(second));
    // Registered again, second goes to the end of the list, after first.
    c->registerExtension(second);
    // Deleting the controller deletes its extensions in list order: first, which logs with the
    // default tag, then second.
    delete c;
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(log, (Log{"ext.deleted", "second.deleted"}));
}

} // namespace

} // namespace test_controllerstate
