// The cable through ZkFrame::step: paying out inserts parts behind the
// first one, reeling in takes them out again and hands their length on,
// the pool and the minimum part count stop the elongation, a driver drum
// pays out what its gear ratio relates to its turn, and the distance joint
// holds a hanging cable at its rest length.

#include <cmath>

#include "api/constraints/zkballandsocket.h"
#include "api/constraints/zkgearratio.h"
#include "api/collision/zksphere.h"
#include "api/constraints/zkprismatic.h"
#include "api_cables/cable_step_fixture.h"

namespace test_cable_step {

using cable_step_fixture::CableRecipe;
using cable_step_fixture::StepScene;
using Zk::ZkConstraint;
using Zk::ZkVector3;

typedef StepScene CableStep;

const double kH = 0.01;

TEST_F(CableStep, AnimatedFirstPartKeepsTheLength)
{
    make(CableRecipe());
    cable->getCablePart(0, 0)->setControl(Zk::ZkEntity::kControlAnimated);
    const double stored = Zk::ZkCableProperties::getConstraintLength(first());
    cable->setElongationVelocity(0.5);
    step(100);
    EXPECT_EQ(cable->getCablePartCount(0), 4);
    EXPECT_DOUBLE_EQ(Zk::ZkCableProperties::getConstraintLength(first()), stored);
}

TEST_F(CableStep, WeldedCableOnlyRunsTheAssemblysSteps)
{
    // Also with the registered end joints' sub-assembly, which holds no parts.
    for (bool registered : {false, true}) {
        SCOPED_TRACE(registered ? "with a registered joint" : "alone");
        make(CableRecipe());
        if (registered) {
            Zk::ZkPart *anchor = new Zk::ZkPart();
            universe->addEntity(anchor);
            const double at[3] = {0, 0, 0}, axis[3] = {1, 0, 0};
            cable->registerAttachmentConstraint(new Zk::ZkBallAndSocket(anchor, cable->getCablePart(0, 0), at, axis));
            ASSERT_EQ(cable->getAssemblyCountBase(), 1u);
        }
        cable->setElongationVelocity(0.5);
        cable->setRigidState(Zk::ZkAssemblyBase::kRigidMerged);
        ASSERT_EQ(cable->getRigidState(), Zk::ZkAssemblyBase::kRigidMerged);
        const double stored = Zk::ZkCableProperties::getConstraintLength(first());
        step(100);
        EXPECT_EQ(cable->getCablePartCount(0), 4);
        EXPECT_DOUBLE_EQ(Zk::ZkCableProperties::getConstraintLength(first()), stored);
        // Welded no more: paying out goes on.
        cable->setRigidState(Zk::ZkAssemblyBase::kRigidSeparate);
        step(100);
        EXPECT_GT(cable->getCablePartCount(0), 4);
        TearDown();
        SetUp();
    }
}

TEST_F(CableStep, PayingOutInsertsBehindTheFirstPartAndLengthensTheRestLength)
{
    CableRecipe s;
    s.pool = 40;
    make(s);
    const double v = 0.4, M = s.segMax;
    const double rest0 = cable->getRestLength();
    cable->setElongationVelocity(v);
    int inserted = 0;
    for (int k = 1; k <= 300; ++k) {
        Zk::ZkPart *oldPart1 = cable->getCablePart(0, 1);
        const int count = cable->getCablePartCount(0);
        const double before = paidOut();
        step();
        EXPECT_NEAR(cable->getRestLength(), rest0 + v * kH * k, 1e-9) << "step " << k;
        if (cable->getCablePartCount(0) == count + 1) {
            ++inserted;
            // Inserted on the step the paid-out length passed 0.9 M, at index 1.
            EXPECT_LE(before, 0.9 * M + 1e-12);
            EXPECT_GT(before + v * kH, 0.9 * M);
            EXPECT_EQ(cable->getCablePart(0, 2), oldPart1);
            EXPECT_NEAR(paidOut(), (before + v * kH) / 2, 1e-12);
        } else {
            ASSERT_EQ(cable->getCablePartCount(0), count);
        }
    }
    // 3 s at 0.4 m/s from 0.3 m: a part every 0.45 / 2 m after the first.
    EXPECT_GE(inserted, 4);
}

TEST_F(CableStep, ReelingInTakesOutPartOneAndHandsTheRestOn)
{
    CableRecipe s;
    s.parts = 6;
    s.length = 1.5;
    make(s);
    const double v = -0.5;
    cable->setElongationVelocity(v);
    const double rest0 = cable->getRestLength();
    int removed = 0;
    for (int k = 1; k <= 400 && cable->getCablePartCount(0) > 2; ++k) {
        Zk::ZkPart *part2 = cable->getCablePart(0, 2);
        const double segment1 = Zk::ZkCableProperties::getConstraintLength(cable->getCableConstraint(0, 1));
        const int count = cable->getCablePartCount(0);
        step();
        if (cable->getCablePartCount(0) < count) {
            ++removed;
            EXPECT_EQ(cable->getCablePartCount(0), count - 1);
            EXPECT_EQ(cable->getCablePart(0, 1), part2);
            // The remaining paid-out length (below the minimum) goes on.
            EXPECT_GT(paidOut(), segment1);
            EXPECT_LT(paidOut(), segment1 + s.segMin);
        }
        // Reeled in at v, parts taken out included: taking part 1 out keeps
        // the whole lock position in the merged segment.
        EXPECT_NEAR(cable->getRestLength(), rest0 + v * kH * k, 1e-9) << "step " << k;
    }
    EXPECT_EQ(removed, 4);
    // Two parts left: reeling in stops.
    step(100);
    EXPECT_EQ(cable->getCablePartCount(0), 2);
    EXPECT_DOUBLE_EQ(first()->getLockVelocity(0), 0.0);
    EXPECT_GT(paidOut(), 0.0);
}

TEST_F(CableStep, ReelingInStopsAtTheMinimumPartCount)
{
    CableRecipe s;
    s.parts = 6;
    s.length = 1.5;
    make(s);
    cable->getProperties()->setMinPartCount(4);
    cable->setElongationVelocity(-0.5);
    step(300);
    EXPECT_EQ(cable->getCablePartCount(0), 4);
    EXPECT_DOUBLE_EQ(first()->getLockVelocity(0), 0.0);
    EXPECT_DOUBLE_EQ(cable->getElongationLockVelocity(), 0.0);
}

TEST_F(CableStep, MinimumPartCountBeyondThePoolSplitsWhatCanBeSplit)
{
    CableRecipe s;
    s.pool = 5;
    make(s);
    // The reserve grows to the count; three segments of 0.3 m split into
    // six of 0.15 m, which the 0.1 m minimum splits no further.
    cable->getProperties()->setMinPartCount(50);
    step(3);
    EXPECT_EQ(cable->getCablePartCount(0), 7);
    EXPECT_NEAR(cable->getRestLength(), 0.9, 1e-12);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(Zk::ZkCableProperties::getConstraintLength(cable->getCableConstraint(0, i)), 0.15, 1e-12);
}

TEST_F(CableStep, AnEmptyPoolStopsPayingOut)
{
    CableRecipe s;
    s.pool = 5;
    make(s);
    cable->getProperties()->setPoolReserve(0);
    cable->setElongationVelocity(0.5);
    step(200);
    EXPECT_EQ(cable->getCablePartCount(0), 5);
    EXPECT_EQ(cable->getProperties()->getPoolSize(), 0);
    EXPECT_DOUBLE_EQ(first()->getLockVelocity(0), 0.0);
    const double held = paidOut();
    step(20);
    EXPECT_DOUBLE_EQ(paidOut(), held);
}

TEST_F(CableStep, ReelingInWithLevelOfDetailAtTheMinimumSplitsTheLongestSegment)
{
    CableRecipe s;
    s.lod = true;
    s.parts = 4;
    make(s);
    cable->getProperties()->setMinPartCount(4);
    // Segment 2 the longest.
    cable->setSegmentLength(0, 2, 0.4);
    Zk::ZkPart *last = cable->getCablePart(0, 3);
    cable->setElongationVelocity(-0.1);
    step();
    ASSERT_EQ(cable->getCablePartCount(0), 5);
    EXPECT_EQ(cable->getCablePart(0, 4), last);
    EXPECT_NEAR(Zk::ZkCableProperties::getConstraintLength(cable->getCableConstraint(0, 2)), 0.2, 1e-12);
    EXPECT_NEAR(Zk::ZkCableProperties::getConstraintLength(cable->getCableConstraint(0, 3)), 0.2, 1e-12);
}

TEST_F(CableStep, ReelingInWithLevelOfDetailHandsTheLastBitOnBelowHalfTheMinimum)
{
    CableRecipe s;
    s.lod = true;
    s.parts = 5;
    s.pool = 5;
    s.length = 1.2;
    make(s);
    Zk::ZkCableProperties *p = cable->getProperties();
    p->setPoolReserve(0);
    p->setMinPartCount(5);
    const double v = -0.5;
    cable->setElongationVelocity(v);
    bool removed = false;
    for (int k = 0; k < 100 && !removed; ++k) {
        Zk::ZkPart *part2 = cable->getCablePart(0, 2);
        const double segment1 = Zk::ZkCableProperties::getConstraintLength(cable->getCableConstraint(0, 1));
        const double before = paidOut();
        step();
        if (cable->getCablePartCount(0) == 4) {
            removed = true;
            // Below half the minimum: part 1 goes, its segment and what was
            // still paid out make the new first segment.
            EXPECT_LT(before + v * kH, 0.5 * s.segMin);
            EXPECT_GE(before, 0.5 * s.segMin);
            EXPECT_EQ(cable->getCablePart(0, 1), part2);
            EXPECT_NEAR(paidOut(), segment1 + before + v * kH, 1e-12);
        }
    }
    EXPECT_TRUE(removed);
}

TEST_F(CableStep, DriverDrumPaysOutWhatItsGearRatioRelates)
{
    CableRecipe s;
    s.pool = 40;
    make(s);
    // The coupling holds drum rate + (1 / ratio) x paid-out rate = 0: a
    // drum turning backwards about its axis pays out ratio |omega|.
    const double omega = -2.0, ratio = 0.1; // 0.2 m/s
    Zk::ZkPart *drum = new Zk::ZkPart(1e6);
    const double at[3] = {0, 1, 0}, w[3] = {0, 0, omega};
    drum->setPosition(at);
    universe->addEntity(drum);
    drum->setAngularVelocity(w);
    cable->setElongationDriver(drum, nullptr, ZkVector3(0, 0, 1), true, ratio);
    step();
    const double rest0 = cable->getRestLength();
    const int steps = 150;
    step(steps);
    const double expected = -ratio * omega * steps * kH;
    EXPECT_NEAR(cable->getRestLength() - rest0, expected, 0.01 * expected);
    // Parts went in behind the first part; the driver follows part 1.
    EXPECT_GT(cable->getCablePartCount(0), 4);
    EXPECT_EQ(cable->getElongationDriverGearRatio()->getPart(1), cable->getCablePart(0, 1));
}

// A cable whose test can list a pair as the end attachments do.
class GuardedCable : public Zk::ZkCable {
public:
    using Zk::ZkCable::ZkCable;
    using Zk::ZkCable::addStepDisabledPair;
    using Zk::ZkCable::getStepDisabledPairCount;
};

TEST_F(CableStep, ADeletedGeometryLeavesTheStepsPairList)
{
    universe->setGravity(0, 0, 0);
    GuardedCable *rope = new GuardedCable("guarded", 1.0, Zk::ZkCableProperties::kGeometryCapsule, 0.01, 0.1, 0.5,
                                          0.9, 4, ZkVector3(0, 0, 0), ZkVector3(1, 0, 0), 10, false);
    universe->addAssembly(rope);
    Zk::ZkPart *other = new Zk::ZkPart(1.0);
    Zk::ZkSphere *ball = new Zk::ZkSphere(0.1);
    Zk::ZkCollisionGeometry *g = new Zk::ZkCollisionGeometry(ball);
    other->addCollisionGeometry(g);
    Zk::ZkCollisionGeometry *end = rope->getCableLastPart(0)->getCollisionGeometry(0);
    rope->addStepDisabledPair(g, end);
    rope->addStepDisabledPair(end, g);
    EXPECT_EQ(rope->getStepDisabledPairCount(), 2);
    // The part goes, and its geometry with it: the list lets go of both
    // pairs, and the step touches neither.
    delete other;
    EXPECT_EQ(rope->getStepDisabledPairCount(), 0);
    step(2);
    rope->addStepDisabledPair(end, rope->getCablePart(0, 1)->getCollisionGeometry(0));
    step();
    EXPECT_EQ(rope->getStepDisabledPairCount(), 0);
}

// A rope of 2 m hanging from its animated first part with 10 kg at its end:
// without the distance joint it stretches by g (M L + rho L^2 n / (2 (n -
// 1))) / k; the joint's stop, stiffness scale x k / L, carries the pull in
// parallel with the rope and leaves 1 / (1 + scale) of the stretch.
double hangingStretch(cable_fixture::CableScene &scene, bool joint, double scale)
{
    Zk::ZkUniverse *u = scene.universe;
    u->setGravity(0, 0, -9.81);
    const int parts = 10;
    Zk::ZkCable *rope = new Zk::ZkCable("hanging", 1.0, Zk::ZkCableProperties::kGeometryNone, 0.01, 0.01, 1.0, 2.0,
                                        parts, ZkVector3(0, 0, 3), ZkVector3(0, 0, -1), parts, joint);
    Zk::ZkCableProperties *p = rope->getProperties();
    p->setSleepTestEnabled(false);
    p->setRelaxConstraint(Zk::ZkPrismatic::kConstraintA0, 10, 1);
    p->setRelaxConstraint(Zk::ZkPrismatic::kConstraintA1, 1, 0.1);
    p->setRelaxConstraint(Zk::ZkPrismatic::kConstraintA2, 1, 0.1);
    p->setElongationStiffnessAndDamping(100000.0, 1000.0);
    if (joint)
        rope->setDistanceJointStiffnessScale(scale);
    rope->getCablePart(0, 0)->setControl(Zk::ZkEntity::kControlAnimated);
    Zk::ZkPart *end = rope->getCableLastPart(0);
    Zk::ZkPart *load = new Zk::ZkPart(10.0);
    load->setPosition(end->getPosition().data());
    u->addAssembly(rope);
    u->addEntity(load);
    const double axis[3] = {1, 0, 0};
    u->addConstraint(new Zk::ZkBallAndSocket(end, load, end->getPosition().data(), axis));
    scene.step(300);
    const double span = (end->getPosition() - rope->getCablePart(0, 0)->getPosition()).length();
    return span - rope->getRestLength();
}

TEST_F(CableStep, DistanceJointHoldsAHangingCableAtItsRestLength)
{
    const double free = 9.81 * (10.0 * 2.0 + 4.0 * 10 / 18.0) / 100000.0;
    struct Case {
        bool joint;
        double scale;
        double share; // of the free stretch
    } cases[] = {{false, 1, 1.0}, {true, 1, 0.5}, {true, 100, 1.0 / 101}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        SCOPED_TRACE(c.joint);
        TearDown();
        SetUp();
        const double stretch = hangingStretch(*this, c.joint, c.scale);
        EXPECT_NEAR(stretch, c.share * free, 0.05 * c.share * free);
    }
}

} // namespace test_cable_step
