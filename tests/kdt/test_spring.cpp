/*
 * Tests the setters and getters of a spring, a distance joint and a cone limit. A spring keeps its
 * values on its first limit as a lock: the natural length is the lock position, the stiffness is
 * kept as a compliance, and the damping and maximum force sit beside them. Values that would break
 * a spring are refused and the old ones kept, except negative damping, which is stored. Setters
 * given a null handle or a handle of another type write nothing. The fixture makes one of each
 * type in one world and destroys only the world in TearDown.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtlimit.h"
#include "kdt/src/kdtspring.h"
#include "kdt/src/kdtworld.h"
#include "test_constraint_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_spring {

namespace {

class SpringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = KdtWorldCreate(2, 8);
        ASSERT_NE(world, nullptr);
        spring = KdtSpringCreate(world);
        distance = KdtDistanceCreate(world);
        cone = KdtConeLimitCreate(world);
        ASSERT_NE(spring, nullptr);
    }
    void TearDown() override { KdtWorldDestroy(world); }

    // Every spring value these tests check is read from this limit.
    LokdLimitID springLimit() { return KdtConstraintGetFirstLimit(spring); }

    LokdWorld *world = nullptr;
    LokdConstraintID spring = nullptr, distance = nullptr, cone = nullptr;
};

bool has(const std::string &text, const char *needle) { return text.find(needle) != std::string::npos; }

TEST_F(SpringTest, NewSpringIsARigidLockAtLengthZero)
{
    EXPECT_TRUE(KdtLimitIsLocked(springLimit()));
    EXPECT_EQ(KdtSpringGetNaturalLength(spring), 0);
    EXPECT_EQ(KdtSpringGetStiffness(spring), DBL_MAX);
    EXPECT_EQ(KdtSpringGetDamping(spring), 0);
    EXPECT_EQ(KdtSpringGetMaxSpringForce(spring), DBL_MAX);
}

TEST_F(SpringTest, ValuesMapOntoTheLockSpring)
{
    KdtSpringSetNaturalLength(spring, 1.5);
    KdtSpringSetStiffness(spring, 1000);
    KdtSpringSetDamping(spring, 4);
    KdtSpringSetMaxSpringForce(spring, 50);
    LokdLimitID l = springLimit();
    EXPECT_EQ(l->lockPosition, 1.5);
    // Stiffness 1000 becomes compliance 1/1000 = 1e-3.
    EXPECT_DOUBLE_EQ(l->lockSpringCompliance, 1e-3);
    EXPECT_DOUBLE_EQ(KdtSpringGetStiffness(spring), 1000);
    EXPECT_EQ(l->lockSpringDamping, 4);
    EXPECT_EQ(KdtSpringGetMaxSpringForce(spring), 50);
    EXPECT_EQ(l->lockMinForce, -DBL_MAX); // the push bound stays
    KdtSpringSetStiffness(spring, DBL_MAX);
    // Stiffness DBL_MAX is stored as compliance 0, a rigid lock again.
    EXPECT_EQ(l->lockSpringCompliance, 0);

    l->position = 1.25; // as the last step measured it
    // The length getter returns the limit's measured position, not the natural length of 1.5.
    EXPECT_EQ(KdtSpringGetLenght(spring), 1.25);
}

TEST_F(SpringTest, ValuesThatBreakTheSpringAreRefused)
{
    MessageCapture capture;
    KdtSpringSetNaturalLength(spring, 1);
    KdtSpringSetStiffness(spring, 100);
    KdtSpringSetMaxSpringForce(spring, 10);

    // Each of these is refused: length -1, stiffness 0, -5 and NaN, and max force -1. The values
    // 1, 100 and 10 stay.
    KdtSpringSetNaturalLength(spring, -1);
    KdtSpringSetStiffness(spring, 0);
    KdtSpringSetStiffness(spring, -5);
    KdtSpringSetStiffness(spring, NAN);
    KdtSpringSetMaxSpringForce(spring, -1);
    EXPECT_EQ(KdtSpringGetNaturalLength(spring), 1);
    EXPECT_DOUBLE_EQ(KdtSpringGetStiffness(spring), 100);
    EXPECT_EQ(KdtSpringGetMaxSpringForce(spring), 10);

    // Misuse in the debug configuration, a numerical warning in the release one.
    const std::string &text = KA_DEBUG ? MessageCapture::fatals() : MessageCapture::warnings();
    EXPECT_TRUE(has(text, "KdtSpringSetNaturalLength: NewNaturalLength is negative.\n")) << text;
    EXPECT_TRUE(has(text, "NewStiffness must be larger than 0.\n")) << text;
    EXPECT_TRUE(has(text, "maxForce is negative.\n")) << text;

    // A negative damping is stored, with a warning in the debug configuration.
    capture.clear();
    // Unlike the refusals above, this value is kept.
    KdtSpringSetDamping(spring, -2);
    EXPECT_EQ(KdtSpringGetDamping(spring), -2);
    EXPECT_EQ(has(MessageCapture::warnings(), "NewDamping is negative, the system is probably unstable"),
              bool(KA_DEBUG));
}

TEST_F(SpringTest, DistanceJointKeepsItsDistanceOutsideItsLimit)
{
    KdtDistanceSetDistance(distance, 2.5);
    EXPECT_EQ(KdtDistanceGetDistance(distance), 2.5);
    // A distance joint set to 2.5 still has no limits.
    EXPECT_EQ(KdtConstraintGetLimitCount(distance), 0);
}

TEST_F(SpringTest, ConeKeepsTheCosineWithTheAngle)
{
    // A new cone opens to a half angle of pi and is rigid, with stiffness and damping both
    // DBL_MAX.
    EXPECT_DOUBLE_EQ(KdtConeLimitGetConeHalfAngle(cone), M_PI);
    EXPECT_EQ(KdtConeLimitGetStiffness(cone), DBL_MAX);
    EXPECT_EQ(KdtConeLimitGetDamping(cone), DBL_MAX);

    KdtConeLimitSetConeHalfAngle(cone, M_PI / 2);
    auto *data = reinterpret_cast<LokdConeLimit *>(cone);
    // cos(pi/2) in doubles is about 6.1e-17, not 0, and that is the value stored, while the angle
    // getter returns M_PI/2 exactly.
    EXPECT_NEAR(data->cosHalfAngle, 6.1e-17, 1e-18);
    EXPECT_EQ(KdtConeLimitGetConeHalfAngle(cone), M_PI / 2);

    KdtConeLimitSetStiffness(cone, 400);
    // Stiffness 400 is kept as compliance 1/400 = 0.0025.
    EXPECT_DOUBLE_EQ(data->compliance, 1.0 / 400);
    EXPECT_DOUBLE_EQ(KdtConeLimitGetStiffness(cone), 400);
    KdtConeLimitSetStiffness(cone, 0); // limp, not a division by zero
    EXPECT_EQ(KdtConeLimitGetStiffness(cone), 0);
    KdtConeLimitSetDamping(cone, 3);
    EXPECT_EQ(KdtConeLimitGetDamping(cone), 3);
}

TEST_F(SpringTest, HandlesOfAnotherTypeAreRefusedAndNamed)
{
    MessageCapture capture;
    // A copy of the spring's limit, compared byte for byte at the end to show no refused call
    // wrote to it.
    LokdcLimit before = *KdtConstraintGetFirstLimit(spring);
    const struct {
        const char *name;
        void (*run)(LokdConstraintID);
        const char *message;
    } cases[] = {
        {"spring", [](LokdConstraintID c) { KdtSpringSetStiffness(c, 10); },
         "Invalid LokdSpringID detected in function \"KdtSpringSetStiffness\".\n"},
        {"distance", [](LokdConstraintID c) { KdtDistanceSetDistance(c, 10); },
         "Invalid LokdDistanceID detected in \"KdtDistanceSetDistance\"().\n"},
        {"cone", [](LokdConstraintID c) { KdtConeLimitSetConeHalfAngle(c, 1); },
         "Invalid LokdConeLimitID detected in function \"KdtConeLimitSetConeHalfAngle\".\n"},
    };
    LokdConstraintID handles[] = {spring, distance, cone}; // each case's own type, in order
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        // Each setter is given a null handle and the handles of the two other types, and is
        // skipped for its own.
        for (LokdConstraintID bad : {static_cast<LokdConstraintID>(nullptr), spring, distance, cone}) {
            if (bad == handles[i])
                continue;
            capture.clear();
            cases[i].run(bad);
            // The debug configuration names the rejected handle type and the function in a fatal
            // message, and the release one says nothing.
            EXPECT_EQ(has(MessageCapture::fatals(), cases[i].message), bool(KA_DEBUG)) << MessageCapture::fatals();
        }
    }
    EXPECT_EQ(std::memcmp(&before, KdtConstraintGetFirstLimit(spring), sizeof before), 0);
    EXPECT_EQ(KdtDistanceGetDistance(distance), 0);
    EXPECT_DOUBLE_EQ(KdtConeLimitGetConeHalfAngle(cone), M_PI);
    // Getters given a null handle or a handle of another type return 0.
    EXPECT_EQ(KdtSpringGetNaturalLength(nullptr), 0);
    EXPECT_EQ(KdtSpringGetStiffness(cone), 0);
}

} // namespace

} // namespace test_spring
