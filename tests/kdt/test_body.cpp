/*
 * Tests the kdt body API on a world from WorldTest: creation defaults, reset, linking into and out
 * of the world's enabled list, and the enable and disable callbacks that this causes. They also
 * cover freezing and kinematic states, the auto-disable motion test, mass and inertia, pose
 * setting and the velocities that MoveTo derives, forces and impulses, destruction and pool reuse,
 * and null or stale handles. BodyTest installs callbacks that record into global vectors, cleared
 * in each SetUp. Warnings, fatals and infos are captured by the support code, and many of them are
 * expected only when KA_DEBUG is set.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtworld.h"
#include "test_body_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_body {

using namespace kdttest;

namespace {

// Globals because the callbacks are plain function pointers with no context argument; SetUp clears
// them before each test.
std::vector<LokdBodyID> gEnabled;
std::vector<LokdBodyID> gDisabled;
void onEnable(LokdBodyID b) { gEnabled.push_back(b); }
void onDisable(LokdBodyID b) { gDisabled.push_back(b); }

// A world whose enable and disable callbacks record the bodies they see.
class BodyTest : public WorldTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, since world is used right after it.
        WorldTest::SetUp();
        gEnabled.clear();
        gDisabled.clear();
        // The callbacks are installed before the body is created, so every transition of that body
        // is recorded.
        KdtWorldSetEnableCallback(world, onEnable);
        KdtWorldSetDisableCallback(world, onDisable);
        body = KdtBodyCreate(world);
        ASSERT_NE(body, nullptr);
    }
    LokdBodyID body = nullptr;
};

std::vector<LokdBodyID> enabledList(LokdWorldID w)
{
    std::vector<LokdBodyID> out;
    // Follows enabledNext from the world's head; the order is list order, which puts the newest
    // enabled body first.
    for (LokdBodyID b = w->enabledBodies; b; b = b->enabledNext)
        out.push_back(b);
    return out;
}

// Tolerance for results that are exact up to rounding.
const KaReal kTight = 1e-12;

} // namespace

// ---------------------------------------------------------------------------
// Creation and defaults

TEST_F(BodyTest, CreatedBodyIsDisabledInWorldWithDefaults)
{
    EXPECT_EQ(KdtBodyGetFirst(world), body);
    EXPECT_EQ(KdtBodyGetWorld(body), world);
    EXPECT_EQ(KdtWorldGetTotalBodies(world), 1);
    EXPECT_EQ(KdtWorldGetEnabledBodies(world), 0);
    EXPECT_FALSE(KdtBodyIsEnabled(body));
    // A disabled body reports an enabled time of -1.
    EXPECT_EQ(KdtBodyGetEnabledTime(body), -1);
    EXPECT_TRUE(gEnabled.empty());

    EXPECT_EQ(body->korBody.tag, 100);
    EXPECT_EQ(KdtBodyGetSolverGroup(body), -1);
    EXPECT_EQ(KdtBodyGetLastPartitionIndex(body), 0);
    EXPECT_EQ(KdtBodyGetPartition(body), -1);
    EXPECT_TRUE(KdtBodyIsDynamic(body));
    EXPECT_EQ(KdtBodyGetMass(body), 1.0);
    EXPECT_EQ(body->korBody.invMass, 1.0);
    EXPECT_EQ(KdtBodyGetSafeTime(body), DBL_MAX);
    EXPECT_EQ(body->node_data.mergeRoot, body);
    EXPECT_EQ(body->node_data.spare, -1);
    // Body records are 16-byte aligned.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(body) % 16, 0u);

    KaMatrix3 inertia;
    KdtBodyGetInertiaTensor(body, inertia);
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(inertia[i], i % 4 == 0 ? 0.4 : 0.0);
    for (int r = 0; r < 3; ++r) {
        EXPECT_DOUBLE_EQ(body->korBody.bodyInvInertia[r][r], 2.5);
        EXPECT_DOUBLE_EQ(body->korBody.worldInvInertia[r][r], 2.5);
    }
    // Column 3 of the world inertia slots holds the mass, 1 by default.
    EXPECT_EQ(body->korBody.worldInertia[0][3], 1.0);
    EXPECT_EQ(body->korBody.worldInvInertia[0][3], 1.0);

    KaVector4 q;
    KdtBodyGetQuaternion(body, q);
    EXPECT_EQ(q[0], 1.0);
    // Identity quaternion, w first.
    EXPECT_EQ(q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 0.0);
    KaVector3 axis;
    KdtBodyGetFastSpinAxis(body, axis);
    // The default fast spin axis is (0, 1, 0) exactly, but it starts disabled.
    expectVector(axis, 0, 1, 0, 0);
    EXPECT_FALSE(KdtBodyIsFastSpinAxisEnabled(body));
    EXPECT_EQ(KdtBodyGetAutoDisableVelocityThreshold(body), 0.02);
    EXPECT_EQ(KdtBodyGetAutoDisableAngularVelocityThreshold(body), 0.001);
    EXPECT_EQ(KdtBodyGetAutoDisableAccelerationThreshold(body), 0.002);
    EXPECT_EQ(KdtBodyGetAutoDisableAngularAccelerationThreshold(body), 0.002);
    EXPECT_EQ(KdtBodyGetAutoDisableAliveWindow(body), 10);
}

TEST_F(BodyTest, ResetRestoresDefaultsButKeepsWorldAndSolverGroup)
{
    KdtBodySetSolverGroup(body, 3);
    KdtBodyEnable(body);
    KdtBodySetMass(body, 7);
    KdtBodySetPosition(body, 1, 2, 3);
    KdtBodySetLinearVelocity(body, 1, 0, 0);
    KdtBodyAddForce(body, 0, 5, 0);
    KdtBodySetUserData(body, this);
    KdtBodySetAutoDisableAliveWindow(body, 99);

    // Reset disables through the callback, restores default mass, pose, velocity, force, user data
    // and alive window, and keeps the world link and solver group.
    KdtBodyReset(body);
    EXPECT_FALSE(KdtBodyIsEnabled(body));
    EXPECT_EQ(gDisabled.size(), 1u);
    EXPECT_EQ(KdtBodyGetWorld(body), world);
    EXPECT_EQ(KdtBodyGetFirst(world), body);
    EXPECT_EQ(KdtBodyGetSolverGroup(body), 3);
    EXPECT_EQ(KdtBodyGetMass(body), 1.0);
    EXPECT_EQ(KdtBodyGetUserData(body), nullptr);
    EXPECT_EQ(KdtBodyGetAutoDisableAliveWindow(body), 10);
    KaVector3 v;
    KdtBodyGetPosition(body, v);
    expectVector(v, 0, 0, 0, 0);
    KdtBodyGetLinearVelocity(body, v);
    expectVector(v, 0, 0, 0, 0);
    KdtBodyGetForce(body, v);
    expectVector(v, 0, 0, 0, 0);
}

TEST_F(BodyTest, DefaultAutoDisableParametersApplyAtNextReset)
{
    KaReal v, w, a, alpha;
    int window;
    // The defaults are shared by every body, so they are saved here and restored at the end for
    // later tests.
    KdtBodyGetDefaultAutoDisableParameters(&v, &w, &a, &alpha, &window);
    KdtBodySetDefaultAutoDisableParameters(0.5, 0.25, 0.125, 0.0625, 3);
    // Setting new defaults leaves existing bodies alone until their next reset.
    EXPECT_EQ(KdtBodyGetAutoDisableVelocityThreshold(body), 0.02);
    KdtBodyReset(body);
    EXPECT_EQ(KdtBodyGetAutoDisableVelocityThreshold(body), 0.5);
    EXPECT_EQ(KdtBodyGetAutoDisableAngularAccelerationThreshold(body), 0.0625);
    EXPECT_EQ(KdtBodyGetAutoDisableAliveWindow(body), 3);
    KdtBodySetDefaultAutoDisableParameters(v, w, a, alpha, window);
}

TEST_F(BodyTest, CopyIsReportedUnimplementedAndGivesAFreshBody)
{
    KdtBodySetMass(body, 5);
    LokdBodyID copy = KdtBodyCopy(body, world);
    // Copy logs a fatal message and still returns a new body with default mass, which is counted
    // in the world.
    EXPECT_TRUE(contains(fatals(), "{0}KdtBodyCopy: NOT YET IMPLEMENTED.\n"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, body);
    EXPECT_EQ(KdtBodyGetMass(copy), 1.0);
    EXPECT_EQ(KdtWorldGetTotalBodies(world), 2);
}

// ---------------------------------------------------------------------------
// Enable state and the world's callbacks

TEST_F(BodyTest, EnableLinksOnceAndCallsCallbackOnlyOnTransition)
{
    KdtBodyEnable(body);
    EXPECT_TRUE(KdtBodyIsEnabled(body));
    // Enabling starts the enabled time at 0.
    EXPECT_EQ(KdtBodyGetEnabledTime(body), 0);
    EXPECT_EQ(enabledList(world), std::vector<LokdBodyID>{body});
    ASSERT_EQ(gEnabled.size(), 1u);
    EXPECT_EQ(gEnabled[0], body);

    KdtBodySetEnabledTime(body, 7);
    KdtBodyEnable(body); // already enabled: restarts the count, no second link
    EXPECT_EQ(KdtBodyGetEnabledTime(body), 0);
    EXPECT_EQ(KdtWorldGetEnabledBodies(world), 1);
    EXPECT_EQ(gEnabled.size(), 1u);

    KdtBodyDisable(body);
    EXPECT_FALSE(KdtBodyIsEnabled(body));
    // Disabling clears the partition to -1.
    EXPECT_EQ(KdtBodyGetPartition(body), -1);
    EXPECT_TRUE(enabledList(world).empty());
    EXPECT_EQ(KdtWorldGetEnabledBodies(world), 0);
    ASSERT_EQ(gDisabled.size(), 1u);
    // A second disable is not a transition, so no callback fires.
    KdtBodyDisable(body);
    EXPECT_EQ(gDisabled.size(), 1u);
}

TEST_F(BodyTest, WithoutCallbackVariantsLinkSilently)
{
    KdtBodyEnableWithoutCallback(body);
    EXPECT_EQ(KdtWorldGetEnabledBodies(world), 1);
    KdtBodyDisableWithoutCallback(body);
    EXPECT_EQ(KdtWorldGetEnabledBodies(world), 0);
    EXPECT_TRUE(gEnabled.empty());
    EXPECT_TRUE(gDisabled.empty());
}

TEST_F(BodyTest, DisablingAMiddleBodyKeepsTheEnabledListIntact)
{
    // Each enable links at the head, so the list runs b3, b2, body.
    LokdBodyID b2 = KdtBodyCreate(world), b3 = KdtBodyCreate(world);
    KdtBodyEnable(body);
    KdtBodyEnable(b2);
    KdtBodyEnable(b3);
    EXPECT_EQ(enabledList(world), (std::vector<LokdBodyID>{b3, b2, body}));
    KdtBodyDisable(b2);
    EXPECT_EQ(enabledList(world), (std::vector<LokdBodyID>{b3, body}));
    KdtBodyDisable(b3);
    EXPECT_EQ(enabledList(world), std::vector<LokdBodyID>{body});
    // Back links point at the previous link field, here the world's head pointer once body is
    // alone.
    EXPECT_EQ(body->enabledPrevLink, &world->enabledBodies);
    EXPECT_EQ(KdtWorldGetEnabledBodies(world), 1);
}

TEST_F(BodyTest, EnabledTimeIsIgnoredWhileDisabled)
{
    KdtBodySetEnabledTime(body, 5);
    // A set made while disabled is dropped, so the time stays -1.
    EXPECT_EQ(KdtBodyGetEnabledTime(body), -1);
    KdtBodyEnable(body);
    KdtBodySetEnabledTime(body, 5);
    EXPECT_EQ(KdtBodyGetEnabledTime(body), 5);
}

TEST_F(BodyTest, ResetDynamicsRestartsEnabledBodiesOnly)
{
    // ResetDynamics does nothing and returns 0 for a disabled body; for an enabled one it returns
    // nonzero, restarts the time and zeroes angular velocity.
    EXPECT_EQ(KdtBodyResetDynamics(body), 0);
    EXPECT_EQ(KdtBodyGetEnabledTime(body), -1);
    KdtBodyEnable(body);
    KdtBodySetEnabledTime(body, 4);
    KdtBodySetAngularVelocity(body, 1, 2, 3);
    EXPECT_NE(KdtBodyResetDynamics(body), 0);
    EXPECT_EQ(KdtBodyGetEnabledTime(body), 0);
    KaVector3 w;
    KdtBodyGetAngularVelocity(body, w);
    expectVector(w, 0, 0, 0, 0);
    KdtBodyFreeze(body);
    // Freezing disables, so it is back to doing nothing.
    EXPECT_EQ(KdtBodyResetDynamics(body), 0);
    EXPECT_EQ(KdtBodyGetEnabledTime(body), -1);
}

TEST_F(BodyTest, FreezeDisablesSilentlyAndUnfreezeReenablesSilently)
{
    KdtBodyEnable(body);
    // Cleared so that only callbacks from freeze and unfreeze would show.
    gEnabled.clear();
    KdtBodySetLinearVelocity(body, 1, 0, 0);
    KdtBodyFreeze(body);
    EXPECT_TRUE(KdtBodyIsFrozen(body));
    EXPECT_FALSE(KdtBodyIsDynamic(body));
    EXPECT_FALSE(KdtBodyIsEnabled(body));
    EXPECT_EQ(body->korBody.flags & kKdtKorBodyFrozen, kKdtKorBodyFrozen);
    // Freezing leaves the enabled list without the disable callback.
    EXPECT_TRUE(gDisabled.empty());

    KdtBodyEnable(body); // a frozen body does not enable
    KdtBodyWakeUp(body);
    // Neither Enable nor WakeUp brings a frozen body back.
    EXPECT_FALSE(KdtBodyIsEnabled(body));

    KdtBodyUnFreeze(body);
    EXPECT_TRUE(KdtBodyIsDynamic(body));
    EXPECT_TRUE(KdtBodyIsEnabled(body));
    EXPECT_EQ(body->korBody.flags & kKdtKorBodyFrozen, 0);
    EXPECT_TRUE(gEnabled.empty());
    KaVector3 v;
    KdtBodyGetLinearVelocity(body, v);
    // The velocity set before freezing is gone after unfreezing.
    expectVector(v, 0, 0, 0, 0);
}

TEST_F(BodyTest, KinematicTellsOwnerAwakeThenLeavesEnabledListSilently)
{
    KdtBodyKinematic(body);
    // Going kinematic fires the enable callback once, yet the body leaves the enabled list with no
    // disable callback.
    EXPECT_EQ(gEnabled.size(), 1u);
    EXPECT_TRUE(gDisabled.empty());
    EXPECT_TRUE(KdtBodyIsKinematic(body));
    EXPECT_FALSE(KdtBodyIsEnabled(body));
    // stateFlags holds exactly the kinematic bit.
    EXPECT_EQ(body->stateFlags, int(kLokdBodyIsKinematic));
    EXPECT_EQ(body->korBody.flags & kKdtKorBodyKinematic, kKdtKorBodyKinematic);
    EXPECT_EQ(KdtWorldGetEnabledBodies(world), 0);

    KdtBodyKinematic(body); // already kinematic: nothing more
    EXPECT_EQ(gEnabled.size(), 1u);

    KdtBodyMakeDynamic(body);
    EXPECT_TRUE(KdtBodyIsDynamic(body));
    EXPECT_TRUE(KdtBodyIsEnabled(body));
    // MakeDynamic re-enables through the callback, the second call seen.
    EXPECT_EQ(gEnabled.size(), 2u);
    EXPECT_EQ(body->korBody.flags & kKdtKorBodyKinematic, 0);
}

TEST_F(BodyTest, FrozenKinematicBodyStaysOutUntilBothStatesAreCleared)
{
    KdtBodyKinematic(body);
    KdtBodyFreeze(body);
    // Unfreezing a kinematic body does not enable it; only MakeDynamic clears both states.
    KdtBodyUnFreeze(body);
    EXPECT_TRUE(KdtBodyIsKinematic(body));
    EXPECT_FALSE(KdtBodyIsEnabled(body));
    KdtBodyMakeDynamic(body);
    EXPECT_TRUE(KdtBodyIsEnabled(body));
    EXPECT_FALSE(KdtBodyIsFrozen(body));
}

TEST_F(BodyTest, IsMovingComparesSquaredMagnitudesStrictly)
{
    KdtBodyEnable(body);
    KdtBodySetEnabledTime(body, 10);
    // Enabled time 10 reaches the default alive window, and all rates are zero, so the body is at
    // rest.
    EXPECT_FALSE(KdtBodyIsMoving(body));
    // Each threshold 0.25 in turn; a magnitude of 0.5 squares to it exactly
    // and is at rest, anything larger moves.
    KdtBodySetAutoDisableVelocityThreshold(body, 0.25);
    KdtBodySetAutoDisableAngularVelocityThreshold(body, 0.25);
    KdtBodySetAutoDisableAccelerationThreshold(body, 0.25);
    KdtBodySetAutoDisableAngularAccelerationThreshold(body, 0.25);
    KaReal *vectors[] = {body->korBody.linearVelocity, body->korBody.angularVelocity,
                         body->korBody.linearAcceleration, body->korBody.angularAcceleration};
    for (KaReal *v : vectors) {
        // 0.5 squared is 0.25, which is not greater than the threshold.
        v[1] = 0.5;
        EXPECT_FALSE(KdtBodyIsMoving(body));
        // Now 0.25 + 0.000001 exceeds 0.25, so the body moves.
        v[2] = 0.001;
        EXPECT_TRUE(KdtBodyIsMoving(body));
        v[1] = v[2] = 0;
    }
    KdtBodySetEnabledTime(body, 9); // inside the alive window
    // An enabled time below the alive window of 10 counts as moving even at rest.
    EXPECT_TRUE(KdtBodyIsMoving(body));
}

// ---------------------------------------------------------------------------
// Mass and inertia

TEST_F(BodyTest, SetMassStoresInverseAndWarnsOnNonPositive)
{
    KdtBodySetMass(body, 4);
    EXPECT_EQ(KdtBodyGetMass(body), 4.0);
    EXPECT_EQ(body->korBody.invMass, 0.25);
    EXPECT_TRUE(warnings().empty());
    // A non-positive mass is still stored; the warning appears only with KA_DEBUG.
    KdtBodySetMass(body, -2);
    EXPECT_EQ(KdtBodyGetMass(body), -2.0);
#if KA_DEBUG
    EXPECT_TRUE(contains(warnings(), "Mass of body is zero or less.\n"));
#else
    EXPECT_TRUE(warnings().empty());
#endif
}

TEST_F(BodyTest, InertiaTensorAndInverseGoToBodyAndWorldSlots)
{
    // Symmetric and positive definite, so no warning is expected.
    const KaMatrix3 inertia = {2, 1, 0, 1, 2, 0, 0, 0, 4};
    KdtBodySetInertiaTensor(body, inertia);
    // Inverse of [[2,1],[1,2]] is [[2,-1],[-1,2]]/3; of 4 is 0.25.
    const KaReal inverse[9] = {2.0 / 3, -1.0 / 3, 0, -1.0 / 3, 2.0 / 3, 0, 0, 0, 0.25};
    const KdtKorBody &k = body->korBody;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(k.bodyInertia[r][c], inertia[r * 3 + c]);
            EXPECT_EQ(k.worldInertia[r][c], inertia[r * 3 + c]);
            EXPECT_NEAR(k.bodyInvInertia[r][c], inverse[r * 3 + c], kTight);
            EXPECT_NEAR(k.worldInvInertia[r][c], inverse[r * 3 + c], kTight);
        }
    EXPECT_EQ(k.worldInertia[0][3], 1.0); // the mass slot is left alone
    EXPECT_TRUE(warnings().empty());
}

// Each bad tensor is stored as given, and its warning text, matched exactly, appears only with
// KA_DEBUG.
TEST_F(BodyTest, BadInertiaWarnsAndIsStillStored)
{
    struct Case {
        KaMatrix3 m;
        const char *warning;
    } cases[] = {
        {{1, 0.5, 0, 0.25, 1, 0, 0, 0, 1}, "Inertia tensor matrix is non-symmetric.\n"},
        {{1, 0, 0, 0, 0, 0, 0, 0, 1}, "Inertia tensor is zero or less.\n"},
    };
    for (const Case &c : cases) {
        warnings().clear();
        KdtBodySetInertiaTensor(body, c.m);
        EXPECT_EQ(body->korBody.bodyInertia[0][1], c.m[1]);
        EXPECT_EQ(body->korBody.bodyInertia[1][1], c.m[4]);
        EXPECT_EQ(contains(warnings(), c.warning), bool(KA_DEBUG)) << c.warning;
    }
    warnings().clear();
    KdtBodySetSphericalInertiaTensor(body, 0);
    EXPECT_EQ(contains(warnings(), "Inertia Tensor is zero or less.\n"), bool(KA_DEBUG));
}

TEST_F(BodyTest, SphericalInertiaFlagIsIndependentOfTheTensor)
{
    // The flag sets exactly the spherical-inertia bit and does not touch the tensor.
    KdtBodySetSphericalInertiaEnabled(body, 1);
    EXPECT_TRUE(KdtBodyIsSphericalInertiaEnabled(body));
    EXPECT_EQ(body->korBody.flags, int(kKdtKorBodySphericalInertia));
    KdtBodySetSphericalInertiaEnabled(body, 0);
    EXPECT_FALSE(KdtBodyIsSphericalInertiaEnabled(body));
}

TEST_F(BodyTest, MassAndScaleInertiaScalesTheUnrotatedTensor)
{
    const KaMatrix3 inertia = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    KdtBodySetMass(body, 2);
    KdtBodySetInertiaTensor(body, inertia);
    // Mass 2 to 6 is a ratio of 3: diag(1, 2, 3) becomes diag(3, 6, 9) in both slots, and the
    // inverses divide by 3.
    KdtBodySetMassAndScaleInertia(body, 6); // ratio 3
    EXPECT_EQ(KdtBodyGetMass(body), 6.0);
    EXPECT_DOUBLE_EQ(body->korBody.invMass, 1.0 / 6);
    for (int r = 0; r < 3; ++r) {
        EXPECT_DOUBLE_EQ(body->korBody.bodyInertia[r][r], 3.0 * (r + 1));
        EXPECT_DOUBLE_EQ(body->korBody.bodyInvInertia[r][r], 1.0 / (3.0 * (r + 1)));
        EXPECT_DOUBLE_EQ(body->korBody.worldInertia[r][r], 3.0 * (r + 1));
    }
}

// The world tensor of a turned body is R^T I R; scaling the mass must scale
// the centre-of-mass-frame tensor, not replace it by the world one.
TEST_F(BodyTest, MassAndScaleInertiaKeepsTheBodyFrameTensorOfATurnedBody)
{
    const KaMatrix3 inertia = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    KdtBodySetInertiaTensor(body, inertia);
    KaMatrix4 tm;
    makeTransform(tm, M_PI / 2, 0, 0, 1, 0, 0, 0); // a quarter turn about z
    KdtBodySetTransform(body, tm);
    // What the solver's step leaves in the world slots for this pose: the
    // body x axis lies along world y, so the world tensor is diag(2, 1, 3).
    KdtKorBody &k = body->korBody;
    // For this pose the world diagonal is (2, 1, 3), written by hand into the world slots.
    const KaReal world[3] = {2, 1, 3};
    for (int r = 0; r < 3; ++r) {
        k.worldInertia[r][r] = world[r];
        k.worldInvInertia[r][r] = 1 / world[r];
    }

    // Mass 1 to 2 is a ratio of 2: body diag becomes (2, 4, 6) and world diag (4, 2, 6), each
    // scaled from its own slot.
    KdtBodySetMassAndScaleInertia(body, 2);
    for (int r = 0; r < 3; ++r) {
        EXPECT_DOUBLE_EQ(k.bodyInertia[r][r], 2.0 * inertia[r * 4]) << r;
        EXPECT_DOUBLE_EQ(k.bodyInvInertia[r][r], 0.5 / inertia[r * 4]) << r;
        EXPECT_DOUBLE_EQ(k.worldInertia[r][r], 2.0 * world[r]) << r;
        EXPECT_DOUBLE_EQ(k.worldInvInertia[r][r], 0.5 / world[r]) << r;
    }
    KaMatrix3 out;
    // The reported tensor comes from the world slots, hence 4 and 2 on its diagonal.
    KdtBodyGetInertiaTensor(body, out);
    EXPECT_DOUBLE_EQ(out[0], 4.0);
    EXPECT_DOUBLE_EQ(out[4], 2.0);
}

// ---------------------------------------------------------------------------
// Pose and velocity

TEST_F(BodyTest, QuaternionSetsRotationRowsAndUnitQuaternion)
{
    const KaReal h = std::sqrt(0.5);
    KdtBodySetPosition(body, 1, 2, 3);
    // Arguments are w, x, y, z; (h, 0, 0, h) is a quarter turn about z, checked against the matrix
    // makeTransform builds.
    KdtBodySetQuaternion(body, h, 0, 0, h); // quarter turn about z
    KaMatrix4 expected;
    makeTransform(expected, M_PI / 2, 0, 0, 1, 1, 2, 3);
    KaMatrix4 actual;
    KdtBodyGetTransform(body, actual);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[i], expected[i], kTight) << i;
    KaVector4 q;
    KdtBodyGetQuaternion(body, q);
    EXPECT_NEAR(q[0], h, kTight);
    EXPECT_NEAR(q[3], h, kTight);
    EXPECT_TRUE(warnings().empty());
}

TEST_F(BodyTest, QuaternionOfWrongLengthIsNormalisedAndZeroIsKept)
{
    // The matrix is taken from the normalized quaternion.
    KdtBodySetQuaternion(body, 0, 0, 0, 2); // half turn about z, length 2
    KaMatrix3 r;
    KdtBodyGetOrientation(body, r);
    const KaReal halfTurn[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(r[i], halfTurn[i], kTight) << i;
    EXPECT_EQ(contains(warnings(), "Quaternion with non-unit magnitude detected.\n"),
              bool(KA_DEBUG));

    warnings().clear();
    // A zero quaternion leaves an all-zero rotation.
    KdtBodySetQuaternion(body, 0, 0, 0, 0);
    KdtBodyGetOrientation(body, r);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(r[i], 0.0);
    EXPECT_EQ(contains(warnings(), "Invalid zero quaternion set for body.\n"), bool(KA_DEBUG));
}

TEST_F(BodyTest, InvalidTransformAndOrientationWarnButAreTaken)
{
    KaMatrix4 sheared;
    // makeTransform with angle 0 gives identity; element 1 set to 0.5 then shears it.
    makeTransform(sheared, 0, 1, 0, 0, 0, 0, 0);
    sheared[1] = 0.5;
    KdtBodySetTransform(body, sheared);
    // The invalid matrix is stored anyway.
    EXPECT_EQ(body->transform[1], 0.5);
    EXPECT_EQ(contains(warnings(), "KdtBodySetTransform: Transformation matrix of body is invalid.\n"),
              bool(KA_DEBUG));
    warnings().clear();
    KdtBodySetTransformAndUpdateConstraintAttachments(body, sheared);
    EXPECT_EQ(contains(warnings(), "KdtBodySetTransformAndUpdateConstraintAttachments: "
                                   "Transformation matrix of body is invalid.\n"),
              bool(KA_DEBUG));
    warnings().clear();
    // A scaled rotation is likewise stored as given.
    const KaMatrix3 scaled = {2, 0, 0, 0, 1, 0, 0, 0, 1};
    KdtBodySetOrientation(body, scaled);
    EXPECT_EQ(body->transform[0], 2.0);
    EXPECT_EQ(contains(warnings(), "Orientation of body is invalid.\n"), bool(KA_DEBUG));
}

TEST_F(BodyTest, MoveToByPureRotationGivesOnlyAngularVelocityAndWakes)
{
    const KaReal angle = 0.2, dt = 0.01;
    KaMatrix4 tm;
    makeTransform(tm, angle, 0, 0, 1, 0, 0, 0);
    KdtBodyMoveTo(body, tm, dt);
    KaVector3 v, w;
    KdtBodyGetLinearVelocity(body, v);
    KdtBodyGetAngularVelocity(body, w);
    expectVector(v, 0, 0, 0, 0);
    // 2 G(q1) (q2 - q1) from the identity is twice the vector part of q2:
    // 2 sin(angle/2) about z, the chord of the turn, over dt.
    expectVector(w, 0, 0, 2 * std::sin(angle / 2) / dt, 1e-9);
    EXPECT_NEAR(w[2], angle / dt, 0.01 * angle / dt); // close to the true rate
    // MoveTo wakes the body through the enable callback.
    EXPECT_TRUE(KdtBodyIsEnabled(body));
    EXPECT_EQ(gEnabled.size(), 1u);
    EXPECT_TRUE(warnings().empty());
}

// Turning about -x past 120 degrees, the quaternion read from the matrix
// changes sign (its construction switches branch when the trace goes
// negative); the rate of the small turn must keep its sense.
TEST_F(BodyTest, MoveToAcrossAQuaternionSignFlipKeepsTheSenseOfTurn)
{
    // Starts 0.05 below 120 degrees and steps 0.1 past it, over a time of 1.
    const KaReal start = 2 * M_PI / 3 - 0.05, step = 0.1;
    KaMatrix4 tm;
    makeTransform(tm, start, -1, 0, 0, 0, 0, 0);
    KdtBodySetTransform(body, tm);
    KaVector4 before;
    KdtBodyGetQuaternion(body, before);
    makeTransform(tm, start + step, -1, 0, 0, 0, 0, 0);
    KdtBodyMoveTo(body, tm, 1);
    KaVector4 after;
    KdtBodyGetQuaternion(body, after);
    // A negative dot product of the w and x parts shows that the quaternion flipped sign.
    ASSERT_LT(before[0] * after[0] + before[1] * after[1], 0); // the flip happens
    KaVector3 w;
    KdtBodyGetAngularVelocity(body, w);
    // Expected rate: the chord 2 sin(0.05) about -x.
    expectVector(w, -2 * std::sin(step / 2), 0, 0, 1e-9);
}

TEST_F(BodyTest, MoveToTurningAboutOriginMovesAnOffsetCentreOfMass)
{
    KaMatrix4 com;
    // Centre of mass at body x = 1; a quarter turn about the origin moves it from (1, 0, 0) to (0,
    // 1, 0), that is (-1, 1, 0) in 0.5 s, or (-2, 2, 0).
    makeTransform(com, 0, 1, 0, 0, 1, 0, 0); // centre of mass at body x = 1
    KdtBodySetCenterOfMassRelativeTransform(body, com);
    KaMatrix4 tm;
    makeTransform(tm, M_PI / 2, 0, 0, 1, 0, 0, 0);
    KdtBodyMoveTo(body, tm, 0.5);
    // The centre of mass goes from (1, 0, 0) to (0, 1, 0) in 0.5 s.
    KaVector3 v;
    KdtBodyGetLinearVelocity(body, v);
    expectVector(v, -2, 2, 0, 1e-12);
}

TEST_F(BodyTest, MoveToRefusesFrozenBodiesAndZeroStep)
{
    KaMatrix4 tm;
    makeTransform(tm, 0.3, 1, 0, 0, 1, 0, 0);
    KdtBodyFreeze(body);
    KdtBodyMoveTo(body, tm, 0.1);
    EXPECT_TRUE(contains(warnings(),
                         "KdtBodyMoveTo: Can't move a frozen body. Unfreeze the body first.\n"));
    // Element 12 is the x translation; the frozen body keeps 0.
    EXPECT_EQ(body->transform[12], 0.0);
    KdtBodyUnFreeze(body);
    // Unfrozen and disabled so that the zero-step case starts from a disabled body.
    KdtBodyDisable(body);

    warnings().clear();
    KdtBodyMoveTo(body, tm, 0);
    EXPECT_TRUE(contains(warnings(), "KdtBodyMoveTo: time step must be larger than 0.\n"));
    // A zero step still sets the pose but derives no velocity and does not wake the body.
    EXPECT_EQ(body->transform[12], 1.0); // the pose is taken
    KaVector3 v, w;
    KdtBodyGetLinearVelocity(body, v);
    KdtBodyGetAngularVelocity(body, w);
    expectVector(v, 0, 0, 0, 0);
    expectVector(w, 0, 0, 0, 0);
    EXPECT_FALSE(KdtBodyIsEnabled(body));
}

TEST_F(BodyTest, CentreOfMassOffsetMovesInTheBodyFrame)
{
    KaMatrix4 tm;
    makeTransform(tm, M_PI / 2, 0, 0, 1, 5, 0, 0);
    KdtBodySetTransform(body, tm);
    KaMatrix4 com;
    makeTransform(com, 0, 1, 0, 0, 1, 0, 0);
    KdtBodySetCenterOfMassRelativeTransform(body, com);
    EXPECT_EQ(body->hasComOffset, 1);
    // Body x = 1 is world (5, 1, 0) after the quarter turn about z.
    KaVector3 c;
    KdtBodyGetCenterOfMassPosition(body, c);
    expectVector(c, 5, 1, 0, kTight);
    KaMatrix4 back;
    KdtBodyGetCenterOfMassRelativeTransform(body, back);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(back[i], com[i], kTight);
    // The same relative transform again changes nothing.
    body->korBody.comTransform[12] = 42;
    KdtBodySetCenterOfMassRelativeTransform(body, com);
    EXPECT_EQ(body->korBody.comTransform[12], 42.0);
    EXPECT_TRUE(infos().empty());
}

TEST_F(BodyTest, RotatedCentreOfMassFrameIsReported)
{
    KaMatrix4 com;
    makeTransform(com, 0.5, 1, 0, 0, 0, 0, 0);
    KdtBodySetCenterOfMassRelativeTransform(body, com);
    EXPECT_EQ(contains(infos(), "Transforms with rotations not correctly supported!\n"),
              bool(KA_DEBUG));
    KaVector4 q;
    KdtBodyGetQuaternion(body, q); // the centre-of-mass frame's turn
    // A turn of 0.5 about x gives a quaternion of cos 0.25 and sin 0.25.
    EXPECT_NEAR(q[0], std::cos(0.25), kTight);
    EXPECT_NEAR(q[1], std::sin(0.25), kTight);
}

TEST_F(BodyTest, FastSpinAxisIsStoredUnitInTheCentreOfMassFrame)
{
    KaMatrix4 tm;
    makeTransform(tm, M_PI / 2, 0, 0, 1, 0, 0, 0);
    KdtBodySetTransform(body, tm);
    // World (0, 3, 0) is stored normalized, as body x after the quarter turn.
    KdtBodySetFastSpinAxis(body, 0, 3, 0); // world y is body x
    EXPECT_TRUE(KdtBodyIsFastSpinAxisEnabled(body));
    KaVector3 a;
    KdtBodyGetFastSpinAxis(body, a);
    expectVector(a, 1, 0, 0, kTight);
    // A zero relative axis leaves the previous axis in place.
    KdtBodySetFastSpinAxisRel(body, 0, 0, 0);
    KdtBodyGetFastSpinAxis(body, a);
    expectVector(a, 1, 0, 0, 0);
    KdtBodySetNoFastSpinAxis(body);
    EXPECT_FALSE(KdtBodyIsFastSpinAxisEnabled(body));
}

TEST_F(BodyTest, PointKinematicsAndKineticEnergyOfASpinningBody)
{
    KdtBodySetPosition(body, 1, 0, 0);
    KdtBodySetMass(body, 2);
    KdtBodySetLinearVelocity(body, 0, 0, 1);
    KdtBodySetAngularVelocity(body, 0, 0, 3);
    body->korBody.linearAcceleration[0] = 0.5;
    body->korBody.angularAcceleration[2] = 2;
    const KaVector3 p = {1, 2, 0}; // r = (0, 2, 0) from the centre of mass
    KaVector3 v, a;
    KdtBodyGetVelocityAtPoint(body, p, v);
    expectVector(v, -6, 0, 1, kTight); // w x r = (0,0,3) x (0,2,0) = (-6, 0, 0)
    KdtBodyGetAccelerationAtPoint(body, p, a);
    // a + w x (w x r) + alpha x r = (0.5,0,0) + (0,-18,0) + (-4,0,0)
    expectVector(a, -3.5, -18, 0, kTight);
    // 0.5 (2 * 1 + 0.4 * 9)
    EXPECT_NEAR(KdtBodyGetKineticEnergy(body), 2.8, kTight);
    // With a null body this output is set to zero, unlike GetLinearVelocity, which leaves its
    // output untouched.
    KdtBodyGetVelocityAtPoint(nullptr, p, v);
    expectVector(v, 0, 0, 0, 0);
    EXPECT_EQ(KdtBodyGetKineticEnergy(nullptr), 0.0);
}

// ---------------------------------------------------------------------------
// Forces and impulses

TEST_F(BodyTest, ForcesAndTorquesAccumulateAboutTheCentreOfMass)
{
    KaMatrix4 tm;
    // Body at (1, 0, 0), turned a quarter about z.
    makeTransform(tm, M_PI / 2, 0, 0, 1, 1, 0, 0);
    KdtBodySetTransform(body, tm);
    KdtBodyAddForce(body, 1, 0, 0);
    KdtBodyAddForceAtPosition(body, 0, 2, 0, 2, 0, 0); // r = (1,0,0): torque (0,0,2)
    KdtBodyAddForceAtLocalPosition(body, 0, 0, 3, 1, 0, 0); // body x=1 -> world (1,1,0)
    KdtBodyAddTorque(body, 1, 0, 0);
    KaVector3 f, t;
    KdtBodyGetForce(body, f);
    KdtBodyGetTorque(body, t);
    expectVector(f, 1, 2, 3, kTight);
    // (0,1,0) x (0,0,3) = (3, 0, 0); plus (0,0,2) and (1,0,0)
    expectVector(t, 4, 0, 2, kTight);

    // ResetForces saves the sums as the last forces and zeroes the accumulators.
    KdtBodyResetForces(body);
    KaVector3 lf, lt;
    KdtBodyGetLastForces(body, lf, lt);
    expectVector(lf, 1, 2, 3, kTight);
    expectVector(lt, 4, 0, 2, kTight);
    KdtBodyGetForce(body, f);
    KdtBodyGetTorque(body, t);
    expectVector(f, 0, 0, 0, 0);
    expectVector(t, 0, 0, 0, 0);
}

TEST_F(BodyTest, ImpulsesAccumulateAndMarkPending)
{
    EXPECT_EQ(body->impulsePending, 0);
    KdtBodyAddImpulse(body, 1, 0, 0);
    // Impulses add into linearImpulse and angularImpulse and set impulsePending.
    KdtBodyAddImpulseAtPosition(body, 0, 0, 2, 0, 1, 0); // (0,1,0) x (0,0,2) = (2,0,0)
    EXPECT_EQ(body->impulsePending, 1);
    expectVector(body->linearImpulse, 1, 0, 2, kTight);
    expectVector(body->angularImpulse, 2, 0, 0, kTight);
}

// ---------------------------------------------------------------------------
// Destruction and handle checks

TEST_F(BodyTest, DestroyInWorldUnlinksAndReturnsTheRecord)
{
    KdtBodyEnable(body);
    // Destroying an enabled body disables it through the callback, unlinks it and returns its
    // record to the pool with tag -1.
    KdtBodyDestroyInWorld(body);
    EXPECT_EQ(KdtWorldGetTotalBodies(world), 0);
    EXPECT_EQ(KdtWorldGetEnabledBodies(world), 0);
    EXPECT_EQ(KdtBodyGetFirst(world), nullptr);
    EXPECT_EQ(gDisabled.size(), 1u);
    EXPECT_EQ(LokPoolGetUsedCount(&world->bodyPool), 0);
    EXPECT_EQ(body->korBody.tag, -1);
    EXPECT_EQ(KdtBodyCreate(world), body); // the record is reused
}

// Giving back a record that the world still links would leave its lists
// pointing into the free list; the body is taken out of the world first.
TEST_F(BodyTest, DestroyWhileInWorldRemovesItFirst)
{
    LokdBodyID other = KdtBodyCreate(world);
    KdtBodyEnable(body);
    // Destroying without removing logs a fatal message only with KA_DEBUG, but the body is still
    // unlinked.
    KdtBodyDestroy(body, &world->bodyPool);
#if KA_DEBUG
    EXPECT_TRUE(contains(fatals(), "{3}The body has to be remove from the world prior to deletion. \n"));
#endif
    EXPECT_EQ(KdtWorldGetTotalBodies(world), 1);
    EXPECT_EQ(KdtBodyGetFirst(world), other);
    EXPECT_EQ(KdtBodyGetNext(other), nullptr);
    EXPECT_EQ(KdtWorldGetEnabledBodies(world), 0);
    EXPECT_EQ(LokPoolGetUsedCount(&world->bodyPool), 1);
}

TEST_F(BodyTest, SecondDestroyDoesNotCorruptThePool)
{
    KdtWorldRemoveBody(body);
    KdtBodyDestroy(body, &world->bodyPool);
    // The second destroy of the same record is detected, and the pool still gives out distinct
    // records afterwards.
    KdtBodyDestroy(body, &world->bodyPool);
#if KA_DEBUG
    EXPECT_TRUE(contains(fatals(), "Invalid LokdBodyID detected in \"KdtBodyDestroy\"()."));
#endif
    LokdBodyID a = KdtBodyCreate(world);
    LokdBodyID b = KdtBodyCreate(world);
    EXPECT_NE(a, b);
}

TEST_F(BodyTest, PoolWithoutRecordsGivesNull)
{
    // A zero-initialized pool has no records, so creation gives null, as it does for a null pool.
    LokPool empty{};
    EXPECT_EQ(KdtBodyCreateInPool(&empty), nullptr);
    EXPECT_EQ(KdtBodyCreateInPool(nullptr), nullptr);
    EXPECT_EQ(contains(warnings(), "KdtBodyCreate: Body Pool Too Small.\n"), bool(KA_DEBUG));
}

TEST_F(BodyTest, BodyFromAForeignPoolStartsOutsideAnyWorld)
{
    LokPool pool{};
    // A separate pool of two body-sized records.
    LokPoolInitDefault(&pool, 2, sizeof(LokdBody), 16);
    LokdBodyID b = KdtBodyCreateInPool(&pool);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(KdtBodyGetWorld(b), nullptr);
    KdtBodyEnable(b); // enabled outside a world: counted, not linked
    EXPECT_EQ(KdtBodyGetEnabledTime(b), 0);
    EXPECT_TRUE(gEnabled.empty());
    KdtWorldInsertBody(world, b); // insertion links it with the callback
    EXPECT_EQ(enabledList(world), std::vector<LokdBodyID>{b});
    EXPECT_EQ(gEnabled.size(), 1u);
    // Cleanup runs in order: out of the world, back into its own pool, then the pool itself.
    KdtWorldRemoveBody(b);
    KdtBodyDestroy(b, &pool);
    LokPoolDestroy(&pool);
}

TEST_F(BodyTest, NullHandlesReturnFailureWithoutCrashing)
{
    // Filled with 7s to show that a null handle leaves the output untouched.
    KaVector3 v = {7, 7, 7};
    EXPECT_EQ(KdtBodyGetMass(nullptr), 0.0);
    EXPECT_EQ(KdtBodyGetWorld(nullptr), nullptr);
    EXPECT_EQ(KdtBodyIsEnabled(nullptr), 0);
    KdtBodyGetLinearVelocity(nullptr, v);
    expectVector(v, 7, 7, 7, 0);
    KdtBodyEnable(nullptr);
    KdtBodySetMass(nullptr, 1);
    KdtBodyAddForce(nullptr, 1, 1, 1);
    EXPECT_EQ(KdtBodyGetSolverGroup(nullptr), -1);
    EXPECT_EQ(KdtBodyCreate(nullptr), nullptr);
#if KA_DEBUG
    EXPECT_TRUE(contains(fatals(), "{0}Invalid LokdBodyID detected in \"KdtBodyGetMass\"().\n"));
    EXPECT_TRUE(contains(fatals(), "Invalid LokdWorldID detected in \"KdtBodyCreate\"().\n"));
    EXPECT_FALSE(contains(fatals(), "KdtBodyGetSolverGroup")); // unchecked accessor
#else
    EXPECT_TRUE(fatals().empty());
#endif
}

#if KA_DEBUG
TEST_F(BodyTest, DebugChecksNameTheOperationAndRejectStaleRecords)
{
    // Each call is paired with the text that its handle check is expected to report.
    struct Case {
        void (*call)(LokdBodyID);
        const char *text;
    } cases[] = {
        {[](LokdBodyID b) { KdtBodyIsFrozen(b); }, "\"KdtBodyDisable\"()"},
        {[](LokdBodyID b) { KdtBodyIsFastSpinAxisEnabled(b); }, "\"KdtBodySetNoFastSpinAxis\"()"},
        {[](LokdBodyID b) { KdtBodySetFastSpinAxisRel(b, 1, 0, 0); }, "\"KdtBodySetFastSpinAxis\"()"},
        {[](LokdBodyID) { KdtBodySetAutoDisableAliveWindow(nullptr, 1); },
         "Invalid LokdWorldID detected in \"KdtBodySetAutoDisableAliveWindow\"()"},
        {[](LokdBodyID b) { KdtBodySetMass(b, 3); }, "Invalid LokdBodyID detected in \"KdtBodySetMass\"()"},
    };
    // Destroyed first, so every call below gets a stale handle.
    KdtWorldRemoveBody(body);
    KdtBodyDestroy(body, &world->bodyPool);
    for (const Case &c : cases) {
        fatals().clear();
        c.call(body);
        EXPECT_TRUE(contains(fatals(), c.text)) << c.text << " got " << fatals();
    }
    // The setter refused the stale record, so its mass is not 3.
    EXPECT_NE(body->mass, 3.0); // the stale record is left alone
}
#endif

} // namespace test_body
