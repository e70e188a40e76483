/*
 * Tests which pairs of port value types a ZkConnection accepts. makePort builds an input or output
 * of one of 19 value types, numbered as the fields' getType reports them. The first test crosses
 * every source type with every sink type. It checks that exactly the pairs in kAccepted connect,
 * that areFieldsCompatible agrees, and that every other pair gives one fatal message and a
 * connection without fields. The second test shows plain fields, the invalid field and a null
 * field refused in the same way.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "api/controllers/zkconnection.h"
#include "controller_support.h"

namespace test_functorchoice {

namespace {

using Zk::ZkConnection;
using Zk::ZkData::FieldBase;

// A heap port of value-type number type (1 to 19) in controller: an output
// when output is set, otherwise an input.
template <typename T>
FieldBase *port(bool output, Zk::ZkControllerBase *controller, const std::string &name)
{
    // The port is allocated on the heap and returned as its base; the caller deletes it, here
    // through unique_ptr.
    if (output)
        return new Zk::ZkOutput<T>(T(), name, controller);
    return new Zk::ZkInput<T>(T(), name, controller, false);
}

// Numbers 1 to 18 pick a type explicitly, and any other number, 19 included, builds a ZkNode port.
// The test asserts that each number matches the port's getType.
FieldBase *makePort(int type, bool output, Zk::ZkControllerBase *controller)
{
    // Names like "out3" or "in12" make each port's full id, and so the fatal message, distinct.
    const std::string name = (output ? "out" : "in") + std::to_string(type);
    switch (type) {
    case 1: return port<int>(output, controller, name);
    case 2: return port<bool>(output, controller, name);
    case 3: return port<double>(output, controller, name);
    case 4: return port<Zk::ZkVector3>(output, controller, name);
    case 5: return port<Zk::ZkColor>(output, controller, name);
    case 6: return port<std::string>(output, controller, name);
    case 7: return port<Zk::ZkTransform>(output, controller, name);
    case 8: return port<unsigned int>(output, controller, name);
    case 9: return port<long>(output, controller, name);
    case 10: return port<unsigned long>(output, controller, name);
    case 11: return port<short>(output, controller, name);
    case 12: return port<unsigned short>(output, controller, name);
    case 13: return port<Zk::ZkConstraint *>(output, controller, name);
    case 14: return port<Zk::ZkPart *>(output, controller, name);
    case 15: return port<Zk::ZkEntity *>(output, controller, name);
    case 16: return port<Zk::ZkCable *>(output, controller, name);
    case 17: return port<Zk::ZkAssembly *>(output, controller, name);
    case 18: return port<Zk::ZkGraphics::ZkFileGraphicAsset *>(output, controller, name);
    default: return port<Zk::ZkNode>(output, controller, name);
    }
}

// The 26 pairs (source type, sink type) that have a value copier.
const std::set<std::pair<int, int>> kAccepted = {
    {2, 2}, {1, 1}, {6, 6}, {3, 3}, {4, 4}, {5, 5}, {7, 7}, {13, 13}, {14, 14}, {15, 15}, {16, 16}, {17, 17}, {18, 18},
    {1, 3}, {8, 3}, {3, 1}, {3, 8}, {2, 1}, {2, 8}, {1, 8}, {1, 2}, {8, 2}, {2, 3}, {3, 2}, {3, 6}, {1, 6}};

using FunctorChoice = ControllerTest;

// Every pair of the 19 value types: a connection is made exactly for the 26
// pairs, areFieldsCompatible agrees, and every other pair is refused with the
// fatal message and leaves a connection that copies nothing.
TEST_F(FunctorChoice, ExactlyTheTwentySixPairsConnectAndCompatibilityAgrees)
{
    // Guards the table itself before it is used as the expected answer.
    ASSERT_EQ(kAccepted.size(), 26u);
    LoggingController a;
    LoggingController b;
    int accepted = 0;
    for (int s = 1; s <= 19; ++s) {
        // One source per type serves all 19 sinks. It is declared outside the inner loop, so it
        // outlives each connection made there.
        std::unique_ptr<FieldBase> source(makePort(s, true, &a));
        for (int t = 1; t <= 19; ++t) {
            SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(t));
            // Declared before the connection, so the connection is destroyed first; locals go in
            // reverse order.
            std::unique_ptr<FieldBase> sink(makePort(t, false, &b));
            ASSERT_EQ(source->getType(), s);
            ASSERT_EQ(sink->getType(), t);
            // Whether this pair is expected to connect comes from the table alone.
            const bool expected = kAccepted.count({s, t}) > 0;
            EXPECT_EQ(ZkConnection::areFieldsCompatible(Zk::Output(source.get()), Zk::Input(sink.get())), expected);

            MessageCapture capture;
            // Construction is attempted for every pair; a refused pair is reported through the
            // fatal channel and not by an exception.
            ZkConnection connection(Zk::Output(source.get()), Zk::Input(sink.get()), false);
            if (expected) {
                ++accepted;
                EXPECT_TRUE(capture.fatals.empty());
                EXPECT_EQ(connection.getSourceField(), source.get());
                EXPECT_EQ(connection.getSinkField(), sink.get());
                EXPECT_EQ(connection.getSourceController(), &a);
                EXPECT_EQ(connection.getSinkController(), &b);
                EXPECT_EQ(connection.getSourceFullID(), source->getFullID());
            } else {
                ASSERT_EQ(capture.fatals.size(), 1u);
                // The message is built from both full ids, which the port names make unique.
                EXPECT_EQ(capture.fatals[0], "ZkConnection: could not create connection from " +
                                                 std::string(source->getFullID().c_str()) + " -> " +
                                                 sink->getFullID().c_str() + ". Check that types match. \n");
                // A refused connection keeps no source field and no controller, and its sink id is
                // ZkID::INVALID.
                EXPECT_EQ(connection.getSourceField(), nullptr);
                EXPECT_EQ(connection.getSourceController(), nullptr);
                EXPECT_EQ(connection.getSinkFullID(), Zk::ZkID::INVALID);
            }
        }
    }
    EXPECT_EQ(accepted, 26);
}

// Fields that are not ports, and the invalid field of a failed lookup, have
// no value copier even where their value types would pair.
TEST_F(FunctorChoice, PlainFieldsAndTheInvalidFieldAreRefusedLikeAMismatch)
{
    LoggingController c;
    Zk::ZkOutput<int> out(0, "out", &c);
    Zk::ZkInput<int> in(0, "in", &c, false);
    // A plain Field with no owner, not a ZkInput or ZkOutput, though it holds an int like the
    // ports.
    Zk::ZkData::Field<int> plain(0, Zk::ZkID("plain"), nullptr);

    // Cases: a plain field as sink and as source, the invalid field on either side, and a null
    // source.
    const std::pair<FieldBase *, FieldBase *> cases[] = {
        {&out, &plain}, {&plain, &in}, {&out, &FieldBase::getInvalidField()}, {&FieldBase::getInvalidField(), &in},
        {nullptr, &in}};
    for (const auto &pair : cases) {
        EXPECT_FALSE(ZkConnection::areFieldsCompatible(Zk::Output(pair.first), Zk::Input(pair.second)));
        MessageCapture capture;
        ZkConnection connection(Zk::Output(pair.first), Zk::Input(pair.second), false);
        EXPECT_EQ(capture.fatals.size(), 1u);
        EXPECT_EQ(connection.getSinkField(), nullptr);
        // Nothing of a connection without copier acts.
        connection.transferValue();
        connection.setOwner(nullptr);
        connection.changeSink(&in);
        // changeSink leaves a connection without copier without a sink.
        EXPECT_EQ(connection.getSinkField(), nullptr);
    }
}

} // namespace

} // namespace test_functorchoice
