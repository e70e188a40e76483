/*
 * Builds the solver rows of a single contact and checks the row bounds, flags, Jacobians, targets
 * and softness, along with the contact record's state afterwards. Each test adds a contact on the
 * fixture's box through the ContactScene helpers. It then sets friction models and material
 * values, calls build, and reads the solver input arrays. Row 0 is always the normal row. Friction
 * model slots 0 and 1 add the linear tangent rows, and slots 2 to 4 add the angular rows about n,
 * t1 and t2. Tests that loop over cases destroy each contact before adding the next one.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "contact_test_support.h"
#include "kdt/src/kdtconstrainttypes.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_contact_rows {

using namespace contacttest;

namespace {

// The value the tests expect on an unbounded side of a row.
const KaReal kLmax = DBL_MAX;

// Adds nothing: addContact, record, values, build, jacobian and input all come from ContactScene.
class ContactRowsTest : public ContactScene {};

// Compares three consecutive components, each within the same absolute tolerance.
void expect3(const KaReal *v, KaReal x, KaReal y, KaReal z, KaReal tol = 1e-12)
{
    EXPECT_NEAR(v[0], x, tol);
    EXPECT_NEAR(v[1], y, tol);
    EXPECT_NEAR(v[2], z, tol);
}

// Fills all five model slots. A slot set to N builds no row, so for example B, N, N, N, N gives
// two rows.
void setModels(LokdContactID c, int m0, int m1, int m2, int m3, int m4)
{
    int *m = LokdContactGetParams(c)->values.frictionModel;
    m[0] = m0;
    m[1] = m1;
    m[2] = m2;
    m[3] = m3;
    m[4] = m4;
}

// Short names so the case tables and setModels calls stay on one line.
const int B = kLokdFrictionModelBox, S = kLokdFrictionModelScaledBox, N = kLokdFrictionModelNone;

} // namespace

// The last argument, 0.01, is the penetration; it comes back as the normal row's position error of
// -0.01.
TEST_F(ContactRowsTest, WithoutFrictionOnlyTheNormalRowIsBuiltAndStateStays)
{
    LokdContactID c = addContact(box, nullptr, 0.1, 0, 0.2, 0.01);
    // With no friction models, build neither adds the friction-rows bit nor marks the contact
    // sliding, so the state given here survives.
    record(c)->state = kLokdContactStateMatched;
    ASSERT_EQ(build(c), 1);
    EXPECT_EQ(record(c)->state, kLokdContactStateMatched);
    EXPECT_EQ(input->xi[0], -0.01);
    // Bounds [0, DBL_MAX]: the normal row can only push.
    EXPECT_EQ(input->lo[0], 0);
    EXPECT_EQ(input->hi[0], kLmax);
    EXPECT_EQ(input->row_flags[0] & (kLokdRowLinear | kLokdRowPosition), kLokdRowLinear | kLokdRowPosition);
    // J0 = (n, c x n) with c the lever arm from the centre of mass (0, 0.5, 0).
    const KaReal *j = jacobian(0);
    expect3(j, 0, 1, 0);
    // Lever arm (0.1, 0, 0.2) - (0, 0.5, 0) = (0.1, -0.5, 0.2), and its cross product with (0, 1,
    // 0) is (-0.2, 0, 0.1).
    expect3(j + 3, -0.2, 0, 0.1);
    EXPECT_EQ(input->scaled_box_rows, 0);
}

// maxAdhesiveForce 3 lets the normal row pull up to 3, so lo becomes -3 while hi stays unbounded.
TEST_F(ContactRowsTest, AdhesionLowersTheNormalBound)
{
    LokdContactID c = addContact(box, nullptr, 0, 0, 0);
    values(c).maxAdhesiveForce = 3;
    ASSERT_EQ(build(c), 1);
    EXPECT_EQ(input->lo[0], -3);
    EXPECT_EQ(input->hi[0], kLmax);
}

// Box bound = boxFrictionForce x staticFrictionScale while not sliding: 10 x 1.2 = 12 for state 0
// or matched, and the plain 10 once sliding.
TEST_F(ContactRowsTest, BoxBoundsUseTheStaticScaleOnlyWhileSticking)
{
    struct Case {
        int state;
        KaReal bound;
    } cases[] = {{0, 12}, {kLokdContactStateMatched, 12}, {kLokdContactStateSliding, 10}};
    for (const Case &k : cases) {
        LokdContactID c = addContact(box, nullptr, 0, 0, 0);
        setModels(c, B, B, N, N, N);
        for (int a = 0; a < 2; ++a) {
            values(c).boxFrictionForce[a] = 10;
            values(c).staticFrictionScale[a] = 1.2;
        }
        record(c)->state = k.state;
        ASSERT_EQ(build(c), 3);
        for (int r = 1; r < 3; ++r) {
            EXPECT_NEAR(input->hi[r], k.bound, 1e-12) << k.state;
            EXPECT_NEAR(input->lo[r], -k.bound, 1e-12) << k.state;
            // A normal_offset of -1 means the box row's bound does not follow the normal row's
            // force.
            EXPECT_EQ(input->normal_offset[r], -1);
            EXPECT_EQ(input->row_flags[r] & (kLokdRowLinear | kLokdRowVelocity), kLokdRowLinear | kLokdRowVelocity);
        }
        // Every build that adds friction rows sets this bit, whatever the state given before.
        EXPECT_TRUE(record(c)->state & kLokdContactStateFrictionRows);
        KdtContactDestroy(c);
    }
}

// DBL_MAX x 2 would overflow to infinity. The bounds must instead stay at exactly DBL_MAX on hi
// and -DBL_MAX on lo.
TEST_F(ContactRowsTest, HugeBoxForceStaysUnboundedInsteadOfOverflowing)
{
    LokdContactID c = addContact(box, nullptr, 0, 0, 0);
    setModels(c, B, B, N, N, N);
    values(c).boxFrictionForce[0] = values(c).boxFrictionForce[1] = kLmax;
    values(c).staticFrictionScale[0] = values(c).staticFrictionScale[1] = 2;
    ASSERT_EQ(build(c), 3);
    EXPECT_EQ(input->hi[1], kLmax);
    EXPECT_EQ(input->lo[2], -kLmax);
}

// Scaled-box rows carry zero bounds plus a coefficient, and they point back r rows to the normal
// row at index 0. Sticking gives 0.5 x 1.5 = 0.75. With only axis 0 the contact counts as sliding,
// so the coefficient stays 0.5.
TEST_F(ContactRowsTest, ScaledBoxRowsPointBackToTheirNormalRow)
{
    struct Case {
        int m1;
        int state;
        int rows;
        KaReal coefficient;
        int finalState;
    } cases[] = {
        // Both axes, sticking: the static scale multiplies the coefficient.
        {S, 0, 3, 0.75, kLokdContactStateFrictionRows},
        // Axis 0 only: the contact counts as sliding, no static scaling.
        {N, kLokdContactStateMatched, 2, 0.5, kLokdContactStateSliding},
    };
    for (const Case &k : cases) {
        LokdContactID c = addContact(box, nullptr, 0, 0, 0);
        setModels(c, S, k.m1, N, N, N);
        for (int a = 0; a < 2; ++a) {
            values(c).frictionCoefficient[a] = 0.5;
            values(c).staticFrictionScale[a] = 1.5;
        }
        record(c)->state = k.state;
        ASSERT_EQ(build(c), k.rows);
        // The normal row is not counted, so the count is rows - 1.
        EXPECT_EQ(input->scaled_box_rows, k.rows - 1);
        for (int r = 1; r < k.rows; ++r) {
            EXPECT_EQ(input->normal_offset[r], r);
            EXPECT_DOUBLE_EQ(input->friction_coefficient[r], k.coefficient);
            EXPECT_EQ(input->hi[r], 0.0);
            EXPECT_EQ(input->lo[r], 0.0);
            // lo is a negative zero while hi is a positive zero, and only signbit tells them
            // apart.
            EXPECT_TRUE(std::signbit(input->lo[r]));
        }
        // The whole state is compared. In the second case the matched bit given before the build
        // is not kept, and the state is exactly sliding.
        EXPECT_EQ(record(c)->state, k.finalState);
        KdtContactDestroy(c);
    }
}

// These two models still add both tangent rows, but their bounds are zero even with
// boxFrictionForce 5 set.
TEST_F(ContactRowsTest, ModelsOwnedByTheBridgeGiveZeroBounds)
{
    LokdContactID c = addContact(box, nullptr, 0, 0, 0);
    setModels(c, kLokdFrictionModelBoxProportionalLow, kLokdFrictionModelNeutral, N, N, N);
    values(c).boxFrictionForce[0] = values(c).boxFrictionForce[1] = 5;
    ASSERT_EQ(build(c), 3);
    EXPECT_EQ(input->lo[1], 0);
    EXPECT_EQ(input->hi[1], 0);
    EXPECT_EQ(input->hi[2], 0);
}

// Restitution 0.5 with threshold 1. An approach at -2 is faster than the threshold and gets target
// 0.5 x 2 = 1. An approach at -0.5 is slower, and the separating velocity 1 is not an approach, so
// both get target 0.
TEST_F(ContactRowsTest, RestitutionBouncesOnlyFasterApproaches)
{
    struct Case {
        KaReal vy, target;
    } cases[] = {{-2, 1}, {-0.5, 0}, {1, 0}};
    for (const Case &k : cases) {
        LokdContactID c = addContact(box, nullptr, 0, 0, 0);
        values(c).restitution = 0.5;
        values(c).restitutionThreshold = 1;
        KdtBodySetLinearVelocity(box, 0, k.vy, 0);
        ASSERT_EQ(build(c), 1);
        EXPECT_NEAR(input->c[0], k.target, 1e-12) << k.vy;
        KdtContactDestroy(c);
    }
}

TEST_F(ContactRowsTest, SoftContactSpreadsComplianceOverTheSurface)
{
    // k = compliance / s, b = damping s; with b k / h = 1, gamma = 1/2 and
    // epsilon = k gamma / h^2.
    struct Case {
        KaReal surface, epsilon;
        bool warns;
    } cases[] = {{2, 2.5, false}, {0, 5, true}};
    for (const Case &k : cases) {
        warnings().clear();
        LokdContactID c = addContact(box, nullptr, 0, 0, 0);
        values(c).compliance = 1e-3;
        values(c).damping = 10;
        values(c).options |= kLokdMaterialOptionSoft;
        LokdContactSetSurface(c, k.surface);
        ASSERT_EQ(build(c), 1);
        EXPECT_NEAR(input->epsilon[0], k.epsilon, 1e-9);
        EXPECT_NEAR(input->gamma[0], 0.5, 1e-12);
        EXPECT_EQ(warnings().find("KdtBclAddContact: invalid contact surface, the contact surface is reset to 1.") !=
                      std::string::npos,
                  k.warns);
        // Only the value used for the rows is reset; the stored surface still reads back as given,
        // 0 included.
        EXPECT_EQ(LokdContactGetSurface(c), k.surface);
        KdtContactDestroy(c);
    }
}

// slip 0.02 becomes the row's softness 0.02 / h with gamma 0, and slide 0.3 becomes its target
// velocity.
TEST_F(ContactRowsTest, SlipSettingsGiveFrictionRowsTheirSoftnessAndTarget)
{
    LokdContactID c = addContact(box, nullptr, 0, 0, 0);
    setModels(c, B, N, N, N, N);
    values(c).boxFrictionForce[0] = 1;
    values(c).slip[0] = 0.02;
    values(c).slide[0] = 0.3;
    ASSERT_EQ(build(c), 2);
    EXPECT_NEAR(input->epsilon[1], 0.02 / h, 1e-12);
    EXPECT_EQ(input->gamma[1], 0);
    EXPECT_EQ(input->c[1], 0.3);
}

TEST_F(ContactRowsTest, BasisFollowsTheNormal)
{
    struct Case {
        KaReal n[3], t1[3];
    } cases[] = {
        {{0, 1, 0}, {0, 0, 1}},     // |n.y| dominates: t1 in the y-z plane
        {{1, 0, 0}, {0, 0, -1}},    // t1 in the x-z plane
        {{0, 0, -1}, {-1, 0, 0}},
    };
    for (const Case &k : cases) {
        KaVector3 t1, t2, n2;
        KdtBclContactBasis(k.n, t1, t2);
        expect3(t1, k.t1[0], k.t1[1], k.t1[2]);
        // t2 = n x t1 completes a right-handed unit frame.
        n2[0] = t1[1] * t2[2] - t1[2] * t2[1];
        n2[1] = t1[2] * t2[0] - t1[0] * t2[2];
        n2[2] = t1[0] * t2[1] - t1[1] * t2[0];
        expect3(n2, k.n[0], k.n[1], k.n[2]);
    }
}

// With no direction given, build stores t1 = (0, 0, 1) of the basis for n = y as the direction.
// Rows 1 and 2 then take t1 and t2 = n x t1 = (1, 0, 0) as their linear parts.
TEST_F(ContactRowsTest, FrameStoresTheBasisTangentAsDirectionWhenNoneWasGiven)
{
    LokdContactID c = addContact(box, nullptr, 0, 0, 0);
    setModels(c, B, B, N, N, N);
    ASSERT_EQ(build(c), 3);
    expect3(record(c)->direction, 0, 0, 1);
    expect3(jacobian(1), 0, 0, 1);
    expect3(jacobian(2), 1, 0, 0);
}

// A given direction that is neither unit nor perpendicular to the normal
// still gives unit tangents: the first along its projection on the contact
// plane, the second across it. Both rows then bound a force in newtons.
TEST_F(ContactRowsTest, GivenDirectionGivesUnitTangents)
{
    // In the second case the projection (0.3, 0, 0.4) has length 0.5, which gives t1 = (0.6, 0,
    // 0.8). Here t2 equals t1 x n = (-0.8, 0, 0.6).
    struct Case {
        KaReal d[3], t1[3], t2[3];
    } cases[] = {
        {{2, 1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0.3, 0.5, 0.4}, {0.6, 0, 0.8}, {-0.8, 0, 0.6}},
        {{0, 3, 0}, {0, 0, 1}, {1, 0, 0}},   // along the normal: the basis instead
    };
    for (const Case &k : cases) {
        LokdContactID c = addContact(box, nullptr, 0, 0, 0);
        setModels(c, B, B, N, N, N);
        LokdContactSetDirection(c, k.d[0], k.d[1], k.d[2]);
        // J[0][r] is the linear part of row r for slot 0; the buffers start zeroed.
        KdtKorJacobianBuffer J[2] = {};
        KaVector3 frame[3];
        EXPECT_EQ(KdtBclContactFrame(&c->bclH, J, frame), 3);
        expect3(frame[1], k.t1[0], k.t1[1], k.t1[2]);
        expect3(frame[2], k.t2[0], k.t2[1], k.t2[2]);
        expect3(J[0][1], k.t1[0], k.t1[1], k.t1[2]);
        expect3(J[0][2], k.t2[0], k.t2[1], k.t2[2]);
        KdtContactDestroy(c);
    }
}

// The second body at (0, -0.5, 0) takes slot 1, so each row has two blocks.
TEST_F(ContactRowsTest, AngularRowsActOnBothBodiesWithOppositeSigns)
{
    LokdBodyID other = KdtBodyCreate(world);
    KdtBodySetPosition(other, 0, -0.5, 0);
    KdtBodyEnable(other);
    LokdContactID c = addContact(box, other, 0, 0, 0);
    setModels(c, N, N, B, B, B);
    ASSERT_EQ(build(c), 4);
    ASSERT_EQ(input->num_blocks, 2);
    // n = y, t1 = z, t2 = x; no linear friction rows: the contact slides.
    const KaReal axes[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    for (int r = 1; r < 4; ++r) {
        const KaReal *u = axes[r - 1];
        // Angular rows have no linear part and carry +u on slot 0 and -u on slot 1.
        expect3(jacobian(r, 0), 0, 0, 0);
        expect3(jacobian(r, 0) + 3, u[0], u[1], u[2]);
        expect3(jacobian(r, 1) + 3, -u[0], -u[1], -u[2]);
        EXPECT_EQ(input->row_flags[r] & (kLokdRowAngular | kLokdRowVelocity), kLokdRowAngular | kLokdRowVelocity);
    }
    // Slot 1 is pushed against the normal at its own lever arm (0, 0.5, 0).
    expect3(jacobian(0, 1), 0, -1, 0);
    EXPECT_EQ(record(c)->state, kLokdContactStateSliding);
}

// Box velocity (1, -0.5, 2) plus (2, 0, 0) from the spin gives (3, -0.5, 2). Taken along n = y, t1
// = z and t2 = x, that is (-0.5, 2, 3).
TEST_F(ContactRowsTest, SlipVelocityIsTheRateOfTheFirstThreeRows)
{
    LokdContactID c = addContact(box, nullptr, 0, 0, 0);
    setModels(c, B, B, N, N, N);
    KdtBodySetLinearVelocity(box, 1, -0.5, 2);
    KdtBodySetAngularVelocity(box, 0, 0, 4);   // contact point 0.5 below: adds (2, 0, 0)
    KaVector3 v;
    LokdContactGetSlipVelocity(c, v);
    expect3(v, -0.5, 2, 3);
    // A hinge is not a contact, so the call writes zeros over the preset v[0] = 1.
    LokdConstraintID hinge = KdtHingeCreate(world);
    v[0] = 1;
    KdtBclContactSlipVelocity(&hinge->bclH, v);
    expect3(v, 0, 0, 0);
}

TEST_F(ContactRowsTest, IntegratedSlipAccumulatesWhileStickingAndRestartsWhenApart)
{
    LokdContactID c = addContact(box, nullptr, 0, 0, 0, 0.001);
    setModels(c, B, B, N, N, N);
    values(c).boxFrictionForce[0] = values(c).boxFrictionForce[1] = 10;
    LokdContactGetParams(c)->integratedSlipDisplacement = true;
    // Column-major, with identity rotation and translation (0, 2, 0) in elements 12 to 14. The
    // contact point at the origin therefore becomes (0, -2, 0) in this frame.
    static KaMatrix4 frame = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1};
    record(c)->anchorFrame[0] = frame;
    KdtBodySetLinearVelocity(box, 1, 0, 0);   // along t2 = x

    // Not matched: the accumulation starts from zero at the current point.
    record(c)->slipDisplacement[1] = 5;
    ASSERT_EQ(build(c), 3);
    EXPECT_EQ(record(c)->slipDisplacement[1], 0);
    expect3(record(c)->anchor[0], 0, -2, 0);
    expect3(record(c)->anchor[1], 0, 0, 0);

    record(c)->state |= kLokdContactStateMatched;
    // Each matched build adds v h = h along t2, which is slipDisplacement[1], so two builds give
    // 2h. That sum becomes the position error of row 2.
    build(c);
    build(c);
    EXPECT_NEAR(record(c)->slipDisplacement[1], 2 * h, 1e-15);
    EXPECT_EQ(record(c)->slipDisplacement[0], 0);
    EXPECT_NEAR(input->xi[2], 2 * h, 1e-15);
    EXPECT_EQ(input->row_flags[2] & (kLokdRowPosition | kLokdRowSoftnessGiven), kLokdRowPosition);

    // Apart (negative penetration): the slip restarts before this step's.
    LokdContactSetPenetration(c, -0.01);
    // Negative penetration makes the build drop the sum first, leaving only this step's h.
    build(c);
    EXPECT_NEAR(record(c)->slipDisplacement[1], h, 1e-15);
}

} // namespace test_contact_rows
