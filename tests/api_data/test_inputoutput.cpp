/*
 * Tests controller ports: inputs, outputs and parameters, the per-controller tree of containers
 * that holds them, and their notifications, dirty marking, cloning and creation. A port reaches
 * its owner's tree and dirty marker only through the ControllerPortServices installed by
 * setControllerPortServices. The fixture installs lambdas that turn the opaque controller handle
 * back into a TestOwner. From the cases: an input marks its owner dirty only when its value
 * changes and it was built with the flag; an output notifies on every assignment and never marks
 * dirty; a parameter notifies and marks dirty on every set.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/data/zkinputoutput.h"
#include "api_foundation/messagecapture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_inputoutput {

namespace {

using Zk::ZkControllerBase;
using Zk::ZkID;
using Zk::ZkInput;
using Zk::ZkInputOutput;
using Zk::ZkInputOutputContainer;
using Zk::ZkInputOutputModifier;
using Zk::ZkOutput;
using Zk::ZkParameter;
using Zk::ZkData::Container;
using Zk::ZkData::Field;
using Zk::ZkData::FieldBase;
namespace impl = Zk::implementation;

// Any dimension number will do here. The tests only check that it is carried over to copies.
const auto kDimension = static_cast<Zk::ZkPhysicalDimension::ePhysicalDimension>(7);

// Stands in for a controller: its port tree and the built-in ports, reached by
// the ports through the installed services. The handle it gives the ports is
// its own address; the services turn it back.
struct TestOwner {
    // The handle is the owner's own address under the controller type. The services below are the
    // only code shown that turns it back.
    ZkControllerBase *handle() { return reinterpret_cast<ZkControllerBase *>(this); }
    static TestOwner *of(ZkControllerBase *controller) { return reinterpret_cast<TestOwner *>(controller); }

    int dirtyCalls = 0;
    // Declared before the ports, so that it already exists when each port registers into it during
    // construction (members are built in declaration order).
    ZkInputOutputContainer ports{handle()};
    // The last argument is true here and false for Reset. Only Enable marks its owner dirty when
    // set to a new value.
    ZkInput<bool> enable{true, "Enable", handle(), true};
    ZkInput<bool> reset{false, "Reset", handle(), false};
    ZkOutput<bool> done{false, "Done", handle()};
    ZkOutput<bool> active{true, "Active", handle()};
    ZkParameter<double> gain{1.5, "Gain", handle()};
};

class Ports : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first service counts dirty marks on the owner. The second gives the owner's port
        // tree to any port that asks for it.
        const impl::ControllerPortServices services = {
            [](ZkControllerBase *c, bool dirty) {
                // A call with dirty set to false is not counted.
                if (dirty)
                    ++TestOwner::of(c)->dirtyCalls;
            },
            [](ZkControllerBase *c) { return &TestOwner::of(c)->ports; }};
        // The previous services are kept so that TearDown can restore them.
        mPrevious = impl::setControllerPortServices(&services);
    }
    // mPrevious is value-initialized, so it always holds something to restore.
    void TearDown() override { impl::setControllerPortServices(&mPrevious); }

    impl::ControllerPortServices mPrevious{};
};

TEST_F(Ports, TreeHoldsInputsOutputsParametersInOrderWithFullIdentifiers)
{
    TestOwner owner;
    const ZkInputOutputContainer &ports = owner.ports;
    // The root of the tree has this fixed ID and no parent, but it does know its owner.
    EXPECT_STREQ(ports.getID().c_str(), "ControllerFields");
    EXPECT_EQ(ports.getParent(), nullptr);
    EXPECT_EQ(ports.getOwner(), owner.handle());
    // The three sub-containers come in a fixed order: inputs, outputs, then parameters.
    ASSERT_EQ(ports.getChildren().size(), 3u);
    EXPECT_EQ(ports.getChildren()[0], &ports.getInputs());
    EXPECT_EQ(ports.getChildren()[1], &ports.getOutputs());
    EXPECT_EQ(ports.getChildren()[2], &ports.getParameters());
    EXPECT_STREQ(ports.getChildren()[1]->getID().c_str(), "Outputs");

    EXPECT_EQ(owner.enable.getParent(), &owner.ports.getInputs());
    EXPECT_EQ(owner.done.getParent(), &owner.ports.getOutputs());
    EXPECT_EQ(owner.gain.getParent(), &owner.ports.getParameters());
    // Enable and Reset, in the order they were declared.
    EXPECT_EQ(owner.ports.getInputs().getChildren().size(), 2u);
    EXPECT_STREQ(owner.enable.getFullID().c_str(), "ControllerFields.Inputs.Enable");
    EXPECT_STREQ(owner.active.getFullID().c_str(), "ControllerFields.Outputs.Active");
    EXPECT_STREQ(owner.gain.getFullID().c_str(), "ControllerFields.Parameters.Gain");
    EXPECT_EQ(owner.enable.getOwner(), owner.handle());
}

// Each kind's notification and dirty marking, for an unchanged and a changed
// value.
TEST_F(Ports, NotificationAndDirtyMarkingPerKind)
{
    // For one port, whether the value changes, and how many notifications and dirty marks follow.
    struct Case {
        const char *port;
        bool changed;
        int notifications;
        int dirty;
    };
    // Enable and Reset differ only in Reset's dirty flag. Done notifies even when the value is
    // unchanged. Gain both notifies and marks dirty either way.
    const Case cases[] = {
        {"Enable", false, 0, 0}, {"Enable", true, 1, 1}, {"Reset", false, 0, 0}, {"Reset", true, 1, 0},
        {"Done", false, 1, 0},   {"Done", true, 1, 0},   {"Gain", false, 1, 1},  {"Gain", true, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.port) + (c.changed ? " changed" : " unchanged"));
        // A fresh owner in each case, so that both counts start at zero.
        TestOwner owner;
        int seen = 0;
        const std::string name = c.port;
        if (name == "Gain") {
            owner.gain.connect([&seen](const Field<double> &) { ++seen; });
            // 1.5 is Gain's starting value, so false here leaves the value unchanged.
            owner.gain.setValue(c.changed ? 2.5 : 1.5);
        } else {
            Field<bool> &port = name == "Enable" ? static_cast<Field<bool> &>(owner.enable)
                                : name == "Reset" ? static_cast<Field<bool> &>(owner.reset)
                                                  : static_cast<Field<bool> &>(owner.done);
            port.connect([&seen](const Field<bool> &) { ++seen; });
            // Either flips the value or writes the same value back.
            port.setValue(c.changed ? !port.getValue() : port.getValue());
        }
        EXPECT_EQ(seen, c.notifications);
        EXPECT_EQ(owner.dirtyCalls, c.dirty);
    }
}

// A transfer from an output to another owner's input: every assignment of
// the output runs it; the sink's owner turns dirty only when the value changed.
TEST_F(Ports, OutputRunsTransferOnEveryAssignment)
{
    TestOwner source, sink;
    int transfers = 0;
    // The transfer runs as a notification of the source output and sets the sink's input.
    source.done.connect([&sink, &transfers](const Field<bool> &out) {
        ++transfers;
        sink.enable.setValue(out.getValue());
    });
    // Assigning to an output gives back that same output and runs its notification.
    ZkOutput<bool> &result = (source.done = true);
    EXPECT_EQ(&result, &source.done);
    EXPECT_EQ(transfers, 1);
    // Enable already holds true, so it is unchanged and the sink is not marked dirty.
    EXPECT_EQ(sink.dirtyCalls, 0); // Enable was already true
    source.done = false;
    EXPECT_EQ(transfers, 2);
    EXPECT_FALSE(sink.enable.getValue());
    EXPECT_EQ(sink.dirtyCalls, 1);
    source.done = false;
    // Writing the same false again still runs the transfer, but the sink's value does not change,
    // so it gets no new dirty mark.
    EXPECT_EQ(transfers, 3);
    EXPECT_EQ(sink.dirtyCalls, 1);
    // An output never marks its own owner dirty.
    EXPECT_EQ(source.dirtyCalls, 0);
}

TEST_F(Ports, NullOwnerGivesNeitherParentNorOwner)
{
    // With a null owner, a port has no tree to register in.
    ZkInput<bool> input(false, "In", nullptr, true);
    ZkOutput<int> output(3, "Out", nullptr);
    ZkParameter<bool> parameter(false, "P", nullptr);
    for (FieldBase *port : {static_cast<FieldBase *>(&input), static_cast<FieldBase *>(&output),
                            static_cast<FieldBase *>(&parameter)}) {
        EXPECT_EQ(port->getParent(), nullptr);
        EXPECT_EQ(dynamic_cast<ZkInputOutputModifier *>(port)->getOwner(), nullptr);
    }
    input.setValue(true);
    parameter.setValue(true);
    // With no owner there is nothing to mark, and the call returns without effect.
    Zk::markOwnerDirty(input); // nothing to mark, nothing breaks
    EXPECT_TRUE(input.getValue());

    // Without services no controller has a port tree.
    impl::setControllerPortServices(nullptr);
    // Built after the services have been removed, so its ports find no tree and stay without a
    // parent, yet they keep the owner handle.
    TestOwner owner;
    EXPECT_EQ(impl::getInputContainer(owner.handle()), nullptr);
    EXPECT_EQ(owner.enable.getParent(), nullptr);
    EXPECT_EQ(owner.enable.getOwner(), owner.handle());
}

TEST_F(Ports, MarkOwnerDirtyIgnoresPlainFields)
{
    TestOwner owner;
    Field<bool> plain(true, ZkID("Plain"), nullptr);
    Zk::markOwnerDirty(plain);
    // An explicit mark counts even for Reset, whose flag only stops setValue from marking on its
    // own. A plain field gives no mark.
    Zk::markOwnerDirty(owner.reset);
    EXPECT_EQ(owner.dirtyCalls, 1);
}

TEST_F(Ports, CloneIntoPlainContainerGivesPlainPortOfSameOwner)
{
    TestOwner owner;
    owner.enable.setPhysicalDimension(kDimension);
    Container plain(ZkID("Plain"), nullptr);
    // Cloned into a container outside any port tree, the copy is a generic port, not an input, but
    // it keeps the owner, the value and the dimension.
    std::unique_ptr<FieldBase> copy(owner.enable.clone(&plain));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getParent(), &plain);
    EXPECT_EQ(dynamic_cast<ZkInput<bool> *>(copy.get()), nullptr);
    auto *port = dynamic_cast<ZkInputOutput<bool> *>(copy.get());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->getOwner(), owner.handle());
    EXPECT_TRUE(port->getValue());
    EXPECT_TRUE(port->isDeletable());
    EXPECT_EQ(port->getPhysicalDimension(), kDimension);
    // The copy has no dirty marker, so setting it leaves the count unchanged.
    port->setValue(false); // no dirty marker
    EXPECT_EQ(owner.dirtyCalls, 0);
    // clear deletes the deletable copy, so the unique_ptr has to let go of it without deleting it
    // a second time.
    plain.clear();
    copy.release(); // deleted by clear
}

// Into another controller's port tree each kind gives the same kind of port of
// that controller, in the matching sub-container.
TEST_F(Ports, CloneIntoPortTreeGivesPortOfThatController)
{
    TestOwner from, to;
    from.enable.setValue(false);
    from.enable.setPhysicalDimension(kDimension);
    // The setValue above marked the owner dirty, so the count is reset to watch only what follows.
    from.dirtyCalls = 0;
    // Cloned into another controller's tree, each port lands in the sub-container that matches its
    // kind and belongs to that controller.
    FieldBase *input = from.enable.clone(&to.ports);
    FieldBase *output = from.active.clone(&to.ports);
    FieldBase *parameter = from.gain.clone(&to.ports);

    auto *in = dynamic_cast<ZkInput<bool> *>(input);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(dynamic_cast<ZkOutput<bool> *>(output), nullptr);
    ASSERT_NE(dynamic_cast<ZkParameter<double> *>(parameter), nullptr);
    EXPECT_EQ(input->getParent(), &to.ports.getInputs());
    EXPECT_EQ(output->getParent(), &to.ports.getOutputs());
    EXPECT_EQ(parameter->getParent(), &to.ports.getParameters());
    EXPECT_EQ(in->getOwner(), to.handle());
    EXPECT_FALSE(in->getValue());
    EXPECT_STREQ(in->getID().c_str(), "Enable");
    EXPECT_TRUE(in->isDeletable());
    EXPECT_EQ(in->getPhysicalDimension(), kDimension);
    EXPECT_EQ(in->getChildren().size(), 0u);

    // The cloned input carries the dirty marker, which now counts against its new owner.
    in->setValue(true); // the dirty marker
    EXPECT_EQ(to.dirtyCalls, 1);
    EXPECT_EQ(from.dirtyCalls, 0);
    // The deletable copies go with their containers.
}

TEST_F(Ports, CreateCarriesValueDimensionAndDeletableFlag)
{
    TestOwner owner;
    ZkOutput<double> source(4.25, "Speed", nullptr);
    source.setPhysicalDimension(kDimension);

    // Created with a controller, the new port registers itself in that controller's tree.
    FieldBase *input = source.createInput(ZkID("SpeedIn"), owner.handle());
    FieldBase *output = source.createOutput(ZkID("SpeedOut"), owner.handle());
    FieldBase *parameter = source.createParameter(ZkID("SpeedParam"), owner.handle());
    ASSERT_NE(dynamic_cast<ZkInput<double> *>(input), nullptr);
    ASSERT_NE(dynamic_cast<ZkOutput<double> *>(output), nullptr);
    ASSERT_NE(dynamic_cast<ZkParameter<double> *>(parameter), nullptr);
    EXPECT_EQ(input->getParent(), &owner.ports.getInputs());
    EXPECT_EQ(output->getParent(), &owner.ports.getOutputs());
    EXPECT_EQ(parameter->getParent(), &owner.ports.getParameters());
    EXPECT_STREQ(input->getFullID().c_str(), "ControllerFields.Inputs.SpeedIn");
    for (FieldBase *port : {input, output, parameter}) {
        // The static_cast holds because the kinds and the double value type were checked above.
        EXPECT_EQ(static_cast<Field<double> *>(port)->getValue(), 4.25);
        EXPECT_EQ(port->getPhysicalDimension(), kDimension);
        EXPECT_TRUE(port->isDeletable());
        EXPECT_EQ(dynamic_cast<ZkInputOutputModifier *>(port)->getOwner(), owner.handle());
    }
    // An input created this way marks its owner dirty.
    static_cast<Field<double> *>(input)->setValue(1.0); // created with the dirty marker
    EXPECT_EQ(owner.dirtyCalls, 1);

    // Without a controller: no parent; the caller deletes it.
    std::unique_ptr<FieldBase> loose(source.createInput(ZkID("Loose"), nullptr));
    // Created without a controller, the port has no parent, so the unique_ptr owns it.
    EXPECT_EQ(loose->getParent(), nullptr);
}

TEST_F(Ports, FailedCopyWarnsWithFullIdentifiers)
{
    TestOwner owner;
    MessageCapture capture;
    // A double cannot be copied into a bool, so the copy fails, Enable keeps true, and one warning
    // names the source and then the target by their full IDs.
    EXPECT_FALSE(owner.enable.copyValue(owner.gain));
    ASSERT_EQ(capture.warnings.size(), 1u);
    EXPECT_NE(capture.warnings[0].find("ControllerFields.Parameters.Gain to ControllerFields.Inputs.Enable"),
              std::string::npos)
        << capture.warnings[0];
    EXPECT_TRUE(owner.enable.getValue());
}

TEST_F(Ports, DestroyedPortLeavesItsContainer)
{
    TestOwner owner;
    FieldBase *input = owner.reset.createInput(ZkID("Extra"), owner.handle());
    // The new input joins Enable and Reset.
    ASSERT_EQ(owner.ports.getInputs().getChildren().size(), 3u);
    // The mixin's destructor deletes the whole port.
    delete dynamic_cast<ZkInputOutputModifier *>(input);
    // Deleting the port removes it from its container, and the remaining inputs keep their order.
    ASSERT_EQ(owner.ports.getInputs().getChildren().size(), 2u);
    EXPECT_EQ(owner.ports.getInputs().getChildren()[1], &owner.reset);
    {
        // A port on the stack registers when it is built and leaves the tree when it goes out of
        // scope.
        ZkOutput<bool> scoped(false, "Scoped", owner.handle());
        EXPECT_EQ(owner.ports.getOutputs().getChildren().size(), 3u);
    }
    EXPECT_EQ(owner.ports.getOutputs().getChildren().size(), 2u);
}

// Every value type connections handle builds all three kinds, clones them into
// a port tree and re-creates them as another kind.
template <typename T>
class PortTypes : public Ports {};
using PortValueTypes =
    ::testing::Types<bool, int, unsigned int, double, std::string, Zk::ZkVector3, Zk::ZkColor, Zk::ZkTransform,
                     Zk::ZkConstraint *, Zk::ZkPart *, Zk::ZkEntity *, Zk::ZkCable *, Zk::ZkAssembly *,
                     Zk::ZkGraphics::ZkFileGraphicAsset *>;
// Runs every test of PortTypes once for each value type in the list.
TYPED_TEST_SUITE(PortTypes, PortValueTypes);

TYPED_TEST(PortTypes, EveryKindBuildsClonesAndConverts)
{
    TestOwner from, to;
    // TypeParam() is the default value, so pointer types start as null.
    ZkInput<TypeParam> input(TypeParam(), "In", from.handle(), true);
    ZkOutput<TypeParam> output(TypeParam(), "Out", from.handle());
    ZkParameter<TypeParam> parameter(TypeParam(), "Par", from.handle());
    // Assigning to an output never marks its owner dirty.
    output = TypeParam();
    EXPECT_EQ(from.dirtyCalls, 0);
    // Setting a parameter marks its owner dirty even when the value does not change.
    parameter.setValue(TypeParam());
    EXPECT_EQ(from.dirtyCalls, 1);

    // Three clones, plus a new output built from the input, all for the other owner.
    FieldBase *copies[] = {input.clone(&to.ports), output.clone(&to.ports), parameter.clone(&to.ports),
                           input.createOutput(ZkID("AsOut"), to.handle())};
    // The expected parent of each copy, by position.
    const Container *parents[] = {&to.ports.getInputs(), &to.ports.getOutputs(), &to.ports.getParameters(),
                                  &to.ports.getOutputs()};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(copies[i], nullptr);
        EXPECT_EQ(copies[i]->getParent(), parents[i]);
        // Each copy keeps the value type of the port it was made from.
        EXPECT_EQ(copies[i]->getType(), input.getType());
        EXPECT_EQ(dynamic_cast<ZkInputOutputModifier *>(copies[i])->getOwner(), to.handle());
    }
}

} // namespace

} // namespace test_inputoutput
