#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "kaglobals/include/kamath.h"
#include "kdt/src/kdtpack.h"
#include "kdtkor/src/kdtkorinput.h"
#include "test_constraint_support.h"
#include "test_partition_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_pack {

namespace {

std::vector<LokdBclHeader *> sBuilt; // headers in the order the builders ran

// Three linear rows that hold slot 0's body against slot 1's (or the world):
// Jacobian +I on slot 0 and -I on slot 1, unbounded.
int threeRows(KdtKorInput *input, LokdBclHeader *h, LokdConstraintParameters *)
{
    sBuilt.push_back(h);
    KdtKorJacobianBuffer jac[kLokdConstraintMaxBodies] = {};
    KdtKorRowView view;
    KdtKorInputGetRowView(input, &view, jac);
    for (int r = 0; r < 3; ++r) {
        view.lo[r] = -DBL_MAX;
        view.hi[r] = DBL_MAX;
        jac[0][r][r] = 1.0;
        jac[1][r][r] = -1.0;
    }
    return KdtKorInputAddConstraint(input, &view, h->solverBody, h->bodyCount, 3, h->typeId) ? 3 : 0;
}

int noRows(KdtKorInput *, LokdBclHeader *h, LokdConstraintParameters *)
{
    sBuilt.push_back(h);
    return 0;
}

int sScribbledAt = -1; // the first row scribbleNoRows wrote

// A caller's builder that writes straight into the rows after the packed
// ones (no row view) and keeps none of them.
int scribbleNoRows(KdtKorInput *input, LokdBclHeader *h, LokdConstraintParameters *)
{
    sBuilt.push_back(h);
    sScribbledAt = input->num_rows;
    for (int r = input->num_rows; r < input->num_rows + 9 && r < input->max_rows; ++r) {
        input->xi[r] = input->c[r] = input->lo[r] = input->hi[r] = 7.0;
        input->epsilon[r] = input->gamma[r] = 7.0;
        input->row_flags[r] = 0x7f;
    }
    return 0;
}

const KaReal kStepAndGravity[4] = {0.01, 0.0, -9.81, 0.0};

// A partition scene with an input to pack into.
struct PackScene : PartitionScene {
    KdtKorInput *input = KdtKorInputCreate(nullptr);
    PackScene() { sBuilt.clear(); }
    ~PackScene()
    {
        KdtKorInputFree(input, nullptr);
        KaMemoryAPI.destroy(input);
    }
    int pack(int p, KaReal h = 0.01)
    {
        KdtKorInputResize(input, out.constraintCount[p] + 1, out.bodyCount[p] + 1, 64, nullptr);
        return KdtPackPartition(&out, p, h, kStepAndGravity, nullptr, input);
    }
    // Solved row forces as the solver would leave them: lambda, then J^T lambda
    // per block (scale 0: the bodies' accumulators stay untouched).
    void solve(const std::vector<double> &lambda)
    {
        for (size_t r = 0; r < lambda.size(); ++r)
            input->lambda[r] = lambda[r];
        KdtKorInputApplyConstraintForces(input, 0.0);
    }
};

TEST(Pack, BodyGetsGravityImpulseAsForceAndAStep)
{
    PackScene s;
    LokdBody *b = s.body();
    LokdBody *lone = s.body();
    KdtBodySetMass(b, 2.0);
    s.joint(b, nullptr)->rowBuilder = threeRows;
    KdtBodyAddForce(b, 1, 0, 0);
    KdtBodyAddImpulse(b, 4, 0, 0);
    b->angularImpulse[2] = 0.5;
    const int before = KdtBodyGetEnabledTime(b);
    s.partition();
    for (int p = 0; p < s.out.nPartitions; ++p)
        s.pack(p);

    KaVector3 f, t;
    KdtBodyGetForce(b, f);
    KdtBodyGetTorque(b, t);
    EXPECT_DOUBLE_EQ(f[0], 1.0 + 4.0 / 0.01);
    EXPECT_DOUBLE_EQ(f[1], 2.0 * -9.81);
    EXPECT_DOUBLE_EQ(t[2], 0.5 / 0.01);
    EXPECT_EQ(b->impulsePending, 0);
    EXPECT_EQ(b->linearImpulse[0], 0.0);
    EXPECT_EQ(b->angularImpulse[2], 0.0);
    EXPECT_EQ(KdtBodyGetEnabledTime(b), before + 1);
    EXPECT_NE(b->korBody.flags & kKdtKorBodyHasConstraints, 0);
    EXPECT_EQ(lone->korBody.flags & kKdtKorBodyHasConstraints, 0);
}

TEST(Pack, ImpulseWaitsForAPositiveStep)
{
    LokdWorld *w = KdtWorldCreate(1, 0);
    LokdBody *b = KdtBodyCreate(w);
    KdtBodyAddImpulse(b, 4, 0, 0);
    const KaReal g[3] = {0, 0, 0};
    KdtBodyPrepareForStep(b, 0.0, g);
    EXPECT_EQ(b->impulsePending, 1);
    EXPECT_EQ(b->korBody.force[0], 0.0);
    KdtBodyPrepareForStep(nullptr, 0.01, g);
    KdtWorldDestroy(w);
}

// A body shared by a primary and a secondary partition is prepared once.
TEST(Pack, SecondaryPartitionBodiesGetGravityOnce)
{
    PackScene s;
    KdtPartitionParamsSetCrossGroupingEnabled(&s.params, 1);
    LokdBody *a = s.body(), *b = s.body();
    s.joint(a, b, /*weak*/ true)->rowBuilder = threeRows;
    s.partition();
    ASSERT_EQ(s.out.nPartitions, 3);
    ASSERT_EQ(s.out.secondary[2], 1);
    for (int p = 0; p < 3; ++p)
        s.pack(p);
    for (LokdBody *body : {a, b}) {
        EXPECT_DOUBLE_EQ(body->korBody.force[1], -9.81);
        EXPECT_EQ(KdtBodyGetEnabledTime(body), 1);
    }
    EXPECT_EQ(s.input->num_constraints, 1);
    EXPECT_EQ(s.input->num_rows, 3);
}

// The builder of the middle constraint adds nothing: it leaves the partition
// for this step, the last one takes its place, and the results it still held
// from an earlier step are cleared, since it exerts no force now.
TEST(Pack, DroppedConstraintLeavesThePartitionAndReportsNoForce)
{
    PackScene s;
    LokdBody *a = s.body(), *b = s.body();
    for (int i = 0; i < 3; ++i)
        s.joint(a, b);
    s.partition();
    ASSERT_EQ(s.out.nPartitions, 1);
    ASSERT_EQ(s.out.constraintCount[0], 3);
    LokdConstraintID *list = s.out.constraints + s.out.constraintStart[0];
    LokdConstraintID first = list[0], middle = list[1], third = list[2];
    first->rowBuilder = threeRows;
    middle->rowBuilder = noRows;
    third->rowBuilder = threeRows;
    middle->force[0][1] = 5.0;
    middle->torque[1][2] = 1.0;
    middle->bclH.rowForce[0] = 7.0;
    middle->bclH.rowFlags[0] = 3;

    EXPECT_EQ(s.pack(0), 12); // Jacobian rows: 3 rows x 2 bodies x 2 constraints
    ASSERT_EQ(sBuilt.size(), 3u);
    EXPECT_EQ(sBuilt[0], &first->bclH);
    EXPECT_EQ(sBuilt[1], &middle->bclH);
    EXPECT_EQ(sBuilt[2], &third->bclH);
    ASSERT_EQ(s.out.constraintCount[0], 2);
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(list[1], third);
    for (LokdConstraintID c : {first, middle, third})
        EXPECT_EQ(c->bclH.gflag, 0);
    EXPECT_EQ(middle->force[0][1], 0.0);
    EXPECT_EQ(middle->torque[1][2], 0.0);
    EXPECT_EQ(middle->bclH.rowForce[0], kLokdRowForceEndMarker);
    EXPECT_EQ(middle->bclH.rowFlags[0], 0);

    first->weak = 3;
    s.solve({1, 2, 3, 4, 5, 6});
    KdtUnpackPartition(s.input, 0, &s.out);
    const int slotA = first->body[0] == a ? 0 : 1;
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(first->force[slotA][k], 1.0 + k);
        EXPECT_DOUBLE_EQ(first->force[1 - slotA][k], -(1.0 + k));
        EXPECT_DOUBLE_EQ(third->force[slotA][k], 4.0 + k);
        EXPECT_DOUBLE_EQ(first->bclH.rowForce[k], 1.0 + k);
    }
    EXPECT_EQ(first->bclH.rowForce[3], kLokdRowForceEndMarker);
    EXPECT_EQ(first->weak, 2); // weak for one step: cleared; weak until changed: kept
}

// The limit of a proportional friction member is mu times the part of the
// constraint force normal to its axis: mu |F - (F.u) u|.
TEST(Pack, ProportionalFrictionFollowsTheConstraintForce)
{
    struct Case {
        int member;        // 0-2 linear axes, 3-5 angular ones
        double turnZ;      // rotation of the body about z (rad)
        double expected;   // N
    } cases[] = {
        {0, 0.0, 5.0},           // axis x, force along y: all normal
        {1, 0.0, 0.0},           // axis y: force along the axis
        {2, 0.0, 5.0},           // axis z
        {3, 0.0, 5.0},           // angular member 3 uses linear axis 0
        {4, 0.0, 0.0},
        {0, M_PI / 2, 0.0},      // body turned: its x axis is the world y
        {0, M_PI / 4, 5.0 * std::sqrt(0.5)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "member " << k.member << " turn " << k.turnZ);
        PackScene s;
        LokdBody *b = s.body();
        KaMatrix4 tm;
        KaMatrix4MakeIdentity(tm);
        tm[0] = tm[5] = std::cos(k.turnZ);
        tm[1] = std::sin(k.turnZ);
        tm[4] = -std::sin(k.turnZ);
        LokdConstraintID c = s.joint(b, nullptr); // attachment axes: the body's axes
        c->rowBuilder = threeRows;
        KdtBodySetTransform(b, tm);
        LokdConstraintFriction &f = c->bclH.friction[k.member];
        f.coefficient = 0.5;
        f.partReferenceIndex = 0;
        KdtConstraintFrictionSetProportional(&f, true);
        KdtConstraintFrictionSetEnabled(&f, true);
        ASSERT_TRUE(c->bclH.proportionalFriction);
        s.partition();
        s.pack(0);
        s.solve({0, 10, 0});
        KdtUnpackPartition(s.input, 0, &s.out);
        EXPECT_NEAR(f.maxForce, k.expected, 1e-12);
        EXPECT_TRUE(c->bclH.proportionalFriction);
    }

    // Without an enabled proportional member the flag drops.
    PackScene s;
    LokdBody *b = s.body();
    LokdConstraintID c = s.joint(b, nullptr);
    c->rowBuilder = threeRows;
    c->bclH.proportionalFriction = true;
    c->bclH.friction[0].maxForce = 3.0;
    s.partition();
    s.pack(0);
    s.solve({0, 10, 0});
    KdtUnpackPartition(s.input, 0, &s.out);
    EXPECT_FALSE(c->bclH.proportionalFriction);
    EXPECT_EQ(c->bclH.friction[0].maxForce, 3.0);
}

TEST(Pack, UnpackDerivesTheBodyFrameFromTheCentreOfMassFrame)
{
    PackScene s;
    LokdBody *b = s.body();
    KaMatrix4 rel;
    KaMatrix4MakeIdentity(rel);
    rel[12] = 0.5; // centre of mass 0.5 m along the body's x axis
    KdtBodySetCenterOfMassRelativeTransform(b, rel);
    s.partition();
    s.pack(0);
    // The integrator moved and turned the centre-of-mass frame: a quarter turn
    // about z at (1, 2, 3).
    KaReal *com = b->korBody.comTransform;
    KaMatrix4MakeIdentity(com);
    com[0] = com[5] = 0.0;
    com[1] = 1.0;
    com[4] = -1.0;
    com[12] = 1.0;
    com[13] = 2.0;
    com[14] = 3.0;
    KdtUnpackPartition(s.input, 0, &s.out);
    KaMatrix4 expected;
    KaMatrix4TMCompose(expected, b->comRelativeInverse, com);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(b->transform[i], expected[i], 1e-15) << i;
    // The body origin sits 0.5 m behind the centre of mass along the turned x axis.
    EXPECT_NEAR(b->transform[12], 1.0, 1e-15);
    EXPECT_NEAR(b->transform[13], 1.5, 1e-15);
}

TEST(Pack, BadArgumentsPackNothing)
{
    PackScene s;
    s.body();
    s.partition();
    EXPECT_EQ(KdtPackPartition(nullptr, 0, 0.01, kStepAndGravity, nullptr, s.input), 0);
    EXPECT_EQ(KdtPackPartition(&s.out, 1, 0.01, kStepAndGravity, nullptr, s.input), 0);
    EXPECT_EQ(KdtPackPartition(&s.out, -1, 0.01, kStepAndGravity, nullptr, s.input), 0);
    EXPECT_EQ(KdtPackPartition(&s.out, 0, 0.01, nullptr, nullptr, s.input), 0);
    EXPECT_EQ(KdtPackPartition(&s.out, 0, 0.01, kStepAndGravity, nullptr, nullptr), 0);
    KdtUnpackPartition(nullptr, 0, &s.out);
    KdtUnpackPartition(s.input, 3, &s.out);
}

#if KA_DEBUG
TEST(Pack, NegativeMaxRowsIsReported)
{
    PackScene s;
    LokdBody *b = s.body();
    LokdConstraintID c = s.joint(b, nullptr);
    c->rowBuilder = noRows;
    s.partition();
    c->bclH.maxRows = -2;
    MessageCapture capture;
    s.pack(0);
    EXPECT_NE(MessageCapture::fatals().find("maxRows in constraint header is negative (-2) for constraint type 0"),
              std::string::npos);
}
#endif

} // namespace

// A ball joint's build leaves the rows the reset cleared as they are; after
// a caller's builder wrote into them (and kept nothing) they must be
// cleared again: the joint's rows come out as in a partition of its own.
TEST(Pack, BallJointRowsAreClearedAgainAfterACallersBuilderWroteThem)
{
    std::vector<double> packed[2];
    for (int scribble = 0; scribble < 2; ++scribble) {
        PackScene s;
        LokdBody *b = s.body();
        KdtBodySetPosition(b, 0.3, -1.0, 0.2);
        // The partition lists a body's constraints newest first.
        KdtConstraintSetPosition(s.joint(b, nullptr), 0.1, -0.2, 0.0);
        if (scribble)
            s.joint(b, nullptr)->rowBuilder = scribbleNoRows;
        sScribbledAt = -1;
        s.partition();
        // A softness record with its step fields, as the world step sets them.
        LokdConstraintParameters softness = s.world->constraintParameters;
        softness.timeStep = 0.01;
        softness.invTimeStep = 100.0;
        softness.invTimeStep2 = 1e4;
        KdtKorInputResize(s.input, s.out.constraintCount[0] + 1, s.out.bodyCount[0] + 1, 64, nullptr);
        KdtPackPartition(&s.out, 0, 0.01, kStepAndGravity, &softness, s.input);
        ASSERT_EQ(s.input->num_rows, 3);
        if (scribble) {
            ASSERT_EQ(sScribbledAt, 0); // it ran first, over the joint's rows to be
        }
        const KdtKorInput &in = *s.input;
        for (int r = 0; r < 3; ++r) {
            for (const KaReal *a : {in.xi, in.c, in.lo, in.hi, in.epsilon, in.gamma})
                packed[scribble].push_back(a[r]);
            packed[scribble].push_back(in.row_flags[r]);
        }
        packed[scribble].insert(packed[scribble].end(), in.jacobian, in.jacobian + 6 * in.num_jacobian_rows);
    }
    ASSERT_EQ(packed[0].size(), packed[1].size());
    EXPECT_EQ(std::memcmp(packed[0].data(), packed[1].data(), sizeof(double) * packed[0].size()), 0);
}

} // namespace test_pack
