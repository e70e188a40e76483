// Springs, distance joints and cone limits in motion: a mass on a spring
// against its analytic period, a rope that only pulls, a cone that holds its
// half angle, and the rows each builder adds.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "kdt/src/kdtconstrainttypes.h"
#include "kdt/src/kdtlimit.h"
#include "kdt/src/kdtspring.h"
#include "kdt/src/kdtpartition.h"
#include "kdt/src/kdtrowbuilders.h"
#include "kdt/src/kdtworldstep.h"
#include "kdtkor/src/kdtkorframe.h"
#include "test_wheel_support.h"

// This file's names, kept apart from those of the other files of its
// program when they are compiled together.
namespace test_spring {

using namespace wheeltest;

namespace {

// A mass m on a spring of stiffness k to a fixed point oscillates with the
// period T = 2 pi sqrt(m / k). m = 2 kg, k = 200 N/m: T = 0.6283 s; with steps
// of 1 ms the implicit spring's phase error is of order (omega h)^2 / 3 ~ 3e-5.
TEST(SpringMotion, OscillatesWithThePeriodOfItsStiffnessAndMass)
{
    const double m = 2, k = 200, length = 1, amplitude = 0.1, h = 1e-3;
    Scene scene(h);
    LokdBody *body = scene.addBody(m, 1, length + amplitude, 0, 0);
    LokdConstraintID spring = KdtSpringCreate(scene.world);
    KdtConstraintSetBodies(spring, body, nullptr);
    KdtConstraintBodySetPosition(spring, 0, length + amplitude, 0, 0);
    KdtConstraintBodySetPosition(spring, 1, 0, 0, 0);
    KdtSpringSetNaturalLength(spring, length);
    KdtSpringSetStiffness(spring, k);
    scene.addConstraint(spring);

    // Upward zero crossings of the stretch, interpolated within the step.
    std::vector<double> crossings;
    double previous = amplitude;
    while (scene.time < 3.0 && crossings.size() < 4) {
        scene.step();
        const double stretch = centre(body)[0] - length;
        if (previous < 0 && stretch >= 0)
            crossings.push_back(scene.time - h * stretch / (stretch - previous));
        previous = stretch;
    }
    ASSERT_GE(crossings.size(), 3u);
    const double period = (crossings.back() - crossings.front()) / double(crossings.size() - 1);
    const double expected = 2 * M_PI * std::sqrt(m / k);
    EXPECT_NEAR(period, expected, 0.01 * expected);
    EXPECT_NEAR(KdtSpringGetLenght(spring), std::fabs(centre(body)[0]), 0.01);
}

// The same spring stepped by the world: packing, solve and unpacking as a
// host's step runs them.
TEST(SpringMotion, KeepsItsPeriodThroughTheWorldStep)
{
    const double m = 2, k = 200, length = 1, amplitude = 0.1, h = 1e-3;
    LokdWorld *world = KdtWorldCreate(2, 2);
    KdtPartitionParamsInit(&world->partitionParameters);
    KdtKorSetThreadCount(world->constraintFrames, 1);
    KdtWorldSetGravity(world, 0, 0, 0);
    LokdBody *body = KdtBodyCreate(world);
    KdtBodySetMass(body, m);
    KdtBodySetPosition(body, length + amplitude, 0, 0);
    KdtBodyEnable(body);
    LokdConstraintID spring = KdtSpringCreate(world);
    KdtConstraintSetBodies(spring, body, nullptr);
    KdtConstraintBodySetPosition(spring, 0, length + amplitude, 0, 0);
    KdtConstraintBodySetPosition(spring, 1, 0, 0, 0);
    KdtSpringSetNaturalLength(spring, length);
    KdtSpringSetStiffness(spring, k);
    KdtConstraintEnable(spring);

    std::vector<double> crossings;
    double previous = amplitude, time = 0;
    while (time < 3.0 && crossings.size() < 4) {
        KdtWorldStep(world, h);
        time += h;
        const double stretch = centre(body)[0] - length;
        if (previous < 0 && stretch >= 0)
            crossings.push_back(time - h * stretch / (stretch - previous));
        previous = stretch;
    }
    ASSERT_GE(crossings.size(), 3u);
    const double period = (crossings.back() - crossings.front()) / double(crossings.size() - 1);
    const double expected = 2 * M_PI * std::sqrt(m / k);
    EXPECT_NEAR(period, expected, 0.01 * expected);
    EXPECT_NE(spring->bclH.rowForce[0], 0); // the results came back into the record
    KdtPartitionOutputFree(&world->partitionOutput, nullptr);
    KdtWorldDestroy(world);
}

// A damped spring settles where the spring carries the weight: x = L + m g / k.
TEST(SpringMotion, DampedSpringCarriesTheWeightAtTheStaticStretch)
{
    const double m = 3, k = 600, length = 0.5, g = 9.81;
    Scene scene(0.01);
    scene.gravity[1] = -g;
    LokdBody *body = scene.addBody(m, 1, 0, -length, 0);
    LokdConstraintID spring = KdtSpringCreate(scene.world);
    KdtConstraintSetBodies(spring, body, nullptr);
    KdtConstraintBodySetPosition(spring, 0, 0, -length, 0);
    KdtConstraintBodySetPosition(spring, 1, 0, 0, 0);
    KdtSpringSetNaturalLength(spring, length);
    KdtSpringSetStiffness(spring, k);
    KdtSpringSetDamping(spring, 2 * std::sqrt(k * m)); // critical
    scene.addConstraint(spring);
    for (int i = 0; i < 300; ++i)
        scene.step();
    const double stretch = m * g / k;
    EXPECT_NEAR(-centre(body)[1], length + stretch, 0.01 * stretch);
    EXPECT_NEAR(centre(body)[0], 0, 1e-9);
}

// --- the spring's rows -----------------------------------------------------------------

class SpringRowsTest : public ::testing::Test {
protected:
    SpringRowsTest() : scene(0.01)
    {
        body = scene.addBody(1, 1, 2, 0, 0);
        spring = KdtSpringCreate(scene.world);
        KdtConstraintSetBodies(spring, body, nullptr);
        KdtConstraintBodySetPosition(spring, 0, 2, 0, 0);
        KdtConstraintBodySetPosition(spring, 1, 0, 0, 0);
        KdtSpringSetNaturalLength(spring, 1.5);
        scene.addConstraint(spring);
    }
    LokdLimitID limit() { return KdtConstraintGetFirstLimit(spring); }

    Scene scene;
    LokdBody *body = nullptr;
    LokdConstraintID spring = nullptr;
};

TEST_F(SpringRowsTest, SpringRowPullsTowardTheNaturalLength)
{
    KdtSpringSetStiffness(spring, 500);
    KdtSpringSetDamping(spring, 3);
    ASSERT_EQ(scene.pack(), 1);
    KdtKorInput *in = scene.input();
    EXPECT_EQ(limit()->position, 2);
    EXPECT_EQ(limit()->row, 0);
    EXPECT_TRUE(KdtLimitIsLocked(limit()));
    EXPECT_DOUBLE_EQ(in->xi[0], 0.5);
    EXPECT_EQ(in->jacobian[0], 1); // along d / |d| = +x
    EXPECT_EQ(in->lo[0], -DBL_MAX);
    EXPECT_EQ(in->hi[0], DBL_MAX);
    // Softness of the spring: f = 1 / (b c / h + 1), epsilon = c f / h^2, gamma = f.
    const double c = 1.0 / 500, f = 1 / (3 * c / 0.01 + 1);
    EXPECT_NEAR(in->epsilon[0], c * f / 1e-4, 1e-9);
    EXPECT_NEAR(in->gamma[0], f, 1e-12);
    EXPECT_TRUE(in->row_flags[0] & kLokdRowSoftnessGiven);
}

TEST_F(SpringRowsTest, WithoutStiffnessTheSpringIsFreeAndInfinitelySoft)
{
    limit()->lockSpringCompliance = DBL_MAX; // what a stiffness of 0 stores
    ASSERT_EQ(scene.pack(), 1);
    EXPECT_TRUE(KdtLimitIsFree(limit()));
    EXPECT_TRUE(std::isinf(scene.input()->epsilon[0]));
}

TEST_F(SpringRowsTest, AnActiveStopTakesOverTheRow)
{
    KdtSpringSetStiffness(spring, 500);
    limit()->state = kLokdLimitActive;
    limit()->upper.stop = 1.8; // the spring is 2 long: 0.2 past the stop
    ASSERT_EQ(scene.pack(), 1);
    EXPECT_EQ(limit()->state, kLokdLimitAtStop);
    EXPECT_NEAR(scene.input()->xi[0], 0.2, 1e-12);
    EXPECT_EQ(scene.input()->hi[0], 0); // the stop only holds it back
}

// --- the distance joint ----------------------------------------------------------------

TEST(DistanceJoint, BuildsNoRowWhileSlackAndOnlyPullsOnceStretched)
{
    const double rope = 1.0, g = 9.81;
    Scene scene(0.005);
    scene.gravity[1] = -g;
    // Released 0.5 m below the anchor and 0.8 m to the side: slack, it falls
    // until the rope is taut, then swings.
    LokdBody *body = scene.addBody(1, 0.1, 0.8, -0.5, 0);
    LokdConstraintID joint = KdtDistanceCreate(scene.world);
    KdtConstraintSetBodies(joint, body, nullptr);
    KdtConstraintBodySetPosition(joint, 0, 0.8, -0.5, 0);
    KdtConstraintBodySetPosition(joint, 1, 0, 0, 0);
    KdtDistanceSetDistance(joint, rope);
    scene.addConstraint(joint);

    EXPECT_EQ(scene.pack(), 0);
    EXPECT_EQ(scene.input()->num_constraints, 0);

    double longest = 0;
    bool taut = false;
    for (int i = 0; i < 600; ++i) {
        scene.step();
        const double r = std::sqrt(dot(centre(body), centre(body)));
        longest = std::fmax(longest, r);
        if (joint->bclH.rowForce[0] != 0 && r > rope - 1e-3) {
            taut = true;
            EXPECT_LE(joint->bclH.rowForce[0], 0); // pulls toward the anchor, never pushes
        }
    }
    EXPECT_TRUE(taut);
    // The step in which the rope becomes taut has no row yet: the body may
    // run past by at most its radial speed times h (0.84 m/s x 5 ms = 4.2
    // mm); from then on the row holds it.
    EXPECT_LT(longest, rope + 0.0045);
    EXPECT_GT(longest, rope - 2e-3);
    const double r = std::sqrt(dot(centre(body), centre(body)));
    EXPECT_NEAR(r, rope, 2e-3);
}

// --- the cone limit --------------------------------------------------------------------

TEST(ConeLimit, HoldsItsHalfAngle)
{
    const double halfAngle = 0.3;
    Scene scene(0.01);
    LokdBody *body = scene.addBody(1, 0.1, 0, 0, 0);
    LokdConstraintID cone = KdtConeLimitCreate(scene.world);
    KdtConstraintSetBodies(cone, body, nullptr);
    KdtConstraintSetAxis(cone, 1, 0, 0); // both primary axes along x
    KdtConeLimitSetConeHalfAngle(cone, halfAngle);
    scene.addConstraint(cone);
    KdtBodySetAngularVelocity(body, 0, 0.5, 2); // tilts the axis out of the cone

    EXPECT_EQ(scene.pack(), 0); // inside the cone: no row
    double widest = 0;
    for (int i = 0; i < 400; ++i) {
        scene.step();
        KaMatrix4 w0, w1;
        KdtConstraintGetWorldFrame(cone, 0, w0);
        KdtConstraintGetWorldFrame(cone, 1, w1);
        widest = std::fmax(widest, std::acos(std::fmin(1.0, dot(w0, w1))));
    }
    EXPECT_GT(widest, halfAngle - 0.02); // it did reach the wall
    EXPECT_LT(widest, halfAngle + 0.02);
}

TEST(ConeLimit, RowErrorIsTheAngleBeyondTheCone)
{
    // Axis of body 0 tilted by 0.5 rad about z from the world's x.
    Scene scene(0.01);
    LokdBody *body = scene.addBody(1, 0.1, 0, 0, 0);
    LokdConstraintID cone = KdtConeLimitCreate(scene.world);
    KdtConstraintSetBodies(cone, body, nullptr);
    KdtConstraintBodySetAxis(cone, 0, std::cos(0.5), std::sin(0.5), 0);
    KdtConstraintBodySetAxis(cone, 1, 1, 0, 0);
    scene.addConstraint(cone);

    const struct {
        double halfAngle;
        int rows;
        double xi;
    } cases[] = {{0.3, 1, 0.3 - 0.5}, {0.6, 0, 0}, {M_PI, 0, 0}, {-0.3, 1, -0.3 + (M_PI - 0.5)}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.halfAngle);
        KdtConeLimitSetConeHalfAngle(cone, k.halfAngle);
        ASSERT_EQ(scene.pack(), k.rows);
        if (k.rows) {
            EXPECT_NEAR(scene.input()->xi[0], k.xi, 1e-12);
        }
    }
}

} // namespace

} // namespace test_spring
