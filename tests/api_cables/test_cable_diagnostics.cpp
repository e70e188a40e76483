// A cable's own checks and listing: a consistent cable passes silently, also
// after paying out, reeling in and changing its part count through the
// frame step; mismatches are named; a turned end joint is reported once and
// repaired. A cable carrying a load is consistent: its segments stand
// stretched by their tension over their stiffness.

#include <algorithm>
#include <cmath>
#include <functional>

#include "api/cables/zkcable.h"
#include "api/collision/zksphere.h"
#include "api/constraints/zkballandsocket.h"
#include "api_cables/cable_step_fixture.h"

namespace test_cable_diagnostics {

using cable_fixture::Capture;
using cable_step_fixture::CableRecipe;
using cable_step_fixture::StepScene;
using Zk::ZkCable;
using Zk::ZkCableProperties;
using Zk::ZkVector3;

typedef StepScene CableDiagnostics;

TEST_F(CableDiagnostics, FreshCablePassesSilently)
{
    for (auto type : {ZkCableProperties::kGeometryNone, ZkCableProperties::kGeometrySphere,
                      ZkCableProperties::kGeometryCapsule, ZkCableProperties::kGeometryComposite}) {
        SCOPED_TRACE(type);
        ZkCable c("fresh", 1.0, type, 0.05, 0.2, 1.0, 4.0, 9, ZkVector3(1, 2, 3), ZkVector3(0, 1, 1), 12, true);
        Capture capture;
        EXPECT_TRUE(c.test(0));
        EXPECT_EQ(capture.total(), 0u);
    }
}

TEST_F(CableDiagnostics, EveryStepScenarioLeavesAConsistentCable)
{
    struct Scenario {
        const char *what;
        CableRecipe recipe;
        std::function<void(ZkCable *)> drive;
        int steps;
    };
    CableRecipe base, six, lod, joint;
    base.pool = 40;
    six.parts = 6;
    six.length = 1.5;
    lod.parts = 10;
    lod.lod = true;
    joint.pool = 40;
    joint.distanceJoint = true;
    const Scenario scenarios[] = {
        {"paying out", base, [](ZkCable *c) { c->setElongationVelocity(0.4); }, 150},
        {"reeling in to two parts", six, [](ZkCable *c) { c->setElongationVelocity(-0.5); }, 200},
        {"merging a straight cable", lod, [](ZkCable *) {}, 60},
        {"paying out with level of detail", [] {
             CableRecipe s;
             s.pool = 40;
             s.lod = true;
             return s;
         }(),
         [](ZkCable *c) { c->setElongationVelocity(0.4); }, 150},
        {"paying out under the distance joint", joint, [](ZkCable *c) { c->setElongationVelocity(0.3); }, 150},
        {"driven by the motor", base, [](ZkCable *c) { c->setElongationMotor(0.3, -1000, 1000, 0); }, 150},
    };
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.what);
        make(s.recipe);
        const int parts = cable->getCablePartCount(0);
        s.drive(cable);
        step(s.steps);
        // Every scenario changes the part count on the way.
        EXPECT_NE(cable->getCablePartCount(0), parts);
        // Stopped and settled, the chain must read as it is built.
        cable->setElongationVelocity(0);
        step(20);
        Capture capture;
        EXPECT_TRUE(cable->test(0));
        EXPECT_EQ(capture.total(), 0u) << (capture.infos.empty() ? "" : capture.infos.front());
        TearDown();
        SetUp();
    }
}

// A crane's hoist: 2 m of cable in 4 parts hung from a fixed anchor by a
// ball joint, a 45 kg load on its end, paying out at 0.5 m/s for 2 s and
// then held. Every segment stands about 1.1 mm per quarter metre longer
// than its rest length (the load's weight over the segment's stiffness),
// which the check takes for what it is; a coordinate that reads otherwise
// than its attachments is still named.
TEST_F(CableDiagnostics, LoadedCablePassesSilentlyWhilePayingOutAndHeld)
{
    cable = new ZkCable("hoist", 1.0, ZkCableProperties::kGeometryNone, 0.01, 0.1, 0.5, 2.0, 5, ZkVector3(0, 0, 5),
                        ZkVector3(0, 0, -1), 60, false);
    Zk::ZkPart *anchor = new Zk::ZkPart();
    anchor->setPosition(0, 0, 5.05);
    universe->addEntity(anchor);
    Zk::ZkPart *end = cable->getCableLastPart(0);
    Zk::ZkPart *load = new Zk::ZkPart(45.0);
    load->setPosition(end->getPosition().data());
    universe->addAssembly(cable);
    universe->addEntity(load);
    const double axis[3] = {1, 0, 0};
    universe->addConstraint(new Zk::ZkBallAndSocket(end, load, end->getPosition().data(), axis));
    ZkCable::Attachment a;
    a.setPart(anchor);
    a.setAxis(ZkVector3(0, 0, -1), ZkVector3(1, 0, 0));
    a.setPosition(ZkVector3(0, 0, -0.05));
    a.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
    cable->setAttachment(a, 0);
    const int parts = cable->getCablePartCount(0);
    double longest = 0; // the largest stretch of a segment seen, m
    for (int i = 0; i < 400; ++i) {
        if (i == 100)
            cable->setElongationVelocity(0.5);
        if (i == 300)
            cable->setElongationVelocity(0);
        step();
        for (int k = 1; k < cable->getCablePartCount(0) - 1; ++k)
            longest = std::max(longest, cable->getCableConstraint(0, k)->recalculateCoordinateCurrentPosition(0));
        // The first step hangs the load on a cable at rest: its lock pulls
        // through damping at a coordinate speed that reads 0 until a step has
        // moved it, so the check starts from the second.
        if (i == 0)
            continue;
        Capture capture;
        const bool ok = cable->test(0);
        // Stopped, the first segment stands one step's pay-out (5 mm) past
        // its held lock and springs back to it within 0.3 s: it is then
        // really not at equilibrium, and the only thing said.
        if (i >= 300 && i < 330 && !ok) {
            EXPECT_EQ(Capture::count(capture.infos, "first constraint not at equilibrium"), 1) << "step " << i;
            EXPECT_EQ(capture.total(), 1u) << "step " << i;
            continue;
        }
        ASSERT_EQ(capture.total(), 0u) << "step " << i << ": "
                                       << (capture.infos.empty() ? "" : capture.infos.front());
        ASSERT_TRUE(ok) << "step " << i;
    }
    EXPECT_GT(cable->getCablePartCount(0), parts + 2);
    // Stretched well past the check's millimetre.
    EXPECT_GT(longest, 0.002);
    // A coordinate read off by a centimetre from its attachments.
    Zk::ZkConstraint *c = cable->getCableConstraint(0, 2);
    c->setCoordinateOffset(0, c->getCoordinateOffset(0) + 0.01);
    Capture capture;
    EXPECT_FALSE(cable->test(0));
    EXPECT_EQ(Capture::count(capture.infos, "len4 2 = "), 1);
    EXPECT_EQ(capture.total(), 1u);
}

TEST_F(CableDiagnostics, TwoPartSectionChecksOnlyCountsAndTheFirstJoint)
{
    struct Case {
        int parts;
        int segment;
        const char *report; // null: silent
    } cases[] = {{2, 0, nullptr}, {3, 1, "len3 1 = 0.9, instead of 0.45"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.parts);
        CableRecipe s;
        s.parts = c.parts;
        s.length = 0.45 * (c.parts - 1);
        make(s);
        // The stored length no longer matches the attachment.
        cable->getProperties()->setConstraintLength(cable->getCableConstraint(0, c.segment), 0.9);
        {
            Capture capture;
            EXPECT_EQ(cable->test(0), c.report == nullptr);
            if (c.report)
                EXPECT_EQ(Capture::count(capture.infos, c.report), 1);
            else
                EXPECT_EQ(capture.total(), 0u);
        }
        // The first joint away from its lock is checked at every count.
        first()->setLockPosition(0, first()->getLockPosition(0) + 0.01);
        Capture capture;
        EXPECT_FALSE(cable->test(0));
        EXPECT_EQ(Capture::count(capture.infos, "first constraint not at equilibrium"), 1);
        TearDown();
        SetUp();
    }
}

TEST_F(CableDiagnostics, TurnedEndJointIsReportedOnceAndRepaired)
{
    make(CableRecipe());
    Zk::ZkPart *anchor = new Zk::ZkPart(1.0);
    anchor->addGeometry(new Zk::ZkSphere(0.05), static_cast<Zk::ZkMaterial *>(nullptr), nullptr, 1);
    anchor->setPosition(-0.2, 0, 0);
    universe->addEntity(anchor);
    ZkCable::Attachment a;
    a.setPart(anchor);
    a.setAxis(ZkVector3(1, 0, 0), ZkVector3(0, 1, 0));
    a.setPosition(ZkVector3(0.1, 0, 0));
    a.setAttachmentType(ZkCable::Attachment::kAttachmentBallAndSocket);
    cable->setAttachment(a, 0);
    {
        Capture capture;
        EXPECT_TRUE(cable->test(0));
        EXPECT_EQ(capture.total(), 0u);
    }
    // The outside attachment turned by 90 degrees about its secondary axis.
    Zk::CablePartAttachment *end = cable->getPartAttachments()[0];
    end->setPrimaryAxisRel(ZkVector3(0, 0, 1));
    {
        Capture capture;
        EXPECT_FALSE(cable->test(0));
        EXPECT_EQ(capture.warnings.size(), 1u);
        EXPECT_EQ(Capture::count(capture.warnings, "rope attachment 0 primary axis do not match (dot product = 0)"),
                  1);
    }
    {
        Capture capture;
        EXPECT_TRUE(cable->test(0));
        EXPECT_EQ(capture.total(), 0u);
    }
    // Its point moved away from the end part's.
    end->setPositionRel(ZkVector3(0.1, 0.01, 0));
    Capture capture;
    EXPECT_FALSE(cable->test(0));
    EXPECT_EQ(Capture::count(capture.warnings, "rope attachment 0 position do not match (distance = 0.01)"), 1);
}

TEST_F(CableDiagnostics, ListingNamesEverySegmentAndPart)
{
    CableRecipe s;
    s.parts = 3;
    make(s);
    Capture capture;
    cable->printDebug();
    EXPECT_EQ(Capture::count(capture.infos, "Constraint "), 2);
    EXPECT_EQ(Capture::count(capture.infos, "Constraint 0=(\"rope_constraint_"), 1);
    EXPECT_EQ(Capture::count(capture.infos, " curpos="), 2);
    EXPECT_EQ(Capture::count(capture.infos, "attrel0"), 2);
    EXPECT_EQ(Capture::count(capture.infos, "attrel1"), 2);
    EXPECT_EQ(Capture::count(capture.infos, "Part "), 3);
    EXPECT_EQ(Capture::count(capture.infos, "Part 0=(\"cable_first_part\"): mass="), 1);
    EXPECT_EQ(Capture::count(capture.infos, "Part 2=(\"cable_last_part\")"), 1);
    EXPECT_EQ(Capture::count(capture.infos, "-----"), 0);
    EXPECT_EQ(capture.warnings.size(), 0u);
}

TEST_F(CableDiagnostics, SectionThatDoesNotExistWarns)
{
    make(CableRecipe());
    for (int s : {-1, 1, 1000}) {
        Capture capture;
        EXPECT_FALSE(cable->test(s));
        EXPECT_EQ(Capture::count(capture.warnings, "has no section"), 1);
    }
}

} // namespace test_cable_diagnostics
