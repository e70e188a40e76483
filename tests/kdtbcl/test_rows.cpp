// The row building framework: row softness, the common finishing step
// (relaxation, defaults, floor, gflag, known velocities) and the shapes of the
// shared geometric pieces that the joint tests do not pin down.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "kdtbcl/src/kdtbclgeometry.h"
#include "rows_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_rows {

using rowtest::Scene;

TEST(RowSoftness, PositionAndVelocityRows)
{
    // Position rows: f = 1 / (b k / h + 1), epsilon = k f / h^2, gamma = f;
    // velocity rows: epsilon = l / h.
    const double L = DBL_MAX, inf = std::numeric_limits<double>::infinity();
    struct Case {
        double k, b, l;
        int flags;
        double epsilon, gamma;
    } cases[] = {
        {1e-3, 10.0, 7.0, kLokdRowLinear | kLokdRowPosition, 1e-3 * 1e4 * 0.5, 0.5},
        {0.0, 0.0, 0.0, kLokdRowAngular | kLokdRowPosition, 0.0, 1.0},
        {1e-3, 10.0, 7.0, kLokdRowLinear | kLokdRowVelocity, 700.0, 0.0},
        {1e-3, L, 0.0, kLokdRowLinear | kLokdRowPosition, 0.0, 0.0},   // damping Lmax: rigid, no correction
        {L, 4.0, 0.0, kLokdRowLinear | kLokdRowPosition, 100.0 / 4.0, 1.0 / (4.0 * 100.0) / L}, // pure damper
        {L, 0.0, 0.0, kLokdRowLinear | kLokdRowPosition, inf, 1.0},     // no stiffness, no damping: free
    };
    for (const Case &c : cases) {
        double e = -1.0, g = -1.0;
        KdtBclSetRowSoftness(c.k, c.b, c.l, c.flags, 100.0, &e, &g);
        if (std::isinf(c.epsilon))
            EXPECT_TRUE(std::isinf(e) && e > 0) << c.k;
        else
            EXPECT_NEAR(e, c.epsilon, 1e-12 * c.epsilon) << c.k << " " << c.b;
        // (the damper's gamma is subnormal: a few digits only)
        EXPECT_NEAR(g, c.gamma, 1e-3 * c.gamma) << c.k << " " << c.b;
    }
}

namespace {

// One constraint's rows written by hand through a build, finished by the
// framework: a hinge between a body and the world (or two bodies).
struct FinishScene : Scene {
    LokdConstraintID c;
    LokdBodyID body;
    KdtBclBuild b;
    FinishScene()
    {
        body = addBody(1.0, 0.1, 0.0, 0.0, 0.0);
        c = add(KdtHingeCreate(world), body, nullptr, [](LokdConstraintID k) {
            KdtConstraintSetPosition(k, 0.0, 1.0, 0.0);
            KdtConstraintSetAxis(k, 0.0, 0.0, 1.0);
        });
        KdtKorInputResize(part.input, 1, 1, 17, nullptr);
        KdtKorInputReset(part.input, 17, 1, 1);
        EXPECT_TRUE(KdtBclBuildBegin(&b, part.input, &c->bclH, &params, 1));
    }
    // Row r: a linear x row at the attachment point with bounds [lo, hi].
    void row(int r, double lo, double hi, int extraFlags = 0)
    {
        const KaVector3 x = {1.0, 0.0, 0.0};
        KdtBclAddLinearRow(&b.view, b.jacobians, r, b.d, x, b.arms, 1, 1);
        b.view.lo[r] = lo;
        b.view.hi[r] = hi;
        b.view.row_flags[r] |= extraFlags;
        b.rows = r + 1;
    }
};

} // namespace

TEST(FinishConstraint, RelaxationDefaultsAndFloor)
{
    FinishScene s;
    LokdBclHeader &h = s.c->bclH;
    // Row 0: relaxed, soft (well above the floor), force limits narrower on
    // one side only. Row 1: relaxed but its softness given by the builder.
    // Row 2: default softness. Row 3: given, stiffer than the floor.
    h.rowRelaxed[0] = h.rowRelaxed[1] = 1;
    h.rowCompliance[0] = h.rowCompliance[1] = 1e-3;
    h.rowDamping[0] = h.rowDamping[1] = 0.0;
    h.rowMinForce[0] = h.rowMinForce[1] = -5.0;
    h.rowMaxForce[0] = h.rowMaxForce[1] = 50.0;
    s.row(0, -10.0, 20.0);
    s.row(1, -10.0, 20.0, kLokdRowSoftnessGiven);
    s.b.view.epsilon[1] = 1.0, s.b.view.gamma[1] = 0.25;
    s.row(2, -DBL_MAX, DBL_MAX);
    s.row(3, -DBL_MAX, DBL_MAX, kLokdRowSoftnessGiven);
    s.b.view.epsilon[3] = 0.0, s.b.view.gamma[3] = 1.0;
    h.rowFlags[5] = 7; // a result of the last step
    ASSERT_EQ(KdtBclBuildFinish(&s.b), 4);

    const KdtKorInput *in = s.part.input;
    const LokdConstraintParameters &p = s.params;
    EXPECT_DOUBLE_EQ(in->epsilon[0], 1e-3 / (s.h * s.h));
    EXPECT_EQ(in->gamma[0], 1.0);
    EXPECT_EQ(in->lo[0], -5.0);   // max(-10, -5)
    EXPECT_EQ(in->hi[0], 20.0);   // min(20, 50)
    EXPECT_EQ(in->epsilon[1], 1.0); // given softness ignores the relaxation...
    EXPECT_EQ(in->lo[1], -10.0);    // ...and its force limits
    EXPECT_EQ(in->epsilon[2], p.linearPositionEpsilon);
    EXPECT_EQ(in->gamma[2], p.linearPositionGamma);
    EXPECT_EQ(in->epsilon[3], p.linearPositionEpsilon); // raised to the floor
    EXPECT_EQ(in->gamma[3], p.linearPositionGamma);
    const int expectedFlags[6] = {0, 0, 0, 8, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(h.rowFlags[i], expectedFlags[i]) << i; // cleared, then the floor's 8
}

TEST(FinishConstraint, NothingToAppend)
{
    {
        // No rows: 0 and the input untouched.
        FinishScene s;
        EXPECT_EQ(KdtBclBuildFinish(&s.b), 0);
        EXPECT_EQ(s.part.input->num_rows, 0);
    }
    {
        // A constraint still waiting (gflag set) has its rows softened but
        // not appended.
        FinishScene s;
        s.row(0, -1.0, 1.0);
        s.c->bclH.gflag = 1;
        EXPECT_EQ(KdtBclBuildFinish(&s.b), 0);
        EXPECT_EQ(s.part.input->num_rows, 0);
        EXPECT_EQ(s.part.input->num_constraints, 0);
    }
}

TEST(FinishConstraint, KinematicBodyMovesTheVelocityTermsFrozenOneDoesNot)
{
    // Slot 1 holds a body the solver does not move. Kinematic (velocity
    // known): c -= J1 v1. Frozen (no velocity): c unchanged.
    for (bool kinematic : {true, false}) {
        Scene s;
        LokdBodyID a = s.addBody(1.0, 0.1, 0.0, 0.0, 0.0);
        LokdBodyID k = s.addBody(1.0, 0.1, 1.0, 0.0, 0.0);
        KdtBodySetLinearVelocity(k, 0.5, -2.0, 0.25);
        KdtBodySetAngularVelocity(k, 0.0, 0.0, 3.0);
        if (kinematic)
            KdtBodyKinematic(k);
        else
            KdtBodyFreeze(k);
        LokdConstraintID c = s.add(KdtBSJointCreate(s.world), a, k, [](LokdConstraintID j) {
            KdtConstraintSetPosition(j, 0.5, 0.0, 0.0);
        });
        ASSERT_EQ(c->bclH.solverBody[1], nullptr);
        ASSERT_EQ(c->bclH.bodyVelocity[1] != nullptr, kinematic);
        s.pack();
        ASSERT_EQ(s.rowCount[0], 3);
        // World-axis rows: J1 = (-e_j, -(r1 x e_j)), r1 = (-0.5, 0, 0); the
        // point of k at the joint moves at v + w x r1 = (0.5, -3.5, 0.25).
        const double pointVelocity[3] = {0.5, -2.0 - 1.5, 0.25};
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(s.part.input->c[j], kinematic ? pointVelocity[j] : 0.0, 1e-12) << j;
    }
}

TEST(GeometricRows, PointRowsAlongTheWorldAxes)
{
    // Frame index -1: J0 = +identity, J1 = -identity on the linear parts,
    // errors the components of a0 - a1, unbounded.
    Scene s;
    LokdBodyID a = s.addBody(1.0, 0.1, 0.0, 0.0, 0.0);
    LokdBodyID b = s.addBody(1.0, 0.1, 2.0, 0.0, 0.0);
    LokdConstraintID c = s.add(KdtBSJointCreate(s.world), a, b, [](LokdConstraintID j) {
        KdtConstraintBodySetPosition(j, 0, 0.9, 0.1, -0.2);
        KdtConstraintBodySetPosition(j, 1, 1.0, 0.0, 0.0);
    });
    s.pack();
    const KdtKorInput *in = s.part.input;
    const double d[3] = {-0.1, 0.1, -0.2};
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(in->block_jacobian[0][6 * j + k], j == k ? 1.0 : 0.0);
            EXPECT_EQ(in->block_jacobian[1][6 * j + k], j == k ? -1.0 : 0.0);
        }
        EXPECT_NEAR(in->xi[j], d[j], 1e-15);
        EXPECT_EQ(in->lo[j], -DBL_MAX);
        EXPECT_EQ(in->hi[j], DBL_MAX);
        EXPECT_EQ(in->row_flags[j], kLokdRowLinear | kLokdRowPosition);
    }
    (void)c;
}

TEST(GeometricRows, HingeAngularRowsLeaveTheThirdRowEmpty)
{
    Scene s;
    LokdBodyID a = s.addBody(1.0, 0.1, 0.0, 0.0, 0.0);
    LokdBodyID b = s.addBody(1.0, 0.1, 1.0, 0.0, 0.0);
    LokdConstraintID c = s.add(KdtHingeCreate(s.world), a, b, [](LokdConstraintID j) {
        KdtConstraintSetPosition(j, 0.5, 0.0, 0.0);
        KdtConstraintSetAxis(j, 0.0, 1.0, 0.0);
    });
    // Turn body a off the hinge axis (its attachment turns with it).
    const KaVector3 turn = {0.1, 0.0, 0.05};
    KaQuaternionIntegrate(a->korBody.quaternion, turn, 1.0);
    KaQuaternionToTM(a->korBody.comTransform, a->korBody.quaternion);
    KdtKorInputResize(s.part.input, 1, 2, 12, nullptr);
    KdtKorInputReset(s.part.input, 12, 1, 2);
    KdtBclBuild build;
    ASSERT_TRUE(KdtBclBuildBegin(&build, s.part.input, &c->bclH, &s.params, 3));
    EXPECT_EQ(KdtBclAddHingeAngularRows(&c->bclH, &build.view, build.jacobians, 0, build.frames), 2);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(build.jacobians[0][2][k], 0.0);
        EXPECT_EQ(build.jacobians[1][2][k], 0.0);
    }
    EXPECT_EQ(build.view.xi[2], 0.0);
    EXPECT_EQ(build.view.row_flags[2], 0);
    EXPECT_NE(build.view.xi[0], 0.0); // the misalignment shows in the kept rows
}

TEST(GeometricRows, DistanceRowOfCoincidentPointsRunsAlongX)
{
    KdtKorJacobianBuffer J[2] = {};
    double xi = -1, c = 0, lo = 0, hi = 0, eps = 0, gamma = 0;
    int flags = 0;
    KdtKorRowView view = {&xi, &c, &lo, &hi, &eps, &gamma, J, &flags};
    const KaVector3 zero = {0.0, 0.0, 0.0};
    const KaVector3 arms[2] = {{0.0, 1.0, 0.0}, {0.0, 0.0, 0.0}};
    EXPECT_EQ(KdtBclAddDistanceRow(&view, J, 0, zero, arms, 0.5, 1), 1);
    EXPECT_EQ(J[0][0][0], 1.0);
    EXPECT_EQ(J[1][0][0], -1.0);
    EXPECT_EQ(J[0][0][5], -1.0); // r0 x n = (0, 1, 0) x (1, 0, 0)
    EXPECT_EQ(xi, -0.5);
}

} // namespace test_rows
