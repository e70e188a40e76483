// Exposure of controller ports through the assembly tree: a port of a
// controller inside an assembly becomes a port of the assembly's composite
// and of every enclosing assembly's, follows the tree when it is detached or
// attached, and leaves nothing behind when assemblies die.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "api/controllers/zkcompositecontroller.h"
#include "api/controllers/zkcontrollergraph.h"
#include "api/data/zkinputoutput.h"
#include "api/simulation/zkassembly.h"
#include "api/simulation/zkexposedfields.h"
#include "api/simulation/zkframe.h"
#include "api/simulation/zkuniverse.h"
#include "api_foundation/messagecapture.h"
#include "frame_test_util.h"

namespace test_fieldexposure {

using Zk::ConnectionField;
using Zk::ZkCompositeController;
using Zk::ZkConnection;
using Zk::ZkData::Container;
using Zk::ZkData::FieldBase;

using AllMessages = formatted_capture::EveryMessageCapture;

// Drives the assembly exposure helpers through a test assembly that makes them public, and a servo
// controller with one port of each kind. Helpers read a composite's ports, connections and
// exposure records. Each test builds a tree of assemblies, exposes or withdraws servo ports at
// some level, and compares a Census of ports, connections and records before and after. Each test
// also checks what the message capture collected: usually that nothing was reported, or else
// exactly the expected warnings. Values are then pushed through the ports, sometimes with a frame
// step, to show that the connections carry data.
const char *const kTwice = "_exposeField called with a field that is already exposed.\n";
// The exact texts are compared whole, so a change to either wording in the library must be
// mirrored here.
const char *const kUnknown = "_unexposeField called with a field that was not previously exposed.\n";

// position = gain * speed, on every update.
class Servo : public Zk::ZkControllerBase {
public:
    // Speed takes an extra true argument that the other two fields do not. Gain starts at 2.0, so
    // an update before any write gives position 0.0 * 2.0.
    explicit Servo(const char *name)
        : speed(0.0, "speed", this, true), position(0.0, "position", this), gain(2.0, "gain", this)
    {
        setName(name);
    }
    // The update counter and the last speed seen let tests prove that a frame step really ran this
    // controller. They also show which value reached its input.
    const char *getClassName() const override { return "Servo"; }
    void update() override
    {
        ++updates;
        seen = speed.getValue();
        position = speed.getValue() * gain.getValue();
    }

    // Any kind other than input or output falls to the default branch and returns the gain
    // parameter. The tests therefore pass 1, 2 and 3 for input, output and parameter, and never
    // rely on this for bad kinds.
    ConnectionField port(int kind)
    {
        switch (kind) {
        case ConnectionField::kInput:
            return Zk::Input(&speed);
        case ConnectionField::kOutput:
            return Zk::Output(&position);
        default:
            return Zk::Parameter(&gain);
        }
    }

    Zk::ZkInput<double> speed;
    Zk::ZkOutput<double> position;
    Zk::ZkParameter<double> gain;
    // The starting value of -1.0 is never a value the tests write, so it shows that update has not
    // yet seen a speed.
    int updates = 0;
    double seen = -1.0;
};

// Makes the protected exposure helpers callable from tests, always acting on this assembly.
// Propagation to the parent can be switched off per instance through the constructor.
class ExposingAssembly : public Zk::ZkAssembly {
public:
    explicit ExposingAssembly(const char *name, bool propagate = true) : mPropagate(propagate) { setName(name); }

    void expose(ConnectionField child) { _exposeChildField(this, child); }
    void unexpose(ConnectionField child) { _unexposeChildField(this, child); }
    void rebuild(const Zk::ZkArray<FieldBase *> &fields) { _rebuildExposedFieldsArray(this, fields); }
    // Returning false keeps this assembly's exposures from being copied into its ancestors'
    // composites. The non-propagation test relies on this.
    bool _shouldPropagateFieldsToParent() override { return mPropagate; }

    // Each call adds a new controller to this assembly's composite. Tests later find a port's
    // connection on that composite by the servo's own field address.
    Servo *addServo(const char *name)
    {
        Servo *servo = new Servo(name);
        ports().addController(servo);
        return servo;
    }
    ZkCompositeController &ports() { return *getControllerInterface(); }

private:
    bool mPropagate;
};

// Picks the composite container that holds ports of the given kind. Any kind that is neither input
// nor output is treated as a parameter, like Servo::port.
Container &portsOf(ZkCompositeController &c, int kind)
{
    return kind == ConnectionField::kInput    ? c.getInputContainer()
           : kind == ConnectionField::kOutput ? c.getOutputContainer()
                                              : c.getParameterContainer();
}

// The composite's port of that id and kind as a double; null when none.
Zk::ZkData::Field<double> *port(ZkCompositeController &c, int kind, const char *id)
{
    // findField reports a miss by returning the container's end iterator rather than null. The
    // helper turns that into nullptr, and it also gives nullptr when the port is not a double
    // field.
    Container &ports = portsOf(c, kind);
    FieldBase **found = ports.findField(Zk::ZkID(id));
    return found == ports.getChildren().end() ? nullptr : dynamic_cast<Zk::ZkData::Field<double> *>(*found);
}

int connectionsOn(const ZkCompositeController &c, const FieldBase *field)
{
    int n = 0;
    // A connection is counted once even if the field is both its source and its sink, because the
    // two tests are combined with || before being turned into 0 or 1.
    for (const ZkConnection *connection : c.getConnections())
        n += connection->getSourceField() == field || connection->getSinkField() == field ? 1 : 0;
    return n;
}

// What a controller holds: ports of each kind, connections, records.
struct Census {
    // Port counts are container sizes (size_t) while connections and records use the library's int
    // counts. Mixing them here keeps EXPECT_EQ free of sign-compare noise.
    size_t inputs, outputs, parameters;
    int connections, records;
    bool operator==(const Census &o) const
    {
        return std::tie(inputs, outputs, parameters, connections, records) ==
               std::tie(o.inputs, o.outputs, o.parameters, o.connections, o.records);
    }
};

Census census(Zk::ZkAssemblyBase &a)
{
    // The record count comes from the assembly, not the composite, so a Census covers both the
    // ports and the bookkeeping that must be removed with them.
    ZkCompositeController &c = *a.getControllerInterface();
    return {c.getInputContainer().getChildren().size(), c.getOutputContainer().getChildren().size(),
            c.getParameterContainer().getChildren().size(), c.getConnectionCount(), a._getExposedFieldsCount()};
}

// Lets gtest print a Census on a failed comparison. A failure reads, for example, {in 1, out 0,
// par 0, conn 1, rec 1}.
std::ostream &operator<<(std::ostream &out, const Census &c)
{
    return out << "{in " << c.inputs << ", out " << c.outputs << ", par " << c.parameters << ", conn "
               << c.connections << ", rec " << c.records << "}";
}

// A record as (child field, exposed field, kind).
typedef std::tuple<const FieldBase *, const FieldBase *, int> Record;

// Copies every record in index order. As it goes, it checks that each record's child and exposed
// fields have the same port kind, so any caller checks that rule for free.
std::vector<Record> records(const Zk::ZkAssemblyBase &a)
{
    std::vector<Record> out;
    for (int i = 0; i < a._getExposedFieldsCount(); ++i) {
        const Zk::ZkAssemblyBase::ExposedFields *r = a._getExposedFields(i);
        EXPECT_EQ(r->getChildField().getKind(), r->getExposedField().getKind());
        out.emplace_back(r->getChildField().getField(), r->getExposedField().getField(), r->getKind());
    }
    return out;
}

// Every test starts without a frame, leaves none, and leaves exposure on.
struct FieldExposure : FrameTest {
    // The switch goes back on before the base teardown, so a test that fails while exposure is
    // switched off cannot leak that state into the next test. Any controller graph the test left
    // current is deleted too.
    void TearDown() override
    {
        Zk::gAssemblyBase_EnableFieldsAutoExposure = true;
        FrameTest::TearDown();
        delete Zk::ZkControllerGraph::currentInstance();
    }
};

TEST_F(FieldExposure, EachKindMakesOnePortItsOneConnectionAndOneRecord)
{
    struct Case {
        int kind;
        const char *id;
        ZkConnection::eConnectionType type;
        bool fromPort;   // the port is the connection's source (else its sink)
    };
    // Each case names the servo field whose id the new port must copy, and the connection type
    // expected. It also says which end of the connection the composite port takes: inputs and
    // parameters feed the child, and the child's output feeds the port.
    const Case cases[] = {{ConnectionField::kInput, "speed", ZkConnection::kCompositeInput, true},
                          {ConnectionField::kOutput, "position", ZkConnection::kCompositeOutput, false},
                          {ConnectionField::kParameter, "gain", ZkConnection::kCompositeParameter, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.id);
        // A fresh assembly for each case means the census before exposure holds only the servo. It
        // also means the single expected record is the one this case made.
        ExposingAssembly a("a");
        Servo *servo = a.addServo("servo");
        const Census before = census(a);
        AllMessages messages;
        a.expose(servo->port(k.kind));

        // Only the container matching the kind grows by one. Kind 1 counts inputs and kind 2
        // outputs, so for "gain" (kind 3) the parameters go from n to n + 1 while inputs and
        // outputs stay put.
        Census expected = before;
        (k.kind == 1 ? expected.inputs : k.kind == 2 ? expected.outputs : expected.parameters) += 1;
        expected.connections += 1;
        expected.records = 1;
        EXPECT_EQ(census(a), expected);
        EXPECT_TRUE(messages.warnings.empty() && messages.nothingButWarnings());

        // The record holds the child's field and the new port, the last
        // child of its container, under the child's id.
        FieldBase *child = servo->port(k.kind).getField();
        // The new port is taken as the last child of its container. This assumes exposure appends
        // rather than inserts.
        FieldBase *exposed = portsOf(a.ports(), k.kind).getChildren().back();
        ASSERT_EQ(records(a), (std::vector<Record>{Record(child, exposed, k.kind)}));
        EXPECT_STREQ(exposed->getID().c_str(), k.id);

        // One value path: a single connection on the child's field, of the
        // kind's type, and feedback except for parameters (an exposed input
        // puts no edge into the controller graph).
        ASSERT_EQ(connectionsOn(a.ports(), child), 1);
        // The connection under test is taken as the composite's last one, which relies on exposure
        // appending connections too.
        const ZkConnection *c = a.ports().getConnection(a.ports().getConnectionCount() - 1);
        EXPECT_EQ(c->getType(), k.type);
        EXPECT_EQ(c->isFeedback(), k.kind != ConnectionField::kParameter);
        EXPECT_EQ(c->getSourceField(), k.fromPort ? exposed : child);
        EXPECT_EQ(c->getSinkField(), k.fromPort ? child : exposed);

        // Values flow the connection's way at once.
        Zk::ZkData::Field<double> *from = dynamic_cast<Zk::ZkData::Field<double> *>(k.fromPort ? exposed : child);
        // Both casts must succeed, because the servo's ports are all doubles. If either end were
        // not a double field, the flow check would be meaningless, so the test stops.
        Zk::ZkData::Field<double> *to = dynamic_cast<Zk::ZkData::Field<double> *>(k.fromPort ? child : exposed);
        ASSERT_TRUE(from && to);
        // 7.25 is exact in binary, so the equality test is not at the mercy of rounding.
        from->setValue(7.25);
        EXPECT_EQ(to->getValue(), 7.25);

        // Withdrawing takes the port, the connection and the record.
        a.unexpose(servo->port(k.kind));
        // Withdrawal must restore the census exactly, record count included. That shows the port,
        // its one connection and its record are all removed, not just hidden.
        EXPECT_EQ(census(a), before);
        EXPECT_TRUE(messages.warnings.empty() && messages.nothingButWarnings());
    }
}

TEST_F(FieldExposure, PortsOfOneIdGetUniqueNames)
{
    ExposingAssembly a("a");
    Servo *left = a.addServo("left");
    Servo *right = a.addServo("right");
    // Both servos own a field with the id "speed". The second exposed port must therefore be
    // renamed, and the expected suffix is "(1)".
    a.expose(left->port(ConnectionField::kInput));
    a.expose(right->port(ConnectionField::kInput));
    ASSERT_EQ(a._getExposedFieldsCount(), 2);
    EXPECT_STREQ(a._getExposedFields(0)->getExposedField().getField()->getID().c_str(), "speed");
    EXPECT_STREQ(a._getExposedFields(1)->getExposedField().getField()->getID().c_str(), "speed(1)");
    // Writing through the renamed port must reach only the right servo. This proves that each port
    // is wired to its own child even though both child fields share an id.
    port(a.ports(), ConnectionField::kInput, "speed(1)")->setValue(3.0);
    EXPECT_EQ(right->speed.getValue(), 3.0);
    EXPECT_EQ(left->speed.getValue(), 0.0);
}

// A universe's root holds top, which holds middle, which holds low; the
// servo sits in low.
TEST_F(FieldExposure, ValuesCrossEveryLevelBothWaysThroughTheControllerUpdate)
{
    Zk::ZkUniverse *universe = new Zk::ZkUniverse();
    Zk::ZkFrame::instance()->addUniverse(universe);
    // The universe is added to the frame and deleted with it in the fixture's teardown, so the
    // test never deletes these assemblies itself.
    ExposingAssembly *top = new ExposingAssembly("top");
    ExposingAssembly *middle = new ExposingAssembly("middle");
    ExposingAssembly *low = new ExposingAssembly("low");
    ASSERT_TRUE(universe->addAssembly(top));
    top->addAssembly(middle);
    middle->addAssembly(low);
    Servo *servo = low->addServo("servo");

    AllMessages messages;
    // Exposes speed, position and gain, in that order, at the lowest level only. Everything above
    // must receive its copies through propagation.
    for (int kind = 1; kind <= 3; ++kind)
        low->expose(servo->port(kind));
    EXPECT_TRUE(messages.warnings.empty() && messages.nothingButWarnings());

    // The four levels are listed from innermost to the universe's own composite. Each must hold
    // three records and one port of each kind under the child field's id.
    ZkCompositeController *levels[] = {&low->ports(), &middle->ports(), &top->ports(),
                                       universe->getControllerInterface()};
    Zk::ZkAssemblyBase *assemblies[] = {low, middle, top, universe->getRootAssembly()};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(assemblies[i]->_getExposedFieldsCount(), 3);
        EXPECT_NE(port(*levels[i], 1, "speed"), nullptr);
        EXPECT_NE(port(*levels[i], 2, "position"), nullptr);
        EXPECT_NE(port(*levels[i], 3, "gain"), nullptr);
    }

    ZkCompositeController &root = *levels[3];
    // Writing at the root only: gain 3.0 and speed 1.5 must pass down three levels of connections
    // before the servo can use them.
    port(root, 3, "gain")->setValue(3.0);
    port(root, 1, "speed")->setValue(1.5);
    const int updates = servo->updates;
    // The values are checked after a frame step, which is expected to run the servo's update.
    // After it the servo must have seen speed 1.5 and gain 3.0, giving position 4.5 at every
    // level.
    Zk::ZkFrame::instance()->step();
    EXPECT_GT(servo->updates, updates);
    EXPECT_EQ(servo->seen, 1.5);
    EXPECT_EQ(servo->gain.getValue(), 3.0);
    // 1.5 * 3 is exact in binary.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(port(*levels[i], 2, "position")->getValue(), 4.5) << i;
    EXPECT_TRUE(messages.warnings.empty() && messages.nothingButWarnings());
}

TEST_F(FieldExposure, DetachingWithdrawsFromEveryFormerAncestorAndAttachingExposesOnce)
{
    // Top and elsewhere live on the stack, while middle and low are on the heap. Whichever
    // assembly holds middle at the end deletes it, and low is deleted by hand once it has been
    // detached.
    ExposingAssembly top("top"), elsewhere("elsewhere");
    const Census topBefore = census(top), elsewhereBefore = census(elsewhere);
    ExposingAssembly *middle = new ExposingAssembly("middle");
    ExposingAssembly *low = new ExposingAssembly("low");
    Servo *servo = low->addServo("servo");
    // Exposed before the tree is put together: the ports reach every
    // ancestor when it is attached.
    low->expose(servo->port(ConnectionField::kInput));
    low->expose(servo->port(ConnectionField::kOutput));
    middle->addAssembly(low);
    // Attaching after exposing must still carry both ports up. Top gains two records and two
    // connections, one for the input and one for the output.
    top.addAssembly(middle);
    EXPECT_EQ(top._getExposedFieldsCount(), 2);
    EXPECT_EQ(census(top).connections, topBefore.connections + 2);

    AllMessages messages;
    const Census middleHeld = census(*middle), lowHeld = census(*low);
    // After detaching, middle and low keep their own ports and records untouched. Only the former
    // ancestor loses what propagation had given it.
    top.removeAssembly(middle);
    EXPECT_EQ(census(top), topBefore);
    EXPECT_EQ(census(*middle), middleHeld);
    EXPECT_EQ(census(*low), lowHeld);

    // Attaching to a new parent exposes the two ports once each. The expected census is
    // elsewhere's starting one plus one input, one output, two connections and two records.
    elsewhere.addAssembly(middle);
    Census expected = elsewhereBefore;
    expected.inputs += 1;
    expected.outputs += 1;
    expected.connections += 2;
    expected.records = 2;
    EXPECT_EQ(census(elsewhere), expected);
    EXPECT_TRUE(messages.warnings.empty() && messages.nothingButWarnings());

    port(elsewhere.ports(), 1, "speed")->setValue(2.0);
    EXPECT_EQ(servo->speed.getValue(), 2.0);

    // The host wires the exposed output to a servo of its own; setting the
    // parent it has already moves nothing, and the wire stays.
    Servo *follower = elsewhere.addServo("follower");
    // The final argument false is passed as is. The test only needs the connection to exist, so a
    // null return stops it.
    ASSERT_NE(elsewhere.ports().createConnection(Zk::Output(port(elsewhere.ports(), 2, "position")),
                                                 Zk::Input(&follower->speed), false),
              nullptr);
    const Census wired = census(elsewhere);
    // The parent is set to the one middle already has, so the census taken after wiring must not
    // change. A second exposure or a withdrawal here would show up in the port, connection or
    // record counts.
    middle->_setParent(&elsewhere);
    EXPECT_EQ(census(elsewhere), wired);
    // Assigning the servo's output shows up at the exposed port and at the follower's input at
    // once, without a frame step.
    servo->position = 5.0;
    EXPECT_EQ(port(elsewhere.ports(), 2, "position")->getValue(), 5.0);
    EXPECT_EQ(follower->speed.getValue(), 5.0);

    // Detaching the lowest level alone clears both ancestors (the host's
    // wire on the withdrawn port goes with it).
    middle->removeAssembly(low);
    EXPECT_EQ(census(elsewhere), elsewhereBefore);
    EXPECT_EQ(middle->_getExposedFieldsCount(), 0);
    EXPECT_EQ(census(*low), lowHeld);
    EXPECT_TRUE(messages.warnings.empty() && messages.nothingButWarnings());
    // Low is no longer in any tree after the detach, so nothing else would delete it.
    delete low;
    // elsewhere deletes middle.
}

TEST_F(FieldExposure, ExposingTwiceWarnsOnceAndKeepsOneRecordAtEveryLevel)
{
    ExposingAssembly top("top");
    ExposingAssembly *low = new ExposingAssembly("low");
    top.addAssembly(low);
    Servo *servo = low->addServo("servo");
    low->expose(servo->port(ConnectionField::kInput));
    const Census lowOnce = census(*low), topOnce = census(top);

    AllMessages messages;
    // The repeated exposure must produce the exact kTwice text, and only once. It must not add a
    // port, connection or record either at low or at the propagated level above.
    low->expose(servo->port(ConnectionField::kInput));
    EXPECT_EQ(messages.warnings, std::vector<std::string>{kTwice});
    EXPECT_EQ(census(*low), lowOnce);
    EXPECT_EQ(census(top), topOnce);
}

TEST_F(FieldExposure, BadInputsWarnAndChangeNothing)
{
    ExposingAssembly top("top");
    ExposingAssembly *low = new ExposingAssembly("low");
    top.addAssembly(low);
    Servo *servo = low->addServo("servo");
    low->expose(servo->port(ConnectionField::kOutput));
    FieldBase *speed = &servo->speed;
    // A free-standing double field with a null owner. It has a valid id but belongs to no
    // controller, which is what the "no port" case needs.
    Zk::ZkData::Field<double> loose(1.0, Zk::ZkID("loose"), nullptr);

    struct Case {
        const char *what;
        bool expose;
        ConnectionField field;
        const char *warning;
    };
    // Each case must produce exactly one warning containing the given text and no other message.
    // Neither level's census may change. The invalid field is reported with the same text as a
    // null one.
    const Case cases[] = {
        {"null field", true, ConnectionField(nullptr, 1), "_exposeField called with a null field.\n"},
        {"invalid field", true, ConnectionField(&FieldBase::getInvalidField(), 1),
         "_exposeField called with a null field.\n"},
        {"no port", true, Zk::Input(&loose), "loose is not a port of a controller"},
        {"kind 0", true, ConnectionField(speed, 0), "port kind 0"},
        {"kind 4", true, ConnectionField(speed, 4), "port kind 4"},
        {"never exposed", false, Zk::Input(speed), kUnknown},
        {"null withdrawn", false, Zk::Input(nullptr), kUnknown},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // The census is taken again for each case, so a case that leaked a change would be caught
        // by its own comparison, not by a later one.
        const Census lowBefore = census(*low), topBefore = census(top);
        AllMessages messages;
        if (k.expose)
            low->expose(k.field);
        else
            low->unexpose(k.field);
        ASSERT_EQ(messages.warnings.size(), 1u);
        EXPECT_NE(messages.warnings[0].find(k.warning), std::string::npos) << messages.warnings[0];
        EXPECT_TRUE(messages.nothingButWarnings());
        EXPECT_EQ(census(*low), lowBefore);
        EXPECT_EQ(census(top), topBefore);
    }

    // Withdrawn once, the field is unknown the second time.
    low->unexpose(servo->port(ConnectionField::kOutput));
    AllMessages messages;
    low->unexpose(servo->port(ConnectionField::kOutput));
    EXPECT_EQ(messages.warnings, std::vector<std::string>{kUnknown});
}

TEST_F(FieldExposure, SwitchedOffNothingMovesAndNothingIsSaid)
{
    ExposingAssembly top("top");
    ExposingAssembly *low = new ExposingAssembly("low");
    Servo *servo = low->addServo("servo");
    // Exposure happens before the switch is turned off, so low starts with one record and one
    // port. That state must survive everything that follows.
    low->expose(servo->port(ConnectionField::kInput));
    const Census lowBefore = census(*low), topBefore = census(top);

    // With auto-exposure off, attach, expose, withdraw, rebuild and detach must all leave both
    // censuses as they were. They must say nothing, even for calls that would normally warn.
    Zk::gAssemblyBase_EnableFieldsAutoExposure = false;
    AllMessages messages;
    top.addAssembly(low);
    EXPECT_EQ(census(top), topBefore);
    low->expose(servo->port(ConnectionField::kOutput));
    low->expose(servo->port(ConnectionField::kInput));   // would warn: exposed already
    low->expose(ConnectionField(nullptr, 1));
    low->unexpose(servo->port(ConnectionField::kInput));
    low->unexpose(servo->port(ConnectionField::kParameter));   // would warn: unknown
    Zk::ZkArray<FieldBase *> ports;
    // The rebuild is handed low's existing input port. If rebuild were active it would have a port
    // to consider, so doing nothing is a real test.
    ports.push_back(portsOf(low->ports(), 1).getChildren().back());
    low->rebuild(ports);
    top.removeAssembly(low);
    EXPECT_EQ(census(*low), lowBefore);
    EXPECT_EQ(census(top), topBefore);
    EXPECT_TRUE(messages.warnings.empty());
    EXPECT_TRUE(messages.nothingButWarnings());
    // Low was detached above, so the test still owns it.
    delete low;
}

TEST_F(FieldExposure, AnAssemblyThatDoesNotPropagateKeepsItsPortsToItself)
{
    ExposingAssembly top("top"), other("other");
    const Census topBefore = census(top), otherBefore = census(other);
    ExposingAssembly *middle = new ExposingAssembly("middle");
    // Home does not propagate, so its exposures stay in its own composite and records. Middle and
    // top never see them.
    ExposingAssembly *home = new ExposingAssembly("home", false);
    top.addAssembly(middle);
    middle->addAssembly(home);
    Servo *servo = home->addServo("servo");

    AllMessages messages;
    home->expose(servo->port(ConnectionField::kInput));
    home->expose(servo->port(ConnectionField::kParameter));
    EXPECT_EQ(home->_getExposedFieldsCount(), 2);
    EXPECT_EQ(middle->_getExposedFieldsCount(), 0);
    EXPECT_EQ(census(top), topBefore);

    // Moves say nothing and leave the others alone.
    middle->removeAssembly(home);
    // Moving a non-propagating assembly between parents must not touch either parent's census.
    other.addAssembly(home);
    EXPECT_EQ(census(other), otherBefore);
    // Withdrawal still works locally on a non-propagating assembly. It leaves the parameter's
    // record in place, so the count drops from 2 to 1.
    home->unexpose(servo->port(ConnectionField::kInput));
    EXPECT_EQ(home->_getExposedFieldsCount(), 1);
    EXPECT_TRUE(messages.warnings.empty() && messages.nothingButWarnings());
}

TEST_F(FieldExposure, RebuildingOverRecreatedPortsGivesTheOriginalRecords)
{
    // The originals: made by exposure.
    ExposingAssembly original("original");
    Servo *first = original.addServo("servo");
    for (int kind = 1; kind <= 3; ++kind)
        original.expose(first->port(kind));
    // The reference records, in the order speed, position, gain, against which the rebuilt ones
    // are compared field by field and id by id.
    const std::vector<Record> originals = records(original);

    // The same ports made again straight through the composite, without
    // records.
    ExposingAssembly again("again");
    Servo *second = again.addServo("servo");
    // Ports are added straight to the composite with the same ids and child fields. This yields
    // ports and connections but no records, which is the state rebuild has to repair.
    again.ports().addInput(Zk::ZkID("speed"), Zk::Input(&second->speed), true);
    again.ports().addOutput(Zk::ZkID("position"), Zk::Output(&second->position), true);
    again.ports().addParameter(Zk::ZkID("gain"), Zk::Parameter(&second->gain), true);
    Zk::ZkArray<FieldBase *> fields;
    for (int kind = 1; kind <= 3; ++kind)
        fields.push_back(portsOf(again.ports(), kind).getChildren().back());
    // A child's output is the source of its type-2 connection, but neither
    // an input nor a parameter of the composite: passed over. So is null.
    fields.push_back(&second->position);
    // The list ends with two entries that must be skipped. Rebuild is therefore expected to make
    // exactly three records, one per matching composite port, in list order.
    fields.push_back(nullptr);
    ASSERT_EQ(again._getExposedFieldsCount(), 0);

    AllMessages messages;
    again.rebuild(fields);
    const std::vector<Record> rebuilt = records(again);
    ASSERT_EQ(rebuilt.size(), originals.size());
    for (size_t i = 0; i < rebuilt.size(); ++i) {
        SCOPED_TRACE(i);
        const int kind = std::get<2>(originals[i]);
        EXPECT_EQ(std::get<2>(rebuilt[i]), kind);
        // Each rebuilt record must point at the second servo's own field of the matching kind, and
        // at the port passed in at the same position in the list.
        EXPECT_EQ(std::get<0>(rebuilt[i]), second->port(kind).getField());
        EXPECT_EQ(std::get<1>(rebuilt[i]), fields[i]);
        EXPECT_EQ(std::get<0>(originals[i])->getID(), std::get<0>(rebuilt[i])->getID());
        EXPECT_EQ(std::get<1>(originals[i])->getID(), std::get<1>(rebuilt[i])->getID());
    }

    // Over ports that have their records, nothing is added: a second record
    // would delete its port twice.
    Zk::ZkArray<FieldBase *> held;
    for (const Record &r : originals)
        held.push_back(const_cast<FieldBase *>(std::get<1>(r)));
    // Both calls cover ports that already have records. The record lists must stay identical, with
    // no duplicates at all.
    original.rebuild(held);
    again.rebuild(fields);
    EXPECT_EQ(records(original), originals);
    EXPECT_EQ(records(again), rebuilt);
    EXPECT_TRUE(messages.warnings.empty() && messages.nothingButWarnings());

    // A rebuilt record withdraws like any other.
    const Census full = census(again);
    // Withdrawing through a rebuilt record removes one input port and one connection, just as it
    // does for a record made by exposure.
    again.unexpose(second->port(ConnectionField::kInput));
    EXPECT_EQ(census(again).inputs, full.inputs - 1);
    EXPECT_EQ(census(again).connections, full.connections - 1);
}

// A universe's root over top over middle over low, a servo at each of the
// three levels exposing all its ports; then one of them dies. Whatever
// survives still carries values, and no list keeps a dead port (the
// sanitizers of the debug program watch every access).
TEST_F(FieldExposure, DeletingAssembliesOrControllersWithExposuresTouchesNothingFreed)
{
    // Each value is one deletion scenario, run on a freshly built tree. The index printed by
    // SCOPED_TRACE names the failing scenario.
    enum Victim { kLow, kMiddle, kTop, kLowServo, kLowSwitchedOff };
    const Victim victims[] = {kLow, kMiddle, kTop, kLowServo, kLowSwitchedOff};
    for (Victim victim : victims) {
        SCOPED_TRACE(static_cast<int>(victim));
        Zk::ZkUniverse *universe = new Zk::ZkUniverse();
        Zk::ZkFrame::instance()->addUniverse(universe);
        Zk::ZkAssemblyBase *root = universe->getRootAssembly();
        const Census rootBefore = census(*root);
        ExposingAssembly *top = new ExposingAssembly("top");
        ExposingAssembly *middle = new ExposingAssembly("middle");
        ExposingAssembly *low = new ExposingAssembly("low");
        universe->addAssembly(top);
        top->addAssembly(middle);
        middle->addAssembly(low);
        // Each assembly gets one servo. The exposures below take each assembly's controller 0 as
        // that servo.
        Servo *servos[] = {top->addServo("t"), middle->addServo("m"), low->addServo("l")};
        for (ExposingAssembly *a : {top, middle, low})
            for (int kind = 1; kind <= 3; ++kind)
                a->expose(static_cast<Servo *>(a->ports().getController(0))->port(kind));
        // Three levels each expose three ports, and every exposure propagates to the root, so the
        // root holds 3 * 3 = 9 records.
        ASSERT_EQ(root->_getExposedFieldsCount(), 9);

        const int lowConnections = low->ports().getConnectionCount();
        AllMessages messages;
        int rootLeft = 0;
        // The expected root count follows from which exposures die. Deleting low removes 3 and
        // leaves 6. Deleting middle takes middle's and low's, leaving 3. Deleting top takes all 9.
        switch (victim) {
        case kLow:
            delete low;
            rootLeft = 6;
            break;
        case kMiddle:
            delete middle;
            rootLeft = 3;
            break;
        case kTop:
            delete top;
            break;
        case kLowServo:
            // Its connections go with it; the ports above stay, inert.
            delete servos[2];
            EXPECT_EQ(low->ports().getConnectionCount(), lowConnections - 3);
            rootLeft = 9;
            break;
        case kLowSwitchedOff:
            // The ports die whatever the switch says; nothing above keeps them.
            Zk::gAssemblyBase_EnableFieldsAutoExposure = false;
            delete low;
            rootLeft = 6;
            break;
        }
        // The switch is turned back on before any check, so a failed expectation cannot leave it
        // off for the next scenario.
        Zk::gAssemblyBase_EnableFieldsAutoExposure = true;
        EXPECT_EQ(root->_getExposedFieldsCount(), rootLeft);
        EXPECT_TRUE(messages.warnings.empty() && messages.nothingButWarnings());
        // Only when every exposure is gone must the root match its starting census exactly: ports,
        // connections and records.
        if (rootLeft == 0) {
            EXPECT_EQ(census(*root), rootBefore);
        }

        // Every port left at the top is written, and the frame steps.
        ZkCompositeController &ports = *universe->getControllerInterface();
        // Writing every surviving root port and stepping the frame would touch any dangling
        // connection or port left behind.
        for (int kind = 1; kind <= 3; ++kind)
            for (FieldBase *f : portsOf(ports, kind).getChildren())
                if (Zk::ZkData::Field<double> *d = dynamic_cast<Zk::ZkData::Field<double> *>(f))
                    d->setValue(1.25);
        Zk::ZkFrame::instance()->step();
        // The top servo survives unless top itself was deleted. Its speed comes from the root's
        // first "speed" port, which is why it is expected to have seen 1.25.
        if (victim != kTop) {
            EXPECT_EQ(servos[0]->seen, 1.25);
        }
        // Deleting the universe tears down whatever part of the tree is left, before the next
        // scenario builds a new one.
        delete universe;
    }
}

} // namespace test_fieldexposure
