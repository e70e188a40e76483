/*
 * Tests the wrapper around the collision module's pair request record. Its defaults match that
 * module's, and its setters clamp counts with one warning each, ignore a penetration factor
 * outside (0, 1) silently, and report a non-positive matching epsilon as fatal without storing it.
 * Copies own a separate record, while assignment copies values into the existing one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "api/collision/zkcollisionpairrequest.h"
#include "api_foundation/messagecapture.h"

namespace {

using Zk::ZkCollisionPairRequest;

TEST(CollisionPairRequest, DefaultsAreTheCollisionModulesDefaults)
{
    ZkCollisionPairRequest request;
    // The request converts to a pointer to its underlying record, whose fields are read directly.
    const LokcRequest *r = request;
    EXPECT_EQ(r->contactMaxCount, 4);
    EXPECT_EQ(r->faceNormalsFirst, 0);
    EXPECT_EQ(r->collinearThreshold, 0.1);
    EXPECT_EQ(r->maxPenetrationFactor, 0.1);
    EXPECT_EQ(r->groupMaxCount, 4);
    EXPECT_EQ(r->groupAngleCosineTolerance, 0.5);
    EXPECT_EQ(r->computeGroupSurface, 0);
    EXPECT_EQ(r->groupNormalMethod, 0);
    EXPECT_EQ(r->contactMatchingEpsilon, 0.001);

    // The constructor stores 2000 as given, though the setter would clamp it to 1024.
    ZkCollisionPairRequest frame(2000, true);   // not clamped by the constructor
    EXPECT_EQ(frame.getContactMaxCount(), 2000);
    EXPECT_TRUE(frame.getFaceNormalsFirst());
}

TEST(CollisionPairRequest, CountsAreClampedWithOneWarningEach)
{
    struct Case {
        int set, expected;
        bool warns;
    };
    // Counts above 1024 become 1024 with one warning. 1024, 0 and 7 are kept with no warning.
    const Case contact[] = {{2000, 1024, true}, {1025, 1024, true}, {1024, 1024, false}, {0, 0, false}, {7, 7, false}};
    for (const Case &c : contact) {
        MessageCapture messages;
        ZkCollisionPairRequest request;
        request.setContactMaxCount(c.set);
        EXPECT_EQ(request.getContactMaxCount(), c.expected) << c.set;
        ASSERT_EQ(messages.warnings.size(), c.warns ? 1u : 0u) << c.set;
        if (c.warns) {
            EXPECT_EQ(messages.warnings[0],
                      "ZkCollisionPairRequest::setContactMaxCount: @a maxCount exeeds max count (1024)\n");
        }
    }
    // Group counts are capped at 6. The tolerance is set first to show setGroupMaxCount leaves it
    // alone.
    const Case group[] = {{7, 6, true}, {6, 6, false}, {1, 1, false}};
    for (const Case &c : group) {
        MessageCapture messages;
        ZkCollisionPairRequest request;
        request.setGroupAngleCosineTolerance(0.8);
        request.setGroupMaxCount(c.set);
        EXPECT_EQ(request.getGroupMaxCount(), c.expected) << c.set;
        EXPECT_EQ(request.getGroupAngleCosineTolerance(), 0.8);
        ASSERT_EQ(messages.warnings.size(), c.warns ? 1u : 0u) << c.set;
        if (c.warns) {
            EXPECT_EQ(messages.warnings[0],
                      "ZkCollisionPairRequest::setGroupMaxCount: @a maxCount exeeds max count (6)\n");
        }
    }
}

TEST(CollisionPairRequest, PenetrationFactorOutsideTheOpenUnitIntervalIsIgnored)
{
    MessageCapture messages;
    ZkCollisionPairRequest request;
    // Both endpoints, values outside the interval and NaN are dropped without any warning. The
    // default 0.1 stays until 0.25, inside the interval, is set.
    const double ignored[] = {1.0, 0.0, -0.5, 2.0, std::nan("")};
    for (double f : ignored) {
        request.setMaxPenetrationFactor(f);
        EXPECT_EQ(request.getMaxPenetrationFactor(), 0.1) << f;
    }
    request.setMaxPenetrationFactor(0.25);
    EXPECT_EQ(request.getMaxPenetrationFactor(), 0.25);
    EXPECT_TRUE(messages.warnings.empty());
}

TEST(CollisionPairRequest, ANonPositiveMatchingEpsilonIsFatalAndNotStored)
{
    // The matching distance compares contact positions; zero, negative or NaN
    // would match nothing, so the value in use stays after the report.
    MessageCapture messages;
    ZkCollisionPairRequest request;
    // A valid value is stored first so each refusal can be seen not to overwrite it.
    request.setContactMatchingEpsilon(0.004);
    const double refused[] = {0.0, -1.0, std::nan("")};
    for (double e : refused) {
        request.setContactMatchingEpsilon(e);
        EXPECT_EQ(request.getContactMatchingEpsilon(), 0.004) << e;
    }
    // Each of the three refusals reports one fatal.
    ASSERT_EQ(messages.fatals.size(), 3u);
    EXPECT_EQ(messages.fatals[0], "ZkCollisionPairRequest::setContactMatchingEpsilon: epsilon must be positive\n.");
}

TEST(CollisionPairRequest, CopiesAreIndependentAndAssignmentKeepsTheAddress)
{
    ZkCollisionPairRequest a;
    a.setContactMaxCount(12);
    a.setCollinearThreshold(0.3);
    a.setGroupNormalMethod(3);
    // The copy owns a separate record, so later changes to a do not reach it.
    ZkCollisionPairRequest copy(a);
    EXPECT_NE(copy.getLokcRequest(), a.getLokcRequest());
    EXPECT_EQ(copy.getContactMaxCount(), 12);
    EXPECT_EQ(copy.getGroupNormalMethod(), 3);
    a.setContactMaxCount(1);
    EXPECT_EQ(copy.getContactMaxCount(), 12);

    ZkCollisionPairRequest b;
    LokcRequest *address = b;
    // Assignment copies values into b's existing record, keeping its address. Self-assignment
    // leaves the values as they were.
    b = a;
    EXPECT_EQ(b.getLokcRequest(), address);
    EXPECT_EQ(b.getContactMaxCount(), 1);
    EXPECT_EQ(b.getCollinearThreshold(), 0.3);
    b = b;
    EXPECT_EQ(b.getContactMaxCount(), 1);
}

} // namespace
