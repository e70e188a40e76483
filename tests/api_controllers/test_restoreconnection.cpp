/*
 * Tests how a connection is rebuilt from two path strings and two field identifiers. A small
 * persistence helper resolves the ends against a Rig root, whose naming-tree children are two
 * logging controllers, each with an output, an input and a parameter. The fixture registers the
 * rig's name-path interface before the rig and controllers exist and removes it after they are
 * gone, so path lookups under the rig reach the controllers. Each test checks the connection's
 * type, its feedback flag and its resolved ends. It also checks the value copying set up between
 * ports and the warnings or fatal messages captured while restoring.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "api/controllers/zkconnection.h"
#include "api/simulation/zkbasereference.h"
#include "api/simulation/zknamepathinterface.h"
#include "controller_support.h"

// The persistence layer lives outside the library; this one rebuilds
// connections for the tests.
namespace Zk {
// Both entry points go through ZkConnection::restoreConnection, making the two end references
// against root on each call. restore allocates the connection and gives it to the caller, which
// the tests hold in a unique_ptr.
class ZkControllerPersistence {
public:
    static ZkConnection *restore(const char *source, const char *sink, const char *sourceField,
                                 const char *sinkField, ZkBase *root, int presetType = ZkConnection::kRestored)
    {
        ZkConnection *connection = new ZkConnection();
        // The preset is set before restoring so the tests can see whether the restore replaces it
        // or keeps it. An input-to-input pair preset to 4 comes back as 1, but preset to 0 it
        // stays 0.
        connection->setType(static_cast<ZkConnection::eConnectionType>(presetType));
        restoreInto(*connection, source, sink, sourceField, sinkField, root);
        return connection;
    }
    // Lets a test restore a second time into a connection it already holds, without making a new
    // one.
    static void restoreInto(ZkConnection &connection, const char *source, const char *sink, const char *sourceField,
                            const char *sinkField, ZkBase *root)
    {
        connection.restoreConnection(ZkBaseReference(source, root), ZkBaseReference(sink, root), ZkID(sourceField),
                                     ZkID(sinkField), root);
    }
};
} // namespace Zk

namespace test_restoreconnection {

namespace {

using Zk::ZkBase;
using Zk::ZkConnection;
using Zk::ZkControllerPersistence;

// A root whose children in the naming tree are the controllers it lists.
class Rig : public ZkBase {
public:
    const char *getClassName() const override { return "Rig"; }
    // Not owning; the fixture fills it with the two controllers its unique_ptrs own, and
    // getChildren reads it in this order.
    std::vector<ZkBase *> children;
};

class RigInterface : public Zk::ZkNamePathBaseInterface {
public:
    // Appends the listed children only when object is a Rig (or derives from it); for any other
    // object children is left as it was.
    void getChildren(ZkBase *object, Zk::ZkArray<ZkBase *> &children) override
    {
        if (Rig *rig = dynamic_cast<Rig *>(object))
            for (ZkBase *child : rig->children)
                children.push_back(child);
    }
    // A function-local static, so every registration hands the registry the same interface object.
    static ZkNamePathBaseInterface &instance()
    {
        static RigInterface sInstance;
        return sInstance;
    }
};

// Predicate registered alongside the interface; true for Rig and anything derived from it.
bool isRig(ZkBase *object) { return dynamic_cast<Rig *>(object) != nullptr; }

// Registers the rig's interface for the test's life.
struct RigRegistration : Zk::ZkNamePathRegistry {
    RigRegistration() { registerInterface(typeid(Rig), RigInterface::instance, isRig); }
    ~RigRegistration() { unregisterInterface(typeid(Rig), RigInterface::instance, isRig); }
};

class RestoreConnection : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        a = std::make_unique<LoggingController>();
        b = std::make_unique<LoggingController>();
        a->setName("a");
        b->setName("b");
        // The first argument is each port's starting value: inB reads 4 until a copy reaches it.
        // The values are distinct, so any copy shows where it came from.
        outA = std::make_unique<Zk::ZkOutput<int>>(1, "out", a.get());
        outB = std::make_unique<Zk::ZkOutput<int>>(2, "out", b.get());
        inA = std::make_unique<Zk::ZkInput<int>>(3, "in", a.get(), false);
        inB = std::make_unique<Zk::ZkInput<int>>(4, "in", b.get(), false);
        gainA = std::make_unique<Zk::ZkParameter<int>>(5, "gain", a.get());
        gainB = std::make_unique<Zk::ZkParameter<int>>(6, "gain", b.get());
        rig.children = {a.get(), b.get()};
    }
    // Ports are released before their controllers, and all of them before the base TearDown, while
    // rig and registration still exist.
    void TearDown() override
    {
        outA.reset();
        outB.reset();
        inA.reset();
        inB.reset();
        gainA.reset();
        gainB.reset();
        a.reset();
        b.reset();
        ControllerTest::TearDown();
    }

    // Every connection built here runs from controller a to controller b; only the field
    // identifiers and the preset vary.
    ZkConnection *restore(const char *sourceField, const char *sinkField, int presetType = ZkConnection::kRestored)
    {
        return ZkControllerPersistence::restore("base:///LoggingController/a", "base:///LoggingController/b",
                                                sourceField, sinkField, &rig, presetType);
    }

    // Declared first, so it is constructed before rig and the controllers and destroyed after
    // them.
    RigRegistration registration;
    Rig rig;
    std::unique_ptr<LoggingController> a, b;
    std::unique_ptr<Zk::ZkOutput<int>> outA, outB;
    std::unique_ptr<Zk::ZkInput<int>> inA, inB;
    std::unique_ptr<Zk::ZkParameter<int>> gainA, gainB;
};

// One row of the kind table: each end's field identifier, the preset type, the type expected after
// restoring, and whether feedback and the unknown-type warning are expected.
struct KindRow {
    const char *source;
    const char *sink;
    int presetType;
    int type;
    bool feedback;
    bool unknown;
};

TEST_F(RestoreConnection, TypeFollowsThePortKindsOfBothEnds)
{
    // As traced by the rows: output to input gives 0, input to input 1, output to output 2 with
    // feedback, parameter to parameter 3. Output to parameter keeps the preset 4, is flagged
    // feedback and warns.
    const KindRow rows[] = {
        {"ControllerFields.Outputs.out", "ControllerFields.Inputs.in", 4, 0, false, false},
        {"ControllerFields.Inputs.in", "ControllerFields.Inputs.in", 4, 1, false, false},
        {"ControllerFields.Outputs.out", "ControllerFields.Outputs.out", 4, 2, true, false},
        {"ControllerFields.Parameters.gain", "ControllerFields.Parameters.gain", 4, 3, false, false},
        {"ControllerFields.Outputs.out", "ControllerFields.Parameters.gain", 4, 4, true, true},
        // Identifiers match ignoring case; a type already known stays.
        {"controllerfields.outputs.OUT", "CONTROLLERFIELDS.INPUTS.IN", 4, 0, false, false},
        {"ControllerFields.Inputs.in", "ControllerFields.Inputs.in", 0, 0, false, false},
    };
    for (const KindRow &row : rows) {
        SCOPED_TRACE(std::string(row.source) + " -> " + row.sink);
        // A fresh capture per row, so each row's warnings are compared on their own.
        MessageCapture capture;
        std::unique_ptr<ZkConnection> c(restore(row.source, row.sink, row.presetType));
        EXPECT_EQ(c->getType(), row.type);
        EXPECT_EQ(c->isFeedback(), row.feedback);
        EXPECT_EQ(capture.warnings, row.unknown ? std::vector<std::string>{"Unknown type of connection encountered.\n"}
                                                : std::vector<std::string>{});
        EXPECT_EQ(c->getSourceController(), a.get());
        EXPECT_EQ(c->getSinkController(), b.get());
        // The restore sets the two controllers but leaves the connection without an owner.
        EXPECT_EQ(c->getOwner(), nullptr);
    }
}

TEST_F(RestoreConnection, CopiesNothingNowAndOnEveryChangeAfter)
{
    std::unique_ptr<ZkConnection> c(restore("ControllerFields.Outputs.out", "ControllerFields.Inputs.in"));
    EXPECT_EQ(c->getSourceField(), outA.get());
    EXPECT_EQ(c->getSinkField(), inB.get());
    // Restoring copies nothing at once: inB still holds its starting 4. The later setValue of 9 on
    // outA does reach it.
    EXPECT_EQ(inB->getValue(), 4);
    outA->setValue(9);
    EXPECT_EQ(inB->getValue(), 9);
}

struct FailureRow {
    const char *source;
    const char *sink;
    const char *sourceField;
    const char *sinkField;
    std::vector<std::string> warnings; // those of the restore itself
};

TEST_F(RestoreConnection, UnresolvableEndsAndMissingPortsWarnAndLeaveTheConnectionAsItWas)
{
    // Warnings with this prefix come from ZkBaseReference, not from the restore. The rfind at
    // position 0 below is a starts-with test that drops them.
    const std::string located = "ZkBaseReference: Could not locate object with path ";
    const FailureRow rows[] = {
        {"null", "null", "ControllerFields.Outputs.out", "ControllerFields.Inputs.in",
         {"ZkControllerPersistence: Could not restore connection from null .\n",
          "ZkControllerPersistence: Could not restore connection to null .\n"}},
        {"base:///LoggingController/nobody", "base:///LoggingController/b", "ControllerFields.Outputs.out",
         "ControllerFields.Inputs.in",
         {"ZkControllerPersistence: Could not restore connection from base:///LoggingController/nobody .\n"}},
        // The rig itself is no controller.
        {"base:///LoggingController/a", "base://", "ControllerFields.Outputs.out", "ControllerFields.Inputs.in",
         {"ZkControllerPersistence: Could not restore connection to base:// .\n"}},
        {"base:///LoggingController/a", "base:///LoggingController/b", "ControllerFields.Outputs.none",
         "ControllerFields.Inputs.none",
         {"ZkControllerPersistence: Source field a : ControllerFields.Outputs.none could not be found. \n",
          "ZkControllerPersistence: Sink field b : ControllerFields.Inputs.none could not be found. \n"}},
        {"base:///LoggingController/a", "base:///LoggingController/b", "ControllerFields.Outputs.out", "",
         {"ZkControllerPersistence: Sink field b :  could not be found. \n"}},
    };
    for (const FailureRow &row : rows) {
        SCOPED_TRACE(std::string(row.source) + " -> " + row.sink);
        // The references' own warnings (they resolve when made and again in
        // the restore) are theirs; the rest are the restore's.
        MessageCapture capture;
        // The restore reports each unresolved end or missing field rather than stopping at the
        // first; the fourth row gets both field warnings.
        std::unique_ptr<ZkConnection> c(
            ZkControllerPersistence::restore(row.source, row.sink, row.sourceField, row.sinkField, &rig));
        std::vector<std::string> restoreWarnings;
        for (const std::string &w : capture.warnings)
            if (w.rfind(located, 0) != 0)
                restoreWarnings.push_back(w);
        EXPECT_EQ(restoreWarnings, row.warnings);
        EXPECT_TRUE(capture.fatals.empty());
        // On every failing row the preset type and the false feedback flag stay. The source field
        // and controller stay null even where the source resolved and only the sink failed, as in
        // the last three rows.
        EXPECT_EQ(c->getType(), ZkConnection::kRestored);
        EXPECT_FALSE(c->isFeedback());
        EXPECT_EQ(c->getSourceField(), nullptr);
        EXPECT_EQ(c->getSourceController(), nullptr);
    }
}

TEST_F(RestoreConnection, MismatchedPortTypesAreRefusedAndASecondRestoreKeepsOneCopier)
{
    // A sink of another value type, named vector, under controller b, living only for this test.
    Zk::ZkInput<Zk::ZkVector3> vectorB(Zk::ZkVector3(), "vector", b.get(), false);
    MessageCapture capture;
    std::unique_ptr<ZkConnection> c(restore("ControllerFields.Outputs.out", "ControllerFields.Inputs.vector"));
    // The type mismatch is one fatal message, not a warning. The sink stays unset and the preset
    // type stays.
    EXPECT_EQ(capture.fatals.size(), 1u);
    EXPECT_EQ(c->getSinkField(), nullptr);
    EXPECT_EQ(c->getType(), ZkConnection::kRestored);

    // Restoring again on the same connection replaces its copier (the
    // sanitized build sees a copier left behind); the type stays.
    std::unique_ptr<ZkConnection> twice(restore("ControllerFields.Outputs.out", "ControllerFields.Inputs.in"));
    ZkControllerPersistence::restoreInto(*twice, "base:///LoggingController/a", "base:///LoggingController/b",
                                         "ControllerFields.Outputs.out", "ControllerFields.Parameters.gain", &rig);
    // The type stays the one set by the first restore into this connection. It does not become
    // what a fresh output-to-parameter restore gives.
    EXPECT_EQ(twice->getType(), ZkConnection::kOrdinary);
    EXPECT_EQ(twice->getSinkField(), gainB.get());
    outA->setValue(12);
    EXPECT_EQ(gainB->getValue(), 12);
    // gainB receives 12 while inB keeps 4, so the first restore's copier no longer copies into
    // inB.
    EXPECT_EQ(inB->getValue(), 4);
}

} // namespace

} // namespace test_restoreconnection
