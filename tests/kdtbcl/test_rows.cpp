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

// A joint's last pull f at the lever arm r stiffens the body's turning by
// (f.r)(1 - r r^T / |r|^2): only the part of f along the arm counts, a push
// or a zero arm adds nothing, and pulls of several joints add up.
TEST(TensionStiffness, PullAlongTheArmStiffensTurnsAcrossIt)
{
    struct Case {
        KaVector3 arm, force;
        double pull;  // f.r, N m
    } cases[] = {
        {{0, 0, 0.5}, {0, 0, 10}, 5.0},     // pure pull along z
        {{0, 0, 0.5}, {3, 0, 10}, 5.0},     // a sideways part adds nothing
        {{0.3, 0.4, 0}, {6, 8, 0}, 5.0},    // an oblique arm
        {{0, 0, 0.5}, {0, 0, -10}, 0.0},    // a push
        {{0, 0, 0}, {0, 0, 10}, 0.0},       // no arm
        {{0, 0, 0.5}, {0, 0, std::numeric_limits<double>::quiet_NaN()}, 0.0},  // no usable force
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pull);
        KdtKorBody body = {};
        KdtBclAddTensionStiffness(&body, c.arm, c.force);
        KdtBclAddTensionStiffness(&body, c.arm, c.force);
        const double r2 = c.arm[0] * c.arm[0] + c.arm[1] * c.arm[1] + c.arm[2] * c.arm[2];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const double across = (i == j ? 1.0 : 0.0) - (r2 > 0 ? c.arm[i] * c.arm[j] / r2 : 0.0);
                EXPECT_NEAR(body.tensionStiffness[i][j], 2 * c.pull * across, 1e-12) << i << j;
            }
    }
    const KaVector3 arm = {0, 0, 1}, force = {0, 0, 1};
    KdtBclAddTensionStiffness(nullptr, arm, force);  // no solver body: nothing to do
}

// The point rows of a joint hand its last forces to the stiffness of the
// bodies on both sides: a ball joint at (0, -0.5, 0) between a body at the
// origin (slot 0) and one at (0, -1, 0) (slot 1), each pulled towards the
// joint by T, gives each T/2 across the y axis. A push, a loose joint (no
// force in its last step) and the world's side give nothing; the hinge's
// point rows do the same as the ball joint's. With the rows along slot 1's
// axes (reference index 1) both bodies are held at a0: with the joint open
// by 0.1 m along x, slot 1's arm is r1 + d. With one side moving along x at
// 2 m/s the line between the two centres of mass (1 m) turns at 2 rad/s
// about z, the same for both sides, and the line from the body to the
// world's point (0.5 m below) at -4 rad/s: each side's tensionTurn is its
// stiffness times that rate. A prismatic joint's rows hold a1 on W0's axis
// and its travel at a1 too: taut, it stiffens both sides like a ball joint
// (a cable's links are joined by prismatic joints).
TEST(TensionStiffness, PointRowsGiveTheLastForcesToBothBodies)
{
    const double T = 30.0, v = 2.0;
    struct Case {
        const char *name;
        bool hinge, toWorld, moving;
        int reference;   // linearAxisReferencePartIndex
        double pull;     // force on slot 0 along -y (N); slot 1 gets the opposite
        double k0, k1;   // expected f.r of each side (N m)
        double turn;     // expected turning rate of the line about z (rad/s)
        bool prismatic = false;
    } cases[] = {
        {"ball joint, taut", false, false, false, -1, T, T / 2, T / 2, 0},
        {"ball joint, pushed", false, false, false, -1, -T, 0, 0, 0},
        {"ball joint, loose", false, false, false, -1, 0, 0, 0, 0},
        {"ball joint to the world", false, true, false, -1, T, T / 2, 0, 0},
        {"hinge, taut", true, false, false, -1, T, T / 2, T / 2, 0},
        {"ball joint along slot 1's axes", false, false, false, 1, T, T / 2, T / 2, 0},
        {"ball joint, swinging", false, false, true, -1, T, T / 2, T / 2, v},
        {"ball joint to the world, swinging", false, true, true, -1, T, T / 2, 0, -2 * v},
        {"prismatic, taut", false, false, false, -1, T, T / 2, T / 2, 0, true},
        {"prismatic, pushed", false, false, false, -1, -T, 0, 0, 0, true},
        {"prismatic to the world, swinging", false, true, true, -1, T, T / 2, 0, -2 * v, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        LokdBodyID a = s.addBody(1.0, 0.1, 0.0, 0.0, 0.0);
        LokdBodyID b = c.toWorld ? nullptr : s.addBody(1.0, 0.1, 0.0, -1.0, 0.0);
        if (c.moving)
            KdtBodySetLinearVelocity(b ? b : a, v, 0.0, 0.0);
        const double gap = c.reference == 1 ? 0.1 : 0.0;
        LokdConstraintID j = s.add(c.prismatic ? KdtPrismaticCreate(s.world)
                                   : c.hinge   ? KdtHingeCreate(s.world)
                                               : KdtBSJointCreate(s.world),
                                   a, b,
                                   [gap](LokdConstraintID x) {
                                       KdtConstraintBodySetPosition(x, 0, gap, -0.5, 0.0);
                                       KdtConstraintBodySetPosition(x, 1, 0.0, -0.5, 0.0);
                                   });
        if (c.reference >= 0)
            reinterpret_cast<LokdBSJoint *>(j)->linearAxisReferencePartIndex = c.reference;
        j->force[0][1] = -c.pull;
        j->force[1][1] = c.toWorld ? 0.0 : c.pull;
        s.pack();
        // Both slots act at a0: the arms are (gap, -0.5, 0) and (gap, 0.5, 0),
        // and a pull along them gives (f.r)(1 - r r^T / |r|^2).
        const double r2 = gap * gap + 0.25;
        const auto expect = [r2, &c](LokdBodyID body, double pull, const double *arm) {
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(body->korBody.tensionStiffness[r][k],
                                pull * ((r == k ? 1.0 : 0.0) - arm[r] * arm[k] / r2), 1e-12)
                        << r << k;
            const double turn[3] = {0.0, 0.0, pull * c.turn};  // K (0, 0, u), arms in the x-y plane
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(body->korBody.tensionTurn[k], turn[k], 1e-12) << k;
        };
        const double arm0[3] = {gap, -0.5, 0.0}, arm1[3] = {gap, 0.5, 0.0};
        expect(a, c.k0, arm0);
        if (b)
            expect(b, c.k1, arm1);
    }
}

} // namespace test_rows
