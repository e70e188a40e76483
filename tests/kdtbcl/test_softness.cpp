// Constraint softness: the derived damping, loss, epsilons and gammas, and
// what they mean for a body held by a softened row: a spring of stiffness
// 1 / compliance.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kdtbcl/src/kdtbclsoftness.h"
#include "kaglobals/include/kamessage.h"
#include "kdtkor/korharness.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_softness {

namespace {
std::string g_warnings;
void Capture(int, const char *text) { g_warnings += text; }
} // namespace

TEST(Softness, CriticalParametersAtTheReferenceStepGiveGammaOneOverOnePlusRatio)
{
    const double h = 0.01666666753590107;  // 1/60 in single precision, the world's reference
    LokdConstraintParameters p = {};
    ASSERT_EQ(KdtBclSetCriticalParameters(&p, 1e-10, 2e-10, h, 5.0), &p);
    EXPECT_DOUBLE_EQ(p.linearDamping, 5.0 * h / 1e-10);
    EXPECT_DOUBLE_EQ(p.angularDamping, 5.0 * h / 2e-10);
    EXPECT_DOUBLE_EQ(p.linearLoss, 1e-10 / h);
    EXPECT_DOUBLE_EQ(p.angularLoss, 2e-10 / h);
    ASSERT_EQ(KdtBclSetStepParameters(&p, h), &p);
    EXPECT_EQ(p.timeStep, h);
    EXPECT_DOUBLE_EQ(p.invTimeStep, 1.0 / h);
    EXPECT_DOUBLE_EQ(p.invTimeStep2, 1.0 / (h * h));
    EXPECT_DOUBLE_EQ(p.linearPositionGamma, 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(p.angularPositionGamma, 1.0 / 6.0);
    EXPECT_DOUBLE_EQ(p.linearPositionEpsilon, 1e-10 / (6.0 * h * h));
    EXPECT_DOUBLE_EQ(p.angularPositionEpsilon, 2e-10 / (6.0 * h * h));
    EXPECT_DOUBLE_EQ(p.linearVelocityEpsilon, 1e-10 / (h * h));
    EXPECT_DOUBLE_EQ(p.angularVelocityEpsilon, 2e-10 / (h * h));
    // Half the step: gamma = 1 / (1 + 2 ratio).
    KdtBclSetStepParameters(&p, h / 2);
    EXPECT_DOUBLE_EQ(p.linearPositionGamma, 1.0 / 11.0);
}

TEST(Softness, ZeroReferenceStepMeansOneSixtiethAndZeroComplianceIsRigid)
{
    LokdConstraintParameters p = {};
    KdtBclSetCriticalParameters(&p, 0.0, 3e-6, 0.0, 2.0);
    EXPECT_EQ(p.linearDamping, 0.0);
    EXPECT_EQ(p.linearLoss, 0.0);
    EXPECT_DOUBLE_EQ(p.angularDamping, 2.0 * (1.0 / 60.0) / 3e-6);
    EXPECT_DOUBLE_EQ(p.angularLoss, 3e-6 * 60.0);
    KdtBclSetStepParameters(&p, 0.01);
    EXPECT_EQ(p.linearPositionGamma, 1.0);
    EXPECT_EQ(p.linearPositionEpsilon, 0.0);
    EXPECT_EQ(p.linearVelocityEpsilon, 0.0);
    EXPECT_EQ(KdtBclSetCriticalParameters(nullptr, 1, 1, 1, 1), nullptr);
    EXPECT_EQ(KdtBclSetStepParameters(nullptr, 0.01), nullptr);
}

TEST(Softness, NonPositiveStepLeavesTheBlockAsItIs)
{
    LokdConstraintParameters p = {};
    KdtBclSetCriticalParameters(&p, 1e-6, 1e-6, 0.01, 1.0);
    KdtBclSetStepParameters(&p, 0.01);
    const LokdConstraintParameters before = p;
    const int oldLevel = KaGetWarningLevel();
    KaSetWarningLevel(100);
    const KaOutputFunction oldSink = KaSetWarningOutput(Capture);
    g_warnings.clear();
    for (double h : {0.0, -0.01, std::nan("")})
        KdtBclSetStepParameters(&p, h);
    KaSetWarningOutput(oldSink);
    KaSetWarningLevel(oldLevel);
    EXPECT_NE(g_warnings.find("ZkWarning{12}: KdtBclSetStepParameters: the time step must be positive (got 0)."),
              std::string::npos);
    EXPECT_EQ(p.timeStep, before.timeStep);
    EXPECT_EQ(p.linearPositionGamma, before.linearPositionGamma);
    EXPECT_EQ(p.invTimeStep, before.invTimeStep);
}

TEST(Softness, SoftenedRowHoldsAHangingBodyLikeASpring)
{
    // A body of mass m hangs from the world on one vertical row softened with
    // the block's position epsilon and gamma. At rest the row force carries
    // the weight and epsilon lambda = -gamma xi / h^2, so the row stretches
    // by xi = compliance m g: a spring of stiffness 1 / compliance. With the
    // critical damping ratio the sag settles within a few dozen steps.
    using namespace korharness;
    const double h = 0.01, m = 3.0, g = 9.81, compliance = 1e-4;
    LokdConstraintParameters p = {};
    KdtBclSetCriticalParameters(&p, compliance, compliance, h, 2.0);
    KdtBclSetStepParameters(&p, h);

    KdtKorBody body;
    InitBody(body, m, 1.0, 1.0, 1.0);
    Partition part(h);
    part.addBody(&body);
    Partition::Constraint c;
    c.a = 0;
    c.b = -1;
    c.mu = 0.0;
    Partition::Row row = {};
    row.J[0][1] = 1.0;
    row.lo = -kInf;
    row.hi = kInf;
    row.eps = p.linearPositionEpsilon;
    row.gamma = p.linearPositionGamma;
    c.rows.push_back(row);
    c.normalOffset.push_back(-1);
    part.constraints.push_back(c);
    for (int n = 0; n < 300; ++n) {
        part.constraints[0].rows[0].xi = body.comTransform[13];  // position error of y = 0
        ClearAccumulators(body);
        body.force[1] = -m * g;
        part.pack();
        part.step();
    }
    EXPECT_NEAR(body.comTransform[13], -compliance * m * g, 1e-9);
    EXPECT_NEAR(body.linearVelocity[1], 0.0, 1e-9);
}

} // namespace test_softness
