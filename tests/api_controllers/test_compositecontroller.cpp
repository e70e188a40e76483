/*
 * Tests the composite controller's handling of children: adding, moving and removing them,
 * exposing their ports as the composite's own inputs, outputs and parameters through connections,
 * passing Enable, reset and done down to them, and stepping only active children. Each test builds
 * a TestComposite and PortControllers from composite_support.h under the ControllerTest fixture,
 * which requires no frame or controller graph at the start and releases them at the end. Children
 * are made with new and handed to a composite, which deletes those it still holds when it is
 * destroyed; children removed from it are deleted by the test.
 */
#include "composite_support.h"

#include "api/controllers/zknamepathcontrollerinterface.h"
#include "api/foundation/zkvector3.h"

using namespace Zk;

namespace test_compositecontroller {

using Composite = ControllerTest;

TEST_F(Composite, AddingAChildTwiceKeepsOneEntryAndAppliesItsStartAgain)
{
    TestComposite composite;
    PortController *child = new PortController("child");
    composite.addController(child);
    // Disabling the child and adding it again keeps one entry, and the second add sets its Enable
    // back to the composite's.
    child->setEnable(false);
    composite.addController(child);
    EXPECT_EQ(composite.getControllerCount(), 1);
    EXPECT_EQ(child->getOwner(), &composite);
    // autoEnable: the child follows the composite's Enable again.
    EXPECT_TRUE(child->enabled());

    // Without autoEnable a child keeps its own Enable value.
    PortController *manual = new PortController("manual");
    // autoEnable is turned off before the add, so the add leaves the child's Enable as it is.
    manual->setAutoEnable(false);
    manual->setEnable(false);
    composite.addController(manual);
    EXPECT_FALSE(manual->enabled());
}

TEST_F(Composite, OwnershipNeverCyclesAndAChildHasOneComposite)
{
    formatted_capture::MessageCapture capture;
    TestComposite outer("outer");
    TestComposite *inner = new TestComposite("inner");
    outer.addController(inner);
    // Adding itself, or its own owner, would form a cycle; both are refused with one warning each.
    inner->addController(inner);
    inner->addController(&outer);
    EXPECT_EQ(inner->getControllerCount(), 0);
    EXPECT_EQ(capture.warnings.size(), 2u);

    // A child added elsewhere leaves its former composite.
    PortController *child = new PortController("child");
    inner->addController(child);
    outer.addController(child);
    EXPECT_EQ(inner->getControllerCount(), 0);
    // outer now holds inner and the moved child, hence 2.
    EXPECT_EQ(outer.getControllerCount(), 2);
    EXPECT_EQ(child->getOwner(), &outer);
}

TEST_F(Composite, GettersAnswerNullOutsideTheirRange)
{
    TestComposite composite;
    composite.addController(new PortController("a"));
    composite.addTemplate(ZkControllerTemplate(ZkID("t"), ZkID("PortController")));
    // -1 and 1 lie on either side of index 0, the only valid index of both lists.
    for (int i : {-1, 1}) {
        EXPECT_EQ(composite.getController(i), nullptr) << i;
        EXPECT_EQ(composite.getControllerTemplate(i), nullptr) << i;
    }
    EXPECT_EQ(composite.getConnection(-1), nullptr);
    // No connection exists, so even index 0 is out of range.
    EXPECT_EQ(composite.getConnection(0), nullptr);
    EXPECT_EQ(composite.getControllerTemplateById(ZkID("other")), nullptr);
    // Null as a child or as the done controller is ignored, and the count stays 1.
    composite.addController(nullptr);
    composite.configureDoneController(nullptr, ZkID("Finished"));
    EXPECT_EQ(composite.getControllerCount(), 1);
}

TEST_F(Composite, ExposedInputIsSharedByIdOrMadeUnique)
{
    TestComposite composite;
    PortController *a = new PortController("a");
    PortController *b = new PortController("b");
    PortController *c = new PortController("c");
    composite.addController(a);
    composite.addController(b);
    composite.addController(c);
    // The last flag decides the name: false shares an existing "x", true makes a new field, here
    // "x(1)".
    composite.addInput(ZkID("x"), a->getInput(ZkID("In")), false);
    composite.addInput(ZkID("x"), b->getInput(ZkID("In")), false);
    composite.addInput(ZkID("x"), c->getInput(ZkID("In")), true);

    ASSERT_EQ(composite.getConnectionCount(), 3);
    ZkData::FieldBase *x = &composite.getInputContainer()[ZkID("x")];
    EXPECT_EQ(composite.getConnection(0)->getSourceField(), x);
    EXPECT_EQ(composite.getConnection(1)->getSourceField(), x);
    ASSERT_TRUE(composite.getInputContainer().hasField(ZkID("x(1)")));
    EXPECT_EQ(composite.getConnection(2)->getSourceField(), &composite.getInputContainer()[ZkID("x(1)")]);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(composite.getConnection(i)->getType(), ZkConnection::kCompositeInput);
        EXPECT_FALSE(composite.getConnection(i)->isFeedback());
    }

    // The exposed input marks the composite dirty and feeds both children.
    composite.setDirty(false);
    // One write reaches both children wired to "x"; c is wired to "x(1)" and keeps 0.
    static_cast<ZkData::Field<int> *>(x)->setValue(5);
    EXPECT_TRUE(composite.getDirty());
    EXPECT_EQ(a->in.getValue(), 5);
    EXPECT_EQ(b->in.getValue(), 5);
    EXPECT_EQ(c->in.getValue(), 0);
}

TEST_F(Composite, ExposedOutputsAreFeedbackAndParametersFlowDown)
{
    TestComposite composite;
    PortController *a = new PortController("a");
    composite.addController(a);
    composite.addOutput(ZkID("y"), a->getOutput(ZkID("Out")), false);
    composite.addParameter(ZkID("g"), a->getParameter(ZkID("Gain")), false);
    ASSERT_EQ(composite.getConnectionCount(), 2);
    EXPECT_EQ(composite.getConnection(0)->getType(), ZkConnection::kCompositeOutput);
    // An exposed output is a feedback connection from child to composite; an exposed parameter
    // runs from composite to child.
    EXPECT_TRUE(composite.getConnection(0)->isFeedback());
    EXPECT_EQ(composite.getConnection(1)->getType(), ZkConnection::kCompositeParameter);

    // Assigning the child's output pushes 7 into "y" at once, and setting "g" pushes 3 down into
    // Gain.
    a->out = 7;
    EXPECT_EQ(static_cast<ZkData::Field<int> &>(composite.getOutputContainer()[ZkID("y")]).getValue(), 7);
    static_cast<ZkData::Field<int> &>(composite.getParameterContainer()[ZkID("g")]).setValue(3);
    EXPECT_EQ(a->gain.getValue(), 3);
}

TEST_F(Composite, RemovingAnExposedPortDestroysEveryConnectionOnIt)
{
    formatted_capture::MessageCapture capture;
    TestComposite composite;
    PortController *a = new PortController("a");
    PortController *b = new PortController("b");
    composite.addController(a);
    composite.addController(b);
    composite.addInput(ZkID("x"), a->getInput(ZkID("In")), false);
    composite.addInput(ZkID("x"), b->getInput(ZkID("In")), false);
    composite.addOutput(ZkID("y"), a->getOutput(ZkID("Out")), false);
    // Removing "x" drops both connections on it, leaving only the output's.
    composite.removeInput(ZkID("x"));
    EXPECT_FALSE(composite.getInputContainer().hasField(ZkID("x")));
    ASSERT_EQ(composite.getConnectionCount(), 1);
    composite.removeOutput(ZkID("y"));
    EXPECT_EQ(composite.getConnectionCount(), 0);
    composite.removeParameter(ZkID("absent"));

    // A built-in port is not the composite's to delete.
    composite.removeInput(ZkID("Enable"));
    EXPECT_TRUE(composite.getInputContainer().hasField(ZkID("Enable")));
    // Removing an absent parameter gives no warning; the one warning comes from the refused
    // built-in Enable.
    EXPECT_EQ(capture.warnings.size(), 1u);
}

TEST_F(Composite, ExposedPortReusedForAnotherTypeConvertsOrConnectsNothing)
{
    formatted_capture::MessageCapture capture;
    TestComposite composite;
    PortController *a = new PortController("a");
    composite.addController(a);
    // int input "x", then reused for a bool port: the int-to-bool copier.
    composite.addInput(ZkID("x"), a->getInput(ZkID("In")), false);
    // The second connection on "x" goes to a bool port, and the count shows it was made.
    composite.addInput(ZkID("x"), a->getInput(ZkID("Enable")), false);
    EXPECT_EQ(composite.getConnectionCount(), 2);
    // A vector port has no copier from int: the fatal error, no connection.
    ZkInput<ZkVector3> vector(ZkVector3(), "V", a, false);
    // A vector port fed from the int "x": one fatal message, and the count stays 2.
    composite.addInput(ZkID("x"), Input(&vector), false);
    EXPECT_EQ(capture.fatals.size(), 1u);
    EXPECT_EQ(composite.getConnectionCount(), 2);
    // A failed lookup exposes nothing.
    composite.addInput(ZkID("z"), a->getInput(ZkID("missing")), false);
    EXPECT_FALSE(composite.getInputContainer().hasField(ZkID("z")));
    EXPECT_EQ(composite.getConnectionCount(), 2);
}

TEST_F(Composite, EnableResetAndDoneReachTheChildren)
{
    TestComposite composite;
    PortController *a = new PortController("a");
    PortController *b = new PortController("b");
    b->setAutoEnable(false);
    composite.addController(a);
    composite.addController(b);

    // Disabling reaches every child, b included, although b does not follow autoEnable.
    composite.setEnable(false);
    EXPECT_FALSE(a->enabled());
    EXPECT_FALSE(b->enabled());
    composite.setEnable(true);   // only the start list comes back
    EXPECT_TRUE(a->enabled());
    EXPECT_FALSE(b->enabled());

    // Reset while inactive: every child disabled and stays so.
    composite.setEnable(false);
    composite.reset();
    EXPECT_FALSE(a->isActive());
    EXPECT_FALSE(b->isActive());
    // Reset while active: the start list is enabled again.
    composite.setEnable(true);
    // Enabling b by hand before the reset does not keep it active afterwards.
    b->setEnable(true);
    composite.reset();
    EXPECT_TRUE(a->isActive());
    EXPECT_FALSE(b->isActive());

    // A missing output connects nothing; the child's Finished makes the
    // composite done and disables every child.
    composite.configureDoneController(a, ZkID("NoSuchOutput"));
    a->finished = true;
    EXPECT_FALSE(composite.isDone());
    composite.configureDoneController(a, ZkID("Finished"));
    // Setting Finished false first means the true below is a new value reaching the composite once
    // the connection exists; the true set before it was configured did not count.
    a->finished = false;
    EXPECT_FALSE(composite.isDone());
    a->finished = true;
    EXPECT_TRUE(composite.isDone());
    EXPECT_FALSE(a->enabled());
}

TEST_F(Composite, OnlyActiveSteppingChildrenStepAndTheUniverseGoesDown)
{
    TestComposite composite;
    PortController *a = new PortController("a");
    PortController *b = new PortController("b");
    composite.addController(a);
    composite.addController(b);
    // b is disabled after it was added, so a runs all three hooks (sum 3) and b none (sum 0).
    b->setEnable(false);
    composite.preStep();
    composite.step();
    composite.postStep();
    EXPECT_EQ(a->preSteps + a->steps + a->postSteps, 3);
    EXPECT_EQ(b->preSteps + b->steps + b->postSteps, 0);

    ZkUniverse *universe = reinterpret_cast<ZkUniverse *>(&composite);   // only compared, never used
    // The universe reaches existing children and children added later; removal clears both
    // universe and owner, so the test deletes the removed child itself.
    composite.setUniverse(universe);
    EXPECT_EQ(a->getUniverse(), universe);
    PortController *c = new PortController("c");
    composite.addController(c);
    EXPECT_EQ(c->getUniverse(), universe);
    composite.removeController(c);
    EXPECT_EQ(c->getUniverse(), nullptr);
    EXPECT_EQ(c->getOwner(), nullptr);
    delete c;
    composite.setUniverse(nullptr);
}

TEST_F(Composite, DeletionSparesARemovedChildAndNoConnectionOutlivesItsPorts)
{
    // deaths counts each PortController destroyed with this counter.
    int deaths = 0;
    PortController *kept = new PortController("kept", nullptr, &deaths);
    PortController *source = new PortController("source", nullptr, &deaths);
    {
        TestComposite composite;
        PortController *a = new PortController("a", nullptr, &deaths);
        TestComposite *inner = new TestComposite("inner");
        inner->addController(new PortController("b", nullptr, &deaths));
        composite.addController(a);
        composite.addController(inner);
        composite.addController(kept);
        composite.addController(source);
        composite.createConnection(a->getOutput(ZkID("Out")), kept->getInput(ZkID("In")), false);
        composite.createConnection(source->getOutput(ZkID("Out")), a->getInput(ZkID("In")), false);
        composite.removeController(kept);
        composite.removeController(source);
        // Removing kept and source leaves both connections made inside the composite, a to kept
        // and source to a.
        EXPECT_EQ(composite.getConnectionCount(), 2);

        // A child deleted by the host leaves its composite, and the
        // composite's connections on its ports go with it.
        delete a;
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(composite.getControllerCount(), 1);
        // Both connections touched a's ports, so both went with it.
        EXPECT_EQ(composite.getConnectionCount(), 0);
        source->out = 4;   // once copied into a's dead input
        // preStep runs after the connections on a's ports are gone.
        composite.preStep();
    }
    EXPECT_EQ(deaths, 2);   // b went with its composite
    // The removed children outlive the composite with no owner and are deleted here.
    EXPECT_EQ(kept->getOwner(), nullptr);
    delete kept;
    delete source;
}

TEST_F(Composite, ConnectionWithoutOwnerStopsAtItsDeadController)
{
    PortController *a = new PortController("a");
    PortController *b = new PortController("b");
    // A connection made outside any composite copies a's output into b's input on each assignment.
    ZkConnection free(a->getOutput(ZkID("Out")), b->getInput(ZkID("In")), false);
    a->out = 2;
    EXPECT_EQ(b->in.getValue(), 2);
    delete b;
    // Deleting the sink controller clears both the sink controller and the source field of the
    // connection; transferValue is then called with both cleared.
    EXPECT_EQ(free.getSinkController(), nullptr);
    EXPECT_EQ(free.getSourceField(), nullptr);
    a->out = 3;
    free.transferValue();
    delete a;
}

TEST_F(Composite, DestroyingAnotherCompositesConnectionIsRefused)
{
    TestComposite one, two;
    PortController *a = new PortController("a");
    PortController *b = new PortController("b");
    one.addController(a);
    one.addController(b);
    ZkConnection *c = one.createConnection(a->getOutput(ZkID("Out")), b->getInput(ZkID("In")), false);
    ASSERT_NE(c, nullptr);
    // addConnection refuses null and a connection its composite already holds.
    EXPECT_FALSE(two.addConnection(nullptr));
    EXPECT_FALSE(one.addConnection(c));
    // two cannot destroy or remove one's connection, which stays at index 0.
    two.destroyConnection(c);
    EXPECT_EQ(one.getConnection(0), c);
    EXPECT_FALSE(two.removeConnection(c));
}

TEST_F(Composite, NamePathsRunThroughOwnersAndChildren)
{
    TestComposite composite;
    PortController *a = new PortController("a");
    composite.addController(a);
    // Both a child and a composite resolve to the controller name-path interface, whose parent of
    // a is its composite.
    ZkNamePathBaseInterface &found = ZkNamePathBaseInterface::find(a);
    EXPECT_EQ(&found, &ZkNamePathControllerInterface::instance());
    EXPECT_EQ(&ZkNamePathBaseInterface::find(&composite), &ZkNamePathControllerInterface::instance());
    EXPECT_EQ(found.getParent(a), &composite);
    ZkArray<ZkBase *> children;
    found.getChildren(&composite, children);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0], a);
    children.clear();
    found.getChildren(a, children);
    EXPECT_TRUE(children.empty());
    // findChild matches the class name "PortController" and the name "a".
    EXPECT_EQ(found.findChild(&composite, "PortController", "a"), a);
}

} // namespace test_compositecontroller
