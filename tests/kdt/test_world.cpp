/*
 * Tests world creation, capacity checks, body membership and world-wide resets, using the shared
 * WorldTest fixture and the messages it captures. A file-scope disable callback records each body
 * the world disables, and listLength counts the body list by walking it, apart from the world's
 * counters. The capacity test swaps the global memory hooks for capped ones and restores them
 * before the end, so only the creations in between see the cap.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "kaglobals/include/kamemory.h"
#include "kdt/src/kdtbody.h"
#include "kdt/src/kdtworld.h"
#include "test_body_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_world {

using namespace kdttest;

namespace {

// Shared by every test that installs onDisable, so each such test clears it first.
std::vector<LokdBodyID> gDisabled;
void onDisable(LokdBodyID b) { gDisabled.push_back(b); }

// Walks KdtBodyGetFirst and KdtBodyGetNext, so it checks the list's links rather than the stored
// total.
int listLength(LokdWorldID w)
{
    int n = 0;
    for (LokdBodyID b = KdtBodyGetFirst(w); b; b = KdtBodyGetNext(b))
        ++n;
    return n;
}

} // namespace

TEST_F(WorldTest, CreatedWorldHasDefaults)
{
    EXPECT_EQ(KdtWorldGetTotalBodies(world), 0);
    EXPECT_EQ(KdtWorldGetEnabledBodies(world), 0);
    EXPECT_EQ(KdtWorldGetMaxBodies(world), 4);
    // Compared exactly: the stored default equals the double nearest to 1/60.
    EXPECT_EQ(KdtWorldTimeStep(world), 0.016666666666666666);
    KaVector3 g = {1, 1, 1};
    KdtWorldGetGravity(world, g);
    expectVector(g, 0, 0, 0, 0);
    EXPECT_EQ(world->enableCallback, nullptr);
    EXPECT_EQ(world->maxSimultaneousSolvers, 2147483647);
}

TEST_F(WorldTest, TimeStepGravityAndCallbacksAreStored)
{
    EXPECT_EQ(KdtWorldSetTimeStep(world, 0.01), 0);
    EXPECT_EQ(KdtWorldTimeStep(world), 0.01);
    KdtWorldSetGravity(world, 0, 0, -9.81);
    KaVector3 g;
    KdtWorldGetGravity(world, g);
    expectVector(g, 0, 0, -9.81, 0);
    // Setting the disable callback returns the previous one: null at first, then onDisable.
    EXPECT_EQ(KdtWorldSetDisableCallback(world, onDisable), nullptr);
    EXPECT_EQ(KdtWorldSetDisableCallback(world, nullptr), onDisable);
}

TEST_F(WorldTest, WorldMadeForNoBodiesStillCreatesThem)
{
    LokdWorldID empty = KdtWorldCreate(0, 0);
    ASSERT_NE(empty, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(KdtBodyCreate(empty), nullptr);
    EXPECT_EQ(KdtWorldGetTotalBodies(empty), 5);
    // After five creations in a world made for none, this reads 5, and no warning was raised.
    EXPECT_EQ(empty->capacityChangePending, 5);
    EXPECT_TRUE(warnings().empty());
    KdtWorldDestroy(empty);
}

TEST_F(WorldTest, InsertingTwiceOrIntoAnotherWorldWarnsAndChangesNothing)
{
    LokdBodyID b = KdtBodyCreate(world);
    KdtWorldInsertBody(world, b);
    EXPECT_TRUE(contains(warnings(), "KdtWorldInsertBody: Body already in world.\n"));
    // The warning comes with an info message naming the source file and line.
    EXPECT_TRUE(contains(infos(), "kdtworld.cpp line "));
    EXPECT_EQ(KdtWorldGetTotalBodies(world), 1);
    EXPECT_EQ(listLength(world), 1);

    LokdWorldID other = KdtWorldCreate(1, 1);
    warnings().clear();
    KdtWorldInsertBody(other, b);
    EXPECT_TRUE(contains(warnings(), "KdtWorldInsertBody: Body already in a different world.\n"));
    EXPECT_EQ(KdtWorldGetTotalBodies(other), 0);
    EXPECT_EQ(KdtBodyGetWorld(b), world);
    KdtWorldDestroy(other);
}

TEST_F(WorldTest, RemovingAnEnabledBodyDisablesItWithTheCallback)
{
    gDisabled.clear();
    KdtWorldSetDisableCallback(world, onDisable);
    LokdBodyID a = KdtBodyCreate(world);
    LokdBodyID b = KdtBodyCreate(world);
    LokdBodyID c = KdtBodyCreate(world);
    KdtBodyEnable(b);
    KdtWorldRemoveBody(b);
    ASSERT_EQ(gDisabled.size(), 1u);
    EXPECT_EQ(gDisabled[0], b);
    EXPECT_FALSE(KdtBodyIsEnabled(b));
    EXPECT_EQ(KdtBodyGetWorld(b), nullptr);
    EXPECT_EQ(KdtWorldGetTotalBodies(world), 2);
    EXPECT_EQ(KdtWorldGetEnabledBodies(world), 0);
    // New bodies go to the head of the list: after a, b and c are created and b is removed, the
    // list is c then a.
    EXPECT_EQ(KdtBodyGetFirst(world), c);
    EXPECT_EQ(KdtBodyGetNext(c), a);
    // The warning is given only in debug builds, and the body is disabled in both.
    EXPECT_EQ(contains(warnings(), "You are removing a body that is still enabled. Disabling automatically."),
              bool(KA_DEBUG));

    warnings().clear();
    KdtWorldRemoveBody(b); // no longer in a world
    EXPECT_TRUE(contains(warnings(), "KdtWorldRemoveBody: Body is not in a world.\n"));
    // A body that was removed can be inserted again, and it goes back to the head.
    KdtWorldInsertBody(world, b); // and can come back
    EXPECT_EQ(KdtWorldGetTotalBodies(world), 3);
    EXPECT_EQ(KdtBodyGetFirst(world), b);
}

TEST_F(WorldTest, ResetForcesAndDynamicsReachEveryBody)
{
    LokdBodyID a = KdtBodyCreate(world);
    LokdBodyID b = KdtBodyCreate(world);
    KdtBodyAddForce(a, 1, 0, 0);
    KdtBodyAddForce(b, 0, 2, 0);
    // After the reset, each body's last forces still report what was added before it.
    KdtWorldResetForces(world);
    KaVector3 f, t;
    KdtBodyGetLastForces(a, f, t);
    expectVector(f, 1, 0, 0, 0);
    KdtBodyGetLastForces(b, f, t);
    expectVector(f, 0, 2, 0, 0);
    KdtBodySetLinearVelocity(b, 3, 3, 3);
    // ResetDynamics reaches each body in the world and zeroes b's velocity.
    KdtWorldResetDynamics(world);
    KdtBodyGetLinearVelocity(b, f);
    expectVector(f, 0, 0, 0, 0);
}

TEST_F(WorldTest, NullArgumentsAreRefused)
{
    KdtWorldInsertBody(world, nullptr);
    KdtWorldInsertBody(nullptr, nullptr);
    EXPECT_EQ(KdtWorldGetTotalBodies(nullptr), 0);
    KdtWorldDestroy(nullptr);
    EXPECT_EQ(KdtWorldGetTotalBodies(world), 0);
#if KA_DEBUG
    // The debug build reports a null body and a null world as fatal. The release build returns
    // with no fatal message.
    EXPECT_TRUE(contains(fatals(), "KdtWorldInsertBody: Invalid body pointer.\n"));
    EXPECT_TRUE(contains(fatals(), "Invalid LokdWorldID detected in \"KdtWorldInsertBody\"().\n"));
#else
    EXPECT_TRUE(fatals().empty());
#endif
}

namespace {

// 64 MiB: any larger request fails, and smaller ones go to the saved hooks.
const size_t kLargestBlock = size_t(64) << 20;
// The real hooks must be put back before the test ends, or later tests would keep the cap.
KaMemoryAPIType gSavedHooks;
void *cappedCreate(size_t size) { return size > kLargestBlock ? nullptr : gSavedHooks.create(size); }
void *cappedCreateZeroed(size_t size) { return size > kLargestBlock ? nullptr : gSavedHooks.createZeroed(size); }
void *cappedResize(void *block, size_t size) { return size > kLargestBlock ? nullptr : gSavedHooks.resize(block, size); }

} // namespace

// Capacities that are negative, or so large that the node count (six per
// constraint) would overflow an int, are refused with a message in both
// configurations; a world whose pools cannot be had is no world at all.
TEST_F(WorldTest, CapacitiesOutOfRangeOrBeyondMemoryGiveNoWorld)
{
    const int kLargest = INT_MAX / 6;
    struct Case {
        int bodies, constraints;
    };
    // Negative values, INT_MIN, INT_MAX and one past the node limit are each refused with the
    // capacity warning.
    for (Case c : {Case{-1, 4}, Case{4, -5}, Case{INT_MIN, INT_MIN}, Case{INT_MAX, 4}, Case{4, INT_MAX},
                   Case{4, kLargest + 1}}) {
        warnings().clear();
        EXPECT_EQ(KdtWorldCreate(c.bodies, c.constraints), nullptr) << c.bodies << ", " << c.constraints;
        EXPECT_TRUE(contains(warnings(), "KdtWorldCreate: capacities of")) << warnings();
    }
    // In range, but beyond what the hooks will give: the pools or the
    // partition output cannot be made.
    gSavedHooks = KaMemoryAPI;
    KaMemoryAPI.create = cappedCreate;
    KaMemoryAPI.createZeroed = cappedCreateZeroed;
    KaMemoryAPI.resize = cappedResize;
    // In range but beyond the cap: a body pool, a constraint pool, or constraints alone with no
    // bodies.
    for (Case c : {Case{kLargest, 4}, Case{4, kLargest}, Case{0, kLargest}})
        EXPECT_EQ(KdtWorldCreate(c.bodies, c.constraints), nullptr) << c.bodies << ", " << c.constraints;
    KaMemoryAPI = gSavedHooks;

    // A refused resize returns false and keeps the old body capacity of 4.
    EXPECT_FALSE(KdtWorldSetCapacities(world, -1, 4));
    EXPECT_EQ(KdtWorldGetMaxBodies(world), 4);
    LokdWorldID empty = KdtWorldCreate(0, 0); // zero stays a valid start
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(KdtBodyCreate(empty), nullptr);
    KdtWorldDestroy(empty);
}

} // namespace test_world
