#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "api/simulation/zkframe.h"
#include "api/simulation/zkintegrationfilter.h"
#include "api/simulation/zkpart.h"
#include "api/simulation/zkuniverse.h"
#include "entity_fixture.h"
#include "part_fixture.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_integration_filter {

using namespace Zk;
using entity_fixture::Capture;
using part_fixture::PartScene;

typedef ZkIntegrationFilter IF;

namespace {

// Counts its calls, answers what it is told, and at stage 1 walks the
// universe's parts recording each one's linear acceleration.
class Probe : public IF::UniverseFilter {
public:
    explicit Probe(ZkUniverse *u) : UniverseFilter(u) {}
    IF::FilterResult preStepFilter() override
    {
        ++preStepCalls;
        return preStepAnswer;
    }
    IF::FilterResult preIntegrationFilter() override
    {
        ++preIntegrationCalls;
        walked.clear();
        accelerations.clear();
        IF::PartFilter pf;
        for (bool more = beginPart(pf); more; more = nextPart(pf)) {
            walked.push_back(pf.getPart());
            ZkVector3 a;
            pf.getPartLinearAcceleration(a);
            accelerations.push_back(a);
        }
        return preIntegrationAnswer;
    }
    ZkVector3 accelerationOf(const ZkPart *p) const
    {
        for (size_t i = 0; i < walked.size(); ++i)
            if (walked[i] == p)
                return accelerations[i];
        ADD_FAILURE() << "part not walked";
        return ZkVector3();
    }

    int preStepCalls = 0, preIntegrationCalls = 0;
    IF::FilterResult preStepAnswer = IF::kFilterContinue, preIntegrationAnswer = IF::kFilterContinue;
    std::vector<ZkPart *> walked;
    std::vector<ZkVector3> accelerations;
};

} // namespace

struct FilterTest : PartScene {
    static constexpr double h = 0.01;
    ZkPart *freeBox(double x)
    {
        const double p[3] = {x, 0, 0};
        ZkPart *part = boxPart(1, 1, 1, p, true, 1000);
        universe->addEntity(part);
        return part;
    }
};

TEST(IntegrationFilterList, StagesRunInOrderUntilOneCancels)
{
    IF list;
    EXPECT_EQ(list.applyFilter(0), IF::kFilterContinue);
    EXPECT_EQ(list.applyFilter(1), IF::kFilterContinue);
    EXPECT_TRUE(list.getLastIntegrationResult());

    Probe first(nullptr), second(nullptr);
    list.addFilter(&first);
    list.addFilter(&second);
    list.addFilter(&first); // listed once
    first.preStepAnswer = IF::kFilterCancel;
    EXPECT_EQ(list.applyFilter(0), IF::kFilterCancel);
    EXPECT_FALSE(list.getLastIntegrationResult());
    EXPECT_EQ(first.preStepCalls, 1);
    EXPECT_EQ(second.preStepCalls, 0);
    // The next stage starts afresh; other stages run nothing.
    second.preIntegrationAnswer = static_cast<IF::FilterResult>(7);
    Capture capture; // the probes walk no universe: each reports it
    EXPECT_EQ(list.applyFilter(1), 7);
    EXPECT_EQ(first.preIntegrationCalls, 1);
    EXPECT_EQ(second.preIntegrationCalls, 1);
    EXPECT_EQ(list.applyFilter(2), IF::kFilterContinue);
    EXPECT_TRUE(list.getLastIntegrationResult());

    list.removeFilter(&first);
    EXPECT_FALSE(list.containFilter(&first));
    EXPECT_TRUE(list.containFilter(&second));
    list.addFilter(nullptr);
    EXPECT_FALSE(list.containFilter(nullptr));
}

// A cancelled stage 0 skips the solve and the integration of the step, a
// cancelled stage 1 the integration: velocities and positions stay.
TEST_F(FilterTest, ACancelledStageLeavesThatStepsVelocitiesAndPositions)
{
    universe->setGravity(0, 0, -part_fixture::kG);
    ZkPart *p = freeBox(0);
    p->setLinearVelocity(1, 0, 0);
    IF list;
    list.setUniverse(universe);
    Probe veto(universe), after(universe);
    list.addFilter(&veto);
    list.addFilter(&after);
    for (int stage : {0, 1}) {
        SCOPED_TRACE(stage);
        veto.preStepAnswer = stage == 0 ? IF::kFilterCancel : IF::kFilterContinue;
        veto.preIntegrationAnswer = stage == 1 ? IF::kFilterCancel : IF::kFilterContinue;
        after.preStepCalls = after.preIntegrationCalls = 0;
        const ZkTransform pose = p->getTransform();
        ZkReal v0[3], v[3];
        p->getLinearVelocity(v0);
        step();
        EXPECT_FALSE(list.getLastIntegrationResult());
        EXPECT_EQ(after.preStepCalls, stage == 0 ? 0 : 1);
        EXPECT_EQ(after.preIntegrationCalls, 0);
        EXPECT_TRUE(p->getTransform() == pose);
        p->getLinearVelocity(v);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(v[k], v0[k]);
    }
    // Without a veto the part falls and moves on.
    veto.preIntegrationAnswer = IF::kFilterContinue;
    step();
    EXPECT_TRUE(list.getLastIntegrationResult());
    EXPECT_NEAR(p->getPosition()[0], h, 1e-12);
    ZkReal v[3];
    p->getLinearVelocity(v);
    EXPECT_NEAR(v[2], -h * part_fixture::kG, 1e-12);
}

// Squared length above 1000 is scaled to 1000: (100, 0, 0) becomes
// (sqrt(1000), 0, 0); (10, 10, 0) has 200 and stays. The integration then
// takes the clamped value: from rest v_n = n h a and x_n = x_0 + h^2 a n(n+1)/2.
TEST_F(FilterTest, AccelerationFilterClampsAndTheIntegratorTakesTheClampedValue)
{
    ZkPart *fast = freeBox(0), *slow = freeBox(5);
    IF list;
    list.setUniverse(universe);
    AccelerationFilter limit(universe, 1000);
    Probe reader(universe);
    list.addFilter(&limit);
    list.addFilter(&reader);
    const double m = fast->getMass();
    const ZkReal F1[3] = {100 * m, 0, 0}, F2[3] = {10 * m, 10 * m, 0};
    const double clamped = std::sqrt(1000.0);
    for (int n = 1; n <= 3; ++n) {
        fast->addForce(F1);
        slow->addForce(F2);
        step();
        const ZkVector3 a1 = reader.accelerationOf(fast), a2 = reader.accelerationOf(slow);
        EXPECT_NEAR(a1[0], clamped, 1e-12);
        EXPECT_EQ(a1[1], 0.0);
        EXPECT_NEAR(a2[0], 10.0, 1e-12);
        EXPECT_NEAR(a2[1], 10.0, 1e-12);
        ZkReal v[3];
        fast->getLinearVelocity(v);
        EXPECT_NEAR(v[0], n * h * clamped, 1e-12);
        EXPECT_NEAR(fast->getPosition()[0], h * h * clamped * n * (n + 1) / 2, 1e-12);
        EXPECT_NEAR(slow->getPosition()[1], h * h * 10.0 * n * (n + 1) / 2, 1e-12);
    }
}

TEST_F(FilterTest, SleepingAndNodeDrivenPartsAreNotWalked)
{
    ZkPart *awake = freeBox(0), *asleep = freeBox(3);
    const double p[3] = {6, 0, 0};
    universe->addEntity(boxPart(1, 1, 1, p, false));
    asleep->wakeDynamics(false);
    IF list;
    list.setUniverse(universe);
    Probe probe(universe);
    list.addFilter(&probe);
    step();
    ASSERT_FALSE(asleep->isDynamicsAwake());
    ASSERT_EQ(probe.walked.size(), 1u);
    EXPECT_EQ(probe.walked[0], awake);
}

TEST_F(FilterTest, PartAccessorsReadAndWriteTheBody)
{
    ZkPart *p = freeBox(0);
    IF::PartFilter pf;
    pf.setPart(p);
    pf.setPartExternalForce(ZkVector3(1, 2, 3));
    pf.setPartTotalForce(ZkVector3(-4, 0.5, 7));
    ZkVector3 total, external, constraint;
    pf.getPartTotalForce(total);
    pf.getPartExternalForce(external);
    pf.getPartConstraintForce(constraint);
    EXPECT_NEAR(total[0], -4, 1e-15);
    EXPECT_NEAR(total[1], 0.5, 1e-15);
    EXPECT_NEAR(total[2], 7, 1e-15);
    EXPECT_TRUE(external == ZkVector3(1, 2, 3));
    EXPECT_NEAR(constraint[0], -5, 1e-15);
    pf.setPartExternalTorque(ZkVector3(0, 1, 0));
    pf.setPartTotalTorque(ZkVector3(2, 2, 2));
    pf.getPartTotalTorque(total);
    EXPECT_NEAR(total[1], 2, 1e-15);
    pf.setPartAngularAcceleration(ZkVector3(0, 0, 9));
    pf.setPartAngularMomentum(ZkVector3(3, 0, 0));
    ZkVector3 alpha, L;
    pf.getPartAngularAcceleration(alpha);
    pf.getPartAngularMomentum(L);
    EXPECT_TRUE(alpha == ZkVector3(0, 0, 9));
    EXPECT_TRUE(L == ZkVector3(3, 0, 0));

    // Values that are not finite are refused.
    Capture capture;
    pf.setPartTotalForce(ZkVector3(std::numeric_limits<double>::quiet_NaN(), 0, 0));
    pf.getPartTotalForce(total);
    EXPECT_NEAR(total[0], -4, 1e-15);
    EXPECT_TRUE(capture.hasWarning("setPartTotalForce: the value is not finite"));
}

// Reading a part or a universe that is not there reports it through the
// assertion channel and, when that returns, touches nothing: getters give
// zero (the angular-acceleration accessors included), the walk ends.
TEST(IntegrationFilterParts, MissingPartOrUniverseIsReportedAndHarmless)
{
    Capture capture;
    IF::PartFilter pf;
    ZkVector3 out(1, 1, 1);
    pf.getPartAngularAcceleration(out);
    EXPECT_TRUE(out == ZkVector3());
    pf.setPartAngularAcceleration(ZkVector3(1, 2, 3));
    pf.getPartTotalForce(out);
    pf.setPartTotalTorque(ZkVector3(1, 2, 3));
    pf.getPartExternalForce(out);
    EXPECT_TRUE(capture.hasFatal("ZkIntegrationFilter::PartFilter::getPartAngularAcceleration: no part set"));
    EXPECT_TRUE(capture.hasFatal("ZkIntegrationFilter::PartFilter::setPartAngularAcceleration: no part set"));
    EXPECT_TRUE(capture.hasFatal("ZkIntegrationFilter::PartFilter::getPartTotalForce: no part set"));
    EXPECT_TRUE(capture.hasFatal("ZkIntegrationFilter::PartFilter::setPartTotalTorque: no part set"));
    EXPECT_TRUE(capture.hasFatal("ZkIntegrationFilter::PartFilter::getPartForce: no part set"));

    IF::UniverseFilter *walker = new AccelerationFilter();
    pf.setPart(reinterpret_cast<ZkPart *>(&out)); // any non-null value: beginPart clears it
    EXPECT_FALSE(walker->beginPart(pf));
    EXPECT_EQ(pf.getPart(), nullptr);
    EXPECT_FALSE(walker->nextPart(pf));
    EXPECT_TRUE(capture.hasFatal("ZkIntegrationFilter::UniverseFilter::beginPart: no universe set"));
    EXPECT_EQ(walker->preIntegrationFilter(), IF::kFilterContinue);
    delete walker;

    for (double bad : {-1.0, std::numeric_limits<double>::quiet_NaN()}) {
        capture.warnings.clear();
        AccelerationFilter f(bad);
        EXPECT_TRUE(capture.hasWarning("1000 is taken"));
    }
}

// A world calls one object: the last registered. An object clears the
// callback only when it is its own, so neither a copy nor an object
// replaced since silences the registered one when it goes.
TEST_F(FilterTest, TheLastRegistrationIsCalledAndOnlyItsOwnerClearsIt)
{
    freeBox(0);
    Probe pa(universe), pb(universe);
    IF *first = new IF();
    first->addFilter(&pa);
    first->setUniverse(universe);
    IF second;
    second.addFilter(&pb);
    second.setUniverse(universe);
    step();
    EXPECT_EQ(pa.preStepCalls, 0);
    EXPECT_EQ(pb.preStepCalls, 1);

    delete first; // replaced: leaves second's callback alone
    {
        IF copy(second);
        EXPECT_EQ(copy.getUniverse(), universe);
        EXPECT_TRUE(copy.containFilter(&pb));
        IF assigned;
        assigned = second;
        EXPECT_TRUE(assigned.containFilter(&pb));
    }
    step();
    EXPECT_EQ(pb.preStepCalls, 2);

    second.setUniverse(nullptr);
    step();
    EXPECT_EQ(pb.preStepCalls, 2);
}

// A universe deleted first (the frame's release deletes its universes)
// takes its world and the callback with it; the filter forgets it and its
// destructor touches nothing (the sanitizers watch the debug build).
TEST(IntegrationFilterLife, UniverseDeletedBeforeTheFilter)
{
    ASSERT_EQ(ZkFrame::currentInstance(), nullptr);
    ZkFrame *frame = ZkFrame::instance();
    ZkUniverse *kept = new ZkUniverse(), *deleted = new ZkUniverse();
    frame->addUniverse(kept);
    IF *withFrame = new IF(), *withUniverse = new IF();
    withFrame->setUniverse(kept);
    IF copy(*withFrame);
    withUniverse->setUniverse(deleted);
    delete deleted;
    EXPECT_EQ(withUniverse->getUniverse(), nullptr);
    delete withUniverse;
    ZkFrame::release();
    EXPECT_EQ(withFrame->getUniverse(), nullptr);
    EXPECT_EQ(copy.getUniverse(), nullptr);
    delete withFrame;
}

} // namespace test_integration_filter
