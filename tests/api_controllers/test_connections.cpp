/*
 * Checks how a connection copies a source port's value into a sink port: when the source notifies,
 * through chains of ports within one assignment, and with a cut when a ring brings a transfer back
 * to its start. Each test builds ports on LoggingController hosts and joins them with ZkConnection
 * directly or through ZkConnectionFactory::create. It then sets source values and reads the sinks,
 * while MessageCapture collects the warnings and fatal messages of refused links. The factory also
 * turns a predeclared end into a concrete child port that takes the other end's type and its
 * container's controller.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkconnection.h"
#include "api/data/zkpredeclaredfield.h"
#include "controller_support.h"

namespace test_connections {

namespace {

using Zk::Input;
using Zk::Output;
using Zk::ZkConnection;
using Zk::ZkConnectionFactory;

// Counts the notifications of a port.
template <typename T>
int *countNotifications(Zk::ZkData::Field<T> &field, int *counter)
{
    // Every notification of the field bumps the counter through the captured pointer, whatever the
    // value, so the counter must outlive the field's connection.
    field.connect([counter](const Zk::ZkData::Field<T> &) { ++*counter; });
    return counter;
}

using Connections = ControllerTest;

TEST_F(Connections, CopyOnlyOnAChangeOfTheSourceAndNeverAtConstruction)
{
    LoggingController a;
    LoggingController b;
    // An input as source notifies only on a change of value.
    Zk::ZkInput<int> source(5, "source", &a, false);
    Zk::ZkInput<int> sink(0, "sink", &b, false);
    int sinkNotified = 0;
    countNotifications(sink, &sinkNotified);

    // The last argument is the feedback flag: false here gives a connection that isFeedback
    // reports false for, while true makes it a feedback connection.
    std::unique_ptr<ZkConnection> c(ZkConnectionFactory::create(Output(&source), Input(&sink), false));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getType(), ZkConnection::kOrdinary);
    EXPECT_FALSE(c->isFeedback());
    EXPECT_EQ(c->getOwner(), nullptr);
    // Creating the connection copies nothing: the source holds 5 and the sink still holds 0.
    EXPECT_EQ(sink.getValue(), 0);

    // Assigning the input its current 5 makes no notification, so nothing reaches the sink.
    source.setValue(5);
    EXPECT_EQ(sink.getValue(), 0);
    source.setValue(7);
    EXPECT_EQ(sink.getValue(), 7);
    // Only the change to 7 reached the sink, so the sink notified exactly once.
    EXPECT_EQ(sinkNotified, 1);
    // The sink's own change marks nothing: made without the dirty option.
    b.setDirty(false);
    source.setValue(8);
    EXPECT_FALSE(b.getDirty());
}

TEST_F(Connections, OwnerNullStopsTheCopyingAndTransferValueStillCopies)
{
    LoggingController a;
    LoggingController b;
    Zk::ZkOutput<double> out(0.0, "out", &a);
    Zk::ZkInput<double> in(0.0, "in", &b, true);
    // The sink input is made with the dirty option, so a copy into it marks controller b.
    ZkConnection c(Output(&out), Input(&in), true);
    EXPECT_TRUE(c.isFeedback());
    Zk::ZkCompositeController composite;

    c.setOwner(&composite);
    EXPECT_EQ(c.getOwner(), &composite);
    out.setValue(1.0);
    EXPECT_EQ(in.getValue(), 1.0);

    // With the owner null, the assignment of 2.0 stays in the output and the input keeps 1.0.
    c.setOwner(nullptr);
    out.setValue(2.0);
    EXPECT_EQ(in.getValue(), 1.0);
    b.setDirty(false);
    // transferValue copies the output's current 2.0 by hand even with no owner, and the dirty
    // option of the input marks b.
    c.transferValue();
    EXPECT_EQ(in.getValue(), 2.0);
    EXPECT_TRUE(b.getDirty());

    // A new owner resumes the copying, so 3.0 goes straight through.
    c.setOwner(&composite);
    out.setValue(3.0);
    EXPECT_EQ(in.getValue(), 3.0);
}

TEST_F(Connections, ChainsPropagateWithinOneCall)
{
    LoggingController a;
    LoggingController b;
    LoggingController c;
    Zk::ZkOutput<int> out(0, "out", &a);
    Zk::ZkInput<int> middle(0, "middle", &b, false);
    Zk::ZkInput<double> last(0.0, "last", &c, false);
    Zk::ZkInput<bool> flag(false, "flag", &c, false);
    // One connection into middle and two out of it: an assignment to out reaches middle, then last
    // as 1.0 and flag as true, all within one setValue.
    ZkConnection first(Output(&out), Input(&middle), false);
    ZkConnection second(Output(&middle), Input(&last), false);
    ZkConnection third(Output(&middle), Input(&flag), false);

    out.setValue(1);
    EXPECT_EQ(last.getValue(), 1.0);
    EXPECT_TRUE(flag.getValue());
    // A refused link of the chain keeps its sink; the others still copy.
    MessageCapture capture;
    out.setValue(4);
    EXPECT_EQ(last.getValue(), 4.0);
    EXPECT_TRUE(flag.getValue());
    // Exactly one warning comes from this second assignment; the first assignment ran before the
    // capture began.
    EXPECT_EQ(capture.warnings.size(), 1u);
}

// Outputs and parameters notify on every assignment: linked in a ring they
// would bring every transfer back into itself. The ring is cut at the second
// entry of a transfer, with a warning, and every port keeps the value set.
TEST_F(Connections, RingOfAlwaysNotifyingPortsStopsWithAWarning)
{
    LoggingController a;
    LoggingController b;
    Zk::ZkOutput<int> first(0, "first", &a);
    Zk::ZkParameter<int> second(0, "second", &b);
    Zk::ZkOutput<double> third(0.0, "third", &b);
    ZkConnection ab(Output(&first), Input(&second), false);
    ZkConnection bc(Output(&second), Input(&third), false);
    ZkConnection ca(Output(&third), Input(&first), false);

    MessageCapture capture;
    // The value goes first to second to third and back to first by ca; that second entry into the
    // transfer is where the cut happens and the warning is given.
    first.setValue(6);
    EXPECT_EQ(second.getValue(), 6);
    EXPECT_EQ(third.getValue(), 6.0);
    EXPECT_EQ(first.getValue(), 6);
    ASSERT_EQ(capture.warnings.size(), 1u);
    EXPECT_EQ(capture.warnings[0],
              "ZkConnection: the value of ControllerFields.Outputs.first came back to it through a loop of "
              "connections; the transfer to ControllerFields.Parameters.second stops here.\n");

    // The cut is not sticky: the next assignment goes round again.
    third.setValue(2.0);
    // Starting at third, the ring runs to first and second and is cut on its way back to third,
    // adding one warning.
    EXPECT_EQ(first.getValue(), 2);
    EXPECT_EQ(second.getValue(), 2);
    EXPECT_EQ(capture.warnings.size(), 2u);
}

TEST_F(Connections, ChangeSinkMovesOnlyToAnotherInputOfTheSinkControllerOfTheSameType)
{
    LoggingController a;
    LoggingController b;
    Zk::ZkOutput<int> out(0, "out", &a);
    Zk::ZkInput<int> in(0, "in", &b, false);
    Zk::ZkInput<int> other(0, "other", &b, false);
    Zk::ZkInput<double> wrongType(0.0, "wrongType", &b, false);
    Zk::ZkOutput<int> notAnInput(0, "notAnInput", &b);
    Zk::ZkInput<int> elsewhere(0, "elsewhere", &a, false);
    ZkConnection c(Output(&out), Input(&in), false);
    // With the owner null the original copier no longer copies, so any copying after the move is
    // the work of the new one.
    c.setOwner(nullptr);

    MessageCapture capture;
    // The current sink, an input of another type, an output, an input of the other controller, the
    // invalid field and null are each refused without a warning, leaving in as the sink.
    for (Zk::ZkData::FieldBase *unsuitable :
         {static_cast<Zk::ZkData::FieldBase *>(&in), static_cast<Zk::ZkData::FieldBase *>(&wrongType),
          static_cast<Zk::ZkData::FieldBase *>(&notAnInput), static_cast<Zk::ZkData::FieldBase *>(&elsewhere),
          &Zk::ZkData::FieldBase::getInvalidField(), static_cast<Zk::ZkData::FieldBase *>(nullptr)}) {
        c.changeSink(unsuitable);
        EXPECT_EQ(c.getSinkField(), &in);
    }
    EXPECT_TRUE(capture.warnings.empty());

    // Set before the move, 3 is not handed to the new sink, which keeps 0.
    out.setValue(3);
    c.changeSink(&other);
    EXPECT_EQ(c.getSinkField(), &other);
    EXPECT_EQ(c.getSinkController(), &b);
    EXPECT_EQ(other.getValue(), 0);
    // The new copier copies although the owner is still null.
    out.setValue(4);
    EXPECT_EQ(other.getValue(), 4);
    // The old sink in gets nothing once the sink has moved.
    EXPECT_EQ(in.getValue(), 0);
    EXPECT_TRUE(capture.warnings.empty());
}

TEST_F(Connections, PredeclaredSourceTakesTheSinkTypeAndItsContainersController)
{
    LoggingController a;
    LoggingController b;
    Zk::ZkData::PredeclaredField predeclared(Zk::ZkID("any"), &a.getOutputContainer());
    Zk::ZkInput<int> in(17, "in", &b, false);

    // A predeclared source holds no value of its own; the factory gives it one concrete child port
    // and makes that child the connection's source.
    std::unique_ptr<ZkConnection> c(ZkConnectionFactory::create(Output(&predeclared), Input(&in), false));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(predeclared.getType(), 1);
    ASSERT_EQ(predeclared.getChildren().size(), 1u);
    Zk::ZkData::FieldBase *concrete = predeclared.getChildren()[0];
    // The child is an int port, taking the type of the int sink, and its owner is a, the
    // controller of the output container the field was declared in.
    auto *port = dynamic_cast<Zk::ZkInputOutput<int> *>(concrete);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->getOwner(), &a);
    EXPECT_EQ(c->getSourceField(), concrete);
    EXPECT_EQ(c->getSourceController(), &a);
    EXPECT_EQ(c->getSinkController(), &b);

    // Setting the concrete child notifies and copies 23 into in.
    port->setValue(23);
    EXPECT_EQ(in.getValue(), 23);
}

TEST_F(Connections, PredeclaredSinkTakesTheSourceTypeAndTwoPredeclaredEndsAreRefused)
{
    LoggingController a;
    LoggingController b;
    Zk::ZkOutput<double> out(0.0, "out", &a);
    Zk::ZkData::PredeclaredField sink(Zk::ZkID("sink"), &b.getInputContainer());
    Zk::ZkData::PredeclaredField free(Zk::ZkID("free"), nullptr);

    std::unique_ptr<ZkConnection> c(ZkConnectionFactory::create(Output(&out), Input(&sink), false));
    ASSERT_NE(c, nullptr);
    // The sink takes the double type of out, and its controller is b, from the input container it
    // was declared in.
    EXPECT_EQ(sink.getType(), 3);
    EXPECT_EQ(c->getSinkController(), &b);
    out.setValue(1.25);
    // The concrete sink writes the copied value as text followed by a newline.
    EXPECT_EQ(c->getSinkField()->writeToString(), "1.25\n");

    MessageCapture capture;
    // Both ends predeclared: create returns null with one warning naming the two ids.
    EXPECT_EQ(ZkConnectionFactory::create(Output(&free), Input(&sink), false), nullptr);
    ASSERT_EQ(capture.warnings.size(), 1u);
    EXPECT_EQ(capture.warnings[0], "ZkConnection: cannot create connection between 2 predeclared fields (free->sink).\n");
    // An end that cannot take a copy (the invalid field) gives a connection
    // without copier, reported as a mismatch.
    std::unique_ptr<ZkConnection> refused(ZkConnectionFactory::create(
        Output(&free), Input(&Zk::ZkData::FieldBase::getInvalidField()), false));
    // This create does return a connection, but with a null source field and one fatal message
    // captured.
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->getSourceField(), nullptr);
    EXPECT_EQ(capture.fatals.size(), 1u);
}

} // namespace

} // namespace test_connections
