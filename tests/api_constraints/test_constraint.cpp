#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "api/simulation/zkassembly.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "constraint_fixture.h"
#include "kdt/src/kdtconstraint.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_constraint {

using namespace Zk;
using constraint_fixture::Capture;
using constraint_fixture::FrameTest;
using constraint_fixture::TestJoint;

namespace {

typedef std::vector<std::string> Lines;

// "<event>:<part name>" for each part event of a constraint.
class PartLog : public ZkConstraint::Subscriber {
public:
    void notify(ZkBase *, ZkConstraint::Event e, ZkBaseUserData *part) override
    {
        lines.push_back(std::to_string(static_cast<int>(e)) + ":" + part->getName());
    }
    Lines lines;
};

ZkPart *namedPart(const char *name)
{
    ZkPart *p = new ZkPart(1.0);
    p->setName(name);
    return p;
}

bool running(const ZkConstraint &c) { return KdtConstraintIsEnabled(c.getLokConstraint()) != 0; }

} // namespace

struct ConstraintTest : FrameTest {
    void SetUp() override
    {
        FrameTest::SetUp();
        universe = new ZkUniverse();
        ZkFrame::instance()->addUniverse(universe);
    }
    ZkUniverse *universe = nullptr;
};

// The record runs only while the constraint is enabled, in a universe, holds
// a part and every part it holds is in a universe.
TEST_F(ConstraintTest, RecordRunsOnlyWhileItAndAllItsPartsAreInAUniverse)
{
    TestJoint *joint = new TestJoint;
    EXPECT_TRUE(joint->isEnabled());
    EXPECT_FALSE(joint->isEnabledInternal());
    EXPECT_EQ(joint->getClassName(), std::string("TestJoint"));
    EXPECT_TRUE(joint->isOfClassType(ZkConstraint::getStaticClassType()));

    universe->addConstraint(joint); // no part yet
    EXPECT_EQ(KdtConstraintGetWorld(joint->getLokConstraint()), universe->getLokdWorld());
    EXPECT_FALSE(running(*joint));

    ZkPart *a = namedPart("a"), *b = namedPart("b");
    universe->addEntity(a);
    joint->setParts(a, b); // b is in no universe
    EXPECT_FALSE(joint->isEnabledInternal());
    EXPECT_FALSE(running(*joint));
    universe->addEntity(b); // b's arrival enables it
    EXPECT_TRUE(joint->isEnabledInternal());
    EXPECT_TRUE(running(*joint));

    joint->enable(false);
    EXPECT_FALSE(joint->isEnabled());
    EXPECT_FALSE(running(*joint));
    joint->enable(true);
    EXPECT_TRUE(running(*joint));

    universe->removeEntity(b); // suspended, still in the world
    EXPECT_FALSE(running(*joint));
    EXPECT_TRUE(joint->isEnabled());
    EXPECT_EQ(KdtConstraintGetWorld(joint->getLokConstraint()), universe->getLokdWorld());
    universe->addEntity(b);
    EXPECT_TRUE(running(*joint));

    universe->removeConstraint(joint); // out of the world
    EXPECT_FALSE(running(*joint));
    EXPECT_EQ(KdtConstraintGetWorld(joint->getLokConstraint()), nullptr);
    EXPECT_EQ(joint->getUniverse(), nullptr);
    EXPECT_EQ(a->getConstraintCount(), 1);
    delete joint;
    EXPECT_EQ(a->getConstraintCount(), 0);
    EXPECT_EQ(b->getConstraintCount(), 0);
}

TEST_F(ConstraintTest, PartEventsTellTheOldPartBeforeTheNewOne)
{
    ZkPart *a = namedPart("a"), *b = namedPart("b");
    TestJoint joint;
    PartLog log;
    joint.addSubscriber(&log);
    joint.setPart(1, nullptr); // empty into empty: nothing
    joint.setPart(0, a);
    joint.setPart(0, a); // the same part again: no event
    joint.setPart(0, b);
    EXPECT_EQ(log.lines, (Lines{"0:a", "1:a", "0:b"}));
    EXPECT_EQ(a->getConstraintCount(), 0);
    EXPECT_EQ(b->getConstraint(0), &joint);
    EXPECT_EQ(joint.getPartCount(), 1);
    EXPECT_EQ(joint.getLokConstraint()->body[0], b->getLokdBody());
    joint.removeSubscriber(&log);
    delete b; // a part that goes empties its slots
    EXPECT_EQ(joint.getPart(0), nullptr);
    EXPECT_EQ(joint.getLokConstraint()->body[0], nullptr);
    delete a;
}

// Both first slots on one part: told once, and the record is left out of
// the solve as a self-constraint.
TEST_F(ConstraintTest, OnePartInBothSlotsIsASelfConstraint)
{
    ZkPart *p = namedPart("p");
    TestJoint joint;
    joint.setName("loop");
    Capture capture;
    joint.setParts(p, p);
    EXPECT_EQ(Capture::count(capture.infos, "constraint loop has its two first parts set to the same value"), 1);
    EXPECT_EQ(joint.getLokConstraint()->singleBody, 1);
    EXPECT_TRUE(capture.fatals.empty());
    EXPECT_EQ(p->getConstraintCount(), 1);
    joint.setPart(1, nullptr); // p still holds slot 0
    EXPECT_EQ(joint.getLokConstraint()->singleBody, 0);
    EXPECT_EQ(p->getConstraintCount(), 1);
    joint.setPart(0, nullptr);
    EXPECT_EQ(p->getConstraintCount(), 0);
    delete p;
}

// A merged child has its merge root's body; its part-relative frame is kept
// relative to the child itself.
TEST_F(ConstraintTest, RelativeAttachmentOfAMergedChildReadsBackAsGiven)
{
    ZkPart *root = namedPart("root"), *child = namedPart("child");
    ZkTransform tm;
    tm.setRotationFromEulerAngles(0.3, -0.2, 1.1, ZkEulerAngles::kXYZs);
    tm.setTranslation(1, 2, 3);
    child->setTransform(tm);
    universe->addEntity(root);
    universe->addEntity(child);
    TestJoint before; // set before the merge: rebound to the root's body by it
    before.setPart(1, child);
    ASSERT_EQ(before.getLokConstraint()->body[1], child->getLokdBody());
    ASSERT_TRUE(child->setMergeParent(root));
    EXPECT_EQ(before.getLokConstraint()->body[1], root->getLokdBody());
    before.setPart(1, nullptr);

    TestJoint joint;
    joint.setPart(0, child);
    EXPECT_EQ(joint.getLokConstraint()->body[0], root->getLokdBody());
    const ZkReal position[3] = {0.5, -1, 2}, primary[3] = {0, 0, 1}, secondary[3] = {1, 0, 0};
    joint.setPartAttachmentPositionRel(0, position);
    joint.setPartAttachmentAxesRel(0, primary, secondary);
    ZkReal p[3], a[3], b[3];
    joint.getPartAttachmentPositionRel(0, p);
    joint.getPartAttachmentAxesRel(0, a, b);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p[i], position[i], 1e-12);
        EXPECT_NEAR(a[i], primary[i], 1e-12);
        EXPECT_NEAR(b[i], secondary[i], 1e-12);
    }
    // In the world the point is the child's transform of it.
    ZkReal world[3];
    joint.getPartAttachmentPosition(0, world);
    const ZkVector3 expected = tm.transform(ZkVector3(position[0], position[1], position[2]));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(world[i], expected[i], 1e-12);
    joint.setPart(0, nullptr);
}

TEST_F(ConstraintTest, WeakForOneStepLastsOneStep)
{
    ZkPart *a = namedPart("a");
    universe->addEntity(a);
    TestJoint *joint = new TestJoint;
    joint->setPart(0, a);
    universe->addConstraint(joint);
    joint->setWeak(true);
    joint->setWeakOneFrame();
    EXPECT_TRUE(joint->getWeakOneFrame());
    EXPECT_FALSE(joint->getWeak());
    ZkFrame::instance()->step();
    EXPECT_FALSE(joint->getWeakOneFrame());
    joint->setWeak(true);
    ZkFrame::instance()->step();
    EXPECT_TRUE(joint->getWeak());
    joint->setWeak(false);
    EXPECT_FALSE(joint->getWeak());
}

// Every setter of a limit, motor or lock wakes the bodies of a running
// constraint; setControl wakes them even when the mode stays.
TEST_F(ConstraintTest, CoordinateSettersWakeTheBodies)
{
    ZkPart *a = namedPart("a");
    universe->addEntity(a);
    TestJoint *joint = new TestJoint;
    joint->setPart(0, a);
    universe->addConstraint(joint);
    ASSERT_TRUE(running(*joint));
    a->wakeDynamics(false);
    ASSERT_FALSE(a->isDynamicsAwake());
    EXPECT_FALSE(joint->setControl(0, ZkConstraint::kControlFree));
    EXPECT_TRUE(a->isDynamicsAwake());
    a->wakeDynamics(false);
    joint->setLimitRestitution(0, ZkConstraint::kLimitLower, 0.5);
    EXPECT_TRUE(a->isDynamicsAwake());
}

// The attachment frame: a world frame set on a slot reads back; a stored
// attachment of type 0 keeps it relative to its part.
TEST_F(ConstraintTest, StoredAttachmentsFollowTheSlots)
{
    ZkPart *a = namedPart("a");
    ZkTransform tm;
    tm.setRotationFromEulerAngles(0.1, 0.2, 0.3, ZkEulerAngles::kXYZs);
    tm.setTranslation(4, 5, 6);
    a->setTransform(tm);
    TestJoint joint;
    ZkConstraintAttachment given(ZkConstraintAttachment::kAttachmentRelativePart);
    given.setPart(a);
    given.setPosition(ZkVector3(1, 0, 0));
    given.setAxis(ZkVector3(0, 1, 0), ZkVector3(0, 0, 1));
    joint.setAttachment(0, given);
    EXPECT_EQ(joint.getPart(0), a);
    ZkReal world[3];
    joint.getPartAttachmentPosition(0, world);
    const ZkVector3 expected = tm.transform(ZkVector3(1, 0, 0));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(world[i], expected[i], 1e-12);

    // An empty stored attachment is rebuilt from the slot.
    joint.resetAttachment(1);
    ZkConstraintAttachment slot1;
    joint.getAttachment(1, &slot1);
    EXPECT_EQ(slot1.getType(), ZkConstraintAttachment::kAttachmentAbsolute);
    EXPECT_TRUE(slot1.isValid());
    // updateAttachmentFromPart copies slot 0's world frame to slot 1.
    joint.updateAttachmentFromPart(0);
    ZkReal other[3];
    joint.getPartAttachmentPosition(1, other);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(other[i], expected[i], 1e-12);
    joint.setPart(0, nullptr);
    delete a;
}

// A part on a hinge about y through the origin swings as a physical
// pendulum: T = 2π √((I + m L²) / (m g L)), small-angle, within 1 %.
TEST_F(ConstraintTest, HingedPartSwingsWithThePendulumPeriod)
{
    const double L = 1.0, m = 1.0, I = 0.01, g = 9.81, theta0 = 0.1, h = 0.002;
    ZkFrame::instance()->setTimeStep(h);
    universe->setGravity(0, 0, -g);
    ZkPart *bob = namedPart("bob");
    ZkReal inertia[3][3] = {{I, 0, 0}, {0, I, 0}, {0, 0, I}};
    bob->setMassAndInertia(m, inertia);
    bob->setPosition(L * std::sin(theta0), 0, -L * std::cos(theta0));
    universe->addEntity(bob);
    TestJoint *hinge = new TestJoint;
    hinge->setPart(0, bob);
    const ZkReal origin[3] = {0, 0, 0}, y[3] = {0, 1, 0};
    for (int slot = 0; slot < 2; ++slot) {
        hinge->setPartAttachmentPosition(slot, origin);
        hinge->setPartAttachmentAxis(slot, y);
    }
    universe->addConstraint(hinge);
    ASSERT_TRUE(running(*hinge));

    const double expected = 2 * M_PI * std::sqrt((I + m * L * L) / (m * g * L));
    std::vector<double> crossings; // x going from + to -
    double previous = bob->getPosition()[0], t = 0;
    while (t < 2.6 * expected) {
        ZkFrame::instance()->step();
        t += h;
        const double x = bob->getPosition()[0];
        if (previous > 0 && x <= 0)
            crossings.push_back(t - h * x / (x - previous));
        previous = x;
    }
    ASSERT_GE(crossings.size(), 2u);
    EXPECT_NEAR((crossings.back() - crossings.front()) / (crossings.size() - 1), expected, 0.01 * expected);
    // The hinge holds the bob at L from the axis within 1 mm.
    const ZkVector3 p = bob->getPosition();
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[2] * p[2]), L, 1e-3);
    EXPECT_NEAR(p[1], 0, 1e-3);
}

// Moving a part's centre of mass moves neither its constraints' attachment
// points on the part nor in the world: outside a universe, and for a running
// constraint in one.
TEST_F(ConstraintTest, AttachmentsStayOnThePartWhenItsCentreOfMassMoves)
{
    for (bool inUniverse : {false, true}) {
        ZkPart *a = namedPart("a");
        a->setPosition(2, 0, 0);
        TestJoint joint;
        if (inUniverse) {
            universe->addEntity(a);
            universe->addConstraint(&joint);
        }
        joint.setPart(0, a);
        joint.setPartAttachmentPositionRel(0, 1, 0, 0);
        a->setCOMOffset(0.5, -0.25, 0);
        ZkReal rel[3], world[3], com[3];
        joint.getPartAttachmentPositionRel(0, rel);
        joint.getPartAttachmentPosition(0, world);
        joint.getPartAttachmentPositionCOMRel(0, com);
        EXPECT_NEAR(rel[0], 1, 1e-12) << inUniverse;
        EXPECT_NEAR(rel[1], 0, 1e-12) << inUniverse;
        EXPECT_NEAR(world[0], 3, 1e-12) << inUniverse;
        EXPECT_NEAR(com[0], 0.5, 1e-12) << inUniverse;
        EXPECT_NEAR(com[1], 0.25, 1e-12) << inUniverse;
        joint.setPart(0, nullptr);
        if (inUniverse) {
            universe->removeConstraint(&joint);
            universe->removeEntity(a);
        }
        delete a;
    }
}

} // namespace test_constraint
