#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtconstraint.h"
#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtcontact.h"
#include "kdt/src/kdtlimit.h"
#include "kdt/src/kdtworld.h"
#include "kdt/src/kdtworldstep.h"
#include "test_constraint_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_constraint {

namespace {

// Two bodies in one world, a ball-and-socket joint between them. Body 0 sits
// at (1, 2, 3) turned 90 degrees about z; body 1 at the origin.
class ConstraintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = KdtWorldCreate(4, 4);
        ASSERT_NE(world, nullptr);
        b0 = KdtBodyCreate(world);
        b1 = KdtBodyCreate(world);
        ASSERT_NE(b0, nullptr);
        ASSERT_NE(b1, nullptr);
        KdtBodySetPosition(b0, 1, 2, 3);
        const KaReal h = std::sqrt(0.5);
        KdtBodySetQuaternion(b0, h, 0, 0, h);
        c = KdtBSJointCreate(world);
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override { KdtWorldDestroy(world); }

    static void expectNear3(const KaReal *a, KaReal x, KaReal y, KaReal z, KaReal tol = 1e-12)
    {
        EXPECT_NEAR(a[0], x, tol);
        EXPECT_NEAR(a[1], y, tol);
        EXPECT_NEAR(a[2], z, tol);
    }

    LokdWorld *world = nullptr;
    LokdBody *b0 = nullptr;
    LokdBody *b1 = nullptr;
    LokdConstraintID c = nullptr;
};

TEST_F(ConstraintTest, RawRecordHasTwoSlotsNoRowsAndQuietFriction)
{
    LokPool pool{};
    LokPoolInitDefault(&pool, 1, getLokdConstraintUnionSize(), 0);
    void *junk = LokPoolGetStruct(&pool);
    std::memset(junk, 0x5A, size_t(getLokdConstraintUnionSize()));
    LokPoolPutStruct(&pool, junk);
    LokdConstraintID raw = ConstraintCreate(&pool);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->bclH.bodyCount, 2);
    EXPECT_EQ(raw->bclH.maxRows, -1);
    EXPECT_EQ(raw->world, nullptr);
    EXPECT_EQ(raw->rowBuilder, nullptr);
    EXPECT_EQ(raw->setBodiesCallback, ConstraintSetBodies);
    EXPECT_FALSE(KdtConstraintIsEnabled(raw));
    EXPECT_FALSE(raw->bclH.proportionalFriction);
    for (const LokdConstraintFriction &f : raw->bclH.friction) {
        EXPECT_FALSE(f.enabled);
        EXPECT_EQ(f.staticFrictionScale, 1);
    }
    LokPoolDestroy(&pool);
}

TEST_F(ConstraintTest, FullPoolReturnsNullAndWarnsAndLeavesThePoolAlone)
{
    MessageCapture capture;
    LokPool pool{};
    LokPoolInitDefault(&pool, 1, getLokdConstraintUnionSize(), 0);
    LokPoolSetGrowth(&pool, 0, 0.0f);
    ASSERT_NE(ConstraintCreate(&pool), nullptr);
    EXPECT_EQ(ConstraintCreate(&pool), nullptr);
    EXPECT_EQ(LokPoolGetUsedCount(&pool), 1);
#if KA_DEBUG
    EXPECT_NE(capture.warnings().find("ConstraintCreate: Failed to allocate memory from pool for constraint : "
                                      "current size of that pool is : 1\n"),
              std::string::npos);
#endif
    LokPoolDestroy(&pool);

    // A typed creator in a world with a full pool gives null and binds nothing.
    LokPoolSetGrowth(&world->constraintPool, 0, 0.0f);
    int total = world->totalConstraints;
    LokdConstraintID extra;
    while ((extra = KdtHingeCreate(world)) != nullptr)
        total = world->totalConstraints;
    EXPECT_EQ(world->totalConstraints, total);
    EXPECT_EQ(capture.fatals(), "");
}

TEST_F(ConstraintTest, CreatorInAWorldBindsAndCountsTheConstraint)
{
    EXPECT_EQ(KdtConstraintGetWorld(c), world);
    EXPECT_EQ(world->totalConstraints, 1);
    LokdConstraintID raw = ConstraintCreateInWorld(world);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->world, world);
    EXPECT_EQ(world->totalConstraints, 2);
}

TEST_F(ConstraintTest, EnablingLinksOnceIntoTheWorldAndEachBody)
{
    KdtConstraintSetBodies(c, b0, b1);
    KdtConstraintEnable(c);
    KdtConstraintEnable(c);
    EXPECT_TRUE(KdtConstraintIsEnabled(c));
    EXPECT_EQ(world->enabledConstraintCount, 1);
    EXPECT_EQ(KdtConstraintGetFirst(world), c);
    EXPECT_EQ(KdtConstraintGetNext(c), nullptr);
    for (LokdBody *b : {b0, b1}) {
        ASSERT_NE(b->constraints, nullptr);
        EXPECT_EQ(b->constraints->constraint, c);
        EXPECT_EQ(b->constraints->next, nullptr);
    }
    EXPECT_EQ(c->bclH.solverBody[0], &b0->korBody);
    EXPECT_EQ(c->bclH.comFrame[1], b1->korBody.comTransform);

    KdtConstraintDisable(c);
    KdtConstraintDisable(c);
    EXPECT_FALSE(KdtConstraintIsEnabled(c));
    EXPECT_EQ(world->enabledConstraintCount, 0);
    EXPECT_EQ(world->constraints, nullptr);
    EXPECT_EQ(b0->constraints, nullptr);
    EXPECT_EQ(b1->constraints, nullptr);
    EXPECT_EQ(LokPoolGetUsedCount(&world->constraintNodePool), 0);
}

TEST_F(ConstraintTest, SeveralConstraintsUnlinkFromTheMiddleOfTheLists)
{
    LokdConstraintID d = KdtHingeCreate(world);
    LokdConstraintID e = KdtPrismaticCreate(world);
    for (LokdConstraintID k : {c, d, e}) {
        KdtConstraintSetBodies(k, b0, b1);
        KdtConstraintEnable(k);
    }
    KdtConstraintDisable(d);
    int n = 0;
    for (LokdConstraintID k = KdtConstraintGetFirst(world); k; k = KdtConstraintGetNext(k)) {
        EXPECT_NE(k, d);
        ++n;
    }
    EXPECT_EQ(n, 2);
    n = 0;
    for (LokdConstraintNode *node = b1->constraints; node; node = node->next) {
        EXPECT_NE(node->constraint, d);
        ++n;
    }
    EXPECT_EQ(n, 2);
}

TEST_F(ConstraintTest, ConstraintWithoutBodiesCannotBeEnabled)
{
    MessageCapture capture;
    c->name = "loose";
    KdtConstraintEnable(c);
    EXPECT_FALSE(KdtConstraintIsEnabled(c));
    EXPECT_EQ(world->enabledConstraintCount, 0);
#if KA_DEBUG
    EXPECT_NE(capture.warnings().find("You cannot enable a constraint (loose) without its bodies set.\n"),
              std::string::npos);
#endif
}

TEST_F(ConstraintTest, OneBodyAgainstTheWorldIsEnough)
{
    KdtConstraintSetBodies(c, nullptr, b1);
    KdtConstraintEnable(c);
    EXPECT_TRUE(KdtConstraintIsEnabled(c));
    EXPECT_EQ(c->bodyNode[0], nullptr);
    EXPECT_NE(c->bodyNode[1], nullptr);
}

TEST_F(ConstraintTest, MovingAnAttachmentToAnotherBodyKeepsItsWorldFrame)
{
    KdtConstraintSetBodies(c, b0, nullptr);
    KdtConstraintBodySetPosition(c, 0, 4, -1, 0.5);
    KdtConstraintBodySetAxes(c, 0, 0, 0, 1, 1, 0, 0);
    KaVector3 p, a, s;
    for (LokdBody *to : {b1, (LokdBody *)nullptr, b0}) {
        KdtConstraintSetBody(c, 0, to);
        KdtConstraintBodyGetPosition(c, 0, p);
        KdtConstraintBodyGetAxes(c, 0, a, s);
        expectNear3(p, 4, -1, 0.5);
        expectNear3(a, 0, 0, 1);
        expectNear3(s, 1, 0, 0);
    }
    // In body 0's own frame (turned 90 degrees about z, at (1, 2, 3)), the
    // world point (4, -1, 0.5) is (-3, -3, -2.5), and world x is local -y.
    KdtConstraintBodyGetPositionRel(c, 0, p);
    expectNear3(p, -3, -3, -2.5);
    KdtConstraintBodyGetAxesRel(c, 0, a, s);
    expectNear3(s, 0, -1, 0);
}

TEST_F(ConstraintTest, SetAxisCompletesARightHandedFrame)
{
    MessageCapture capture;
    struct {
        KaReal axis[3], primary[3], secondary[3], normal[3];
    } cases[] = {
        {{0, 0, 2}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    };
    for (const auto &k : cases) {
        KdtConstraintSetAxis(c, k.axis[0], k.axis[1], k.axis[2]);
        for (int slot = 0; slot < 2; ++slot) {
            const KaReal *m = c->bclH.attachment[slot];
            expectNear3(m, k.primary[0], k.primary[1], k.primary[2]);
            expectNear3(m + 4, k.secondary[0], k.secondary[1], k.secondary[2]);
            expectNear3(m + 8, k.normal[0], k.normal[1], k.normal[2]);
        }
    }
    EXPECT_EQ(capture.fatals(), "");
}

TEST_F(ConstraintTest, AxisIsNormalisedAndOnlyAClearlyWrongLengthWarns)
{
    MessageCapture capture;
    c->name = "axle";
    KdtConstraintSetAxis(c, 0, 0, std::sqrt(1.00005));
    EXPECT_EQ(capture.warnings(), "");
    EXPECT_NEAR(c->bclH.attachment[0][2], 1, 1e-15);
    KdtConstraintSetAxis(c, 0, 0, std::sqrt(1.01));
    EXPECT_NEAR(c->bclH.attachment[0][2], 1, 1e-15);
#if KA_DEBUG
    EXPECT_NE(capture.warnings().find("BaseConstraintSetAxis: axle Constraint axis should be unit length.\n"),
              std::string::npos);
#endif
}

TEST_F(ConstraintTest, AxisGivenInTheWorldIsStoredInTheBodyFrame)
{
    KdtConstraintSetBodies(c, b0, b1);
    KdtConstraintSetAxis(c, 1, 0, 0);
    // Body 0 is turned +90 degrees about z: the world x axis is its -y axis.
    expectNear3(c->bclH.attachment[0], 0, -1, 0);
    expectNear3(c->bclH.attachment[1], 1, 0, 0);
    KaVector3 axis;
    KdtConstraintBodyGetAxis(c, 0, axis);
    expectNear3(axis, 1, 0, 0);
}

TEST_F(ConstraintTest, NonPerpendicularAxesAreKeptAndReported)
{
    MessageCapture capture;
    c->name = "bent";
    KdtConstraintBodySetAxesRel(c, 1, 1, 0, 0, 1, 1, 0);
    const KaReal h = std::sqrt(0.5);
    expectNear3(c->bclH.attachment[1] + 4, h, h, 0);
#if KA_DEBUG
    EXPECT_NE(capture.warnings().find("KdtConstraintBodySetAxesRel: bent Primary and Secondary axis are not "
                                      "perpendicular.\n"),
              std::string::npos);
    EXPECT_NE(capture.warnings().find("KdtConstraintBodySetAxesRel: Constraint bent (body 1) matrix is invalid.\n"),
              std::string::npos);
#endif
}

TEST_F(ConstraintTest, UniversalKeepsTheCosineOfItsAxes)
{
    LokdConstraintID u = KdtUniversalCreate(world);
    auto *data = reinterpret_cast<LokdUniversal *>(u);
    KdtConstraintSetAxes(u, 1, 0, 0, 0, 2, 0);
    EXPECT_NEAR(data->axesCosine, 0, 1e-15);
    KdtConstraintSetAxes(u, 1, 0, 0, 1, 1, 0);
    EXPECT_NEAR(data->axesCosine, std::sqrt(0.5), 1e-15);
}

TEST_F(ConstraintTest, ResettingAnEnabledConstraintUnlinksItFromItsBodies)
{
    KdtConstraintSetBodies(c, b0, b1);
    KdtConstraintEnable(c);
    KdtBSJointReset(c);
    EXPECT_FALSE(KdtConstraintIsEnabled(c));
    EXPECT_EQ(b0->constraints, nullptr);
    EXPECT_EQ(KdtConstraintGetBody(c, 0), nullptr);
    EXPECT_EQ(KdtConstraintGetWorld(c), world); // still bound
}

TEST_F(ConstraintTest, DestroyReturnsTheRecordOnceEvenWhenCalledTwice)
{
    MessageCapture capture;
    KdtConstraintSetBodies(c, b0, b1);
    KdtConstraintEnable(c);
    int used = LokPoolGetUsedCount(&world->constraintPool);
    KdtConstraintDestroy(c);
    EXPECT_EQ(LokPoolGetUsedCount(&world->constraintPool), used - 1);
    EXPECT_EQ(world->totalConstraints, 0);
    EXPECT_EQ(world->enabledConstraintCount, 0);
    EXPECT_EQ(b0->constraints, nullptr);
    KdtConstraintDestroy(c);
    EXPECT_EQ(LokPoolGetUsedCount(&world->constraintPool), used - 1);
    EXPECT_EQ(world->totalConstraints, 0);
#if KA_DEBUG
    EXPECT_NE(capture.warnings().find("Destroying a constraint  that is still enabled.  Disabling automatically.\n"),
              std::string::npos);
#endif
}

TEST_F(ConstraintTest, ResetDynamicsClearsTheLastStepsResults)
{
    LokdConstraintID hinge = KdtHingeCreate(world);
    hinge->force[1][0] = 5;
    hinge->torque[0][2] = -1;
    hinge->bclH.rowForce[3] = 9;
    hinge->bclH.friction[2].proportional = true;
    hinge->bclH.friction[2].maxForce = 4;
    hinge->bclH.friction[2].lastStepRow = 7;
    hinge->bclH.friction[1].maxForce = 4;
    KdtConstraintLimitSetInternalPosition(hinge, 0, 1.25);
    KdtConstraintResetDynamics(hinge);
    KaVector3 f;
    KdtConstraintGetForce(hinge, 1, f);
    expectNear3(f, 0, 0, 0, 0);
    EXPECT_EQ(hinge->torque[0][2], 0);
    EXPECT_EQ(hinge->bclH.rowForce[3], 0);
    EXPECT_EQ(hinge->bclH.rowForce[kLokdConstraintMaxRows], kLokdRowForceEndMarker);
    EXPECT_EQ(hinge->bclH.friction[2].maxForce, 0); // proportional: recomputed each step
    EXPECT_EQ(hinge->bclH.friction[2].lastStepRow, 0);
    EXPECT_EQ(hinge->bclH.friction[1].maxForce, 4); // box friction is a setting
    EXPECT_EQ(KdtConstraintLimitGetInternalPosition(hinge, 0), 0);
}

TEST_F(ConstraintTest, WakingNeedsAnAwakeOrKinematicBody)
{
    KdtConstraintSetBodies(c, b0, b1);
    EXPECT_FALSE(KdtBodyIsEnabled(b0));
    EXPECT_FALSE(KdtBodyIsEnabled(b1));
    KdtConstraintWakeBodies(c);
    EXPECT_FALSE(KdtBodyIsEnabled(b0)); // nobody awake: nothing happens
    KdtBodyEnable(b1);
    KdtConstraintWakeBodies(c);
    EXPECT_TRUE(KdtBodyIsEnabled(b0));
}

TEST_F(ConstraintTest, NullAndOutOfRangeArgumentsAreRefused)
{
    MessageCapture capture;
    KdtConstraintEnable(nullptr);
    KdtConstraintSetBody(c, 6, b0);
    EXPECT_EQ(KdtConstraintGetBody(c, -1), nullptr);
    EXPECT_EQ(KdtConstraintGetBody(nullptr, 0), nullptr);
#if KA_DEBUG
    EXPECT_NE(capture.fatals().find("Invalid LokdConstraintID detected in \"KdtConstraintEnable\"().\n"),
              std::string::npos);
    EXPECT_NE(capture.fatals().find("Invalid body index detected in \"KdtConstraintSetBody\"().\n"),
              std::string::npos);
#else
    EXPECT_EQ(capture.fatals(), "");
#endif
}

} // namespace

namespace {

TEST_F(ConstraintTest, BodyStateChangesRefreshTheSolverSlots)
{
    KdtConstraintSetBodies(c, b0, b1);
    KdtConstraintEnable(c);
    ASSERT_EQ(c->bclH.solverBody[1], &b1->korBody);
    KdtBodyFreeze(b1);
    EXPECT_EQ(c->bclH.solverBody[1], nullptr);
    EXPECT_EQ(c->bclH.bodyVelocity[1], nullptr);
    KdtBodyUnFreeze(b1);
    EXPECT_EQ(c->bclH.solverBody[1], &b1->korBody);
    EXPECT_EQ(c->bclH.bodyVelocity[1], b1->korBody.linearVelocity);
}

TEST_F(ConstraintTest, CentreOfMassOffsetKeepsTheAttachmentFixedInTheBody)
{
    KdtConstraintSetBodies(c, b0, b1);
    KdtConstraintBodySetPositionRel(c, 1, 0.5, 0, 0);
    KdtConstraintEnable(c);
    KaMatrix4 shift = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.25, 0, 1};
    KdtBodySetCenterOfMassRelativeTransform(b1, shift);
    KaVector3 p;
    KdtConstraintBodyGetPositionRel(c, 1, p);
    expectNear3(p, 0.5, 0, 0);
    KdtConstraintBodyCOMGetPositionRel(c, 1, p);
    expectNear3(p, 0.5, -0.25, 0);
    KdtConstraintBodyGetPosition(c, 1, p);
    expectNear3(p, 0.5, 0, 0); // body 1 is at the origin, unturned
    EXPECT_EQ(c->visited, 0);
}

} // namespace

// --- one body in two slots, and bodies destroyed under a constraint ---------------

namespace {

// A joint from a body to itself constrains nothing and makes the step's
// system singular (random call sequences reached NaN that way): it is refused
// in both configurations, whichever call asks for it, and the joint stays as
// it was.
TEST_F(ConstraintTest, OneBodyInBothSlotsIsRefusedAndChangesNothing)
{
    KdtConstraintSetBodies(c, b0, b1);
    KdtConstraintSetPosition(c, 0.5, 0, 0);
    const std::vector<char> before(reinterpret_cast<const char *>(c),
                                   reinterpret_cast<const char *>(c) + getLokdConstraintUnionSize());
    MessageCapture capture;
    KdtConstraintSetBodies(c, b0, b0);
    ConstraintSetBodies(c, b1, b1);
    KdtConstraintSetBody(c, 1, b0);
    KdtConstraintSetBody(c, 0, b1);
    const std::vector<char> after(reinterpret_cast<const char *>(c),
                                  reinterpret_cast<const char *>(c) + getLokdConstraintUnionSize());
    EXPECT_TRUE(before == after);
    EXPECT_EQ(KdtConstraintGetBody(c, 0), b0);
    EXPECT_EQ(KdtConstraintGetBody(c, 1), b1);
    const std::string text = "A constraint's bodies cannot be the same body!\n";
#if KA_DEBUG
    EXPECT_NE(capture.fatals().find(text), std::string::npos);
    EXPECT_EQ(capture.warnings().find(text), std::string::npos);
#else
    EXPECT_NE(capture.warnings().find(text), std::string::npos);
#endif
    capture.clear();
    // Swapping the two bodies at once is no conflict; nor is a body against the world.
    KdtConstraintSetBodies(c, b1, b0);
    EXPECT_EQ(KdtConstraintGetBody(c, 0), b1);
    EXPECT_EQ(KdtConstraintGetBody(c, 1), b0);
    KdtConstraintSetBody(c, 0, nullptr);
    KdtConstraintSetBody(c, 1, nullptr);
    KdtConstraintSetBody(c, 0, b0);
    EXPECT_EQ(capture.fatals() + capture.warnings(), "");

    LokdContactID k = KdtContactCreate(world);
    capture.clear();
    LokdContactSetBodies(k, b0, b0);
    EXPECT_EQ(KdtConstraintGetBody(k, 0), nullptr);
    EXPECT_EQ(KdtConstraintGetBody(k, 1), nullptr);
    EXPECT_NE((capture.fatals() + capture.warnings()).find(text), std::string::npos);
}

// A destroyed body leaves every enabled constraint that named it: the slot is
// empty (the attachment stays where it was in the world), and a body made
// later in the same record is not pulled by the old joint.
TEST_F(ConstraintTest, DestroyedBodyLeavesTheConstraintsThatNamedIt)
{
    KdtConstraintSetBodies(c, b0, b1);
    KdtConstraintSetPosition(c, 1, 2, 3);
    KdtConstraintEnable(c);
    LokdConstraintID alone = KdtBSJointCreate(world);
    KdtConstraintSetBodies(alone, b0, nullptr);
    KdtConstraintEnable(alone);
    LokdConstraintID disabled = KdtHingeCreate(world);
    KdtConstraintSetBodies(disabled, nullptr, b0);
    KdtBodyEnable(b0);
    KdtBodyEnable(b1);
    MessageCapture capture;
    KdtBodyDestroyInWorld(b0);

    EXPECT_EQ(KdtConstraintGetBody(c, 0), nullptr);
    EXPECT_EQ(KdtConstraintGetBody(c, 1), b1);
    EXPECT_TRUE(KdtConstraintIsEnabled(c)); // still holds body 1 against the world
    KaVector3 p;
    KdtConstraintBodyGetPosition(c, 0, p);
    expectNear3(p, 1, 2, 3);
    EXPECT_EQ(KdtConstraintGetBody(alone, 0), nullptr);
    EXPECT_FALSE(KdtConstraintIsEnabled(alone)); // nothing left to hold
    EXPECT_EQ(KdtConstraintGetBody(disabled, 1), nullptr);
    KdtConstraintEnable(disabled); // without bodies: refused, links nothing
    EXPECT_FALSE(KdtConstraintIsEnabled(disabled));
    // Body 1's list holds the one node of c; the nodes of the dead body went back.
    ASSERT_NE(b1->constraints, nullptr);
    EXPECT_EQ(b1->constraints->next, nullptr);
    EXPECT_EQ(LokPoolGetUsedCount(&world->constraintNodePool), 1);

    // The next body takes the freed record and is left alone by both joints.
    LokdBodyID fresh = KdtBodyCreate(world);
    ASSERT_EQ(fresh, b0);
    KdtBodySetPosition(fresh, 10, 0, 0);
    KdtBodyEnable(fresh);
    EXPECT_EQ(fresh->constraints, nullptr);
    KdtWorldSetGravity(world, 0, 0, 0);
    for (int i = 0; i < 5; ++i)
        KdtWorldStep(world, 0.01);
    KaVector3 at;
    KdtBodyGetPosition(fresh, at);
    expectNear3(at, 10, 0, 0, 1e-12);
}

// A constraint record taken from another pool than the world's, disabled,
// still lets go of a destroyed body: the body finds every constraint that
// names it, whichever pool holds it, enabled or not. Nothing is reported for
// disabled constraints, and a body made later in the record is named by none.
TEST_F(ConstraintTest, DisabledConstraintOfAnotherPoolLetsGoOfADestroyedBody)
{
    LokPool other{};
    LokPoolInitDefault(&other, 2, getLokdConstraintUnionSize(), 0);
    LokdConstraintID foreign = KdtHingeCreateInPool(&other);
    LokdConstraintID second = KdtBSJointCreateInPool(&other);
    ASSERT_NE(foreign, nullptr);
    ASSERT_NE(second, nullptr);
    KdtConstraintSetBodies(foreign, b0, b1);
    KdtConstraintSetBodies(second, b1, b0);
    KdtConstraintSetBodies(c, b0, nullptr);
    // A body outside any world, named by a constraint of the other pool.
    LokdBodyID loose = KdtBodyCreateInPool(&world->bodyPool);
    ASSERT_NE(loose, nullptr);
    LokdConstraintID third = KdtHingeCreateInPool(&other);
    ASSERT_NE(third, nullptr);
    KdtConstraintSetBodies(third, loose, nullptr);

    MessageCapture capture;
    KdtBodyDestroyInWorld(b0);
    KdtBodyDestroy(loose, &world->bodyPool);
    EXPECT_TRUE(capture.warnings().empty()) << capture.warnings();
    EXPECT_EQ(KdtConstraintGetBody(foreign, 0), nullptr);
    EXPECT_EQ(KdtConstraintGetBody(foreign, 1), b1);
    EXPECT_EQ(KdtConstraintGetBody(second, 0), b1);
    EXPECT_EQ(KdtConstraintGetBody(second, 1), nullptr);
    EXPECT_EQ(KdtConstraintGetBody(c, 0), nullptr);
    EXPECT_EQ(KdtConstraintGetBody(third, 0), nullptr);

    // The freed records come back as bodies that nothing names.
    LokdBodyID fresh = KdtBodyCreate(world);
    LokdBodyID fresh2 = KdtBodyCreate(world);
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh2, nullptr);
    EXPECT_EQ(fresh->namedBy, nullptr);
    EXPECT_EQ(fresh2->namedBy, nullptr);
    // Body 1 is named by the two constraints of the other pool; destroying
    // them leaves its list empty.
    int named = 0;
    for (LokdBodyLink *l = b1->namedBy; l; l = l->next)
        ++named;
    EXPECT_EQ(named, 2);
    KdtConstraintDestroyInPool(foreign, &other);
    KdtConstraintDestroyInPool(second, &other);
    KdtConstraintDestroyInPool(third, &other);
    EXPECT_EQ(b1->namedBy, nullptr);
    LokPoolDestroy(&other);
}

// An enabled constraint still holding a body that is destroyed is the
// caller's mistake: reported once, in both configurations, and the
// constraint lets go of the body. Contacts, which the collision pass owns,
// let go silently.
TEST_F(ConstraintTest, DestroyingABodyHeldByAnEnabledConstraintIsReported)
{
    c->name = "elbow";
    KdtConstraintSetBodies(c, b0, b1);
    KdtConstraintEnable(c);
    LokdContactID contact = KdtContactCreate(world);
    ASSERT_NE(contact, nullptr);
    LokdContactSetBodies(contact, b0, nullptr);
    KdtConstraintEnable(contact);
    KdtBodyEnable(b0);
    KdtBodyEnable(b1);
    MessageCapture capture;
    KdtBodyDestroyInWorld(b0);
    const std::string &w = capture.warnings();
    const size_t at = w.find("still hold it");
    ASSERT_NE(at, std::string::npos) << w;
    EXPECT_EQ(w.find("still hold it", at + 1), std::string::npos) << w; // one report
    EXPECT_NE(w.find("KdtBodyDestroyInWorld: body (unnamed) is destroyed while 1 enabled constraint(s) (elbow "
                     "first) still hold it"),
              std::string::npos)
        << w;
    EXPECT_TRUE(capture.fatals().empty()) << capture.fatals();
    EXPECT_EQ(KdtConstraintGetBody(c, 0), nullptr);
    EXPECT_EQ(KdtConstraintGetBody(contact, 0), nullptr);
    EXPECT_FALSE(KdtConstraintIsEnabled(contact));
    EXPECT_TRUE(KdtConstraintIsEnabled(c)); // holds body 1 against the world
    for (int i = 0; i < 3; ++i)
        KdtWorldStep(world, 0.01);
}

// A world destroyed while constraints of another pool name its bodies, or
// its constraints name bodies of another pool, leaves no record of the
// other pools in a list of its freed records: the survivors can be changed
// and destroyed afterwards (the sanitizers of the debug configuration watch).
TEST_F(ConstraintTest, DestroyedWorldLeavesNoLinksInTheRecordsOfOtherPools)
{
    LokdWorldID doomed = KdtWorldCreate(2, 2);
    ASSERT_NE(doomed, nullptr);
    LokdBodyID inside = KdtBodyCreate(doomed);
    LokdConstraintID its = KdtHingeCreate(doomed);
    ASSERT_NE(inside, nullptr);
    ASSERT_NE(its, nullptr);
    KdtConstraintSetBody(its, 0, b1);      // a body of the fixture's world
    KdtConstraintSetBody(c, 0, inside);    // the fixture's constraint names a doomed body
    KdtWorldDestroy(doomed);
    EXPECT_EQ(KdtConstraintGetBody(c, 0), nullptr);
    EXPECT_EQ(b1->namedBy, nullptr);
    KdtConstraintSetBodies(c, b0, b1);
    KdtBodyDestroyInWorld(b1);
    EXPECT_EQ(KdtConstraintGetBody(c, 1), nullptr);
}

} // namespace

} // namespace test_constraint
